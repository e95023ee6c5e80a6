// The definition reader over arbitrary bytes: every input must read to a code
// without a memory fault, and the tree, its dump and its error list must be
// usable afterwards.
#include <cstddef>
#include <cstdint>

#include "tbformat.h"
#include "tbreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (uint16_t sts : {uint16_t{0}, uint16_t{0x8000}}) {
    CTBFMT_HEAD head;
    head.head_Put_sts(sts);
    (void)tbreader::head_Text_search(head, data, data + size);
    (void)tbreader::head_Dump_Tree(head);
    (void)tbreader::head_Make_ErrList(head, 0);
  }
  return 0;
}
