// A test suite that reads rendered handwriting over the built set: the set
// is installed and opened once for the whole suite (it is the slow part),
// with the handwriting font beside it.
//
//   class MyReads : public gctest::SetSuite {};
//   TEST_F(MyReads, ...) { ASSERT_TRUE(set_->ok()) << set_->error(); ... font_ ... }
#pragma once
#include <gtest/gtest.h>

#include "Moji_Recog/src/tests/setcontext.h"
#include "testkit/glyph.h"

namespace gctest {

class SetSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    set_ = new SetContext(QUORREL_DICT_DIR);
    font_ = new testkit::GlyphRenderer(testkit::Font::Kiloji);
  }
  static void TearDownTestSuite() {
    delete font_;
    delete set_;
    font_ = nullptr;
    set_ = nullptr;
  }
  static inline SetContext* set_ = nullptr;
  static inline testkit::GlyphRenderer* font_ = nullptr;
};

}  // namespace gctest
