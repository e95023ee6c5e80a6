// The field driver's reading of generated pages over the built set.
//
// Printed digits at 300 dpi: fields of 4 to 12 digits at 2.54 mm pitch,
// skewed by up to 0.5 degrees, with size jitter and specks, in OCR-B and in
// Liberation Sans (a font the dictionaries never saw), read as
// FREE_PRINT_ANK fields of PRINT_ANK_O (the handwritten cutter and the
// printed classifier) and as FREE_TRUE_ANK fields of PRINT_ANK_W (through
// the TYPECUTR stand-in). Texts are compared with blanks left out: a
// character is right, rejected, or wrong; wrong ones must stay rare, and
// the rest of the floor is made of rejects.
//
// Handwriting-style digits at 240 dpi: the share read right is reported.
//
// Every page is written as a PNG with its found boxes into the build tree.
// A driver that does not yet keep its contract for an empty list (answer 0,
// nothing written) does not read fields yet: the tests then skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "Moji_Recog/src/fieldrcg.h"
#include "Moji_Recog/src/tests/fieldpage.h"
#include "Moji_Recog/src/tests/setcontext.h"
#include "testkit/framefield.h"

namespace {

struct Tally {
  size_t characters = 0, right = 0, wrong = 0, rejected = 0, fields = 0, fields_right = 0;
  double ms = 0;
  double share(size_t n) const { return characters == 0 ? 0 : 100.0 * n / characters; }
};

// A text of n digits from a seed (no library random distribution).
std::u32string digits(uint32_t& s, int n) {
  std::u32string t;
  for (int i = 0; i < n; ++i) {
    s = s * 1103515245u + 12345u;
    t += static_cast<char32_t>(U'0' + (s >> 16) % 10);
  }
  return t;
}

std::string utf8(const std::u32string& t) {
  std::string s;
  for (char32_t c : t) s += static_cast<char>(c);  // digits only
  return s;
}

void tally(const gctest::FieldPage& page, Tally& t) {
  for (size_t i = 0; i < page.records.size(); ++i) {
    const gctest::FieldReading r = page.read(i);
    ASSERT_TRUE(r.written) << i;
    const std::string want = utf8(page.expected[i]);
    ++t.fields;
    t.characters += want.size();
    bool all = r.text.size() == want.size();
    for (size_t k = 0; k < want.size(); ++k) {
      const char got = k < r.text.size() ? r.text[k] : '?';
      if (got == want[k]) {
        ++t.right;
      } else if (got == '?') {
        ++t.rejected;
        all = false;
      } else {
        ++t.wrong;
        all = false;
      }
    }
    if (r.text.size() > want.size()) t.wrong += r.text.size() - want.size();
    if (all) ++t.fields_right;
  }
}

std::string png_path(const std::string& name) {
  std::filesystem::create_directories(FIELDRCG_PNG_DIR);
  return std::string(FIELDRCG_PNG_DIR) + "/" + name + ".png";
}

// Reads pages of `fields` (ten a page) and tallies them.
Tally read_pages(gctest::SetContext& set, const std::vector<gctest::PageField>& fields, int dpi,
                 const std::string& name) {
  Tally t;
  for (size_t first = 0; first < fields.size(); first += 10) {
    const std::vector<gctest::PageField> part(fields.begin() + static_cast<long>(first),
                                              fields.begin() + static_cast<long>(std::min(first + 10, fields.size())));
    auto page = gctest::make_page(part, dpi);
    const auto start = std::chrono::steady_clock::now();
    const uint32_t answer = field_rcg_cntl(page->list.data(), set.dic(), page->ccbs.get(), page->results(),
                                           page->result_bytes, nullptr);
    t.ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(answer, 0u) << name << " page " << first / 10;
    page->write_png(png_path(name + "-" + std::to_string(first / 10)));
    tally(*page, t);
  }
  return t;
}

void report(const std::string& name, const Tally& t) {
  std::printf("%s: %zu characters, right %.2f %%, wrong %.2f %%, rejected %.2f %%; %zu fields, right %.2f %%; "
              "%.2f ms per field\n",
              name.c_str(), t.characters, t.share(t.right), t.share(t.wrong), t.share(t.rejected), t.fields,
              t.fields == 0 ? 0.0 : 100.0 * t.fields_right / t.fields, t.fields == 0 ? 0.0 : t.ms / t.fields);
  ::testing::Test::RecordProperty(name + "_right_percent", std::to_string(t.share(t.right)));
}

std::vector<gctest::PageField> printed_fields(testkit::Font font, const char* attribute, const char* type,
                                              uint32_t seed, int count) {
  std::vector<gctest::PageField> out;
  uint32_t s = seed;
  for (int i = 0; i < count; ++i) {
    gctest::PageField f;
    s = s * 1103515245u + 12345u;
    const int n = 4 + static_cast<int>((s >> 16) % 9);
    f.text = digits(s, n);
    f.columns = 12;
    f.font = font;
    f.points = 9;
    f.record.attribute = attribute;
    f.record.rect_type = type;
    f.record.category = 0x04;
    f.record.out_code = 'A';
    s = s * 1103515245u + 12345u;
    f.skew_degrees = ((s >> 16) % 101) / 100.0 - 0.5;
    f.size_jitter = 0.06;
    f.specks = 6;
    f.seed = seed * 100 + static_cast<uint32_t>(i);
    out.push_back(f);
  }
  return out;
}

struct PrintedCase {
  const char* name;
  testkit::Font font;
  const char* attribute;
  const char* type;
  double characters;  // floor of characters right, per cent
  double fields;      // floor of fields right, per cent (0: none)
};

// A 2x2-dot speck is far below the smallest stroke a character at the
// field's pitch can have: in a free-pitch printed field at 200 dpi, placed
// between two characters, above the line or past the last one, it is noise
// and never a position of its own, so the field keeps every character.
TEST(FieldReading, SpecksNeverDisplaceCharacters) {
  gctest::SetContext set(QUORREL_DICT_DIR);
  ASSERT_TRUE(set.ok()) << set.error();
  struct Case {
    const char* what;
    const char* attribute;
    const char* type;
    testkit::Font font;
  } cases[] = {
      {"ocrb-hand-cutter", "PRINT_ANK_O", "FREE_PRINT_ANK", testkit::Font::OcrB},
      {"sans-hand-cutter", "PRINT_ANK_O", "FREE_PRINT_ANK", testkit::Font::LiberationSans},
      {"ocrb-typecutr", "PRINT_ANK_W", "FREE_TRUE_ANK", testkit::Font::OcrB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<gctest::PageField> fields;
    for (const std::u32string& text : {std::u32string(U"31415926"), std::u32string(U"2718281828")}) {
      gctest::PageField f;
      f.text = text;  // one position a character
      f.font = c.font;
      f.record.attribute = c.attribute;
      f.record.rect_type = c.type;
      fields.push_back(f);
    }
    auto clean = gctest::make_page(fields, 200);
    // Specks where they do harm: in the widest gap between characters, above
    // the line's middle, and past the last character.
    testkit::Bitmap image = clean->image;
    std::vector<gctest::FieldRecordSpec> specs;
    for (size_t i = 0; i < fields.size(); ++i) {
      const testkit::InkBox a = clean->areas[i];
      auto inked = [&](int x) {
        for (int y = a.y; y < a.y + a.height; ++y)
          if (image.get(x, y)) return true;
        return false;
      };
      int gap_at = -1, gap = 0, run = 0, last = a.x;
      for (int x = a.x; x < a.x + a.width; ++x) {
        if (inked(x)) {
          if (run > gap && x - run > a.x) gap = run, gap_at = x - run / 2;
          run = 0;
          last = x;
        } else {
          ++run;
        }
      }
      const int mid = a.y + a.height / 2;
      const int places[][2] = {{gap_at, mid}, {last + 8, mid - 2}, {a.x + a.width / 3, a.y - 3}};
      for (const auto& p : places) {
        if (p[0] < 1 || p[1] < 1) continue;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) image.set(p[0] + dx, p[1] + dy);
      }
      gctest::FieldRecordSpec spec = fields[i].record;
      const FLDFMT& r = *clean->records[i];
      spec.columns = r.positions;
      std::copy(std::begin(r.corners), std::end(r.corners), spec.corners);
      specs.push_back(spec);
    }
    std::unique_ptr<gctest::FieldPage> specked;
    std::string why;
    ASSERT_TRUE(gctest::page_from_image(std::move(image), 200, specs, specked, why)) << why;
    for (gctest::FieldPage* page : {clean.get(), specked.get()}) {
      (void)field_rcg_cntl(page->list.data(), set.dic(), page->ccbs.get(), page->results(), page->result_bytes,
                           nullptr);
    }
    specked->write_png(png_path(std::string("specks-") + c.what));
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string want = utf8(clean->expected[i]);
      const std::string before = clean->read(i).text, after = specked->read(i).text;
      EXPECT_EQ(before, want) << i;
      EXPECT_EQ(after, before) << i;
    }
  }
}

