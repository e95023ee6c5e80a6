// Name fields written by hand, read through the recognition library's field
// driver with the real CLASSREAD loaded by name over the built dictionary
// set and the built name dictionary: names drawn with a fixed seed from the
// name dictionary, their kanji written in a handwriting font in one field
// and their katakana readings written by hand in the reading field linked
// to it. Two shares are printed and held to floors: names the driver's
// results give right with the recogniser deciding them, and names the name
// road reads right from the classifier's own candidates of the same boxes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Moji_Recog/src/fieldrcg.h"
#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/tests/fieldpage.h"
#include "Moji_Recog/src/tests/setsuite.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "recog/CLASSREAD/core/core.h"
#include "recog/CLASSREAD/name/forms.h"
#include "recog/CLASSREAD/tests/classread_fixture.h"
#include "recog/CLASSREAD/tests/name_samples.h"
#include "testkit/glyph.h"
#include "testkit/testenv.h"

namespace {

using testkit::Env;

constexpr int kDpi = 240;

std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// A library folder with the real recogniser in it.
std::string library_folder() {
  const std::string dir = ::testing::TempDir() + "classread_rendered_" + test_name();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::create_symlink(std::string(CLASSREAD_LIB_DIR) + "/libclassread.so", dir + "/libclassread.so");
  return dir;
}

// A kanji of the dictionary (JIS with its high bits) as Shift-JIS.
uint16_t kanji_sjis(uint16_t jis) {
  unsigned hi = (jis >> 8) & 0x7F, lo = jis & 0x7F;
  lo += (hi & 1) != 0 ? (lo < 0x60 ? 0x1F : 0x20) : 0x7E;
  hi = (hi + 1) / 2 + (hi <= 0x5E ? 0x70 : 0xB0);
  return static_cast<uint16_t>((hi << 8) | lo);
}

// A code point of a Shift-JIS code; 0 when it converts to none or to more.
char32_t code_point(uint16_t sjis) {
  const char bytes[2] = {static_cast<char>(sjis >> 8), static_cast<char>(sjis & 0xFF)};
  const std::string u = plat::sjis_to_utf8(std::string_view(bytes, 2));
  if (u.size() != 3) return 0;
  return static_cast<char32_t>(((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F));
}

// A usable row of a class table with the given one-byte code.
const CMP_CODETBL* kana_row(const DIC_LIST& dic, uint8_t code) {
  const auto* rows = reinterpret_cast<const CMP_CODETBL*>(dic.a4);
  for (uint32_t i = 0; rows != nullptr && i < dic.a4_count; ++i)
    if (rows[i].ebcdic == code && (rows[i].flags & 0xA0000000u) == 0) return &rows[i];
  return nullptr;
}

// A kana box's code as a writer writes it: the full-width katakana of the
// kana table's class, a voiced one with its mark; 0 for a code it lacks.
char32_t written_kana(const DIC_LIST& dic, uint8_t code) {
  // Half-width katakana 0xA6-0xDD and their full-width forms.
  static const char32_t kFull[] =
      U"ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン";
  const CMP_CODETBL* row = kana_row(dic, code);
  if (row == nullptr) return 0;
  const CMP_CODETBL* plain = row->plain_kana != 0 ? kana_row(dic, row->plain_kana) : row;
  if (plain == nullptr || plain->ank < 0xA6 || plain->ank > 0xDD) return 0;
  const char32_t base = kFull[plain->ank - 0xA6];
  if (row->plain_kana == 0) return base;
  if (base == U'ウ') return U'ヴ';
  const bool semi = code >= 0xB0 && code <= 0xB4;  // ﾊﾟ to ﾎﾟ
  return base + (semi ? 2 : 1);
}

// A name as written, each part's boxes, a gap between parts.
struct WrittenName {
  std::u32string kanji, kana;         // U' ' at the gap
  std::vector<uint16_t> kanji_codes;  // per box: JIS with high bits, 0 at the gap
  std::vector<uint8_t> kana_codes;    // per box: the one-byte code, 0 at the gap
  uint32_t category = 0;              // the name bits: 0x200 surname, 0x100 given name
};

// A name the set can classify: every kanji a class of K2 that the font
// has, every kana a class of the kana table.
bool written(const DIC_LIST& dic, const testkit::GlyphRenderer& font, const std::vector<const crtest::NameSample*>& parts,
             WrittenName& out) {
  for (size_t p = 0; p < parts.size(); ++p) {
    if (p > 0) {
      out.kanji += U' ';
      out.kana += U' ';
      out.kanji_codes.push_back(0);
      out.kana_codes.push_back(0);
    }
    for (uint16_t c : parts[p]->kanji) {
      const CMP_CODETBL* row = Lookup_Convert_Codetbl(dic.k2_index, c);
      const char32_t u = code_point(kanji_sjis(c));
      if (row == nullptr || (row->flags & 0xA0000000u) != 0 || u == 0 || !font.has(u)) return false;
      out.kanji += u;
      out.kanji_codes.push_back(c);
    }
    for (uint8_t c : parts[p]->kana) {
      const char32_t u = written_kana(dic, c);
      if (u == 0) return false;
      out.kana += u;
      out.kana_codes.push_back(c);
    }
  }
  return true;
}

bool kanji_right(uint16_t truth, uint16_t got) { return got == truth || got == classread::variant_of(truth); }

enum class Outcome { Right, Wrong, Unread };
struct Tally {
  int right = 0, wrong = 0, unread = 0;
  void add(Outcome o) { (o == Outcome::Right ? right : o == Outcome::Wrong ? wrong : unread) += 1; }
};

// The driver's results: every box read, with its code; the kanji field
// answers Shift-JIS, the reading field one-byte codes.
Outcome judge_results(const WrittenName& n, const gctest::FieldReading& kanji, const gctest::FieldReading& kana) {
  if (kanji.positions.size() != n.kanji_codes.size() || kana.positions.size() != n.kana_codes.size())
    return Outcome::Wrong;
  bool right = true;
  for (size_t i = 0; i < n.kanji_codes.size(); ++i) {
    if (n.kanji_codes[i] == 0) continue;
    const gctest::ReadPosition& p = kanji.positions[i];
    if (p.rejected || p.candidates.empty()) return Outcome::Unread;
    const uint16_t v = classread::variant_of(n.kanji_codes[i]);
    right = right && (p.candidates[0].code == kanji_sjis(n.kanji_codes[i]) || (v != 0 && p.candidates[0].code == kanji_sjis(v)));
  }
  for (size_t i = 0; i < n.kana_codes.size(); ++i) {
    if (n.kana_codes[i] == 0) continue;
    const gctest::ReadPosition& p = kana.positions[i];
    if (p.rejected || p.candidates.empty()) return Outcome::Unread;
    right = right && (p.candidates[0].code & 0xFF) == n.kana_codes[i];
  }
  return right ? Outcome::Right : Outcome::Wrong;
}

// Whether the recogniser handed back a decision for every written box of
// the field (the driver marks each box it takes back).
bool taken_back(const FLDFMT& f, const std::u32string& text) {
  if (f.first_ccb == nullptr || f.positions != text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != U' ' && (f.first_ccb[i].cut_work1 & 0x0008) == 0) return false;
  return true;
}

// A field's boxes as records, as the hand-off fills them for boxes that
// wait for recognition: the box, the features and the raw candidates of
// each written box; the gap stays empty.
std::vector<HKANJI_CHAR> records(const FLDFMT& f, const IMGDESC& image) {
  std::vector<HKANJI_CHAR> out(f.positions);
  for (size_t i = 0; i < out.size(); ++i) {
    const CCB& c = f.first_ccb[i];
    HKANJI_CHAR& r = out[i];
    r.flags = 0x80000000u;
    r.category = c.category;
    r.x_resolution = image.x_resolution;
    r.y_resolution = image.y_resolution;
    if ((c.image_state & glyphcore::kPosBlank) != 0) continue;
    std::memcpy(r.box, c.ink, sizeof r.box);
    r.features = c.features;
    r.raw = c.raw;
  }
  return out;
}

// The name road's decisions: every written box decided (results, no
// reject) with the right code; not read when any box was rejected.
Outcome judge_road(const WrittenName& n, const DIC_LIST& dic, const std::vector<HKANJI_CHAR>& kanji,
                   const std::vector<HKANJI_CHAR>& kana) {
  const auto* k2 = reinterpret_cast<const CMP_CODETBL*>(dic.k2);
  const auto* a4 = reinterpret_cast<const CMP_CODETBL*>(dic.a4);
  bool decided = true, rejected = false, right = true;
  for (size_t i = 0; i < n.kanji_codes.size(); ++i) {
    if (n.kanji_codes[i] == 0) continue;
    const HKANJI_CHAR& r = kanji[i];
    decided = decided && (r.flags & 0x5) == 0x1;
    rejected = rejected || (r.flags & 0x4) != 0;
    const uint32_t row = r.raw.count != 0 ? r.raw.cand[0].row : dic.k2_count;
    right = right && row < dic.k2_count && kanji_right(n.kanji_codes[i], k2[row].jis);
  }
  for (size_t i = 0; i < n.kana_codes.size(); ++i) {
    if (n.kana_codes[i] == 0) continue;
    const HKANJI_CHAR& r = kana[i];
    decided = decided && (r.flags & 0x5) == 0x1;
    rejected = rejected || (r.flags & 0x4) != 0;
    const uint32_t row = r.raw.count != 0 ? r.raw.cand[0].row : dic.a4_count;
    right = right && row < dic.a4_count && a4[row].ebcdic == n.kana_codes[i];
  }
  if (decided && right) return Outcome::Right;
  return decided ? Outcome::Wrong : Outcome::Unread;
}

// The page: the kanji field, and under it its reading field, linked.
std::unique_ptr<gctest::FieldPage> name_page(const WrittenName& n, uint32_t seed) {
  gctest::PageField kanji;
  kanji.writer = gctest::Writer::Glyphs;
  kanji.font = testkit::Font::Kiloji;
  kanji.points = 16;
  kanji.text = n.kanji;
  kanji.seed = seed;
  kanji.record.attribute = "HAND_JPN";
  kanji.record.rect_type = "FIX_HAND_JPN";
  kanji.record.category = static_cast<uint16_t>(0x8000 | n.category);
  kanji.record.out_code = 'S';
  kanji.record.threshold = 0;
  gctest::PageField kana;
  kana.writer = gctest::Writer::Handwritten;
  kana.font = testkit::Font::Kiloji;
  kana.text = n.kana;
  kana.seed = seed;
  kana.record.attribute = "HAND_ANK";
  kana.record.rect_type = "FIX_HAND_ANK";
  kana.record.category = 0x10;  // katakana
  kana.record.out_code = 'S';
  kana.record.threshold = 0;
  auto page = gctest::make_page({kanji, kana}, kDpi);
  page->records[0]->reading = page->records[1].get();
  return page;
}

class RenderedNames : public gctest::SetSuite {};

// Surnames, given names and full names with a gap. The driver's results
// are judged as they come back: the reading field's boxes, which its
// classifier decided after pre-classifying them, reach the name road with
// their candidates, so the recogniser decides the names, and most of them
// right. The road is also handed the same boxes' classifier candidates and
// features directly, as the hand-off gives boxes that wait, which shows
// what the road itself reads.
TEST_F(RenderedNames, NamesReadThroughTheDriverAndTheRoad) {
  ASSERT_TRUE(set_->ok()) << set_->error();
  std::ifstream in(QUORREL_NAME_DIC, std::ios::binary);
  const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), {}};
  if (image.empty()) GTEST_SKIP() << "no name dictionary at " << QUORREL_NAME_DIC;
  const classread::NameDic names({image.data(), static_cast<uint32_t>(image.size())});
  const std::vector<crtest::NameSample> surnames = crtest::name_samples(names, false),
                                        given = crtest::name_samples(names, true);
  ASSERT_FALSE(surnames.empty() || given.empty());

