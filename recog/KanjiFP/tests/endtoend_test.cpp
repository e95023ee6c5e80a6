// Free-pitch fields read through the recognition library's field driver
// with the real LOOSEHAND, the real CLASSREAD and the TITLEREAD stand-in
// loaded by name from one library folder, over the built dictionary set:
// the library as the driver loads it, and a
// plain and a name field written in a handwriting font, read to their
// field results. The character accuracy of each kind is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/fieldrcg.h"
#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/handoff.h"
#include "Moji_Recog/src/tests/fieldpage.h"
#include "Moji_Recog/src/tests/setcontext.h"
#include "platform/module.h"
#include "platform/text.h"
#include "testkit/glyph.h"
#include "testkit/testenv.h"

namespace {

using testkit::Env;

std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// A library folder with the real recognisers and the analyser stand-in.
std::string library_folder() {
  const std::string dir = ::testing::TempDir() + "loosehand_e2e_" + test_name();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const char* lib : {"libloosehand.so", "libclassread.so", "libtitleread.so"})
    std::filesystem::create_symlink(std::string(QUORREL_LIB_FOLDER) + "/" + lib, dir + "/" + lib);
  return dir;
}

uint16_t jis_to_sjis(uint16_t jis) {
  unsigned hi = (jis >> 8) & 0x7F, lo = jis & 0x7F;
  if (hi & 1) lo += lo < 0x60 ? 0x1F : 0x20;
  else lo += 0x7E;
  hi = (hi + 1) / 2 + (hi <= 0x5E ? 0x70 : 0xB0);
  return static_cast<uint16_t>((hi << 8) | lo);
}

char32_t jis_char(uint16_t jis) {
  const uint16_t s = jis_to_sjis(jis);
  const char bytes[2] = {static_cast<char>(s >> 8), static_cast<char>(s & 0xFF)};
  const std::string u = plat::sjis_to_utf8(std::string_view(bytes, 2));
  if (u.size() != 3) return 0;
  return static_cast<char32_t>(((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F));
}

// Kanji of the set's K2 that the font has, taken every `step` rows.
std::vector<uint16_t> k2_kanji(const DIC_LIST& dic, const testkit::GlyphRenderer& font, size_t n, uint32_t step) {
  std::vector<uint16_t> out;
  const auto* rows = reinterpret_cast<const CMP_CODETBL*>(dic.k2);
  for (uint32_t i = 0; rows != nullptr && i < dic.k2_count && out.size() < n; i += step) {
    const CMP_CODETBL& r = rows[i];
    if ((r.flags & 0xA0000000u) != 0 || r.jis < 0xB0A1) continue;
    const char32_t u = jis_char(r.jis);
    if (u == 0 || !font.has(u) || std::find(out.begin(), out.end(), r.jis) != out.end()) continue;
    out.push_back(r.jis);
  }
  return out;
}

constexpr int kDpi = 240;
constexpr int kPitch = 70;

// A page with one free-pitch handwritten-kanji field of the given kanji.
std::unique_ptr<gctest::FieldPage> free_page(const std::vector<uint16_t>& kanji, const testkit::GlyphRenderer& font,
                                             uint32_t category) {
  const int n = static_cast<int>(kanji.size());
  testkit::Bitmap image(40 + kPitch * n + 40, 150);
  for (int i = 0; i < n; ++i) {
    const testkit::Glyph g = font.render(jis_char(kanji[static_cast<size_t>(i)]), 16, kDpi);
    const int x0 = 45 + kPitch * i + (kPitch - 10 - g.bitmap.width()) / 2;
    const int y0 = 40 + (70 - g.bitmap.height()) / 2;
    for (int y = 0; y < g.bitmap.height(); ++y)
      for (int x = 0; x < g.bitmap.width(); ++x)
        if (g.bitmap.get(x, y) && image.in(x0 + x, y0 + y)) image.set(x0 + x, y0 + y);
  }
  gctest::FieldRecordSpec spec;
  spec.attribute = "HAND_JPN";
  spec.rect_type = "FREE_HAND_JPN";
  // Free-pitch fields have room for more characters than are written.
  spec.columns = 2 * n;
  spec.category = static_cast<uint16_t>(category & 0xFFFF);
  spec.category2 = static_cast<uint16_t>(category >> 16);
  spec.out_code = 'J';
  spec.threshold = 0;
  const uint16_t x0 = 40, x1 = static_cast<uint16_t>(40 + kPitch * n + 9), y0 = 35, y1 = 114;
  spec.corners[0] = {x0, y0};
  spec.corners[1] = {x0, y1};
  spec.corners[2] = {x1, y0};
  spec.corners[3] = {x1, y1};
  std::unique_ptr<gctest::FieldPage> page;
  std::string why;
  EXPECT_TRUE(gctest::page_from_image(std::move(image), kDpi, {spec}, page, why)) << why;
  return page;
}

// The recognition library's error records of the call: each status with
// the first code of the trace ring it carries.
std::vector<std::pair<uint32_t, uint32_t>> error_records() {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  uint32_t end = 0;
  std::memcpy(&end, logging_buffer + 16, 4);
  const uint8_t* ring = logging_buffer + 49184;
  for (uint32_t at = 0; at + 32 <= end && at < 0x4000;) {
    uint32_t size = 0, status = 0, first = 0;
    std::memcpy(&size, ring + at, 4);
    std::memcpy(&status, ring + at + 8, 4);
    if (size < 32) break;
    if (size >= 40) std::memcpy(&first, ring + at + 36, 4);
    out.emplace_back(status, first);
    at += size;
  }
  return out;
}

class FreePitchThroughTheDriver : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    set_ = new gctest::SetContext(QUORREL_DICT_DIR);
    font_ = new testkit::GlyphRenderer(testkit::Font::Kiloji);
  }
  static void TearDownTestSuite() {
    delete font_;
    delete set_;
  }
  static gctest::SetContext* set_;
  static testkit::GlyphRenderer* font_;
};
gctest::SetContext* FreePitchThroughTheDriver::set_ = nullptr;
testkit::GlyphRenderer* FreePitchThroughTheDriver::font_ = nullptr;

