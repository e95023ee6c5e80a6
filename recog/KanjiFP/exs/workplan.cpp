// The work area's regions hold native records: each record array must fit
// its region. (Key and word records are laid out by the key search and word
// recognition; their stored sizes stand here until they arrive.)
#include "recog/KanjiFP/common/freeknj.h"
#include "recog/KanjiFP/exs/exs.h"

namespace loosehand {
namespace {

using namespace freeknj;

static_assert(kMaxLabels * sizeof(HKANJI_LABEL) <= kLabelsSize, "65,535 labels");
static_assert(kMaxRegions * sizeof(HKANJI_REGION) <= kRegionsSize, "2,048 regions");
static_assert(kMaxGroups * sizeof(HKANJI_MARKGROUP) <= kGroupsSize, "1,024 mark groups");
static_assert(sizeof(HKANJI_MARKGROUP) <= kGroupCopySize, "the group being read");
static_assert(kMaxKeys * 52 <= kKeysSize, "32 key records");
static_assert(kMaxWords * 104 <= kWordsSize, "1,024 word records");
static_assert(kMaxLines * sizeof(uint32_t) <= kProgressSize, "2,048 progress counters");

}  // namespace
}  // namespace loosehand