// Fields of letters and digits in one font, each text `rounds` times with a
// little size jitter and a skew that grows by `skew_step` a round, read
// through the built set; the page is written as a PNG named `name`.
std::unique_ptr<gctest::FieldPage> read_letter_fields(gctest::SetContext& set, testkit::Font font, int dpi,
                                                      std::span<const std::u32string> texts, int rounds,
                                                      double skew_step, uint32_t seed, const std::string& name) {
  std::vector<gctest::PageField> fields;
  for (int round = 0; round < rounds; ++round)
    for (const std::u32string& text : texts) {
      gctest::PageField f;
      f.text = text;
      f.font = font;
      f.record.category = 0x0C;  // letters and digits
      f.size_jitter = 0.03;
      f.skew_degrees = skew_step * round - 0.1;
      f.seed = ++seed;
      fields.push_back(f);
    }
  auto page = gctest::make_page(fields, dpi);
  EXPECT_EQ(field_rcg_cntl(page->list.data(), set.dic(), page->ccbs.get(), page->results(), page->result_bytes,
                           nullptr),
            0u);
  page->write_png(png_path(name));
  return page;
}

// The letter O and the digit 0 in a field that allows both, printed at 200
// and at 300 dpi, are never read as each other and at least 85 % read as
// themselves (the rest rejected), and the sevens are not rejected. OCR-B draws its O shorter and squarer than its 0
// (templates that held only the round O most fonts share sent OCR-B's O to 0
// at 300 dpi and its 0 to O at 200); DejaVu Sans draws a wide O and a narrow
// 0, and at the 7.5 points of a 2.54 mm cell (a size the templates had not
// seen) its 0 went to the O of OCR-B at that size.
TEST(FieldReading, PrintedLetterOAndDigitZeroStayApart) {
  gctest::SetContext set(QUORREL_DICT_DIR);
  ASSERT_TRUE(set.ok()) << set.error();
  const std::u32string texts[] = {U"O0O0O0O0", U"0OO00OO0", U"7O70O7O0", U"BO0DOQ07"};
  const std::pair<testkit::Font, const char*> fonts[] = {{testkit::Font::OcrB, "ocrb"},
                                                          {testkit::Font::DejaVuSans, "dejavu"}};
  for (const auto& [font, name] : fonts)
    for (int dpi : {200, 300}) {
      SCOPED_TRACE(testing::Message() << name << " at " << dpi);
      const auto page = read_letter_fields(set, font, dpi, texts, 3, 0.1, 40,
                                           std::string(name) + "-o-and-0-" + std::to_string(dpi));
      // Per character as drawn: how many came back as themselves.
      std::map<char, std::pair<int, int>> seen;  // right, drawn
      int swapped = 0;                           // an O read 0 or a 0 read O
      for (size_t i = 0; i < page->records.size(); ++i) {
        const std::string want = utf8(page->expected[i]), got = page->read(i).text;
        for (size_t k = 0; k < want.size(); ++k) {
          ++seen[want[k]].second;
          if (k < got.size() && got[k] == want[k]) ++seen[want[k]].first;
          if (k < got.size() && ((want[k] == 'O' && got[k] == '0') || (want[k] == '0' && got[k] == 'O'))) ++swapped;
        }
      }
      for (const auto& [c, n] : seen)
        std::printf("%s %c at %d dpi: %d of %d read as itself\n", name, c, dpi, n.first, n.second);
      // Neither is ever read as the other; the reject cuts, fitted to hold
      // for fonts the set never saw, may refuse a few doubtful ones.
      EXPECT_EQ(swapped, 0);
      EXPECT_GE(seen['O'].first * 20, seen['O'].second * 17);
      EXPECT_GE(seen['0'].first * 20, seen['0'].second * 17);
      EXPECT_EQ(seen['7'].first, seen['7'].second);
    }
}

