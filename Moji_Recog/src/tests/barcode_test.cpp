// Bar-code fields: generated NW-7 symbols read through the field driver,
// the reader's own cases, and zxing-cpp as an outside check of the symbols.
#include <gtest/gtest.h>

// This must be defined before the ZXing headers, which read it when they are included.
#define ZX_USE_UTF8 1
#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Moji_Recog/src/barcode/barcode.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/fieldrcg.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/tests/measured.h"

namespace {

using glyphcore::kCcbDecided;
using glyphcore::kCcbRejected;

constexpr uint8_t kReject = 0x6F;  // the built-in table's reject code

// The one-byte code of a symbol character.
uint8_t code_of(char c) {
  // The character's place in kNw7Characters picks the code: the first 16 map to kBarCodes[i + 4]
  // and the rest to kBarCodes[i - 16]. For example, place 0 gives entry 4 and place 16 gives entry
  // 0. c must be one of the listed characters.
  const std::string order = testkit::kNw7Characters;
  const size_t i = order.find(c);
  return glyphcore::kBarCodes[i < 16 ? i + 4 : i - 16];
}

// page owns the CCBs that ccbs points into, so those pointers are good only while the Read lives.
struct Read {
  std::unique_ptr<gctest::FieldPage> page;
  uint32_t answer = 0;
  std::vector<const CCB*> ccbs;
  gctest::FieldReading result;
};

// Reads a symbol as a field of `positions` with the given table.
Read read_symbol(const testkit::Nw7Symbol& sym, int dpi, int positions, const std::vector<uint8_t>& table,
                 uint16_t category = 0x1F) {
  // The dictionary list carries only the bar table. The CCB pointers cover the first `positions`
  // CCBs, and result is the reading of field 0.
  Read r;
  r.page = gctest::make_bar_page(sym, dpi, positions, category);
  gctest::FieldPage* page = r.page.get();
  DIC_LIST dic{};
  dic.br = table.data();
  r.answer = field_rcg_cntl(page->list.data(), &dic, page->ccbs.get(), page->results(), page->result_bytes, nullptr);
  for (int i = 0; i < positions; ++i) r.ccbs.push_back(&page->ccbs[static_cast<size_t>(i)]);
  r.result = page->read(0);
  return r;
}

// The first and last characters come from ABCD, with length - 2 data characters between them.
// Length 4 gives a text like "A7$C".
std::string random_text(std::mt19937& rng, int length, const std::string& data = "0123456789-$:/.+") {
  const std::string stops = "ABCD";
  std::string t(1, stops[rng() % 4]);
  for (int i = 0; i < length - 2; ++i) t += data[rng() % data.size()];
  t += stops[rng() % 4];
  return t;
}

// zxing-cpp's reading of a bitmap ("" when it finds nothing), start and
// stop characters left out.
std::string zxing_read(const testkit::Bitmap& b) {
  // Ink becomes luminance 0 and paper 255, one byte per pixel, row by row.
  std::vector<uint8_t> grey(static_cast<size_t>(b.width()) * b.height());
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) grey[static_cast<size_t>(y) * b.width() + x] = b.get(x, y) ? 0 : 255;
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::Codabar);
  hints.setTryHarder(true);
  const ZXing::Result r = ZXing::ReadBarcode({grey.data(), b.width(), b.height(), ZXing::ImageFormat::Lum}, hints);
  if (!r.isValid()) return "";
  std::string t = r.text();
  // The start and stop characters are stripped only when the text has at least two characters and
  // both ends are from ABCD. Anything else is returned whole.
  if (t.size() >= 2 && std::string("ABCD").find(t.front()) != std::string::npos &&
      std::string("ABCD").find(t.back()) != std::string::npos)
    t = t.substr(1, t.size() - 2);
  return t;
}

