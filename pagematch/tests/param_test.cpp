// trw_loadparam: the 440-byte block against bytes laid out by hand, offset by
// offset, and the process-wide strategy values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "testkit/sandbox.h"
#include "pagematch/trw.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/reform/trwparam.h"

namespace {

// The expected block, written as little-endian bytes at documented offsets,
// independently of the TRW_PARAM declaration.
class Block {
 public:
  // Every offset that is not written stays zero, so gaps between the listed fields are expected to
  // load as zero; if TRW_PARAM is not 440 bytes, diff reports it after the common prefix.
  Block() : bytes_(440, 0) {}
  void f64(size_t off, double v) { put(off, &v, 8); }
  void f32(size_t off, float v) { put(off, &v, 4); }
  void i32(size_t off, int32_t v) { put(off, &v, 4); }
  void i16(size_t off, int16_t v) { put(off, &v, 2); }
  void u8(size_t off, uint8_t v) { bytes_.at(off) = v; }
  // Consecutive entries from `off` on.
  void f64s(size_t off, std::initializer_list<double> v) {
    // std::exchange hands over the current offset and advances it by one entry, so f64s(24, seven
    // values) writes 24, 32, ... 72 and stops before 80.
    for (double x : v) f64(std::exchange(off, off + 8), x);
  }
  void i32s(size_t off, std::initializer_list<int32_t> v) {
    for (int32_t x : v) i32(std::exchange(off, off + 4), x);
  }
  void i16s(size_t off, std::initializer_list<int16_t> v) {
    for (int16_t x : v) i16(std::exchange(off, off + 2), x);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  // ASSERT_LE in a void helper returns only from put: the failure is recorded, the bytes stay
  // unchanged and the test goes on.
  void put(size_t off, const void* v, size_t n) {
    ASSERT_LE(off + n, bytes_.size());
    const auto* p = static_cast<const uint8_t*>(v);  // the host is little-endian
    for (size_t i = 0; i < n; ++i) bytes_[off + i] = p[i];
  }
  std::vector<uint8_t> bytes_;
};

// The block that trw_loadparam must produce when none of the values below are present.
Block default_block() {
  Block b;
  b.f64(0, 5.0);
  b.f64(8, 0.1);
  b.i32(16, 6);
  b.f64s(24, {0.7, 1.5, 1.5, 1.0, 1.0, 20.0, 25.0});
  b.i32(80, 20);
  b.f64(88, 0.3);
  b.f64(96, 0.02);
  b.i32(104, 1);
  b.i32(108, 1);
  b.i32(112, 0);
  b.i32s(116, {3, 2, 3, 2, 4, 3, 5, 3});
  b.i32(148, 5);
  b.i32(152, 0);
  b.f64(160, 0.8);
  b.f64(200, 0.01);
  b.f64(208, 0.4);
  b.i32(216, 0);
  b.i32s(220, {160, 0, 100, 270, 2, 2, 1, 80, 4, 110, 90});
  b.u8(264, 0);
  b.u8(265, 8);
  b.u8(266, 1);
  b.u8(267, 2);
  b.u8(268, 7);
  b.u8(269, 20);
  b.f32(272, 0.0f);
  // Ten entries fill 276 to 312, so the next group starts at 316.
  b.i32s(276, {1, 2, 0, 256, 0, 256, 3, 4, 5, 6});
  b.i32s(316, {90, 160, 100, 120});
  b.f64(336, 0.5);
  b.i32(344, 0);
  b.i32(348, 8);
  b.i32(352, 6);
  b.u8(356, 2);
  b.u8(357, 51);
  b.u8(358, 1);
  b.u8(359, 0);
  b.i32(360, 2);
  b.i32(364, 2);
  b.i32(368, 50);
  b.i32(372, 10);
  b.i32(376, 8);
  b.f64(384, 0.05);
  b.i16(392, 5);
  b.i16(394, 12);
  b.i16(396, 5);
  b.i16(398, 5);
  b.i16(400, 0);
  b.i16(402, 12);
  b.i16(404, 3);
  // Seven entries fill 406 to 418; 420 to 427 stay zero until a value supplies more entries.
  b.i16s(406, {0, 1, 2, 3, 61, 5, 1});
  b.i32(428, 2);
  b.i32(432, 3);
  b.i32(436, 0);
  return b;
}

std::vector<uint8_t> load() {
  TRW_PARAM p;
  // Any byte the loader leaves unwritten then reads 165 rather than silently matching a zero
  // default.
  std::memset(&p, 0xA5, sizeof p);  // whatever the caller's block held
  // EXPECT rather than ASSERT, so a failing status still returns the block for comparison.
  EXPECT_EQ(trw_loadparam(&p), 0u);
  std::vector<uint8_t> out(sizeof p);
  std::memcpy(out.data(), &p, sizeof p);
  return out;
}

// The first differing offset, for a readable failure.
std::string diff(const std::vector<uint8_t>& want, const std::vector<uint8_t>& got) {
  // Only the first mismatch is reported; sizes are checked only when the shared prefix agrees.
  for (size_t i = 0; i < want.size() && i < got.size(); ++i)
    if (want[i] != got[i])
      return "offset " + std::to_string(i) + ": want " + std::to_string(want[i]) + " got " + std::to_string(got[i]);
  return want.size() == got.size() ? "" : "sizes differ";
}

// Built by shifts, so the bytes are little-endian on any host: 100 gives 64 00 00 00, and in le16s
// -5 becomes 0xFFFB, giving FB FF.
std::vector<uint8_t> le32s(std::initializer_list<int32_t> v) {
  std::vector<uint8_t> out;
  for (int32_t x : v)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * i)));
  return out;
}
std::vector<uint8_t> le16s(std::initializer_list<int16_t> v) {
  std::vector<uint8_t> out;
  for (int16_t x : v)
    for (int i = 0; i < 2; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(x) >> (8 * i)));
  return out;
}