// Twenty printed katakana fields of eight positions in a font at a
// resolution, each position a text drawn by `pick` (a kana, or a kana and its
// mark; `pick` draws on the seed's state), read through the built set: per field the characters expected and
// the characters read (UTF-8, '?' a reject).
struct KanaReading {
  std::vector<std::u32string> want;
  std::vector<std::vector<std::string>> got;
};
KanaReading read_kana_page(const gctest::SetContext& set, testkit::Font font, int dpi, uint32_t seed,
                           const std::function<std::u32string(uint32_t&)>& pick) {
  std::vector<gctest::PageField> fields;
  uint32_t s = seed;
  for (int i = 0; i < 20; ++i) {
    gctest::PageField f;
    while (f.text.size() < 8) {
      const std::u32string next = pick(s);
      if (f.text.size() + next.size() <= 8) f.text += next;
    }
    f.font = font;
    f.kana_font = font;
    f.record.category = 0x10;  // katakana
    f.skew_degrees = ((s >> 16) % 101) / 100.0 - 0.5;
    f.seed = s;
    fields.push_back(f);
  }
  KanaReading out;
  auto page = gctest::make_page(fields, dpi);
  EXPECT_EQ(field_rcg_cntl(page->list.data(), set.dic(), page->ccbs.get(), page->results(), page->result_bytes,
                           nullptr),
            0u);
  for (size_t i = 0; i < fields.size(); ++i) {
    out.want.push_back(page->expected[i]);
    const std::string text = page->read(i).text;
    std::vector<std::string> got;
    for (size_t at = 0; at < text.size();) {
      const size_t n = (text[at] & 0x80) == 0 ? 1 : (text[at] & 0xE0) == 0xC0 ? 2 : (text[at] & 0xF0) == 0xE0 ? 3 : 4;
      got.push_back(text.substr(at, n));
      at += n;
    }
    out.got.push_back(got);
  }
  return out;
}

// How many of the expected characters in `of` were read as themselves, of
// how many.
std::pair<int, int> read_as_drawn(const KanaReading& r, const std::u32string& of) {
  int all = 0, right = 0;
  for (size_t i = 0; i < r.want.size(); ++i)
    for (size_t k = 0; k < r.want[i].size(); ++k) {
      if (of.find(r.want[i][k]) == std::u32string::npos) continue;
      ++all;
      right += k < r.got[i].size() && r.got[i][k] == gctest::utf8_text(r.want[i].substr(k, 1));
    }
  return {right, all};
}

// Printed half-width small kana are their large forms drawn smaller and set
// lower: in katakana fields of the printed training fonts (IPA Gothic at 200
// and 300 dpi, IPAex Mincho at 300), nine in ten kana of the nine pairs read
// as the form drawn, and so do nine in ten of ｴ, ｪ, ﾕ and ｭ, whose large
// forms are themselves drawn low and short (a field without classes of the
// small kana read every ｪ and ｭ large).
TEST(FieldReading, PrintedSmallAndLargeKanaReadAsDrawn) {
  gctest::SetContext set(QUORREL_DICT_DIR);
  ASSERT_TRUE(set.ok()) << set.error();
  const std::u32string large = U"ｱｲｳｴｵﾔﾕﾖﾂ", small = U"ｧｨｩｪｫｬｭｮｯ", other = U"ｶｷｸｺｻｼﾀﾁﾃﾅﾆﾉﾊﾋﾏﾐﾗﾚﾛﾜﾝ";
  const std::pair<testkit::Font, int> prints[] = {
      {testkit::Font::IpaGothic, 200}, {testkit::Font::IpaGothic, 300}, {testkit::Font::IpaexMincho, 300}};
  for (const auto& [font, dpi] : prints) {
    const KanaReading r = read_kana_page(set, font, dpi, 70 + static_cast<uint32_t>(dpi), [&](uint32_t& s) {
      s = s * 1103515245u + 12345u;
      const uint32_t r = (s >> 16) % 3;
      const std::u32string& from = r == 0 ? large : r == 1 ? small : other;
      s = s * 1103515245u + 12345u;
      return std::u32string(1, from[(s >> 16) % from.size()]);
    });
    const auto [right, pairs] = read_as_drawn(r, large + small);
    const auto [low_right, low] = read_as_drawn(r, U"ｴｪﾕｭ");
    std::printf("font %d at %d dpi: %d of %d small and large kana read as drawn, %d of %d of ｴｪﾕｭ\n",
                static_cast<int>(font), dpi, right, pairs, low_right, low);
    EXPECT_GE(right * 100, pairs * 90) << static_cast<int>(font) << " " << dpi;
    EXPECT_GE(low_right * 100, low * 90) << static_cast<int>(font) << " " << dpi;
  }
}