TEST(BarcodeSymbols, GeneratedSymbolsReadRightAndNeverWrong) {
  std::mt19937 rng(20261215);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::map<int, std::pair<int, int>> per_dpi;  // right, total
  int wrong = 0, wiped_read = 0, wiped_total = 0;
  const std::vector<uint8_t> plain = gctest::bar_table(32, false), with_stops = gctest::bar_table(32, true);
  for (int n = 0; n < 360; ++n) {
    testkit::Nw7Spec s;
    // The dpi cycles through 200, 240 and 300 with n, so each resolution gets 120 symbols.
    s.dpi = (int[]){200, 240, 300}[n % 3];
    // Symbols are 4 to 20 characters long, start and stop included.
    const int length = 4 + static_cast<int>(rng() % 17);
    s.text = random_text(rng, length);
    s.narrow = 0.25 + 0.25 * u(rng);
    s.ratio = 2.2 + 0.8 * u(rng);
    s.gap = s.narrow * (1.0 + u(rng));
    s.growth = static_cast<int>(rng() % 3) - 1;
    s.bar_height = 6.0 + 8.0 * u(rng);
    s.skew_degrees = -0.5 + u(rng);
    s.specks = static_cast<int>(rng() % 8);
    s.seed = rng();
    // Every twelfth symbol (n = 11, 23, …) is wiped, which makes 30 in all.
    const bool wiped = n % 12 == 11;
    if (wiped) {
      // Bands that leave two strips of bars, too few rows to vote.
      s.wiped = {{0.0, 2.0}, {2.25, 2.0}, {4.5, s.bar_height}};
    }
    // Half the symbols count their start and stop as data, read with the table that holds them.
    // The others have those characters removed from the positions.
    const bool stops_are_data = (rng() & 1) != 0;
    const testkit::Nw7Symbol sym = testkit::draw_nw7(s);
    ASSERT_TRUE(sym.ok);
    const std::string data = stops_are_data ? s.text : s.text.substr(1, s.text.size() - 2);
    const Read r = read_symbol(sym, s.dpi, static_cast<int>(data.size()), stops_are_data ? with_stops : plain);
    EXPECT_EQ(r.answer, 0u);
    bool right = true;
    for (size_t i = 0; i < data.size(); ++i) {
      const CCB& c = *r.ccbs[i];
      const bool rejected = (c.state & kCcbRejected) != 0;
      // A rejected position must carry the reject code. It makes the symbol not whole, but it does
      // not count as wrong.
      if (rejected) {
        right = false;
        EXPECT_EQ(c.decided[0].code, kReject);
      } else if (c.decided[0].code != code_of(data[i])) {
        right = false;
        ++wrong;
        ADD_FAILURE() << "symbol " << n << " " << s.text << " position " << i << " read as 0x" << std::hex
                      << c.decided[0].code;
      }
    }
    // Wiped symbols stay out of the per-dpi rates, and none of them may be read whole.
    if (wiped) {
      ++wiped_total;
      wiped_read += right;
      continue;
    }
    per_dpi[s.dpi].first += right;
    per_dpi[s.dpi].second += 1;
    // A symbol not read whole, though not wrong, is written out as a PNG and printed with its
    // parameters for inspection.
    if (!right) {
      const std::string png = ::testing::TempDir() + "nw7_" + std::to_string(n) + ".png";
      sym.page.write_png(png);
      std::printf("not read whole: symbol %d %s at %d dpi, narrow %.3f ratio %.2f growth %d skew %.2f -> %s\n", n,
                  s.text.c_str(), s.dpi, s.narrow, s.ratio, s.growth, s.skew_degrees, png.c_str());
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(wiped_read, 0) << "of " << wiped_total << " wiped symbols";
  int right = 0, total = 0;
  for (const auto& [dpi, rt] : per_dpi) {
    std::printf("NW-7 read rate at %d dpi: %d of %d (%.1f %%)\n", dpi, rt.first, rt.second, 100.0 * rt.first / rt.second);
    right += rt.first;
    total += rt.second;
  }
  std::printf("NW-7 read rate: %d of %d (%.2f %%)\n", right, total, 100.0 * right / total);
  // At least 99.5 % of the unwiped symbols must be read whole: right × 1000 ≥ total × 995.
  EXPECT_GE(right * 1000, total * 995);
}

TEST(BarcodeSymbols, ZxingReadsTheGeneratedSymbols) {
  // zxing-cpp 1.4 finds no symbol in some whose data hold runs of the
  // characters with three wide bars (: / . +), so those four are held
  // against zxing's own writer below instead.
  std::mt19937 rng(7);
  // The parameters step with n rather than the generator, so each of the 24 symbols is fixed.
  // Skew, growth and specks keep their defaults.
  for (int n = 0; n < 24; ++n) {
    testkit::Nw7Spec s;
    s.dpi = (int[]){200, 240, 300}[n % 3];
    s.text = random_text(rng, 4 + n % 17, "0123456789-$");
    s.narrow = 0.25 + 0.01 * (n % 26);
    s.ratio = 2.2 + 0.1 * (n % 9);
    s.gap = s.narrow * (1 + 0.05 * (n % 11));
    const testkit::Nw7Symbol sym = testkit::draw_nw7(s);
    // zxing's reading must be the data without start and stop.
    EXPECT_EQ(zxing_read(sym.page), s.text.substr(1, s.text.size() - 2))
        << s.text << " at " << s.dpi << " narrow " << s.narrow << " ratio " << s.ratio << " growth " << s.growth;
  }
}

TEST(BarcodeSymbols, SymbolsWrittenByZxingReadRight) {
  const std::vector<uint8_t> table = gctest::bar_table(32, true);
  // "D9A" is skipped by the length check below.
  for (const std::string text : {"A0123456789B", "C-$:/.+D", "B40156D", "D9A"}) {
    if (text.size() < 4) continue;
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::Codabar);
    writer.setMargin(0);
    // Encoding at width 0 gives the symbol at its narrowest. The second encoding scales that width
    // by 3 pixels a module.
    const ZXing::BitMatrix narrowest = writer.encode(text, 0, 1);
    const int scale = 3;  // 0.25 mm at 300 dpi
    const ZXing::BitMatrix m = writer.encode(text, narrowest.width() * scale, 1);
    const int dpi = 300, quiet = 60, height = 120, pad = 40;
    // The page holds the symbol, 60 quiet columns on each side and a 40-pixel pad. The bars are
    // 120 rows high and start 12 rows into the 24 spare rows.
    testkit::Bitmap page(m.width() + 2 * (quiet + pad), height + 2 * pad + 24);
    for (int x = 0; x < m.width(); ++x)
      if (m.get(x, 0)) page.fill_rect(pad + quiet + x, pad + 12, pad + quiet + x, pad + 12 + height - 1);
    testkit::Nw7Symbol sym;
    sym.ok = true;
    sym.page = page;
    // The corners are given in the order top-left, bottom-left, top-right, bottom-right. They
    // enclose the quiet zones and the 12 spare rows above and below the bars.
    const int w = m.width() + 2 * quiet, h = height + 24;
    sym.corners[0] = {pad, pad};
    sym.corners[1] = {pad, pad + h - 1};
    sym.corners[2] = {pad + w - 1, pad};
    sym.corners[3] = {pad + w - 1, pad + h - 1};
    const Read r = read_symbol(sym, dpi, static_cast<int>(text.size()), table);
    std::string got;
    // Each decided code is mapped back to its character. A rejected position, or a code no
    // character has, stays '?'.
    for (const CCB* c : r.ccbs) {
      const std::string order = testkit::kNw7Characters;
      char ch = '?';
      for (size_t i = 0; i < order.size(); ++i)
        if (code_of(order[i]) == c->decided[0].code && (c->state & kCcbRejected) == 0) ch = order[i];
      got += ch;
    }
    EXPECT_EQ(got, text);
  }
}

TEST(BarcodeCases, AFieldWithoutBarsGivesBlankSpaces) {
  testkit::Nw7Spec s;
  s.text = "A12B";
  testkit::Nw7Symbol sym = testkit::draw_nw7(s);
  // The page is replaced by a blank one of the same size, keeping the symbol's corners, with a
  // single speck in its middle.
  sym.page = testkit::Bitmap(sym.page.width(), sym.page.height());
  sym.page.set(sym.page.width() / 2, sym.page.height() / 2);  // one speck
  const Read r = read_symbol(sym, s.dpi, 2, gctest::bar_table());
  EXPECT_EQ(r.answer, 0u);
  for (const CCB* c : r.ccbs) {
    // Every position must be decided and not rejected, as the blank code 0x40 with kPosBlank in
    // its image state.
    EXPECT_EQ(c->state & (kCcbDecided | kCcbRejected), kCcbDecided);
    EXPECT_EQ(c->decided[0].code, 0x40);
    EXPECT_NE(c->image_state & glyphcore::kPosBlank, 0);
  }
  ASSERT_EQ(r.result.positions.size(), 2u);
  for (const auto& p : r.result.positions) EXPECT_TRUE(p.blank);
}

TEST(BarcodeCases, PositionsAreRejectedWhenTooFewLinesOrTheWrongTable) {
  testkit::Nw7Spec s;
  s.text = "A2468B";
  s.dpi = 240;
  // Bars 17 rows high: trimmed by five rows each side, 7 rows are left for
  // the scan lines of the ten phases. Then the same symbol taller, and
  // with a table of another type.
  const double seven = 17 * 25.4 / 240;
  // Each case gives bar height, table type, category and whether the four data positions read. The
  // 17-row bars are rejected, 12 mm bars read, and the same tall bars with a type-64 table are
  // rejected.
  const struct {
    double height;
    uint16_t type;
    uint16_t category;
    bool read;
  } cases[] = {{seven, 32, 0x1F, false}, {12.0, 32, 0x1F, true}, {12.0, 64, 0x1F, false}};
  for (const auto& k : cases) {
    s.bar_height = k.height;
    const testkit::Nw7Symbol sym = testkit::draw_nw7(s);
    const Read r = read_symbol(sym, s.dpi, 4, gctest::bar_table(k.type, false), k.category);
    EXPECT_EQ(r.answer, 0u);
    for (size_t i = 0; i < 4; ++i) {
      const CCB& c = *r.ccbs[i];
      EXPECT_EQ((c.state & kCcbRejected) == 0, k.read) << k.height << " " << k.type << " " << i;
      // A rejected position still holds exactly one decided code, the reject code.
      EXPECT_EQ(c.decided_count, 1);
      EXPECT_EQ(c.decided[0].code, k.read ? code_of(s.text[i + 1]) : kReject);
    }
  }
}

TEST(BarcodeCases, ACodeOutsideTheCategoryIsRejectedAlone) {
  testkit::Nw7Spec s;
  s.text = "A12-4B";
  const testkit::Nw7Symbol sym = testkit::draw_nw7(s);
  // Digits only: the hyphen is no digit.
  const Read r = read_symbol(sym, s.dpi, 4, gctest::bar_table(), glyphcore::kKindDigit);
  // With the digit category, only position 2 (the hyphen) is rejected; its neighbours read
  // normally.
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ((r.ccbs[i]->state & kCcbRejected) != 0, i == 2) << i;
  EXPECT_EQ(r.ccbs[3]->decided[0].code, 0xF4);
}

TEST(BarcodeCases, StartAndStopAsDataMustOpenAndCloseTheField) {
  testkit::Nw7Spec s;
  s.text = "C0369D";
  const testkit::Nw7Symbol sym = testkit::draw_nw7(s);
  // With the table that holds start and stop, all six characters, C and D included, are positions.
  const Read r = read_symbol(sym, s.dpi, 6, gctest::bar_table(32, true));
  ASSERT_EQ(r.ccbs.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(r.ccbs[i]->state & kCcbRejected, 0) << i;
    EXPECT_EQ(r.ccbs[i]->decided[0].code, code_of(s.text[i])) << i;
  }
  // The field's result holds the same codes.
  ASSERT_EQ(r.result.positions.size(), 6u);
  // The field's result must agree with the CCBs: each position's first candidate is its
  // character's code.
  for (size_t i = 0; i < 6; ++i) {
    ASSERT_FALSE(r.result.positions[i].candidates.empty()) << i;
    EXPECT_EQ(r.result.positions[i].candidates[0].code, code_of(s.text[i])) << i;
  }
}

}  // namespace
