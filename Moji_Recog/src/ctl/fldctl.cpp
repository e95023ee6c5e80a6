// The driver's one-record wrapper, for callers that hand the page's fields
// over as one record.
#include "Moji_Recog/src/fieldrcg.h"

extern "C" uint32_t Vesk_MojiRecog_Field_Recognize_Control(FIELD_RECOGNIZE_REQ* request) {
  if (request == nullptr) return 0xE0002841u;
  return field_rcg_cntl(request->fields, request->dic, nullptr, request->buffer, request->size,
                        nullptr);
}