// The library as the driver loads it by name: its parameter word starts
// at 1 and its size export answers 4; a work area below the least refuses
// the request with its one trace entry.
TEST_F(FreePitchThroughTheDriver, TheLibraryLoadsByNameWithItsParameterWord) {
  Env dir("QUORREL_LIB_DIR", library_folder());
  plat::Module m = plat::load_library(kLoosehandLibrary);
  ASSERT_NE(m, nullptr);
  const auto* value = static_cast<const uint32_t*>(plat::get_proc(m, "Vesk_HKanji_Free_RegPara"));
  const auto size = reinterpret_cast<uint32_t (*)()>(plat::get_proc(m, "Vesk_HKanji_Free_SizeRegPara"));
  const auto entry = reinterpret_cast<HKanjiFreeFn>(plat::get_proc(m, kLoosehandEntry));
  ASSERT_TRUE(value != nullptr && size != nullptr && entry != nullptr);
  EXPECT_EQ(*value, 1u);
  EXPECT_EQ(size(), 4u);
  std::vector<uint8_t> work(888463), trace(kHKanjiTraceSize);
  HKANJI_DYNAMIC_BLOCK dyn{};
  HKANJI_FREE_BLOCK block{};
  block.dynamic = &dyn;
  block.work = work.data();
  block.work_size = static_cast<uint32_t>(work.size());
  block.trace = trace.data();
  block.trace_size = kHKanjiTraceSize;
  EXPECT_EQ(entry(&block), -1);
  uint32_t code = 0, next = 0;
  std::memcpy(&code, trace.data() + 4, 4);
  std::memcpy(&next, trace.data() + 12, 4);
  EXPECT_EQ(code, 0xA8002024u);
  EXPECT_EQ(next, 0u);
  plat::free_library(m);
}

// A field of kanji of the set, read through the driver: LOOSEHAND reads it
// or says why not, and the character accuracy is printed.
TEST_F(FreePitchThroughTheDriver, PlainAndNameFieldsReachTheirResults) {
  ASSERT_TRUE(set_->ok()) << set_->error();
  Env dir("QUORREL_LIB_DIR", library_folder());
  struct Case {
    const char* what;
    uint32_t category;  // the pass hands categories that meet 0x003F0F00
  } cases[] = {
      {"plain (address and name bits)", 0x8500},
      {"name", 0x8100},
  };
  const std::vector<uint16_t> kanji = k2_kanji(*set_->dic(), *font_, 5, 97);
  ASSERT_EQ(kanji.size(), 5u);
  for (const Case& c : cases) {
    auto page = free_page(kanji, *font_, c.category);
    ASSERT_TRUE(page != nullptr);
    std::memset(logging_buffer, 0, logging_buffer_size);
    const uint32_t r = field_rcg_cntl(page->list.data(), set_->dic(), page->ccbs.get(), page->results(),
                                      page->result_bytes, nullptr);
    // The library read the field (0), or answered 1 with the reason in its
    // ring: never -1, never a trace the road does not know.
    for (const auto& [status, first] : error_records()) {
      std::printf("%s: error record %08X, trace %08X\n", c.what, status, first);
      if ((status & 0xFFFFFF00u) != 0xB007C200u) continue;
      EXPECT_EQ(status & 0xFF, 1u) << c.what;
      EXPECT_EQ(first & 0xFFFF0000u, 0xA8000000u) << c.what;
    }
    const gctest::FieldReading reading = page->read(0);
    // Characters read right, in order (a split character may stand between).
    int right = 0;
    size_t next = 0;
    for (const gctest::ReadPosition& p : reading.positions)
      if (next < kanji.size() && !p.rejected && !p.candidates.empty() && p.candidates[0].code == kanji[next])
        ++right, ++next;
    std::printf("%s: driver answer %08X\n", c.what, r);
    std::printf("%s: %d of %zu characters read right (%s)\n", c.what, right, kanji.size(), reading.text.c_str());
  }
}

}  // namespace
