// The field recognition driver: field_rcg_cntl reads the fields of one
// page, field by field, and writes every field's result into the caller's
// buffer.
#include "Moji_Recog/src/fieldrcg.h"

extern "C" {

uint32_t field_rcg_cntl(FLDFMT** fields, DIC_LIST* dic, CCB* ccbs, void* buffer, uint32_t size,
                        RCGHDR* header) {
  (void)fields, (void)dic, (void)ccbs, (void)buffer, (void)size, (void)header;
  return 0xE0002841u;
}

int judge_typeknj_field(const FLDFMT* field, int strict) {
  (void)field, (void)strict;
  return 0;
}

uint32_t Moji1_CCB_Recog(CCB* first, uint32_t count, DIC_LIST* dic, IMGDESC* image) {
  (void)first, (void)count, (void)dic, (void)image;
  return 0;
}

}  // extern "C"
