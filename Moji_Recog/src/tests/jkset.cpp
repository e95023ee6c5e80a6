// Jikan fields for the tests: records, the loop copy and the oracle.
#include "jkset.h"

#include <algorithm>
#include <cstring>

#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/glyphcore_helpers.h"

namespace gctest {
namespace {

// Ink of a glyph inside a CCB's box, and whether the box holds its centre.
size_t ink_inside(const testkit::JikanGlyph& g, const CCB& c) {
  // Counts the glyph's set mask pixels, placed on the page by its ink box origin, that fall in the
  // CCB's cell (x, y, width, height); bounds are half-open, so a pixel at cell[0] + cell[2] lies
  // outside.
  size_t n = 0;
  for (int y = 0; y < g.mask.height(); ++y)
    for (int x = 0; x < g.mask.width(); ++x) {
      if (!g.mask.get(x, y)) continue;
      const int px = g.box.x + x, py = g.box.y + y;
      if (px >= c.cell[0] && px < c.cell[0] + c.cell[2] && py >= c.cell[1] && py < c.cell[1] + c.cell[3]) ++n;
    }
  return n;
}

// The same half-open test on the ink centre: a centre on the cell's right or bottom edge is not
// held.
bool holds_centre(const testkit::JikanGlyph& g, const CCB& c) {
  return g.centre_x >= c.cell[0] && g.centre_x < c.cell[0] + c.cell[2] && g.centre_y >= c.cell[1] &&
         g.centre_y < c.cell[1] + c.cell[3];
}

// The glyph a CCB holds by the oracle's rule, or -1.
int held_glyph(const testkit::JikanField& f, const CCB& c) {
  // Scans every glyph, and a second centre in the same cell gives -1 at once, so a box spanning
  // two characters is never decided as either.
  int found = -1;
  for (size_t i = 0; i < f.glyphs.size(); ++i) {
    if (!holds_centre(f.glyphs[i], c)) continue;
    if (found >= 0) return -1;
    found = static_cast<int>(i);
  }
  if (found < 0) return -1;
  const testkit::JikanGlyph& g = f.glyphs[static_cast<size_t>(found)];
  // Integer form of the 90 % rule: with ink 50 the cell must hold at least 45 pixels, since 45 *
  // 10 >= 50 * 9.
  return ink_inside(g, c) * 10 >= g.ink * 9 ? found : -1;
}

}  // namespace

uint8_t jikan_code(char32_t c) {
  // Digits take consecutive codes from 0xF0, so '7' gives 0xF7.
  if (c >= U'0' && c <= U'9') return static_cast<uint8_t>(0xF0 + (c - U'0'));
  switch (c) {
    case U'.': return 0x4B;
    case U',': return 0x6B;
    case U'-': return 0x60;
    case U'(': return 0x4D;
    case U')': return 0x5D;
    case U'/': return 0x61;
    case U':': return 0x7A;
    // Every character not listed shares this one code.
    default: return 0x6F;
  }
}

std::unique_ptr<JkSetup> make_jikan(const testkit::JikanField& f, int positions, uint16_t categories, int dpi,
                                    uint16_t rcg_extra) {
  auto s = std::make_unique<JkSetup>();
  s->field = f;
  HfCase c;
  c.kind = 0x60;
  c.categories = categories;
  s->hf = make_setup(f.image, f.left, f.centre, f.right - f.left + 1, f.height, positions, c, dpi);
  // ORs the jikan bit and the extra bits onto whatever flags make_setup already set.
  s->hf->field.rcg_flags = static_cast<uint16_t>(s->hf->field.rcg_flags | kJikanField | rcg_extra);
  s->hf->field.height_used = static_cast<uint16_t>(f.height);
  // Copies skew entries only as far as both vectors reach; any further setup entries keep their
  // values.
  for (size_t i = 0; i < s->hf->skew.size() && i < f.skew.size(); ++i) s->hf->skew[i] = f.skew[i];
  // Snapshot of the packed image after setup and before any pass; run_jikan copies it back when
  // jkn_main answers -4.
  s->pristine = s->hf->packed.bits;
  s->ctx = std::make_unique<glyphcore::JKN_CONTEXT>();
  s->rows = glyphcore::fld_jikan_paratbl_data;
  // Both resolution arguments get the same dpi, applied to the table in s->rows that the context
  // then points at.
  init_paratbl(s->rows.data(), static_cast<uint32_t>(s->rows.size()), static_cast<uint32_t>(dpi),
               static_cast<uint32_t>(dpi));
  s->ctx->parameters = s->rows.data();
  // 65,552 bytes' worth of items, rounded down if the item size does not divide it.
  s->sort.assign(65552 / sizeof(SORT_ITEM), SORT_ITEM{});
  return s;
}

int run_jikan(JkSetup& s, uint32_t sequence, uint16_t& carried, const JkDecider& decide) {
  HfSetup& h = *s.hf;
  // Passes 0 to 40, 41 calls at most: -3 hands the CCBs to the decider, -4 restores the image, and
  // any other answer ends the loop and is returned.
  for (int pass = 0; pass <= 40; ++pass) {
    s.passes = pass + 1;
    const int rc = glyphcore::jkn_main(
        sequence, pass, s.sort.data(), static_cast<uint32_t>(s.sort.size() * sizeof(SORT_ITEM)), &h.field,
        h.ccbs.get(), h.desc.bits, h.desc.row_bytes, s.field.left, s.field.right, s.field.centre, s.field.height,
        h.desc.height, 0, h.desc.width - 1, 0, h.skew.data(), h.desc.x_resolution, h.desc.y_resolution, &carried,
        s.ctx.get());
    if (rc == -3) {
      decide(h.ccbs.get(), h.count);
    } else if (rc == -4) {
      // Copies pristine.size() bytes, so the packed bits must be at least that long, as they are
      // when taken from the same setup.
      std::memcpy(h.packed.bits.data(), s.pristine.data(), s.pristine.size());
    } else {
      return rc;
    }
  }
  return 99;
}

void oracle_decide(const testkit::JikanField& f, CCB* ccbs, int count) {
  for (int k = 0; k < count; ++k) {
    CCB& c = ccbs[k];
    // Leaves decided, blank and imageless CCBs alone; one already rejected is marked decided and
    // stays rejected without a glyph lookup.
    if ((c.state & glyphcore::kCcbDecided) != 0 || (c.image_state & glyphcore::kPosBlank) != 0 ||
        (c.state & glyphcore::kCcbImage) == 0)
      continue;
    const int g = (c.state & glyphcore::kCcbRejected) != 0 ? -1 : held_glyph(f, c);
    c.state |= glyphcore::kCcbDecided;
    if (g < 0) {
      c.state |= glyphcore::kCcbRejected;
      c.decided_count = 0;
      continue;
    }
    c.decided[0] = CCB_CODE{jikan_code(f.glyphs[static_cast<size_t>(g)].ch), 100};
    // A single candidate at score 100; the other seven slots get code 0 and score 0xFFFF.
    for (int i = 1; i < 8; ++i) c.decided[i] = CCB_CODE{0, 0xFFFF};
    c.decided_count = 1;
  }
}

bool field_right(const JkSetup& s, std::string* why) {
  auto say = [why](const std::string& w) {
    if (why != nullptr) *why = w;
    return false;
  };
  const testkit::JikanField& f = s.field;
  size_t next = 0;
  // Walks CCBs left to right, matching each non-blank one to the next glyph in order, so a correct
  // reading in the wrong CCB order also fails.
  for (int k = 0; k < s.count(); ++k) {
    const CCB& c = s.ccbs()[k];
    if ((c.image_state & glyphcore::kPosBlank) != 0) continue;
    if ((c.state & glyphcore::kCcbRejected) != 0 || (c.state & glyphcore::kCcbDecided) == 0) {
      // The box, and the ink of the glyph expected there.
      std::string at = "CCB " + std::to_string(k) + " rejected at x " + std::to_string(c.cell[0]) + " (" +
                       std::to_string(c.cell[0]) + "," + std::to_string(c.cell[1]) + " " +
                       std::to_string(c.cell[2]) + "x" + std::to_string(c.cell[3]) + ")";
      if (next < f.glyphs.size()) {
        const testkit::JikanGlyph& g = f.glyphs[next];
        at.append(" glyph " + std::to_string(next) + " '" + static_cast<char>(g.ch) + "' ink (" +
                  std::to_string(g.box.x) + "," + std::to_string(g.box.y) + " " + std::to_string(g.mask.width()) +
                  "x" + std::to_string(g.mask.height()) + ")");
      }
      return say(at);
    }
    // A reading CCB left over once every glyph is matched fails the field.
    if (next >= f.glyphs.size()) return say("CCB " + std::to_string(k) + " beyond the glyphs");
    const testkit::JikanGlyph& g = f.glyphs[next];
    if (!holds_centre(g, c) || ink_inside(g, c) * 10 < g.ink * 9 || c.decided[0].code != jikan_code(g.ch))
      return say("glyph " + std::to_string(next) + " not in CCB " + std::to_string(k));
    ++next;
  }
  // Glyphs left unmatched fail it too: 3 glyphs with 2 matched CCBs gives "1 glyphs without a
  // CCB".
  if (next != f.glyphs.size()) return say(std::to_string(f.glyphs.size() - next) + " glyphs without a CCB");
  return true;
}

testkit::JikanPlan plan_of(const char32_t* text, testkit::Font font, int dpi) {
  // Every other plan setting keeps its default member value.
  testkit::JikanPlan p;
  p.text = text;
  p.font = font;
  p.dpi = dpi;
  return p;
}

}  // namespace gctest
