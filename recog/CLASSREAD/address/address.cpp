// The address recogniser. Its hypothesis search over the address
// dictionary's word lists is not in yet: with its dictionary (and, for a
// field with postal boxes, the service binding) in place, it leaves every
// address group to the recognition library's own reading.
#include "recog/CLASSREAD/core/core.h"

namespace classread {

int32_t recognise_address(const Call&, const DicImage&, const QuaysideBinding&) { return 1; }

}  // namespace classread
