// The printed-kanji stand-in: fields drawn in fonts it was never trained on,
// read through the field driver; the missing and damaged member; records it
// must not touch.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Moji_Recog/src/fieldrcg.h"
#include "Moji_Recog/src/tests/fieldpage.h"
#include "Moji_Recog/src/tests/setcontext.h"
#include "outside/INKKANJI/inkkanji.h"
#include "platform/files.h"
#include "testkit/testenv.h"

namespace {

using testkit::Env;

namespace fs = std::filesystem;

std::vector<uint8_t> built_member() {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(plat::read_file(std::string(QUORREL_DICT_DIR) + "/" + inkkanji::kMemberName, bytes), 0u);
  return bytes;
}

// The built set installed with the member beside it (or `member` when given).
struct InkSet {
  gctest::SetContext set{QUORREL_DICT_DIR};
  Env lib{"QUORREL_LIB_DIR", INKKANJI_LIB_DIR};
  explicit InkSet(const std::vector<uint8_t>* member = nullptr, bool with_member = true) {
    if (!set.ok() || !with_member) return;
    const std::string to = set.root() + "/dict/" + inkkanji::kMemberName;
    const std::vector<uint8_t> bytes = member != nullptr ? *member : built_member();
    EXPECT_EQ(plat::write_file_atomic(to, bytes.data(), bytes.size()), 0u);
  }
};

// Words frequent on forms: prefectures and cities, company and office words,
// surnames and given names.
const std::u32string kWords[] = {
    U"東京都", U"大阪府", U"北海道", U"神奈川県", U"愛知県", U"福岡県", U"京都府", U"広島県",
    U"千葉県", U"埼玉県", U"静岡県", U"新潟県", U"横浜市", U"名古屋市", U"札幌市", U"仙台市",
    U"株式会社", U"有限会社", U"合同会社", U"営業部", U"総務課", U"経理部", U"本社", U"支店",
    U"代表取締役", U"事業所", U"佐藤", U"鈴木", U"高橋", U"田中", U"渡辺", U"伊藤",
    U"山本", U"中村", U"小林", U"加藤", U"吉田", U"山田", U"佐々木", U"松本",
    U"井上", U"木村", U"清水", U"山口", U"太郎", U"花子", U"一郎", U"和子",
    U"住所", U"氏名", U"電話番号", U"生年月日",
};

struct Figures {
  size_t chars = 0, right = 0, fields = 0, whole = 0;
  double seconds = 0;
};

// Reads every word as one field of its own, in `font` at `dpi`, boxed (one
// position a character) or free (two spare positions, cut by the stand-in).
Figures read_words(DIC_LIST* dic, testkit::Font font, int dpi, bool boxed) {
  std::vector<gctest::PageField> fields;
  for (const std::u32string& w : kWords) {
    gctest::PageField f;
    f.writer = gctest::Writer::Glyphs;
    f.text = w;
    f.font = font;
    f.points = 10.5;
    f.record.attribute = "PRINT_JPN";
    f.record.rect_type = boxed ? "FIX_HAND_JPN" : "FREE_HAND_JPN";
    f.record.category = 0x8000;
    f.record.out_code = 'S';
    if (!boxed) f.columns = static_cast<int>(w.size()) + 2;
    fields.push_back(f);
  }
  std::unique_ptr<gctest::FieldPage> page = gctest::make_page(fields, dpi);
  const auto start = std::chrono::steady_clock::now();
  const uint32_t rc = field_rcg_cntl(page->list.data(), dic, page->ccbs.get(), page->results(), page->result_bytes,
                                     nullptr);
  Figures out;
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(rc >> 30, 3u) << std::hex << rc;
  for (size_t i = 0; i < page->records.size(); ++i) {
    const gctest::FieldReading r = page->read(i);
    std::vector<std::string> got;
    for (const gctest::ReadPosition& p : r.positions) {
      if (p.blank) continue;
      got.push_back(p.rejected || p.candidates.empty() ? "?" : gctest::code_text('S', p.candidates[0].code));
    }
    const std::u32string& want = page->expected[i];
    ++out.fields;
    size_t right = 0;
    for (size_t k = 0; k < want.size() && k < got.size(); ++k)
      if (got[k] == gctest::utf8_text(std::u32string(1, want[k]))) ++right;
    if (right == want.size() && got.size() == want.size()) ++out.whole;
    out.chars += want.size();
    out.right += right;
  }
  return out;
}

TEST(InkKanji, ReadsHeldOutFontsThroughTheDriver) {
  InkSet s;
  ASSERT_TRUE(s.set.ok()) << s.set.error();
  struct Case {
    testkit::Font font;
    const char* name;
    int dpi;
    bool boxed;
    double chars, fields;  // the least shares right
  } cases[] = {
      {testkit::Font::VlGothic, "VL Gothic", 300, true, 0.97, 0.90},
      {testkit::Font::VlGothic, "VL Gothic", 300, false, 0.97, 0.90},
      {testkit::Font::IpaMincho, "IPA Mincho", 300, true, 0.97, 0.90},
      {testkit::Font::IpaMincho, "IPA Mincho", 300, false, 0.97, 0.90},
      {testkit::Font::VlGothic, "VL Gothic", 200, true, 0.93, 0.0},
      {testkit::Font::IpaMincho, "IPA Mincho", 200, false, 0.93, 0.0},
  };
  for (const Case& c : cases) {
    const Figures f = read_words(s.set.dic(), c.font, c.dpi, c.boxed);
    const double chars = static_cast<double>(f.right) / static_cast<double>(f.chars);
    const double fields = static_cast<double>(f.whole) / static_cast<double>(f.fields);
    std::printf("%s %d dpi %s: characters %zu of %zu (%.1f %%), fields %zu of %zu (%.1f %%), %.2f ms a character\n",
                c.name, c.dpi, c.boxed ? "boxed" : "free", f.right, f.chars, 100 * chars, f.whole, f.fields,
                100 * fields, 1000 * f.seconds / static_cast<double>(f.chars));
    EXPECT_GE(chars, c.chars) << c.name << " " << c.dpi << (c.boxed ? " boxed" : " free");
    EXPECT_GE(fields, c.fields) << c.name << " " << c.dpi << (c.boxed ? " boxed" : " free");
  }
}

// A small batch: a printed-kanji field the driver leaves to the stand-in,
// and one it keeps (rcg flags 0x0100), on a page with a word in each.
struct Batch {
  std::unique_ptr<gctest::FieldPage> page;
  Batch() {
    std::vector<gctest::PageField> fields(2);
    for (gctest::PageField& f : fields) {
      f.writer = gctest::Writer::Glyphs;
      f.text = U"会社";
      f.font = testkit::Font::VlGothic;
      f.points = 10.5;
      f.record.attribute = "PRINT_JPN";
      f.record.rect_type = "FIX_HAND_JPN";
      f.record.category = 0x8000;
      f.record.out_code = 'S';
    }
    page = gctest::make_page(fields, 300);
    page->records[1]->rcg_flags |= 0x0100;
  }
};

TEST(InkKanji, MissingOrDamagedMemberRejectsEveryPrintedKanjiField) {
  std::vector<uint8_t> damaged = built_member();
  ASSERT_GT(damaged.size(), 4096u);
  damaged.resize(damaged.size() / 2);
  const std::vector<uint8_t>* members[] = {nullptr, &damaged};
  for (const std::vector<uint8_t>* m : members) {
    InkSet s(m, m != nullptr);
    ASSERT_TRUE(s.set.ok()) << s.set.error();
    Batch b;
    std::vector<FLDFMT*> list = {b.page->records[0].get(), nullptr};
    // The field is rejected as a whole; as the only field of the call it
    // counts as not read, so the driver writes no results.
    EXPECT_EQ(field_rcg_cntl(list.data(), s.set.dic(), b.page->ccbs.get(), b.page->results(), b.page->result_bytes,
                             nullptr),
              0xE0002800u);
    const CCB* c = b.page->records[0]->first_ccb;
    for (int i = 0; i < 2; ++i) {
      EXPECT_NE(c[i].state & 0x8000, 0) << i << (m == nullptr ? " missing" : " damaged");
      EXPECT_EQ(c[i].decided_count, 0) << i;
    }
    // The entry itself says why.
    EXPECT_EQ(Vesk_InkKanji_Main(list.data()), inkkanji::kInkNoMember);
  }
}

TEST(InkKanji, LeavesEveryOtherRecordAsItWas) {
  InkSet s;
  ASSERT_TRUE(s.set.ok()) << s.set.error();
  Batch b;
  // The driver's own set-up of the CCBs, then the entry alone.
  (void)field_rcg_cntl(b.page->list.data(), s.set.dic(), b.page->ccbs.get(), b.page->results(),
                       b.page->result_bytes, nullptr);
  const FLDFMT& kept = *b.page->records[1];
  const std::vector<uint8_t> record(reinterpret_cast<const uint8_t*>(&kept),
                                    reinterpret_cast<const uint8_t*>(&kept) + sizeof kept);
  const std::vector<uint8_t> ccbs(reinterpret_cast<const uint8_t*>(kept.first_ccb),
                                  reinterpret_cast<const uint8_t*>(kept.first_ccb + kept.positions));
  ASSERT_EQ(Vesk_InkKanji_Main(b.page->list.data()), 0u);
  EXPECT_EQ(std::memcmp(record.data(), &kept, sizeof kept), 0);
  EXPECT_EQ(std::memcmp(ccbs.data(), kept.first_ccb, ccbs.size()), 0);
  // The field it reads has its two characters.
  const CCB* c = b.page->records[0]->first_ccb;
  for (int i = 0; i < 2; ++i) EXPECT_NE(c[i].decided_count, 0) << i;
}

// The field's whole category word chooses the classes: the printed kinds
// (IKJ ... ISM) sit in its high word. Strokes that read as marks or kana in
// a field of every kind read as the kanji they are in a kanji-only field,
// and as the katakana (with the long-vowel mark) in a katakana-only one.
TEST(InkKanji, HonoursTheWholeCategory) {
  InkSet s;
  ASSERT_TRUE(s.set.ok()) << s.set.error();
  struct Case {
    std::u32string text;
    uint32_t category;
    std::u32string want;
  } cases[] = {
      {U"一十二", 0x80000000u, U"一十二"},
      {U"一二十", 0x80000000u, U"一二十"},
      {U"十二一", 0x80000000u, U"十二一"},
      {U"一", 0x08000000u, U"ー"},
      {U"二", 0x08000000u, U"ニ"},
  };
  std::vector<gctest::PageField> fields;
  for (const Case& c : cases) {
    gctest::PageField f;
    f.writer = gctest::Writer::Glyphs;
    f.text = c.text;
    f.font = testkit::Font::VlGothic;
    f.points = 10.5;
    f.record.attribute = "PRINT_JPN";
    f.record.rect_type = "FIX_HAND_JPN";
    f.record.category = static_cast<uint16_t>(c.category);
    f.record.category2 = static_cast<uint16_t>(c.category >> 16);
    f.record.out_code = 'S';
    fields.push_back(f);
  }
  std::unique_ptr<gctest::FieldPage> page = gctest::make_page(fields, 300);
  ASSERT_LT(field_rcg_cntl(page->list.data(), s.set.dic(), page->ccbs.get(), page->results(), page->result_bytes,
                           nullptr) >> 30,
            3u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const gctest::FieldReading r = page->read(i);
    std::string got;
    for (const gctest::ReadPosition& p : r.positions)
      if (!p.blank) got += p.rejected || p.candidates.empty() ? "?" : gctest::code_text('S', p.candidates[0].code);
    EXPECT_EQ(got, gctest::utf8_text(cases[i].want)) << std::hex << cases[i].category;
  }
}

TEST(InkKanji, RefusesDamagedMembers) {
  const std::vector<uint8_t> good = built_member();
  inkkanji::Member m;
  ASSERT_EQ(inkkanji::member_open(good, m), 0u);
  ASSERT_GT(m.rows, 3000u);
  auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  auto get32 = [](const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  };
  const uint32_t table = get32(good, 16 + 16), dic = get32(good, 16);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
      {"head only", [](std::vector<uint8_t>& b) { b.resize(20); }},
      {"cut in the class table", [&](std::vector<uint8_t>& b) { b.resize(table + 64 * 10); }},
      {"wrong magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
      {"more parts", [&](std::vector<uint8_t>& b) { put32(b, 8, 4); }},
      {"part past the end", [&](std::vector<uint8_t>& b) { put32(b, 16 + 20, 0x7FFFFFF0u); }},
      {"part offset past the end", [&](std::vector<uint8_t>& b) { put32(b, 16 + 16, static_cast<uint32_t>(b.size())); }},
      {"dimension 0", [&](std::vector<uint8_t>& b) { b[dic + 18] = 0, b[dic + 19] = 0; }},
      {"k above d", [&](std::vector<uint8_t>& b) { put32(b, get32(b, 16 + 8), 0xFFFF); }},
      {"template past the dictionary", [&](std::vector<uint8_t>& b) { put32(b, table + 12, 0x7FFFFFF0u); }},
      {"no terminator", [&](std::vector<uint8_t>& b) {
         const uint32_t size = get32(b, 16 + 20);
         std::memset(b.data() + table + size - 64, 0x41, 4);
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    EXPECT_EQ(inkkanji::member_open(bytes, m), inkkanji::kInkNoMember) << c.what;
  }
}

}  // namespace