// The voiced mark (two ticks) and the semi-voiced mark (a ring) sit in a
// position of their own after their kana; in katakana fields of the printed
// training fonts, at 200 and at 300 dpi, each mark reads as the one drawn
// (the ticks were read as the ring or as ﾉ) and the kana before it as itself.
TEST(FieldReading, PrintedVoicedAndSemiVoicedMarksReadAsDrawn) {
  gctest::SetContext set(QUORREL_DICT_DIR);
  ASSERT_TRUE(set.ok()) << set.error();
  const std::u32string voiced = U"ｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾊﾋﾌﾍﾎ", semi = U"ﾊﾋﾌﾍﾎ", other = U"ｱｲｳｵﾅﾆﾏﾐﾑﾒﾓﾗﾙﾚﾛﾜﾝ";
  for (testkit::Font font : {testkit::Font::IpaGothic, testkit::Font::TakaoGothic})
    for (int dpi : {200, 300}) {
      const KanaReading r = read_kana_page(set, font, dpi, 90 + static_cast<uint32_t>(dpi), [&](uint32_t& s) {
        s = s * 1103515245u + 12345u;
        const uint32_t v = s >> 8;
        if (v % 3 == 0) return std::u32string(1, voiced[(v >> 4) % voiced.size()]) + U'ﾞ';
        if (v % 3 == 1) return std::u32string(1, semi[(v >> 4) % semi.size()]) + U'ﾟ';
        return std::u32string(1, other[(v >> 4) % other.size()]);
      });
      const auto [ticks, ticks_all] = read_as_drawn(r, U"ﾞ");
      const auto [rings, rings_all] = read_as_drawn(r, U"ﾟ");
      std::printf("font %d at %d dpi: %d of %d voiced, %d of %d semi-voiced marks read as drawn\n",
                  static_cast<int>(font), dpi, ticks, ticks_all, rings, rings_all);
      EXPECT_GE(ticks * 100, ticks_all * 95) << static_cast<int>(font) << " " << dpi;
      EXPECT_GE(rings * 100, rings_all * 95) << static_cast<int>(font) << " " << dpi;
    }
}

// Kana of two or three strokes apart (ｿ, ﾘ, ﾂ, ﾊ, ﾙ, ｼ, ﾐ, ﾆ) fill one
// position of a printed katakana field: at 200 and at 300 dpi in the
// training fonts every field keeps its length and nineteen in twenty of
// them read as drawn (at 300 dpi ｿ was cut into ﾊ and ﾉ, ﾘ into ﾄ and ﾉ,
// pushing the rest of the field along).
TEST(FieldReading, PrintedTwoStrokeKanaStayWhole) {
  gctest::SetContext set(QUORREL_DICT_DIR);
  ASSERT_TRUE(set.ok()) << set.error();
  const std::u32string parted = U"ｿﾘﾂﾊﾙｼﾐﾆﾝｿﾘ", other = U"ｱｳｴｵｶｷｸｺｻｽｾﾀﾁﾃﾄﾅﾇﾈﾉﾋﾌﾍﾎﾏﾑﾒﾓﾔﾕﾖﾗﾚﾛﾜ";
  for (testkit::Font font : {testkit::Font::IpaGothic, testkit::Font::TakaoGothic})
    for (int dpi : {200, 300}) {
      const KanaReading r = read_kana_page(set, font, dpi, 30 + static_cast<uint32_t>(dpi), [&](uint32_t& s) {
        s = s * 1103515245u + 12345u;
        const std::u32string& from = (s >> 8) % 2 == 0 ? parted : other;
        return std::u32string(1, from[(s >> 12) % from.size()]);
      });
      size_t kept = 0;
      for (size_t i = 0; i < r.want.size(); ++i) kept += r.got[i].size() == r.want[i].size();
      const auto [right, all] = read_as_drawn(r, parted);
      std::printf("font %d at %d dpi: %zu of %zu fields keep their length, %d of %d parted kana read as drawn\n",
                  static_cast<int>(font), dpi, kept, r.want.size(), right, all);
      EXPECT_EQ(kept, r.want.size()) << static_cast<int>(font) << " " << dpi;
      EXPECT_GE(right * 100, all * 95) << static_cast<int>(font) << " " << dpi;
    }
}

// A wide capital of a proportional font (W, M) among narrow characters is
// wider than the field's typical character but no wider than its cell: it
// keeps one position, so the field keeps its length and the characters
// after it stay in place (at 300 dpi a W was cut into two V-like halves and
// the field's last character fell off). A W and an M whose serifs touch
// are cut at their cell border, into two (not three) positions.
TEST(FieldReading, PrintedWideCapitalsKeepOnePosition) {
  gctest::SetContext set(QUORREL_DICT_DIR);
  ASSERT_TRUE(set.ok()) << set.error();
  const std::u32string texts[] = {U"I1W1IJ", U"7WI1T1", U"1MI7W1", U"LWIJ1M", U"W1I1W7", U"1WMI7", U"MW1WM"};
  for (testkit::Font font : {testkit::Font::DejaVuSans, testkit::Font::IpaexMincho})
    for (int dpi : {200, 300}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(font) << " at " << dpi);
      const auto page = read_letter_fields(
          set, font, dpi, texts, 2, 0.2, 70,
          "wide-capitals-" + std::to_string(static_cast<int>(font)) + "-" + std::to_string(dpi));
      int wide = 0, wide_right = 0;
      for (size_t i = 0; i < page->records.size(); ++i) {
        const std::string want = utf8(page->expected[i]), got = page->read(i).text;
        EXPECT_EQ(got.size(), want.size()) << want << " read " << got;
        for (size_t k = 0; k < want.size() && k < got.size(); ++k)
          if (want[k] == 'W' || want[k] == 'M') ++wide, wide_right += got[k] == want[k];
      }
      EXPECT_GE(wide_right * 10, wide * 9) << wide_right << " of " << wide;
    }
}

