// The definition reader over arbitrary bytes: every input must read to a code
// without a memory fault, and the tree, its dump and its error list must be
// usable afterwards.
#include <cstddef>
#include <cstdint>

#include "templex/tbformat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (uint16_t sts : {uint16_t{0}, uint16_t{0x8000}}) {
    CTBFMT_HEAD head;
    head.head_Put_sts(sts);
    (void)head.head_Text_search(data, data + size);
    (void)head.head_Dump_Tree();
    (void)head.head_Make_ErrList(0);
  }
  return 0;
}
