// The input-method state of the character correction control: the IMEMode
// table applied when the edit box gains the focus, the state saved when it
// loses it, the locked-off mode and the roman-input resynchronisation.
//
// It works on an input context (the widget's, or a test's fake); on Linux
// the widget's context only honours the open status, and the conversion
// bits stay this object's record.
#pragma once
#include <cstdint>

namespace charfix {

// Conversion bits.
inline constexpr uint32_t IME_NATIVE = 0x01;
inline constexpr uint32_t IME_KATAKANA = 0x02;
inline constexpr uint32_t IME_FULLSHAPE = 0x08;
inline constexpr uint32_t IME_ROMAN = 0x10;

class InputContext {
 public:
  virtual ~InputContext() = default;
  virtual bool OpenStatus() = 0;
  virtual void SetOpenStatus(bool open) = 0;
  virtual uint32_t Conversion() = 0;
  // May report back through ImeState::Notify before it returns, as an
  // input method does.
  virtual void SetConversion(uint32_t mode) = 0;
};

class ImeState {
 public:
  enum class Notify { SetConversionMode, SetOpenStatus };

  // The edit box gained the focus: applies `mode` (0 to 8) when a new
  // mode is pending, else restores the saved state.
  void Apply(InputContext& ic, int mode);
  // The edit box lost the focus.
  void Save(InputContext& ic);
  // IMEMode was put: the next focus applies it; when the edit box has the
  // focus and the value changed, the state is saved and applied at once.
  void ModePut(InputContext& ic, int old_mode, int new_mode, bool focused);
  // An input-method notification; true when it goes on to the edit box,
  // false when it is swallowed.
  bool OnNotify(InputContext& ic, Notify what);

  bool ApplyPending() const { return apply_mode_; }
  bool OffLocked() const { return off_locked_; }
  bool RomanMode() const { return roman_; }
  bool ResyncGuard() const { return resync_guard_; }

 private:
  void set_three(InputContext& ic, uint32_t a, uint32_t b, uint32_t c);

  bool saved_open_ = false;
  uint32_t saved_conversion_ = 0;
  bool apply_mode_ = true;
  bool off_locked_ = false;
  bool resync_guard_ = false;
  bool roman_ = false;
};

}  // namespace charfix