// Katakana fields at 200 dpi as print varies them: each character's size
// jittered by 3 %, the line skewed by up to half a degree, two specks a field,
// in the katakana training fonts; `text` draws each field's text from the
// seed's state. Per field the text expected and the one read ('?' a reject).
std::vector<std::pair<std::string, std::string>> read_jittered_kana(const gctest::SetContext& set, uint32_t seed,
                                                                    int count,
                                                                    const std::function<std::u32string(uint32_t&)>& text) {
  std::vector<gctest::PageField> fields;
  uint32_t s = seed;
  for (int i = 0; i < count; ++i) {
    gctest::PageField f;
    f.text = text(s);
    f.font = f.kana_font = i % 2 == 0 ? testkit::Font::IpaGothic : testkit::Font::TakaoGothic;
    f.record.category = 0x10;  // katakana
    f.size_jitter = 0.03;
    f.specks = 2;
    s = s * 1103515245u + 12345u;
    f.skew_degrees = ((s >> 16) % 101) / 100.0 - 0.5;
    f.seed = s >> 2;
    fields.push_back(f);
  }
  auto page = gctest::make_page(fields, 200);
  EXPECT_EQ(field_rcg_cntl(page->list.data(), set.dic(), page->ccbs.get(), page->results(), page->result_bytes,
                           nullptr),
            0u);
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t i = 0; i < fields.size(); ++i) out.push_back({gctest::utf8_text(page->expected[i]), page->read(i).text});
  return out;
}

// A field read wrong with no rejected position is taken as read by whoever
// reads the result: in jittered katakana fields at 200 dpi of the training
// fonts, every field is read as drawn or shows a reject. Each case is a fault
// that let such fields through: a doubtful ｿ re-read without its tick (as
// ﾉ); the right dot of one ﾎ and the left dot of the next taken for the two
// ticks of a voiced mark, which joined the two ﾎ into one mass (a position
// too many, the field's last character lost). The kana that have small
// forms are left out: their size decision is a matter of its own.
TEST(FieldReading, PrintedKanaFieldsAreRightOrFlagged) {
  gctest::SetContext set(QUORREL_DICT_DIR);
  ASSERT_TRUE(set.ok()) << set.error();
  const std::u32string plain = U"ｶｷｸｹｺｻｼｽｾﾀﾁﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾏﾐﾑﾒﾓﾗﾘﾙﾚﾛﾜｦﾝ";
  struct Case {
    const char* what;
    uint32_t seed;
    int floor;  // fields of the 40 read as drawn, at least
    std::function<std::u32string(uint32_t&)> text;
  };
  auto pick = [](uint32_t& s, const std::u32string& from) {
    s = s * 1103515245u + 12345u;
    return from[(s >> 16) % from.size()];
  };
  const Case cases[] = {
      {"ｿ among kana", 17, 15,
       [&](uint32_t& s) {
         std::u32string t;
         while (t.size() < 8) t += (s >> 20) % 2 == 0 ? U'ｿ' : pick(s, plain), s = s * 1103515245u + 12345u;
         return t;
       }},
      {"ﾎ after ﾎ, with and without its mark", 29, 24,
       [&](uint32_t& s) {
         std::u32string t = std::u32string(1, pick(s, plain)) + U"ﾎﾎ";
         if ((s >> 18) % 2 == 0) t += U'ﾟ';
         while (t.size() < 8) t += pick(s, plain);
         return t;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int right = 0;
    for (const auto& [want, got] : read_jittered_kana(set, c.seed, 40, c.text)) {
      right += got == want;
      EXPECT_TRUE(got == want || got.find('?') != std::string::npos) << want << " read " << got;
    }
    // Flagging is no licence to refuse: most fields still read as drawn (ｿ,
    // its tick apart from its stroke at this size, is often doubtful).
    EXPECT_GE(right, c.floor);
  }
}

// A printed field with more characters than positions has no position for
// the last: it must not come back as read, one character short.
TEST(FieldReading, PrintedFieldWithACharacterTooManyIsFlagged) {
  gctest::SetContext set(QUORREL_DICT_DIR);
  ASSERT_TRUE(set.ok()) << set.error();
  std::vector<gctest::PageField> fields;
  for (const std::u32string& text : {std::u32string(U"ｱｶｻﾀﾅﾊﾏ"), std::u32string(U"ﾗﾜｦﾝｹﾈﾒ")}) {
    gctest::PageField f;
    f.text = text;
    f.font = f.kana_font = testkit::Font::IpaGothic;
    f.record.category = 0x10;
    fields.push_back(f);
  }
  for (const std::u32string& text : {std::u32string(U"3141592"), std::u32string(U"2718281")}) {
    gctest::PageField f;
    f.text = text;
    f.font = testkit::Font::OcrB;
    fields.push_back(f);
  }
  for (int dpi : {200, 300}) {
    SCOPED_TRACE(dpi);
    auto drawn = gctest::make_page(fields, dpi);
    // The same fields, each given one position fewer than it prints.
    std::vector<gctest::FieldRecordSpec> specs;
    for (size_t i = 0; i < fields.size(); ++i) {
      gctest::FieldRecordSpec spec = fields[i].record;
      const FLDFMT& r = *drawn->records[i];
      spec.columns = r.positions - 1;
      std::copy(std::begin(r.corners), std::end(r.corners), spec.corners);
      specs.push_back(spec);
    }
    std::unique_ptr<gctest::FieldPage> page;
    std::string why;
    ASSERT_TRUE(gctest::page_from_image(drawn->image, dpi, specs, page, why)) << why;
    (void)field_rcg_cntl(page->list.data(), set.dic(), page->ccbs.get(), page->results(), page->result_bytes,
                         nullptr);
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string got = page->read(i).text;
      EXPECT_NE(got.find('?'), std::string::npos) << gctest::utf8_text(fields[i].text) << " read " << got;
    }
  }
}

// A field of one position per character reads as drawn, or rejects one
// position (a character the cut left without one) while every other
// position reads its own character: a reader that rejected every position,
// or read a character in the wrong place, does not pass. With `last`, the
// rejected position can only be the last.
void expect_read_or_one_rejected(const gctest::FieldReading& r, const std::u32string& text, bool last = false) {
  const std::string want = gctest::utf8_text(text);
  ASSERT_EQ(r.positions.size(), text.size()) << want << " read " << r.text;
  size_t rejected = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (r.positions[i].text == "?") {
      ++rejected;
      EXPECT_TRUE(!last || i + 1 == text.size()) << want << " read " << r.text << ": position " << i << " rejected";
      continue;
    }
    EXPECT_EQ(r.positions[i].text, gctest::utf8_text(text.substr(i, 1)))
        << want << " read " << r.text << ": position " << i;
  }
  EXPECT_LE(rejected, 1u) << want << " read " << r.text;
}

