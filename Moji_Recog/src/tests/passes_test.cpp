// The printed-kanji pass: INKKANJI bound by name for one batch, through a
// recording double, or missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/fieldrcg.h"
#include "Moji_Recog/src/glyphcore.h"
#include "testkit/testenv.h"

namespace {

using testkit::Env;
using testkit::slurp;

using glyphcore::kCcbDecided;
using glyphcore::kCcbRejected;

// A printed-kanji field of 3 positions and a handwritten-ANK field of 2 on
// a blank page.
struct Batch {
  // A blank page of 200 rows of 64 bytes; 64 bytes span the 512-pixel width at one bit per pixel,
  // as desc below records.
  std::vector<uint8_t> bits = std::vector<uint8_t>(64 * 200, 0);
  IMGDESC desc{};
  FLDFMT fields[2]{};
  std::vector<FLDFMT*> list;
  // Room for the five positions of the two fields (3 + 2) and four CCBs more.
  std::vector<CCB> ccbs = std::vector<CCB>(5 + 4);
  std::vector<uint64_t> result = std::vector<uint64_t>(128, 0);
  Batch() {
    desc.x_resolution = desc.y_resolution = 240;
    desc.page_width = 512;
    desc.page_height = 200;
    desc.page_row_bytes = 64;
    desc.page_bits = bits.data();
    // Field 1 gets kind 0x50 with 3 positions and category 0x8000; field 2 gets kind 0xA0 with 2
    // positions and category 0x04.
    const uint8_t kinds[2] = {0x50, 0xA0};
    for (int i = 0; i < 2; ++i) {
      FLDFMT& f = fields[i];
      f.field_no = static_cast<uint16_t>(i + 1);
      f.kind = kinds[i];
      f.positions = f.outputs = static_cast<uint16_t>(3 - i);
      f.category = kinds[i] == 0x50 ? 0x8000 : 0x04;
      f.out_code = 'E';
      // Both fields run from x 40 to 400; field 1 covers y 20 to 80 and field 2 covers y 100 to
      // 160, so they do not overlap.
      f.corners[0] = {40, static_cast<uint16_t>(20 + 80 * i)};
      f.corners[1] = {40, static_cast<uint16_t>(80 + 80 * i)};
      f.corners[2] = {400, static_cast<uint16_t>(20 + 80 * i)};
      f.corners[3] = {400, static_cast<uint16_t>(80 + 80 * i)};
      f.image = &desc;
      list.push_back(&f);
    }
    // The null entry ends the list that field_rcg_cntl is given.
    list.push_back(nullptr);
  }
  uint32_t read() {
    DIC_LIST dic{};
    // The result buffer's size goes in bytes: 128 words of 8 bytes make 1024.
    return field_rcg_cntl(list.data(), &dic, ccbs.data(), result.data(), static_cast<uint32_t>(result.size() * 8),
                          nullptr);
  }
};

TEST(PrintedKanjiPass, InkkanjiAnswersDecideWhatItsFieldsKeep) {
  const std::string log = ::testing::TempDir() + "inkkanji_double.log";
  const std::string empty = ::testing::TempDir() + "no_inkkanji";
  std::filesystem::create_directories(empty);
  const struct {
    const char* folder;
    const char* answer;
    bool kept;          // the double's candidates stay
    const char* trace;  // what the double saw
  } cases[] = {{INKKANJI_DOUBLE_DIR, "0", true, "load\ncall 2\nunload\n"},
               {INKKANJI_DOUBLE_DIR, "7", false, "load\ncall 2\nunload\n"},
               {empty.c_str(), "0", false, ""}};
  // The double appends to the log, so the old file is removed for each case and only this read's
  // trace is left.
  for (const auto& c : cases) {
    std::filesystem::remove(log);
    Env dir("QUORREL_LIB_DIR", c.folder);
    Env trace("QUORREL_TEST_DOUBLE_LOG", log);
    Env answer("QUORREL_TEST_DOUBLE_ANSWER", c.answer);
    Batch b;
    b.read();
    EXPECT_EQ(slurp(log), c.trace) << c.folder << " " << c.answer;
    // Only the first three CCBs belong to the printed-kanji field.
    for (int i = 0; i < 3; ++i) {
      const CCB& k = b.ccbs[static_cast<size_t>(i)];
      if (c.kept) {
        EXPECT_EQ(k.state & kCcbRejected, 0) << i;
        EXPECT_EQ(k.decided_count, 1) << i;
        EXPECT_EQ(k.decided[0].code, 0xB0A1) << i;
      } else {
        // A discarded position is both decided and rejected, and has no candidate.
        EXPECT_EQ(k.state & (kCcbDecided | kCcbRejected), kCcbDecided | kCcbRejected) << c.answer << " " << i;
        EXPECT_EQ(k.decided_count, 0) << i;
      }
    }
  }
}

TEST(PrintedKanjiPass, NoPrintedKanjiFieldLoadsNothing) {
  const std::string log = ::testing::TempDir() + "inkkanji_double_none.log";
  std::filesystem::remove(log);
  Env dir("QUORREL_LIB_DIR", INKKANJI_DOUBLE_DIR);
  Env trace("QUORREL_TEST_DOUBLE_LOG", log);
  Batch b;
  // Making field 1 handwritten ANK leaves the batch without a printed-kanji field, so the library
  // is never loaded and the log stays empty.
  b.fields[0].kind = 0xA0;
  b.fields[0].category = 0x04;
  b.read();
  EXPECT_EQ(slurp(log), "");
}

}  // namespace
