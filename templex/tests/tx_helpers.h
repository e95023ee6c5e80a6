// Helpers for the record-model tests: codes as unsigned values, a sandboxed
// registry per test, and small builders of fields and rectangles.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "templex/tbformat.h"
#include "testkit/sandbox.h"

namespace txtest {

inline uint32_t U(int32_t c) { return static_cast<uint32_t>(c); }

inline RECT_POINT pt(int l, int t, int r, int b) { return RECT_POINT{l, t, r, b}; }

inline std::string tbformat_key() { return testkit::family("TBFormat"); }

// Every test gets an empty registry and state folder of its own.
class TxTest : public ::testing::Test {
 protected:
  void set_dword(const char* name, uint32_t v) {
    sandbox_.set_dword(HKEY_LOCAL_MACHINE, tbformat_key(), name, v);
  }
  void set_text(const char* name, const std::string& v) {
    sandbox_.set_string(HKEY_LOCAL_MACHINE, tbformat_key(), name, v);
  }
  testkit::Sandbox sandbox_;
};

// A RECOG field with the given attribute, created at sequence 0 (the end).
inline CTBFMT_FIELD* make_field(CTBFMT_HEAD& h, const char* name, uint16_t type, uint16_t attr) {
  CTBFMT_FIELD* f = nullptr;
  uint32_t no = 0;
  EXPECT_EQ(U(h.head_field_creat(name, 0, 0, type, &f, &no)), 0u) << name;
  if (f && attr) {
    EXPECT_EQ(U(f->fld_Put_attr(attr)), 0u) << name;
  }
  return f;
}

inline CTBFMT_RECT* add_rect(CTBFMT_FIELD* f, uint16_t type, int x = 10) {
  RECT_POINT p = pt(x, 10, x + 50, 60);
  CTBFMT_RECT* r = nullptr;
  uint32_t no = 0;
  EXPECT_EQ(U(f->fld_rect_creat(&p, type, f->fld_Get_type(), f->fld_Get_attr(), &r, &no)), 0u);
  return r;
}

inline std::vector<std::string> field_names(const CTBFMT_HEAD& h) {
  std::vector<std::string> out;
  for (CTBFMT_FIELD* f = h.head_Get_fieldfcp(); f; f = f->fld_Get_np())
    out.emplace_back(static_cast<const char*>(f->fld_Get_constname()));
  return out;
}

inline std::vector<uint32_t> field_seqs(const CTBFMT_HEAD& h) {
  std::vector<uint32_t> out;
  for (CTBFMT_FIELD* f = h.head_Get_fieldfcp(); f; f = f->fld_Get_np()) out.push_back(f->fld_Get_seq());
  return out;
}

}  // namespace txtest
