// The input-method state (imestate.h).
#include "OCX/CharEdit/imestate.h"

namespace charfix {

void ImeState::Apply(InputContext& ic, int mode) {
  // With no mode pending, the saved open status and conversion come back. Otherwise mode 0 keeps
  // the current open status, 2 closes, and the other modes open.
  bool open = saved_open_;
  if (apply_mode_) {
    open = mode == 0 ? ic.OpenStatus() : mode != 2;
  }
  if (mode == 3) open = false;
  ic.SetOpenStatus(open);

  // Mode 6 over conversion 0x10 gives 0x10 | 0x03, with full shape cleared: 0x13.
  uint32_t conversion = saved_conversion_;
  if (apply_mode_) {
    conversion = ic.Conversion();
    switch (mode) {
      case 4:
        conversion = (conversion | IME_NATIVE) & ~IME_KATAKANA;
        break;
      case 5:
      case 6:
        conversion |= IME_NATIVE | IME_KATAKANA;
        break;
      case 7:
      case 8:
        conversion &= ~(IME_NATIVE | IME_KATAKANA);
        break;
      default:
        break;
    }
    if (mode == 4 || mode == 5 || mode == 7) conversion |= IME_FULLSHAPE;
    if (mode == 6 || mode == 8) conversion &= ~IME_FULLSHAPE;
  }
  roman_ = (conversion & IME_ROMAN) != 0;
  ic.SetConversion(conversion);
  // Clearing the pending flag means the next focus restores the saved state, unless ModePut sets
  // the flag again.
  apply_mode_ = false;
  // Mode 3 locks the input method off: OnNotify swallows notifications until Save clears the lock.
  if (mode == 3) off_locked_ = true;
}

void ImeState::Save(InputContext& ic) {
  saved_open_ = ic.OpenStatus();
  saved_conversion_ = ic.Conversion();
  off_locked_ = false;
}

void ImeState::ModePut(InputContext& ic, int old_mode, int new_mode, bool focused) {
  apply_mode_ = true;
  if (focused && old_mode != new_mode) {
    Save(ic);
    Apply(ic, new_mode);
  }
}

void ImeState::set_three(InputContext& ic, uint32_t a, uint32_t b, uint32_t c) {
  // While the guard is set, notifications raised by these SetConversion calls return true at once
  // instead of starting another resynchronisation.
  resync_guard_ = true;
  ic.SetConversion(a);
  ic.SetConversion(b);
  ic.SetConversion(c);
  resync_guard_ = false;
}

bool ImeState::OnNotify(InputContext& ic, Notify what) {
  if (resync_guard_) return true;
  if (off_locked_) return false;
  const uint32_t m = ic.Conversion();
  if (what == Notify::SetOpenStatus) {
    roman_ = (m & IME_ROMAN) != 0;
    return true;
  }
  const bool native = (m & IME_NATIVE) != 0;
  const bool roman = (m & IME_ROMAN) != 0;
  // When roman input is turned on under native input, conversion 0x19 steps through base 0x08,
  // then 0x18, then 0x19.
  if (native && roman && !roman_) {
    const uint32_t base = m & ~(IME_NATIVE | IME_ROMAN);
    set_three(ic, base, base | IME_ROMAN, m);
    roman_ = true;
  } else if (native && !roman && roman_) {
    const uint32_t base = (m & ~IME_NATIVE) | IME_ROMAN;
    set_three(ic, base, base & ~IME_ROMAN, m);
    roman_ = false;
  } else {
    roman_ = roman;
  }
  return true;
}

}  // namespace charfix
