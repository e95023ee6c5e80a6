// The input-method state on a fake input context: the IMEMode table, the
// state saved with the focus, the locked-off mode and the roman
// resynchronisation with its guard.
#include <gtest/gtest.h>

#include <vector>

#include "OCX/CharEdit/imestate.h"

namespace {

using namespace charfix;

// An input context that, like an input method, reports every conversion
// change back to the control before the call returns.
struct FakeContext : InputContext {
  bool open = false;
  uint32_t conversion = 0;
  std::vector<uint32_t> sets;
  ImeState* reports_to = nullptr;
  std::vector<bool> passed;  // what each nested report answered
  bool OpenStatus() override { return open; }
  void SetOpenStatus(bool o) override { open = o; }
  uint32_t Conversion() override { return conversion; }
  void SetConversion(uint32_t m) override {
    conversion = m;
    sets.push_back(m);
    if (reports_to != nullptr) passed.push_back(reports_to->OnNotify(*this, ImeState::Notify::SetConversionMode));
  }
};

TEST(ImeState, ModeTable) {
  struct Case {
    int mode;
    bool was_open;
    uint32_t before;
    bool open;
    uint32_t after;
  };
  const uint32_t X = 0x40 | IME_ROMAN;  // bits the table leaves alone
  const Case cases[] = {
      {0, true, X | IME_NATIVE, true, X | IME_NATIVE},
      {0, false, X, false, X},
      {1, false, X, true, X},
      {2, true, X, false, X},
      {3, true, X, false, X},
      {4, false, X | IME_KATAKANA, true, X | IME_NATIVE | IME_FULLSHAPE},
      {5, false, X, true, X | IME_NATIVE | IME_KATAKANA | IME_FULLSHAPE},
      {6, false, X | IME_FULLSHAPE, true, X | IME_NATIVE | IME_KATAKANA},
      {7, false, X | IME_NATIVE | IME_KATAKANA, true, X | IME_FULLSHAPE},
      {8, false, X | IME_NATIVE | IME_FULLSHAPE, true, X},
  };
  for (const Case& c : cases) {
    FakeContext ic;
    ic.open = c.was_open;
    ic.conversion = c.before;
    ImeState ime;
    ime.Apply(ic, c.mode);
    EXPECT_EQ(ic.open, c.open) << c.mode;
    EXPECT_EQ(ic.conversion, c.after) << c.mode;
    EXPECT_TRUE(ime.RomanMode()) << c.mode;
    EXPECT_FALSE(ime.ApplyPending());
    EXPECT_EQ(ime.OffLocked(), c.mode == 3);
  }
}

TEST(ImeState, FocusSavesAndRestoresUnlessAModeWasPut) {
  FakeContext ic;
  ImeState ime;
  ime.Apply(ic, 4);  // first focus applies the mode
  ic.open = false;   // the operator switches the input method off
  ic.conversion = IME_NATIVE;
  ime.Save(ic);
  ic.open = true;
  ic.conversion = 0;
  ime.Apply(ic, 4);  // the next focus restores what was saved
  EXPECT_FALSE(ic.open);
  EXPECT_EQ(ic.conversion, IME_NATIVE);
  ime.Save(ic);
  ime.ModePut(ic, 4, 8, /*focused=*/false);  // pending until the next focus
  EXPECT_TRUE(ime.ApplyPending());
  ime.Apply(ic, 8);
  EXPECT_TRUE(ic.open);
  EXPECT_EQ(ic.conversion, 0u);
  ime.ModePut(ic, 8, 2, /*focused=*/true);  // applied at once
  EXPECT_FALSE(ic.open);
  EXPECT_FALSE(ime.ApplyPending());
}

TEST(ImeState, LockedOffSwallowsNotificationsUntilTheFocusGoes) {
  FakeContext ic;
  ImeState ime;
  ime.Apply(ic, 3);
  EXPECT_FALSE(ime.OnNotify(ic, ImeState::Notify::SetOpenStatus));
  EXPECT_FALSE(ime.OnNotify(ic, ImeState::Notify::SetConversionMode));
  ime.Save(ic);
  EXPECT_FALSE(ime.OffLocked());
  EXPECT_TRUE(ime.OnNotify(ic, ImeState::Notify::SetOpenStatus));
}

TEST(ImeState, RomanResynchronisation) {
  struct Case {
    bool roman_before;
    uint32_t mode;
    std::vector<uint32_t> sets;
    bool roman_after;
  };
  const uint32_t N = IME_NATIVE, R = IME_ROMAN, F = IME_FULLSHAPE;
  const std::vector<Case> cases = {
      {false, N | R | F, {F, F | R, N | R | F}, true},
      {true, N | F, {F | R, F, N | F}, false},
      {false, R, {}, true},       // not native: roman follows the mode
      {true, N | R, {}, true},    // already in step
      {false, N, {}, false},
  };
  for (const Case& c : cases) {
    FakeContext ic;
    ImeState ime;
    ic.conversion = c.roman_before ? R : 0;
    ime.Apply(ic, 0);
    ic.sets.clear();
    ic.conversion = c.mode;
    ic.reports_to = &ime;
    EXPECT_TRUE(ime.OnNotify(ic, ImeState::Notify::SetConversionMode));
    EXPECT_EQ(ic.sets, c.sets) << c.mode;
    EXPECT_EQ(ime.RomanMode(), c.roman_after) << c.mode;
    // The reports raised by the resynchronisation went straight through.
    EXPECT_EQ(ic.passed, std::vector<bool>(c.sets.size(), true)) << c.mode;
    EXPECT_FALSE(ime.ResyncGuard());
    EXPECT_EQ(ic.conversion, c.mode);
  }
}

}  // namespace