// A field with specks drawn round it reads as drawn or rejects a position,
// and no character's box reaches a speck.
void expect_clear_of_specks(const gctest::FieldReading& r, const std::u32string& text,
                            const std::vector<testkit::InkBox>& specks) {
  const std::string want = gctest::utf8_text(text);
  expect_read_or_one_rejected(r, text);
  for (const gctest::ReadPosition& p : r.positions)
    for (const testkit::InkBox& s : specks)
      EXPECT_FALSE(!p.blank && s.x <= p.box[2] && s.x + s.width - 1 >= p.box[0] && s.y <= p.box[3] &&
                   s.y + s.height - 1 >= p.box[1])
          << want << ": a position's box holds the speck at " << s.x << "," << s.y;
}

// Specks of a quarter of a millimetre (2 by 2 dots at 200 dpi) round
// printed katakana fields of a 5 mm pitch (the training font: this is about
// cutting, not reading): 1 mm below each field's rectangle, under its first
// character and under the gap before its last, and in every gap between
// its characters within the rows. A speck is smaller than any stroke at the
// field's pitch: it takes no position and stretches no character's box, so
// each field reads as drawn or, were a character left without a position,
// rejects one. Specks below once hung from the character above them (ｶ read
// as ﾀ) or took the last position, ｷ fell off and ﾀﾆｸﾞﾁﾏｷ came back read
// short; specks between characters were joined to one as a stroke of it.
TEST(FieldReading, SpecksRoundPrintedKanaTakeNoPosition) {
  gctest::SetContext set(QUORREL_DICT_DIR);
  ASSERT_TRUE(set.ok()) << set.error();
  const std::u32string texts[] = {U"ﾀﾆｸﾞﾁﾏｷ", U"ｶﾅﾓﾘﾐﾈｼ", U"ﾊﾟｲﾌﾟﾙﾋ"};
  std::vector<gctest::PageField> fields;
  for (const std::u32string& text : texts) {
    gctest::PageField f;
    f.text = text;
    f.font = f.kana_font = testkit::Font::IpaGothic;
    f.record.category = 0x10;  // katakana
    f.pitch_mm = 5.0;
    fields.push_back(f);
  }
  for (int dpi : {200, 300}) {
    SCOPED_TRACE(testing::Message() << dpi << " dpi");
    auto drawn = gctest::make_page(fields, dpi);
    testkit::Bitmap image = drawn->image;
    std::vector<gctest::FieldRecordSpec> specs;
    std::vector<testkit::InkBox> specks;
    const int side = dpi / 100;
    for (size_t i = 0; i < fields.size(); ++i) {
      const FLDFMT& r = *drawn->records[i];
      gctest::FieldRecordSpec spec = fields[i].record;
      spec.columns = r.positions;
      std::copy(std::begin(r.corners), std::end(r.corners), spec.corners);
      specs.push_back(spec);
      const int left = r.corners[0].x, top = r.corners[0].y, bottom = r.corners[1].y;
      const int pitch = (r.corners[2].x - left + 1) / r.positions, below = bottom + dpi * 10 / 254;
      specks.push_back({left + pitch / 2, below, side, side});
      specks.push_back({left + (r.positions - 1) * pitch - 1, below, side, side});
      for (int k = 1; k < r.positions; ++k) specks.push_back({left + k * pitch - 1, (top + bottom) / 2, side, side});
    }
    for (const testkit::InkBox& s : specks) image.fill_rect(s.x, s.y, s.x + s.width - 1, s.y + s.height - 1);
    std::unique_ptr<gctest::FieldPage> page;
    std::string why;
    ASSERT_TRUE(gctest::page_from_image(std::move(image), dpi, specs, page, why)) << why;
    (void)field_rcg_cntl(page->list.data(), set.dic(), page->ccbs.get(), page->results(), page->result_bytes,
                         nullptr);
    page->write_png(png_path("kana-specks-" + std::to_string(dpi)));
    for (size_t i = 0; i < fields.size(); ++i) expect_clear_of_specks(page->read(i), texts[i], specks);
  }
}