  // The context names the built name dictionary as its DICN, as the
  // build's Opalith.ini does, and is opened again to map it.
  {
    std::ofstream ini(plat::registry_folder() + "/Opalith.ini", std::ios::binary);
    ini << "[TDIC]\r\nDICN=" << QUORREL_NAME_DIC << "\r\n";
  }
  Env dir("QUORREL_LIB_DIR", library_folder());
  DIC_LIST* dic = set_->dic();
  ASSERT_EQ(Vesk_MojiRecog_Close(dic), 0u);
  ASSERT_EQ(Vesk_MojiRecog_Open(dic), 0u);
  ASSERT_NE(dic->dynamic[0], nullptr) << "the name dictionary is not mapped";

  uint8_t regpara[26] = {8, 0, 8, 0, 5, 0, 5, 0, 0, 0, 1, 0};
  static char dic0[2048], dic1[2048], dic2[4096];
  const classread::Blocks blocks{regpara, dic0, sizeof dic0, dic1, sizeof dic1, dic2, sizeof dic2};

  constexpr int kNames = 90;
  std::mt19937 rng(51);
  Tally driver, road;
  int drawn = 0, decided_in_driver = 0, right_as_decided = 0;
  for (int i = 0; drawn < kNames && i < 50 * kNames; ++i) {
    const int kind = drawn % 3;  // surname, given name, full name
    std::vector<const crtest::NameSample*> parts;
    if (kind != 1) parts.push_back(&surnames[rng() % surnames.size()]);
    if (kind != 0) parts.push_back(&given[rng() % given.size()]);
    WrittenName n;
    n.category = kind == 0 ? 0x200 : kind == 1 ? 0x100 : 0x300;
    if (!written(*dic, *font_, parts, n)) continue;
    ++drawn;
    auto page = name_page(n, static_cast<uint32_t>(drawn));
    field_rcg_cntl(page->list.data(), dic, page->ccbs.get(), page->results(), page->result_bytes, nullptr);
    const Outcome read = judge_results(n, page->read(0), page->read(1));
    driver.add(read);
    if (taken_back(*page->records[0], n.kanji)) {
      ++decided_in_driver;
      if (read == Outcome::Right) ++right_as_decided;
    }

    std::vector<HKANJI_CHAR> kanji = records(*page->records[0], page->desc),
                             kana = records(*page->records[1], page->desc);
    crtest::Block b(dic, n.category);
    b.block.lists[0] = {static_cast<uint32_t>(kanji.size()), kanji.data()};
    b.block.lists[1] = {static_cast<uint32_t>(kana.size()), kana.data()};
    classread::dynamic_entry(&b.block, blocks);
    const Outcome o = judge_road(n, *dic, kanji, kana);
    road.add(o);
    if (std::getenv("QUORREL_NAME_SHOW") != nullptr)
      std::printf("%d %s\n", static_cast<int>(o), page->read(0).text.c_str());
  }
  ASSERT_EQ(drawn, kNames) << "too few names the set can classify";
  std::printf(
      "rendered names, driver results: %d right, %d wrong, %d not read of %d (%d decided by the recogniser, %d of "
      "them right)\n",
      driver.right, driver.wrong, driver.unread, drawn, decided_in_driver, right_as_decided);
  std::printf("rendered names, name road on the classifier's candidates: %d right, %d wrong, %d not read of %d\n",
              road.right, road.wrong, road.unread, drawn);
  EXPECT_GE(road.right, kNames / 2);
  EXPECT_LE(road.wrong, kNames / 10);
  // Through the driver the recogniser decides nearly every name, and the
  // results give most names right as it decided them.
  EXPECT_GE(decided_in_driver, kNames * 9 / 10);
  EXPECT_GE(right_as_decided, kNames * 4 / 5);
  EXPECT_LE(driver.wrong, kNames / 10);
}

}  // namespace
