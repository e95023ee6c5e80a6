// The parameter directory F4: its stored form against hand-written bytes,
// the line-extraction parameters' serializer, and the check a context runs
// when it opens a set holding the member.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/dicwrite.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "recog/KanjiFP/common/freeknj.h"
#include "recog/KanjiFP/exs/exs.h"
#include "recog/KanjiFP/word/word.h"
#include "testkit/sandbox.h"

namespace {

using glyphcore::DicExsParam;

// Gives each field a distinct value, including a negative noise height, a negative float and an
// integer whose four bytes all differ, so a moved field or swapped byte order in the serializer
// shows up against the fixture.
DicExsParam sample_values() {
  DicExsParam v;
  v.noise_width = 3;
  v.noise_height = -2;
  v.link_overlap = 0.5f;
  v.gap_normal = 1.0f;
  v.gap_dense = 2.0f;
  v.band_normal = 1.5f;
  v.band_dense = 0.25f;
  v.dense_union_height = 0x01020304;
  v.near_factor = 3.0f;
  v.max_line_height = -1.0f;
  v.max_union_height = 4.0f;
  v.cell_ratio = 0.75f;
  v.upper_sample = 8.0f;
  v.lower_sample = 0.125f;
  v.min_line_height_ratio = 16.0f;
  v.row_tolerance = 0.0625f;
  v.reserved = 0x7777;
  v.min_line_height = 12;
  return v;
}

// The 64 bytes of sample_values, written by hand.
const std::vector<uint8_t> kLinesFixture = {
    0x03, 0x00, 0xFE, 0xFF,              // noise 3, -2
    0x00, 0x00, 0x00, 0x3F,              // 0.5
    0x00, 0x00, 0x80, 0x3F,              // 1.0
    0x00, 0x00, 0x00, 0x40,              // 2.0
    0x00, 0x00, 0xC0, 0x3F,              // 1.5
    0x00, 0x00, 0x80, 0x3E,              // 0.25
    0x04, 0x03, 0x02, 0x01,              // i32
    0x00, 0x00, 0x40, 0x40,              // 3.0
    0x00, 0x00, 0x80, 0xBF,              // -1.0
    0x00, 0x00, 0x80, 0x40,              // 4.0
    0x00, 0x00, 0x40, 0x3F,              // 0.75
    0x00, 0x00, 0x00, 0x41,              // 8.0
    0x00, 0x00, 0x00, 0x3E,              // 0.125
    0x00, 0x00, 0x80, 0x41,              // 16.0
    0x00, 0x00, 0x80, 0x3D,              // 0.0625
    0x77, 0x77, 0x0C, 0x00,              // reserved, 12
};

// The writer must produce the fixture byte for byte, and both readers must agree on the same
// little-endian layout: 0x01020304 is stored as 04 03 02 01, and the 64 bytes are two 16-bit noise
// values, fourteen 32-bit values and two 16-bit values at the end.
TEST(F4, LineParametersRoundTripAndEqualTheFixture) {
  uint8_t bytes[64];
  glyphcore::dic_exs_param_write(sample_values(), bytes);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 64), kLinesFixture);
  EXPECT_EQ(glyphcore::dic_exs_param_read(kLinesFixture.data()), sample_values());

  // Zero-initialised, so a field the reader skipped stays 0 and fails its check whenever the
  // expected value is non-zero.
  EXS_PARAM p{};
  exs_param_read(kLinesFixture.data(), &p);
  EXPECT_EQ(p.noise_width, 3);
  EXPECT_EQ(p.noise_height, -2);
  EXPECT_EQ(p.link_overlap, 0.5f);
  EXPECT_EQ(p.band_dense, 0.25f);
  EXPECT_EQ(p.dense_union_height, 0x01020304);
  EXPECT_EQ(p.max_line_height, -1.0f);
  EXPECT_EQ(p.row_tolerance, 0.0625f);
  EXPECT_EQ(p.reserved, 0x7777);
  EXPECT_EQ(p.min_line_height, 12);
}

