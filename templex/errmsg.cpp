// CTBFMT_HEAD::head_Get_errmsg: the model's text for a record-level code,
// through the message tables; MSG_DETAIL under TBFormat chooses detailed texts.
#include "templex/tbinternal.h"
#include "templex/msg/tbmsg.h"

const char* CTBFMT_HEAD::head_Get_errmsg(int32_t c) {
  uint32_t type = 0;
  uint32_t value = 0;
  uint32_t size = sizeof(value);
  const bool detail =
      plat::reg_get_value(HKEY_LOCAL_MACHINE, templex::kTBFormatKey, "MSG_DETAIL", &type, &value,
                          &size) == 0 &&
      size == sizeof(value) && (value & 0xFFFF) != 0;
  return tbmsg_errmsg(static_cast<uint32_t>(c), detail);
}
