// The name recogniser. Its reading lookups against the name dictionary are
// not in yet: with the dictionary in place it leaves every name group to
// the recognition library's own reading.
#include "recog/CLASSREAD/core/core.h"

namespace classread {

int32_t recognise_name(const Call&, const DicImage&) { return 1; }

}  // namespace classread