// The directory is 16-byte records: record k holds key k + 1 at byte 0 and its payload offset at
// bytes 8 and 9. All offsets here are below 65536, so the higher offset bytes stay zero.
TEST(F4, TheMemberEqualsTheFixture) {
  dicw::F4Values v;
  v.lines = sample_values();
  v.segmentation = {1, 2, 3};
  v.key_search = {0x02, 0x00, 0xD4, 0xC5};
  v.dmax1 = -5;
  v.mmin = 7;
  v.dmax2 = 0x100;
  const std::vector<uint8_t> f4 = dicw::f4_bytes(v);
  // Directory 256, entries of 64, 2,192, 1,000 and 16 bytes.
  ASSERT_EQ(f4.size(), 256u + 64 + 2192 + 1000 + 16);
  std::vector<uint8_t> want(f4.size(), 0);
  // Each offset is the previous one plus that entry's size: 256, then 256 + 64 = 320, then 320 +
  // 2192 = 2512, then 2512 + 1000 = 3512.
  const uint32_t offsets[4] = {256, 320, 2512, 3512};
  for (int k = 0; k < 4; ++k) {
    want[16 * k] = static_cast<uint8_t>(k + 1);
    want[16 * k + 8] = static_cast<uint8_t>(offsets[k]);
    want[16 * k + 9] = static_cast<uint8_t>(offsets[k] >> 8);
  }
  // Entry 1 is the line-parameter fixture. Entries 2 and 3 start with their given bytes and are
  // zero-padded. Byte 2513 stays 0 because the key search's second byte is 0x00.
  std::copy(kLinesFixture.begin(), kLinesFixture.end(), want.begin() + 256);
  want[320] = 1;
  want[321] = 2;
  want[322] = 3;
  want[2512] = 0x02;
  want[2514] = 0xD4;
  want[2515] = 0xC5;
  // Entry 4 has a leading zero word, then dmax1 -5 as FB FF FF FF, mmin 7, and dmax2 0x100 as 00
  // 01 00 00.
  const uint8_t words[16] = {0, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0, 1, 0, 0};
  std::copy(words, words + 16, want.begin() + 3512);
  EXPECT_EQ(f4, want);
  // The well-formed member passes the directory check with 0, and looking up key 1 returns the
  // start of the line parameters.
  EXPECT_EQ(glyphcore::dic_validate_payload(glyphcore::DicContent::ParamDirectory, f4.data(), f4.size()), 0u);
  EXPECT_EQ(glyphcore::dic_exs_param_read(freeknj_dic_find(f4.data(), 1)), sample_values());

  // A segmentation table one byte over kF4SegSize makes the writer return nothing at all rather
  // than a truncated member.
  dicw::F4Values too_long;
  too_long.segmentation.assign(glyphcore::kF4SegSize + 1, 0);
  EXPECT_TRUE(dicw::f4_bytes(too_long).empty());
}

// Word recognition reads entry 4 where the member's writer puts it: after
// its first 32-bit word, so that the three limits fill its 16 bytes.
TEST(F4, WordRecognitionReadsTheLimitsTheMemberHolds) {
  // The limits cover a negative dmax1, the largest int32 and a negative mmin. dmax2 is dmax1 / 2,
  // which truncates toward zero: -5 gives -2.
  const std::pair<int32_t, int32_t> limits[] = {{-5, 7}, {0x7FFFFFFF, 0}, {120, -3}};
  for (const auto& [dmax1, mmin] : limits) {
    dicw::F4Values v;
    v.dmax1 = dmax1;
    v.mmin = mmin;
    v.dmax2 = dmax1 / 2;
    const std::vector<uint8_t> f4 = dicw::f4_bytes(v);
    const loosehand::WordLimits l = loosehand::word_limits(freeknj_dic_find(f4.data(), glyphcore::kF4KeyWords));
    EXPECT_EQ(l.dmax1, dmax1);
    EXPECT_EQ(l.mmin, mmin);
    EXPECT_EQ(l.dmax2, dmax1 / 2);
  }
}

