// MARKSENSE stand-in: judging mark boxes.
#include "marksense.h"

extern "C" TRW_STATUS trw_chkovrmrks(const TRW_IMAGE* cur, const TRW_IMAGE* work,
                                     TRW_MRKINFO** list, const TRW_PARAM* param,
                                     int32_t pagemark_form) {
  (void)cur;
  (void)work;
  (void)list;
  (void)param;
  (void)pagemark_form;
  return TRW_ERR_INTERNAL;
}
