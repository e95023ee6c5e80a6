// The outside printed cutter as the library binds it: the parameter
// installation writes its block, and the version the platform layer reads
// from the stand-in and from the two recording doubles (3.1.10.2 and
// 3.1.10.3) that the driver's version rule is tested with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Moji_Recog/src/ctl/dllbind.h"
#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/fieldrcg.h"
#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "Moji_Recog/src/tests/fieldpage.h"
#include "Moji_Recog/src/tests/setcontext.h"
#include "Moji_Recog/src/typeanks_ctx.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "testkit/sandbox.h"
#include "testkit/testenv.h"

namespace {

using testkit::Env;

using namespace glyphcore;

std::string settings_key() {
  HKEY root{};
  char path[520];
  EXPECT_EQ(Vesk_MojiRecog_GetRegPath_Parameters(&root, path, sizeof path), 1);
  return path;
}

// The first opening on a machine stores the stand-in's block as the
// stand-in defines it, and a cutter that is not installed stores nothing.
TEST(TypeCutrBinding, FirstOpeningWritesTheCutterBlock) {
  struct Case {
    const char* name;
    std::string folder;
    bool stored;
  };
  const Case cases[] = {
      {"stand-in", TYPECUTR_STANDIN_DIR, true},
      {"not installed", CLASSREAD_DOUBLE_DIR, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::Sandbox sb;
    Env dir("QUORREL_LIB_DIR", c.folder);
    ASSERT_EQ(Vesk_MojiRecog_Open_Parameters(), 0u);
    uint8_t stored[8] = {};
    uint32_t size = sizeof stored;
    const uint32_t rc = Reg_Operate(HKEY_CURRENT_USER, settings_key().c_str(), "wf_KK_WinTaCut_RegPara",
                                    REG_BINARY, stored, &size, 'R');
    if (!c.stored) {
      EXPECT_NE(rc, 0u);
      continue;
    }
    ASSERT_EQ(rc, 0u);
    EXPECT_EQ(size, 8u);
    // Size mark 8, speck limit 6 dots, reach 150 hundredths of the pitch.
    const uint8_t expected[8] = {8, 0, 6, 0, 150, 0, 0, 0};
    EXPECT_EQ(std::memcmp(stored, expected, sizeof expected), 0);
  }
}

// Each double loads by name from its folder, reports its version, takes its
// block from the registry and records what its entry receives.
TEST(TypeCutrBinding, DoublesReportTheirVersionsAndRecordTheirCalls) {
  struct Case {
    const char* folder;
    uint16_t last;
  };
  const Case cases[] = {{TYPECUTR_DOUBLE_DIR_3_1_10_2, 2}, {TYPECUTR_DOUBLE_DIR_3_1_10_3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    testkit::Sandbox sb;
    Env dir("QUORREL_LIB_DIR", c.folder);
    const std::string log = sb.root() + "/typecutr.log";
    Env logging("QUORREL_TEST_TYPECUTR_LOG", log);
    Env answer("QUORREL_TEST_TYPECUTR_ANSWER", "7");
    ASSERT_EQ(Vesk_MojiRecog_Open_Parameters(), 0u);
    const uint8_t changed[8] = {'S', 'E', 'T', '!', 0, 0, 0, 0};
    sb.set_binary(HKEY_CURRENT_USER, settings_key(), "wf_KK_WinTaCut_RegPara", changed, sizeof changed);

    plat::Module m = nullptr;
    auto entry = reinterpret_cast<WinTypeAnkMainFn>(Get_Dll_Function_Address(&m, kTypeCutrLibrary, kTypeCutrEntry));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(plat::module_version(m), plat::file_version(3, 1, 10, c.last));
    EXPECT_EQ(DLL_RegPara_Read(m, kTypeCutrRegPara), 1);

    CCB ccbs[3]{};
    ccbs[0].category = 0x0015;
    TYPEANKS_CTX ctx{};
    ctx.ccbs = ccbs;
    ctx.count = 3;
    EXPECT_EQ(entry(&ctx), 7);
    Get_Dll_Function_Address(&m, nullptr, nullptr);

    std::ifstream in(log);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "cut version=" + std::to_string(c.last) + " category=0015 count=3 block=53455421");
  }
}

// The driver hands a FREE_TRUE_ANK field to the outside cutter with the
// field's category widened (bit 0 brings bit 1) when the cutter reports
// 3.1.10.2 or lower, and with the field's own category from 3.1.10.3 on;
// the CCB keeps its own category after the call either way.
TEST(TypeCutrBinding, TheDriverWidensTheCategoryForOldCutters) {
  gctest::SetContext set(QUORREL_DICT_DIR);
  ASSERT_TRUE(set.ok()) << set.error();
  struct Case {
    const char* folder;
    int last;
    uint16_t field_category;
    uint16_t seen;
  };
  const Case cases[] = {
      {TYPECUTR_DOUBLE_DIR_3_1_10_2, 2, 0x0005, 0x0007},
      {TYPECUTR_DOUBLE_DIR_3_1_10_3, 3, 0x0005, 0x0005},
      {TYPECUTR_DOUBLE_DIR_3_1_10_2, 2, 0x0004, 0x0004},  // nothing to widen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "3.1.10." << c.last << " category " << c.field_category);
    Env dir("QUORREL_LIB_DIR", c.folder);
    const std::string log = std::filesystem::temp_directory_path() /
                            ("typecutr-rule-" + std::to_string(getpid()) + ".log");
    std::filesystem::remove(log);
    Env logging("QUORREL_TEST_TYPECUTR_LOG", log);
    // The double cuts nothing; an answer of 5 ends the field as failed
    // before anything classifies uncut CCBs.
    Env answer("QUORREL_TEST_TYPECUTR_ANSWER", "5");
    gctest::PageField f;
    f.text = U"2718";
    f.record.attribute = "PRINT_ANK_W";
    f.record.rect_type = "FREE_TRUE_ANK";
    f.record.category = c.field_category;
    auto page = gctest::make_page({f}, 300);
    ASSERT_EQ(page->records[0]->cut_flags & 0x0100, 0x0100);  // to the outside cutter
    field_rcg_cntl(page->list.data(), set.dic(), page->ccbs.get(), page->results(), page->result_bytes, nullptr);
    std::ifstream in(log);
    std::string line;
    ASSERT_TRUE(std::getline(in, line)) << "the cutter was not called";
    char want[96];
    std::snprintf(want, sizeof want, "cut version=%d category=%04X count=4 ", c.last, c.seen);
    EXPECT_EQ(line.substr(0, std::strlen(want)), want);
    EXPECT_FALSE(std::getline(in, line)) << "called once";
    EXPECT_EQ(page->ccbs[0].category, c.field_category);
    EXPECT_EQ(page->read(0).text, "????");  // failed: every position rejected
    in.close();
    std::filesystem::remove(log);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The stand-in's cuts, classified as the library classifies them after it
// (font 0x1C): printed digits at 300 dpi in OCR-B and in Liberation Sans,
// skewed, jittered and specked, read over the built set.
// ---------------------------------------------------------------------------
namespace {

using namespace glyphcore;

struct Counts {
  size_t characters = 0, right = 0, wrong = 0, rejected = 0;
  double share(size_t n) const { return characters == 0 ? 0 : 100.0 * n / characters; }
};

// Cuts and classifies the page's fields one by one, as the field driver
// hands a FREE_TRUE_ANK field to the cutter; tallies them against the text.
void cut_and_classify(gctest::FieldPage& page, DIC_LIST* dic, WinTypeAnkMainFn cut, Counts& n) {
  for (size_t i = 0; i < page.records.size(); ++i) {
    SCOPED_TRACE(i);
    FLDFMT& f = *page.records[i];
    CCB* first = page.ccbs.get();
    std::memset(static_cast<void*>(first), 0, sizeof(CCB) * page.ccb_count);
    uint16_t extra = 0;
    ASSERT_EQ(setup_ccb(first, &f, dic, 0, &extra), f.positions);
    ASSERT_EQ(extra, 0);  // the outside cutter gets no spare positions
    const int lx = f.corners[0].x, rx = f.corners[2].x;
    const int ly = (f.corners[0].y + f.corners[1].y) / 2, ry = (f.corners[2].y + f.corners[3].y) / 2;
    std::vector<int16_t> skew((page.desc.width + 15) / 16);
    for (size_t k = 0; k < skew.size(); ++k)
      skew[k] = static_cast<int16_t>(std::lround((static_cast<double>(k) * 16 + 8 - lx) * (ry - ly) / (rx - lx)));
    TYPEANKS_CTX ctx{};
    ctx.image = &page.desc;
    ctx.ccbs = first;
    ctx.count = f.positions;
    ctx.x_start = lx;
    ctx.x_end = rx;
    ctx.centre_row = ly;
    ctx.skew = skew.data();
    ctx.skew_entries = static_cast<uint32_t>(skew.size());
    ctx.nominal_pitch = static_cast<uint16_t>(std::lround(2.54 * page.dpi / 25.4));
    ASSERT_EQ(cut(&ctx), 0);
    ASSERT_EQ(tagen_rcg(first, &page.desc), 0u);
    std::string read;
    for (int k = 0; k < f.positions; ++k) {
      const CCB& c = first[k];
      if (c.image_state & kPosBlank) continue;
      if ((c.state & kCcbRejected) || c.decided_count == 0) {
        read += '?';
      } else {
        const uint8_t code = static_cast<uint8_t>(c.decided[0].code);
        read += code >= 0xF0 && code <= 0xF9 ? static_cast<char>('0' + code - 0xF0) : '#';
      }
    }
    std::string want;
    for (char32_t c : page.expected[i]) want += static_cast<char>(c);
    for (size_t k = 0; k < want.size(); ++k) {
      ++n.characters;
      const char got = k < read.size() ? read[k] : '?';
      if (got == want[k]) {
        ++n.right;
      } else if (got == '?') {
        ++n.rejected;
      } else {
        ++n.wrong;
      }
    }
    if (read.size() > want.size()) n.wrong += read.size() - want.size();
  }
}

TEST(TypeCutrBinding, CutsThatTheClassifierReads) {
  gctest::SetContext set(QUORREL_DICT_DIR);
  ASSERT_TRUE(set.ok()) << set.error();
  plat::Module m = nullptr;
  auto cut = reinterpret_cast<WinTypeAnkMainFn>(Get_Dll_Function_Address(&m, kTypeCutrLibrary, kTypeCutrEntry));
  ASSERT_NE(cut, nullptr) << "the stand-in loads from the library folder";
  struct Case {
    const char* name;
    testkit::Font font;
    double right;  // floor, per cent of the characters
  };
  const Case cases[] = {{"ocrb", testkit::Font::OcrB, 99.0}, {"sans", testkit::Font::LiberationSans, 97.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t s = 41;
    std::vector<gctest::PageField> fields;
    for (int i = 0; i < 30; ++i) {
      gctest::PageField f;
      s = s * 1103515245u + 12345u;
      const int len = 4 + static_cast<int>((s >> 16) % 9);
      for (int k = 0; k < len; ++k) {
        s = s * 1103515245u + 12345u;
        f.text += static_cast<char32_t>(U'0' + (s >> 16) % 10);
      }
      f.columns = 12;
      f.font = c.font;
      f.points = 9;
      f.record.attribute = "PRINT_ANK_W";
      f.record.rect_type = "FREE_TRUE_ANK";
      f.skew_degrees = (i % 11) * 0.1 - 0.5;
      f.size_jitter = 0.06;
      f.specks = 6;
      f.seed = 500 + static_cast<uint32_t>(i);
      fields.push_back(f);
    }
    Counts n;
    for (size_t at = 0; at < fields.size(); at += 10) {
      auto page = gctest::make_page(std::vector<gctest::PageField>(fields.begin() + static_cast<long>(at),
                                                                   fields.begin() + static_cast<long>(at + 10)),
                                    300);
      cut_and_classify(*page, set.dic(), cut, n);
      std::filesystem::create_directories(TYPECUTR_PNG_DIR);
      page->write_png(std::string(TYPECUTR_PNG_DIR) + "/" + c.name + "-" + std::to_string(at / 10) + ".png");
    }
    std::printf("%s through TYPECUTR: %zu characters, right %.2f %%, wrong %.2f %%, rejected %.2f %%\n", c.name,
                n.characters, n.share(n.right), n.share(n.wrong), n.share(n.rejected));
    EXPECT_GE(n.share(n.right), c.right);
    EXPECT_LE(n.share(n.wrong), 0.5);
  }
  Get_Dll_Function_Address(&m, nullptr, nullptr);
}

}  // namespace