// Damaged directories: each is refused by the member check.
std::vector<std::pair<const char*, std::vector<uint8_t>>> damaged_directories() {
  // Each variant copies the default member and changes one thing in it.
  const std::vector<uint8_t> good = dicw::f4_bytes({});
  std::vector<std::pair<const char*, std::vector<uint8_t>>> out;
  auto variant = [&](const char* what, auto change) {
    std::vector<uint8_t> b = good;
    change(b);
    out.push_back({what, b});
  };
  // Record 2 should hold key 3. Writing 9 there leaves key 3 absent from the directory.
  variant("a missing key", [](std::vector<uint8_t>& b) { b[16 * 2] = 9; });
  variant("an offset past the end", [](std::vector<uint8_t>& b) { plat::put_le32(&b[16 + 8], 0x7FFFFFF0); });
  variant("a short last entry", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); });
  // Only 63 bytes remain from the first entry's offset to the end, one fewer than the 64 the line
  // parameters need.
  variant("a short first entry", [](std::vector<uint8_t>& b) { plat::put_le32(&b[8], static_cast<uint32_t>(b.size() - 63)); });
  // 255 bytes cannot hold the 256-byte directory.
  variant("no room for the directory", [](std::vector<uint8_t>& b) { b.resize(255); });
  // Record 3's offset of 0xFFFFFFFF wraps past zero when entry 4's 16 bytes are added in 32 bits.
  variant("an offset that wraps", [](std::vector<uint8_t>& b) { plat::put_le32(&b[3 * 16 + 8], 0xFFFFFFFF); });
  return out;
}

TEST(F4, DamagedDirectoriesAreRefused) {
  for (const auto& [what, bytes] : damaged_directories())
    EXPECT_EQ(glyphcore::dic_validate_payload(glyphcore::DicContent::ParamDirectory, bytes.data(), bytes.size()),
              glyphcore::kDicMalformed)
        << what;
  // A key also found in a later record counts at its first.
  std::vector<uint8_t> twice = dicw::f4_bytes({});
  // Record 5 repeats key 1 with an offset far past the end. The member still passes, because the
  // lookup stops at record 0.
  twice[16 * 5] = 1;
  plat::put_le32(&twice[16 * 5 + 8], 0xFFFFFF00);
  EXPECT_EQ(glyphcore::dic_validate_payload(glyphcore::DicContent::ParamDirectory, twice.data(), twice.size()), 0u);
}

// Writes a set holding the member, installs it and opens it. After opening, ctx->f4 leads to the
// same line parameters.
TEST(F4, ASetWithTheMemberOpensAndADamagedOneIsRefusedAtOpen) {
  testkit::Sandbox sb;
  const std::string src = sb.make_dir("f4") + "/src";
  const std::string inst = sb.root() + "/f4/inst";
  dicw::F4Values v;
  v.lines = sample_values();
  const std::vector<dicw::SetMember> members = {{"LEXDICF4.dic", dicw::f4_bytes(v), "free-pitch parameters"}};
  ASSERT_EQ(dicw::write_set(src, "FreePitch", "Free-pitch parameters", 1, members), 0u);
  ASSERT_EQ(Vesk_MojiRecog_Install(src.c_str(), inst.c_str(), nullptr, 'C', 0), 0u);
  DIC_LIST* ctx = Vesk_MojiRecog_Get_Area_of_DIC_LIST();
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(Vesk_MojiRecog_Open(ctx), 0u);
  ASSERT_NE(ctx->f4, nullptr);
  EXPECT_EQ(glyphcore::dic_exs_param_read(freeknj_dic_find(ctx->f4, glyphcore::kF4KeyLines)), sample_values());
  Vesk_MojiRecog_Close(ctx);

  // The installed member damaged behind the installer's back.
  for (const auto& [what, bytes] : damaged_directories()) {
    // Replaces the installed file directly, so the installer never checks it. Open must refuse it
    // itself and leave f4 null.
    const std::vector<uint8_t> file = dicw::member_bytes("LEXDICF4.dic", bytes);
    ASSERT_EQ(plat::write_file_atomic(inst + "/LEXDICF4.dic", file.data(), file.size(), false), 0u);
    EXPECT_EQ(Vesk_MojiRecog_Open(ctx), glyphcore::kDicMalformed) << what;
    EXPECT_EQ(ctx->f4, nullptr) << what;
  }
  // The same context is reused for every failed open and freed only once at the end.
  Vesk_MojiRecog_Free_Area_of_DIC_LIST(ctx);
}

}  // namespace