// A comb of black boxes of 2.54 mm, lines of 0.2 mm, holding a printed
// katakana text in the training font, a character to a box.
testkit::FramePlan printed_kana_comb(const std::u32string& text, int dpi) {
  testkit::FramePlan plan;
  plan.layout = testkit::FrameLayout::SharedComb;
  plan.boxes = static_cast<int>(text.size());
  plan.dpi = dpi;
  plan.line_mm = 0.2;
  plan.box_mm_w = 2.54;
  plan.box_mm_h = 3.6;
  plan.font = testkit::Font::IpaGothic;
  plan.printed = true;
  plan.glyph_fill = 0.7;
  for (char32_t c : text) plan.slots.push_back({c});
  return plan;
}

// The same specks in printed katakana fields in a comb of black boxes
// (2.54 mm), which the frame reader cuts itself, every stroke inside a box
// going to that box's character: one inside a box under its character and
// one half a millimetre below the frame under the third box.
// Neither stretches a character's box (ﾊ's reached down to the speck), and
// the marks and small strokes of the kana in the boxes stay theirs.
TEST(FieldReading, SpecksInBlackBoxesOfPrintedKanaStretchNoBox) {
  gctest::SetContext set(QUORREL_DICT_DIR);
  ASSERT_TRUE(set.ok()) << set.error();
  const std::u32string texts[] = {U"ﾊﾟｲﾌﾟﾙﾋ", U"ﾀﾆｸﾞﾁﾏｷ", U"ｶﾅﾓﾘﾐﾈｼ"};
  for (int dpi : {200, 300}) {
    for (size_t t = 0; t < std::size(texts); ++t) {
      const std::u32string& text = texts[t];
      SCOPED_TRACE(testing::Message() << dpi << " dpi " << gctest::utf8_text(text));
      testkit::FramePlan plan = printed_kana_comb(text, dpi);
      plan.seed = 7;
      testkit::FrameField drawn = testkit::draw_frame_field(plan);
      const int side = dpi / 100;
      // Inside, under the character with the most room below it.
      const testkit::FrameGlyph* under = &drawn.glyphs[0];
      for (const testkit::FrameGlyph& g : drawn.glyphs)
        if (drawn.boxes[static_cast<size_t>(g.box)].inner[1].y - g.ink_y1 >
            drawn.boxes[static_cast<size_t>(under->box)].inner[1].y - under->ink_y1)
          under = &g;
      const int inner_bottom = drawn.boxes[static_cast<size_t>(under->box)].inner[1].y;
      ASSERT_GE(inner_bottom - under->ink_y1, side + 2) << "no room under a character";
      const testkit::FrameBoxTruth& box2 = drawn.boxes[2];
      const std::vector<testkit::InkBox> specks = {
          {(under->ink_x0 + under->ink_x1) / 2, (under->ink_y1 + inner_bottom) / 2, side, side},
          {(box2.inner[1].x + box2.inner[3].x) / 2, box2.outer[1].y + dpi * 5 / 254, side, side}};
      for (const testkit::InkBox& s : specks)
        drawn.image.fill_rect(s.x, s.y, s.x + s.width - 1, s.y + s.height - 1);
      gctest::FieldRecordSpec spec;
      spec.category = 0x10;  // katakana
      spec.columns = plan.boxes;
      spec.black_frame = true;
      const int height = drawn.inner_height + drawn.line_px + drawn.inner_height / 2;
      const int top = drawn.expected_centre - height / 2;
      const auto pt = [](int x, int y) { return FLDFMT_POINT{static_cast<uint16_t>(x), static_cast<uint16_t>(y)}; };
      spec.corners[0] = pt(drawn.expected_left, top);
      spec.corners[1] = pt(drawn.expected_left, top + height);
      spec.corners[2] = pt(drawn.expected_right, top);
      spec.corners[3] = pt(drawn.expected_right, top + height);
      std::unique_ptr<gctest::FieldPage> page;
      std::string why;
      ASSERT_TRUE(gctest::page_from_image(std::move(drawn.image), dpi, {spec}, page, why)) << why;
      (void)field_rcg_cntl(page->list.data(), set.dic(), page->ccbs.get(), page->results(), page->result_bytes,
                           nullptr);
      page->write_png(png_path("kana-specks-boxed-" + std::to_string(dpi) + "-" + std::to_string(t)));
      expect_clear_of_specks(page->read(0), text, specks);
    }
  }
}