// The one key every set_* call writes and trw_loadparam reads.
const std::string kKey = testkit::family("TrwMatch");

TEST(LoadParam, NoKeyGivesExactlyTheDefaults) {
  testkit::Sandbox sb;
  const auto got = load();
  EXPECT_EQ(diff(default_block().bytes(), got), "");

  const trw::TRW_STRATEGY& s = trw::strategy();
  EXPECT_EQ(s.is_threxor, 600);
  EXPECT_EQ(s.is_thremark, 800);
  EXPECT_DOUBLE_EQ(s.is_ratemark, 0.73);
  EXPECT_DOUBLE_EQ(s.is_frame_lmax, 10.6);
  EXPECT_DOUBLE_EQ(s.is_min_len, 25.0);
  EXPECT_EQ(s.is_precheck, 4);
  EXPECT_EQ(s.is_max_okline, 12000);
  EXPECT_EQ(trw::thread_trans(), 0);
  EXPECT_EQ(trw::trw_debug_level(), 0);
}

TEST(LoadParam, PartialValuesReplaceOnlyWhatTheyHold) {
  testkit::Sandbox sb;
  auto set_bin = [&](const char* name, const std::vector<uint8_t>& v) {
    sb.set_binary(HKEY_LOCAL_MACHINE, kKey, name, v.data(), static_cast<uint32_t>(v.size()));
  };
  auto set_dw = [&](const char* name, uint32_t v) { sb.set_dword(HKEY_LOCAL_MACHINE, kKey, name, v); };

  // 250 / 100 loads as 2.5 at offset 0; misrate_max 150 / 10000 as 0.015 at 96; tri_max 9 as 9 at
  // 16.
  set_dw("skew_max", 250);                // DWORD/100
  set_dw("misrate_max", 150);             // DWORD/10000
  set_dw("tri_max", 9);
  set_bin("sld_pp", le32s({50, 100, 150}));  // three of seven
  set_bin("gomi_size", {9, 8, 7, 6, 5});     // five of eight bytes
  set_bin("fullrot_on", {0, 0, 0, 0});       // wrong type: default kept
  sb.set_string(HKEY_LOCAL_MACHINE, kKey, "fld_allers", "1");  // wrong type
  set_bin("intpin", {1, 0, 12});             // debug level 12
  set_bin("markrcg_para", {0x34, 0x12, 0x56});  // one and a half values
  // Unlike sld_pp, where four defaults survive, this short value zeroes the nine entries it does
  // not hold.
  set_bin("wakusen_para", le16s({200, 7}));  // only 4 bytes
  set_dw("waku_nbrdist", 0x1234);            // low byte
  set_bin("erasing_para", le16s({11, 12, 0, 14, 15, 0, 17}));
  set_dw("no_hokan", 1);
  set_bin("hokan_para", le16s({-5}));
  set_bin("fit_senhaba", {9});
  set_bin("dic_pixn", {1, 0, 2});             // one whole value
  set_dw("denpan_size", 0x00070003);          // low 16 bits into both
  set_bin("zure_hosei", le16s({1}));
  set_bin("filter_mode", le16s({1, 9, 8, 7, 6, 5, 4, 3, 2, 1, 99}));  // eleven: ten kept
  set_dw("reject_mode", 1);
  // Strategy values of both groups and thread_trans.
  set_dw("is_threxor", 700);
  set_dw("is_ratemark", 80);
  set_dw("is_max_okline", 5000);
  set_dw("is_cut_vec", 250);
  set_dw("thread_trans", 0x101);

  Block b = default_block();
  b.f64(0, 2.5);
  b.f64(96, 0.015);
  b.i32(16, 9);
  // sld_pp 50, 100 and 150 are scaled by 1/100 into the first three doubles; 48 to 72 keep their
  // defaults.
  b.f64(24, 0.5);
  b.f64(32, 1.0);
  b.f64(40, 1.5);
  // Five bytes replace the first five of eight entries; 136, 140 and 144 keep 3, 5 and 3.
  b.i32s(116, {9, 8, 7, 6, 5});
  b.u8(168, 1);
  b.u8(170, 12);
  // Bytes 0x34 0x12 form one 16-bit value; the lone 0x56 becomes 0x0056.
  b.i16(184, 0x1234);
  b.i16(186, 0x56);
  b.i32(220, 200);
  b.i32(224, 7);
  for (int i = 2; i < 11; ++i) b.i32(220 + 4 * i, 0);
  b.u8(265, 0);
  // waku_nbrdist 0x1234 keeps only its low byte.
  b.u8(268, 0x34);
  // erasing: entries 0, 1, 4, 5 as given; 3 and 6-9 only from non-zero
  // values (value 2 is 0, values 5 and 7-8 are 0 or missing); 2 from no_hokan.
  b.i32(276, 11);
  b.i32(280, 12);
  b.i32(284, 1);
  b.i32(292, 14);
  b.i32(296, 15);
  b.i32(304, 17);
  b.i32(316, -5);
  // hokan_para held one entry, so the other three are zeroed.
  for (int i = 1; i < 4; ++i) b.i32(316 + 4 * i, 0);
  b.u8(356, 9);
  b.i16(392, 1);
  b.i16(396, 3);
  b.i16(398, 1);  // denpan 3 with zure_hosei on: rows reach 1
  b.i16(400, 1);
  // Only ten of the eleven filter_mode entries are stored, from 406 to 424; 99 is dropped.
  b.i16s(406, {1, 9, 8, 7, 6, 5, 4, 3, 2, 1});
  b.i32(436, 1);

  const auto got = load();
  EXPECT_EQ(diff(b.bytes(), got), "");

  const trw::TRW_STRATEGY& s = trw::strategy();
  EXPECT_EQ(s.is_threxor, 700);
  // The DWORD 80 is scaled by 1/100, as is is_cut_vec 250 giving 2.5 below.
  EXPECT_DOUBLE_EQ(s.is_ratemark, 0.8);
  EXPECT_EQ(s.is_max_okline, 5000);
  EXPECT_DOUBLE_EQ(s.is_cut_vec, 2.5);
  EXPECT_EQ(s.is_thremark, 800);  // absent: default
  // thread_trans 0x101 reads back as 1.
  EXPECT_EQ(trw::thread_trans(), 1);
  EXPECT_EQ(trw::trw_debug_level(), 12);

  // A later load without the key restores every process-wide default.
  testkit::Sandbox empty;
  EXPECT_EQ(diff(default_block().bytes(), load()), "");
  EXPECT_EQ(trw::strategy().is_threxor, 600);
  EXPECT_EQ(trw::thread_trans(), 0);
  EXPECT_EQ(trw::trw_debug_level(), 0);
}

TEST(LoadParam, UpperCaseTwinAndSetallers) {
  testkit::Sandbox sb;
  TRW_PARAM a;
  TRW_PARAM b;
  // a and b are not initialised, so equal memcmp needs both names to write every byte of the
  // block.
  EXPECT_EQ(TRW_loadparam(&a), 0u);
  EXPECT_EQ(trw_loadparam(&b), 0u);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  // Each call returns the value it set, which trw::setallers reads back; ending on 0 leaves the
  // process-wide value at 0.
  EXPECT_EQ(TRW_setallers(1), 1);
  EXPECT_EQ(trw::setallers(), 1);
  EXPECT_EQ(TRW_setallers(0), 0);
  EXPECT_EQ(trw::setallers(), 0);
}

}  // namespace
