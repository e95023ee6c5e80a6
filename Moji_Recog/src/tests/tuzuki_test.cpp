// Touching-character separation on generated masses of handwriting-font
// digits, and its limits.
#include "Moji_Recog/src/tuzuki/tuzuki.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "hfset.h"
#include "testkit/handfield.h"

namespace {

// A separated piece as collect received it, with its image moved into field coordinates so that
// the checks in pieces_right and the tests can index it with field x and y directly.
struct Piece {
  testkit::Bitmap image;  // field coordinates of its own ink
  testkit::InkBox box;    // field coordinates
  unsigned marks = 0;
};

// The context that ff_tuzuki passes back to collect through its void pointer; refuse_at names the
// piece number for which collect returns 1 instead of storing the piece, and LimitCases sets it to
// 1 and expects -30 back.
struct Collect {
  std::vector<Piece> pieces;
  int refuse_at = -1;
};

// The callback takes a word-ordered piece image `words` 16-bit words wide, the ink box (bx, by,
// bw, bh) inside that image, and the image's offset (left, top) in the field; it returns 0 to
// accept the piece.
int collect(const uint16_t* image, int words, int bx, int by, int bw, int bh, unsigned marks, int left, int top,
            int number, int /*zero*/, void* context) {
  auto& c = *static_cast<Collect*>(context);
  // A non-zero return refuses the piece before anything is stored, so a refused piece never
  // appears in c.pieces.
  if (number == c.refuse_at) return 1;
  Piece p;
  // Each row is words × 2 bytes and words × 16 pixels wide; only by + bh rows are unpacked, which
  // is just enough to hold the ink box.
  p.image = testkit::Bitmap::from_word_order(reinterpret_cast<const uint8_t*>(image), static_cast<size_t>(words) * 2,
                                             words * 16, by + bh);
  // The ink box is made field-relative by adding the image offset. For example, bx 3 with left 40
  // gives x 43.
  p.box = testkit::InkBox{left + bx, top + by, bw, bh};
  p.marks = marks;
  // Keep the offset of the piece image: its (0, 0) is (left, top).
  testkit::Bitmap moved(left + p.image.width(), top + p.image.height());
  for (int y = 0; y < p.image.height(); ++y)
    for (int x = 0; x < p.image.width(); ++x)
      if (p.image.get(x, y)) moved.set(left + x, top + y);
  p.image = moved;
  c.pieces.push_back(std::move(p));
  return 0;
}

// Packs the mass image into word order, hands ff_tuzuki a zeroed work area of work_size bytes and
// the mass's box, and routes every piece to collect. The return is ff_tuzuki's own: the tests read
// it as the piece count, as 0 when the mass stays whole, as -1 for a short work area and as -30
// for a refused piece.
int32_t split(const testkit::HandMass& m, int expected, Collect& c, size_t work_size = kTuzukiWorkBytes,
              uint32_t options = 0) {
  const testkit::PackedImage packed = m.image.to_word_order();
  std::vector<uint8_t> work(work_size, 0);
  // The pitch is passed in pixels: stride is counted in bytes, hence the factor of 8.
  return ff_tuzuki(reinterpret_cast<const uint16_t*>(packed.bits.data()), static_cast<int>(packed.stride * 8), expected,
                   m.box.x, m.box.y, m.box.width, m.box.height, 0, work.data(), work.size(), &collect, 1000, options,
                   9, &c);
}

// Each piece holds one glyph centre and at least 90 % of that glyph's ink.
bool pieces_right(const testkit::HandMass& m, const Collect& c) {
  // A wrong number of pieces fails at once, so the loops below can assume one piece per glyph.
  if (c.pieces.size() != m.glyphs.size()) return false;
  for (const testkit::HandGlyph& g : m.glyphs) {
    int holders = 0;
    for (const Piece& p : c.pieces) {
      const testkit::InkBox& b = p.box;
      // The box is half-open: a centre on x + width lies outside it.
      const bool inside = g.centre_x >= b.x && g.centre_x < b.x + b.width && g.centre_y >= b.y &&
                          g.centre_y < b.y + b.height;
      if (!inside) continue;
      int others = 0;
      // A bool adds 0 or 1 per glyph; the address comparison skips g itself, so a piece holding
      // any second centre fails the whole mass.
      for (const testkit::HandGlyph& o : m.glyphs)
        others += &o != &g && o.centre_x >= b.x && o.centre_x < b.x + b.width && o.centre_y >= b.y &&
                  o.centre_y < b.y + b.height;
      if (others != 0) return false;
      ++holders;
      size_t mine = 0;
      for (int y = 0; y < g.mask.height(); ++y)
        for (int x = 0; x < g.mask.width(); ++x) {
          const int fx = g.box.x + x, fy = g.box.y + y;
          if (g.mask.get(x, y) && p.image.in(fx, fy) && p.image.get(fx, fy)) ++mine;
        }
      // Integer form of mine / ink ≥ 0.9. For example, ink 200 needs at least 180 of the glyph's
      // pixels in the piece.
      if (mine * 100 < g.ink * 90) return false;
    }
    // Exactly one holder per glyph, together with the size check above, makes pieces and glyphs
    // correspond one to one.
    if (holders != 1) return false;
  }
  return true;
}

double rate(testkit::TouchKind kind, int amount_lo, int amount_hi, int masses) {
  const std::u32string digits = U"0123456789";
  int good = 0;
  for (int k = 0; k < masses; ++k) {
    // Every third mass, starting with k = 0, has three glyphs and the rest have two.
    const int n = k % 3 == 0 ? 3 : 2;
    std::u32string codes;
    // The digits come from (k × 7 + i × 3) mod 10. For k = 1 this gives 7, then 0.
    for (int i = 0; i < n; ++i) codes.push_back(digits[(k * 7 + i * 3) % 10]);
    // The amount cycles through amount_lo..amount_hi. Joined masses always get 0; overlaps go 1,
    // 2, 3, 1, … for k = 0, 1, 2, 3.
    const int amount = amount_lo + k % (amount_hi - amount_lo + 1);
    // The fourth argument alternates between 240 and 200 with k, and the seed 1000 + k makes every
    // mass reproducible.
    const testkit::HandMass m = testkit::draw_touching(codes, kind, amount, k % 2 ? 200 : 240, 1000 + k);
    Collect c;
    const int32_t rc = split(m, n, c);
    // A mass counts only when the returned count is right and the pieces pass pieces_right.
    if (rc == n && pieces_right(m, c)) ++good;
    // The first six masses are written out with a dotted line one row above each piece box,
    // clamped to row 0, for inspection.
    if (k < 6) {
      testkit::Bitmap b = m.image;
      for (const Piece& p : c.pieces)
        for (int x = p.box.x; x < p.box.x + p.box.width; x += 2) b.set(x, std::max(0, p.box.y - 1));
      b.write_png(gctest::png_path(std::string("tuzuki_") + (kind == testkit::TouchKind::JoinedBottom ? "joined_" : "overlap_") +
                  std::to_string(k) + ".png"));
    }
  }
  return 100.0 * good / masses;
}

TEST(Tuzuki, MassesJoinedAtTheBottomSplitIntoTheirGlyphs) {
  // Only the joined rate is asserted; the overlap rate is printed and not checked.
  const double joined = rate(testkit::TouchKind::JoinedBottom, 0, 0, 120);
  const double overlap = rate(testkit::TouchKind::Overlap, 1, 3, 120);
  std::printf("touching separation: joined at the bottom %.1f %%, overlapping by 1-3 dots %.1f %%\n", joined,
              overlap);
  EXPECT_GE(joined, 90.0);
}

TEST(Tuzuki, PiecesCarryTheirCutMarks) {
  const testkit::HandMass m = testkit::draw_touching(U"380", testkit::TouchKind::JoinedBottom, 0, 240, 5);
  Collect c;
  ASSERT_EQ(split(m, 3, c), 3);
  ASSERT_EQ(c.pieces.size(), 3u);
  // The first piece carries only bit 0 of the low two bits, the middle one both, and the last only
  // bit 1.
  EXPECT_EQ(c.pieces[0].marks & 3, 1u);
  EXPECT_EQ(c.pieces[1].marks & 3, 3u);
  EXPECT_EQ(c.pieces[2].marks & 3, 2u);
}

TEST(Tuzuki, LimitCases) {
  const testkit::HandMass m = testkit::draw_touching(U"27", testkit::TouchKind::JoinedBottom, 0, 240, 8);
  const testkit::PackedImage packed = m.image.to_word_order();
  std::vector<uint8_t> work(kTuzukiWorkBytes);
  Collect c;
  const auto* bits = reinterpret_cast<const uint16_t*>(packed.bits.data());
  const int pitch = static_cast<int>(packed.stride * 8);
  // Boxes beyond the size limits stay whole.
  std::vector<uint16_t> wide(static_cast<size_t>(4112 / 16) * 40, 0xFFFF);
  EXPECT_EQ(ff_tuzuki(wide.data(), 4112, 2, 0, 0, 4097, 20, 0, work.data(), work.size(), &collect, 1000, 0, 9, &c), 0);
  std::vector<uint16_t> tall(static_cast<size_t>(2) * 310, 0xFFFF);
  EXPECT_EQ(ff_tuzuki(tall.data(), 32, 2, 0, 0, 20, 301, 0, work.data(), work.size(), &collect, 1000, 0, 9, &c), 0);
  // A work area under 19,104 bytes.
  EXPECT_EQ(ff_tuzuki(bits, pitch, 2, m.box.x, m.box.y, m.box.width, m.box.height, 0, work.data(), 19103, &collect, 1000,
                      0, 9, &c),
            -1);
  // Neither the oversized boxes nor the short work area made any callback.
  EXPECT_TRUE(c.pieces.empty());
  // A refusing callback.
  Collect refuse;
  refuse.refuse_at = 1;
  EXPECT_EQ(split(m, 2, refuse), -30);
  // Two characters where three were expected.
  testkit::Bitmap two(96, 60);
  two.fill_rect(8, 8, 13, 50);
  two.fill_rect(70, 8, 75, 50);
  two.fill_rect(8, 46, 75, 50);
  testkit::HandMass bars;
  bars.image = two;
  // The box covers columns 8-75 (68 wide) and rows 8-50 (43 high), the extent of the three
  // rectangles.
  bars.box = testkit::InkBox{8, 8, 68, 43};
  Collect three;
  EXPECT_EQ(split(bars, 3, three), 0);
  Collect pair;
  EXPECT_EQ(split(bars, 2, pair), 2);
}


// A first piece standing on the stroke that joins it to its neighbour (one
// run along the bottom under two runs) carries cut mark 0x80 and loses the
// stroke's level tail; the limits on its width use the piece with its tail.
TEST(Tuzuki, AFirstPieceOnAJoiningStrokeIsMarkedAndLosesItsTail) {
  testkit::HandMass m;
  m.image = testkit::Bitmap(96, 80);
  m.image.fill_rect(10, 10, 35, 13);  // a ring: top, sides, bottom
  m.image.fill_rect(10, 10, 13, 50);
  m.image.fill_rect(32, 10, 35, 50);
  m.image.fill_rect(10, 47, 35, 50);
  m.image.fill_rect(36, 47, 55, 50);  // the joining stroke
  m.image.fill_rect(56, 51, 59, 70);  // the neighbour, reaching lower
  m.image.fill_rect(56, 67, 75, 70);
  m.image.fill_rect(72, 5, 75, 70);
  // The box spans columns 10-75 and rows 5-70, from the ring's left side to the neighbour's tall
  // bar.
  m.box = testkit::InkBox{10, 5, 66, 66};
  Collect c;
  ASSERT_EQ(split(m, 2, c), 2);
  ASSERT_EQ(c.pieces.size(), 2u);
  EXPECT_EQ(c.pieces[0].marks, 0x81u);
  EXPECT_EQ(c.pieces[1].marks, 2u);
  const testkit::InkBox& b = c.pieces[0].box;
  EXPECT_EQ(b.x, 10);
  // Width 26 is columns 10-35, the ring alone; the stroke's columns 36-55 are gone from the piece.
  EXPECT_EQ(b.width, 26) << "the stroke's tail is cleared";
  EXPECT_EQ(b.y, 10);
  // Rows 10-50 are the ring's rows; the neighbour's lower rows are not part of this piece.
  EXPECT_EQ(b.height, 41);
  // Point (40, 48) lies on the joining stroke; point (33, 48) lies on the ring's bottom side.
  EXPECT_FALSE(c.pieces[0].image.get(40, 48));
  EXPECT_TRUE(c.pieces[0].image.get(33, 48));
  EXPECT_EQ(c.pieces[1].box.x, 56);
  // Without the two-run stretch (a bar instead of the ring) nothing is marked.
  testkit::HandMass bar = m;
  // Filling the ring's inside turns it into a solid bar, so the bottom no longer has two runs. The
  // piece then keeps the stroke: width 46 is columns 10-55.
  bar.image.fill_rect(14, 14, 31, 46);
  Collect d;
  ASSERT_EQ(split(bar, 2, d), 2);
  EXPECT_EQ(d.pieces[0].marks, 1u);
  EXPECT_EQ(d.pieces[0].box.width, 46);
}

}  // namespace