// Printed katakana in a comb of black boxes (2.54 mm, lines of 0.2 mm)
// whose rectangle is the comb's outline as designed, the rectangle's sides
// on the middle of the outer lines: turned by up to half a degree and set a
// few dots off its place, as a scan puts it, with the scan's salt-and-pepper
// noise, the last box's right line runs on or just beyond the rectangle's
// right side. The character of the last box (ｰ, ﾙ) is read there, or its
// position is rejected: it never loses its position with the field read
// (ｶﾂﾞﾗｰ came back ｶﾂﾞﾌ, the noise having broken ﾂ in two, so that the
// pitch the characters gave fell short of that line).
TEST(FieldReading, TheLastBlackBoxOnTheRectanglesEdgeKeepsItsCharacter) {
  gctest::SetContext set(QUORREL_DICT_DIR);
  ASSERT_TRUE(set.ok()) << set.error();
  struct Case {
    const char32_t* text;
    int dpi;
    double degrees;
    int shift;     // the comb off its place along the row, in dots
    int margin;    // dots before the comb on the page's row
    int noise;     // dots flipped, per thousand
  };
  const Case cases[] = {
      {U"ｶﾂﾞﾗｰ", 200, -0.5, -3, 24, 3},   {U"ｶﾂﾞﾗｰ", 200, -0.5, -3, 24, 2},
      {U"ｶﾂﾞﾗｰ", 200, 0.25, 1, 9, 3},     {U"ｶﾂﾞﾗｰ", 300, 0.0, -3, 15, 3},
      {U"ｶﾂﾞﾗｰ", 300, 0.5, 0, 0, 2},      {U"ﾀﾆｸﾞﾁﾐﾉﾙ", 200, -0.5, -3, 24, 3},
      {U"ﾀﾆｸﾞﾁﾐﾉﾙ", 200, 0.5, 1, 9, 2},  {U"ﾀﾆｸﾞﾁﾐﾉﾙ", 300, -0.25, -3, 15, 3},
      {U"ﾀﾆｸﾞﾁﾐﾉﾙ", 300, 0.5, 0, 0, 2},
  };
  for (const Case& c : cases) {
    const std::u32string text = c.text;
    SCOPED_TRACE(testing::Message() << gctest::utf8_text(text) << " at " << c.dpi << " dpi, " << c.degrees
                                    << " degrees, " << c.shift << " dots off, " << c.noise << " per thousand");
    testkit::FramePlan plan = printed_kana_comb(text, c.dpi);
    plan.skew_deg = c.degrees;
    plan.specks = 4;
    plan.seed = 1;
    const testkit::FrameField drawn = testkit::draw_frame_field(plan);
    testkit::Bitmap image(drawn.image.width() + c.margin, drawn.image.height());
    for (int y = 0; y < drawn.image.height(); ++y)
      for (int x = 0; x < drawn.image.width(); ++x)
        if (drawn.image.get(x, y)) image.set(x + c.margin, y);
    uint32_t s = static_cast<uint32_t>(c.margin * 131 + c.shift * 17 + static_cast<int>(c.degrees * 20) * 7 + c.dpi);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        s = s * 1103515245u + 12345u;
        if (static_cast<int>((s >> 16) % 1000) < c.noise) image.set(x, y, !image.get(x, y));
      }
    gctest::FieldRecordSpec spec;
    spec.category = 0x10;  // katakana
    spec.columns = plan.boxes;
    spec.black_frame = true;
    const int half = drawn.line_px / 2;
    const int left = c.margin + drawn.expected_left + half + c.shift;
    const int right = c.margin + drawn.expected_right - half + c.shift;
    const int top = drawn.expected_centre - drawn.inner_height / 2 - drawn.line_px + half;
    const int bottom = top + drawn.inner_height + drawn.line_px;
    const auto pt = [](int x, int y) { return FLDFMT_POINT{static_cast<uint16_t>(x), static_cast<uint16_t>(y)}; };
    spec.corners[0] = pt(left, top);
    spec.corners[1] = pt(left, bottom);
    spec.corners[2] = pt(right, top);
    spec.corners[3] = pt(right, bottom);
    std::unique_ptr<gctest::FieldPage> page;
    std::string why;
    ASSERT_TRUE(gctest::page_from_image(std::move(image), c.dpi, {spec}, page, why)) << why;
    (void)field_rcg_cntl(page->list.data(), set.dic(), page->ccbs.get(), page->results(), page->result_bytes,
                         nullptr);
    page->write_png(png_path("kana-last-box-" + std::to_string(&c - cases)));
    expect_read_or_one_rejected(page->read(0), text, true);
  }
}

TEST(FieldReading, PrintedDigitsAt300Dpi) {
  gctest::SetContext set(QUORREL_DICT_DIR);
  ASSERT_TRUE(set.ok()) << set.error();
  const PrintedCase cases[] = {
      {"ocrb-hand-cutter", testkit::Font::OcrB, "PRINT_ANK_O", "FREE_PRINT_ANK", 99.0, 95.0},
      {"sans-hand-cutter", testkit::Font::LiberationSans, "PRINT_ANK_O", "FREE_PRINT_ANK", 97.0, 0.0},
      {"ocrb-typecutr", testkit::Font::OcrB, "PRINT_ANK_W", "FREE_TRUE_ANK", 99.0, 95.0},
      {"sans-typecutr", testkit::Font::LiberationSans, "PRINT_ANK_W", "FREE_TRUE_ANK", 97.0, 0.0},
  };
  for (const PrintedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Tally t = read_pages(set, printed_fields(c.font, c.attribute, c.type, 7, 40), 300, c.name);
    report(c.name, t);
    EXPECT_GE(t.share(t.right), c.characters);
    EXPECT_LE(t.share(t.wrong), 0.5);
    if (c.fields > 0) {
      EXPECT_GE(100.0 * t.fields_right / t.fields, c.fields);
    }
  }
}

TEST(FieldReading, HandwritingStyleDigitsAt240Dpi) {
  gctest::SetContext set(QUORREL_DICT_DIR);
  ASSERT_TRUE(set.ok()) << set.error();
  std::vector<gctest::PageField> fields;
  uint32_t s = 23;
  for (int i = 0; i < 30; ++i) {
    gctest::PageField f;
    f.writer = gctest::Writer::Handwritten;
    f.text = digits(s, 10);
    f.record.attribute = "HAND_ANK";
    f.record.rect_type = "FIX_HAND_ANK";
    f.record.category = 0x04;
    f.skew_degrees = (i % 5) * 0.2 - 0.4;
    f.seed = 300 + static_cast<uint32_t>(i);
    fields.push_back(f);
  }
  const Tally t = read_pages(set, fields, 240, "hand-digits");
  report("hand-digits", t);
  EXPECT_EQ(t.fields, 30u);
  EXPECT_GT(t.right, 0u);
}

}  // namespace
