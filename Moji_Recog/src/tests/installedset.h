// A test over the built set, installed into a sandbox of each test's own
// and opened; a set that does not install fails the test in its set-up.
//
//   class MyReads : public gctest::InstalledSetTest {};
//   TEST_F(MyReads, ...) { field_rcg_cntl(..., dic(), ...); }
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "Moji_Recog/src/diclist.h"
#include "testkit/sandbox.h"
#include "tools/dicbuild/train/setio.h"

namespace gctest {

class InstalledSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_ = std::make_unique<dicbuild::OpenSet>(QUORREL_DICT_DIR, sb_.make_dir("installed"));
    ASSERT_EQ(set_->status(), 0u);
  }
  DIC_LIST* dic() { return set_->context(); }

 private:
  testkit::Sandbox sb_;
  std::unique_ptr<dicbuild::OpenSet> set_;
};

}  // namespace gctest
