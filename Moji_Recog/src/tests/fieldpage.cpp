// Pages of generated fields with their field records.
#include "Moji_Recog/src/tests/fieldpage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/bitimage.h"
#include "platform/text.h"
#include "testkit/handfield.h"
#include "testkit/printfield.h"

namespace gctest {

namespace {

// Builds the reader's field records from definition names, decodes a record's result buffer back
// into UTF-8 text, and composes test pages. make_page draws each field with one of three
// generators into a Drawn (image, area, corners) and stacks the drawings down one bitmap with a
// margin and a gap. It shifts their corners and areas to page coordinates and passes the specs to
// page_from_image. That function checks the sizes, makes each record, packs the image in word
// order, points every record at the page's own descriptor, and allocates CCBs and a result area.
// reset restores the records and descriptor before each driver call, and read and write_png
// interpret what the driver left.
struct NamedBits {
  const char* name;
  uint8_t kind;
  uint16_t cut_flags;
};

// Lookup is a linear scan by exact name, and the first match wins. Kind bit 0x10 (HAND_JPN,
// PRINT_JPN) marks a two-byte field in make_field_record. Kind bit 0x20 (every ANK entry) doubles
// the outputs for output code 'A'.
constexpr NamedBits kAttributes[] = {
    {"HAND_ANK", 0xA0, 0},       {"HAND_JPN", 0x90, 0},          {"PRINT_ANK_B", 0x60, 0},
    {"PRINT_ANK_M", 0x60, 0x04}, {"PRINT_ANK_O", 0x60, 0x1C},   {"PRINT_ANK_W", 0x60, 0x1C},
    {"PRINT_JPN", 0x50, 0},
};
// Only cut_flags is read from these entries; their kind stays 0.
constexpr NamedBits kRectTypes[] = {
    {"FIX_HAND_ANK", 0, 0},        {"FREE_HAND_ANK", 0, 0x04}, {"FIX_PRINT_ANK", 0, 0x03},
    {"FREE_PRINT_ANK", 0, 0x81},   {"FIX_HAND_JPN", 0, 0},     {"FREE_HAND_JPN", 0, 0x04},
    {"DCV_PRINT_JPN", 0, 0x8000},  {"FREE_TRUE_ANK", 0, 0x100},
};

constexpr double kPi = 3.14159265358979323846;

// Saturates rather than wraps: -3 becomes 0 and 70000 becomes 65535.
uint16_t clamp16(long v) { return static_cast<uint16_t>(std::clamp<long>(v, 0, 0xFFFF)); }

}  // namespace

// On false, kind and cut_flags are left as the caller had them.
bool attribute_bits(std::string_view attribute, uint8_t& kind, uint16_t& cut_flags) {
  for (const NamedBits& a : kAttributes)
    if (attribute == a.name) {
      kind = a.kind;
      cut_flags = a.cut_flags;
      return true;
    }
  return false;
}

bool rect_type_bits(std::string_view type, uint16_t& cut_flags) {
  for (const NamedBits& r : kRectTypes)
    if (type == r.name) {
      cut_flags = r.cut_flags;
      return true;
    }
  return false;
}

bool make_field_record(const FieldRecordSpec& spec, uint16_t field_no, FLDFMT& out, std::string& why) {
  // Zeroing first matters: later steps OR bits into rcg_flags and cut_flags, and fields such as
  // cut_state stay 0 unless the black-frame branch sets them.
  std::memset(&out, 0, sizeof out);
  uint8_t kind = 0;
  uint16_t attr_flags = 0, rect_flags = 0;
  if (!attribute_bits(spec.attribute, kind, attr_flags)) {
    why = "unknown attribute " + spec.attribute;
    return false;
  }
  if (!rect_type_bits(spec.rect_type, rect_flags)) {
    why = "unknown rectangle type " + spec.rect_type;
    return false;
  }
  if (spec.columns < 1 || spec.columns > 136) {
    why = "columns must be 1 to 136";
    return false;
  }
  // strchr also matches the string's terminator, so a '\0' code would pass without the second
  // test.
  if (std::strchr("AEJS", spec.out_code) == nullptr || spec.out_code == '\0') {
    why = "output code must be A, E, J or S";
    return false;
  }
  out.field_no = field_no;
  // Black boxes are read by the black-frame reader, which finds the lines
  // and reads between them.
  out.kind = static_cast<uint8_t>(kind | (spec.black_frame ? 0x02 : 0x00));
  out.cut_flags = static_cast<uint16_t>(attr_flags | rect_flags);
  out.positions = static_cast<uint16_t>(spec.columns);
  const bool two_byte = (kind & 0x10) != 0;
  if (two_byte) {
    out.category = spec.category;
    out.category2 = spec.category2;
    // If both halves are zero, the record defaults to category 0x8000.
    if (out.category == 0 && out.category2 == 0) out.category = 0x8000;
  } else {
    // A record without categories or a restriction reads every ANK kind.
    out.category = spec.category == 0 ? 31 : spec.category;
    // The default of 31 includes bit 0x10, so a record left at category 0 also gets cut flag 0x08.
    if (out.category & 0x10) out.cut_flags |= 0x08;
  }
  // For example, 80 columns of ANK with code 'A' double to 160 and are capped at 136. A two-byte
  // field with category bit 0x800 gets 83.
  int outputs = spec.columns;
  if (two_byte) {
    if (out.category & 0x800) {
      outputs += 3;
    } else if (out.category & 0x400) {
      outputs += 1;
    }
  } else if ((kind & 0x20) != 0 && spec.out_code == 'A') {
    outputs *= 2;  // voiced kana become two characters
  }
  out.outputs = static_cast<uint16_t>(std::min(outputs, 136));
  // A threshold of 0 is stored as strictness 1, with rcg flag bit 0x0001 set beside it.
  out.strictness = spec.threshold == 0 ? 1 : spec.threshold;
  if (spec.threshold == 0) out.rcg_flags |= 0x0001;
  out.out_code = static_cast<uint8_t>(spec.out_code);
  std::memcpy(out.corners, spec.corners, sizeof out.corners);
  // The exact test kind == 0x60 admits only the PRINT_ANK_* attributes.
  if (spec.black_frame && kind == 0x60) {
    // Printed characters in black boxes, one box a position: the frame
    // reader finds the row's outer frame and then its inner boxes (layout
    // 2), erases the lines between the boxes as well as the outer ones, and
    // cuts the print inside at the boxes' fixed pitch, by the nominal
    // character size a definition gives (here from the box pitch and the
    // rectangle's height). As one frame with no inner boxes the separators
    // would stay as ink, and a free-pitch field would read the two strokes
    // of a kana in one box as two characters. The frame is segmented, not
    // boxed per character (no mode bit 0): a boxed search wants the frame
    // within 1.8 mm of the rectangle's height, and a rectangle drawn round
    // the boxes with a margin would find none.
    const int w = spec.corners[2].x - spec.corners[0].x + 1, h = spec.corners[1].y - spec.corners[0].y + 1;
    out.cut_state = 0x82;
    // Dividing by the column count comes first: w 400 with 10 columns gives 40 * 6 / 10 = 24. The
    // max keeps it at least 1 for narrow boxes.
    out.mixed_width = static_cast<uint16_t>(std::max(1, w / spec.columns * 6 / 10));
    out.mixed_height = static_cast<uint16_t>(std::max(1, h / 2));
  }
  return true;
}

// Codes above 0xFF become two bytes, high byte first, before conversion. Codes under the other
// output codes print as hex, and buf holds "<FFFF>" and its terminator.
std::string code_text(char out_code, uint16_t code) {
  if (out_code == 'A' || out_code == 'S') {
    std::string sjis;
    if (code > 0xFF) sjis += static_cast<char>(code >> 8);
    sjis += static_cast<char>(code & 0xFF);
    return plat::sjis_to_utf8(sjis);
  }
  char buf[12];
  std::snprintf(buf, sizeof buf, "<%04X>", code);
  return buf;
}

// Uses one to three bytes depending on the value: U+30A2 becomes E3 82 A2.
std::string utf8_text(std::u32string_view text) {
  std::string s;
  for (char32_t c : text) {
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return s;
}

// The result is a header followed by h.records fixed-size records. A null result, a missing end or
// a header past the end returns an unwritten reading.
FieldReading read_result(const FLDFMT& field, const uint8_t* end) {
  FieldReading r;
  const auto* at = reinterpret_cast<const uint8_t*>(field.result);
  if (at == nullptr || end == nullptr || at + sizeof(FLDRSLT_HDR) > end) return r;
  r.written = true;
  FLDRSLT_HDR h;
  // memcpy copies the header out of the byte buffer instead of reading it in place.
  std::memcpy(&h, at, sizeof h);
  const char out = static_cast<char>(field.out_code);
  for (uint32_t i = 0; i < h.records; ++i) {
    const uint8_t* p = at + sizeof h + size_t{i} * sizeof(FLDRSLT_REC);
    // A record that would run past the buffer's end stops the reading there, keeping the positions
    // already read.
    if (p + sizeof(FLDRSLT_REC) > end) break;
    FLDRSLT_REC rec;
    std::memcpy(&rec, p, sizeof rec);
    ReadPosition pos;
    pos.blank = (rec.flags & 1) != 0;
    pos.rejected = (rec.flags & 2) != 0;
    pos.continued = (rec.continued & 0x80) != 0;
    pos.box[0] = rec.left;
    pos.box[1] = rec.top;
    pos.box[2] = rec.right;
    pos.box[3] = rec.bottom;
    // Zero codes are dropped, and the rest keep their order, so candidates[0] is the first
    // non-zero one.
    for (const CCB_CODE& c : rec.cand)
      if (c.code != 0) pos.candidates.push_back(c);
    if (pos.blank) {
      // nothing to read
    } else if (pos.rejected || pos.candidates.empty()) {
      pos.text.push_back('?');
    } else if (!(out == 'A' || out == 'S') || pos.candidates[0].code != 0x20) {
      pos.text = code_text(out, pos.candidates[0].code);
    }
    r.text += pos.text;
    r.positions.push_back(std::move(pos));
  }
  return r;
}

// ---------------------------------------------------------------------------
// Pages
// ---------------------------------------------------------------------------

namespace {

struct Drawn {
  testkit::Bitmap image;
  testkit::InkBox area;       // the field's area within `image`
  FLDFMT_POINT corners[4];    // within `image`
  std::u32string expected;
};

// Left and right edges each get a top and bottom corner, y ± half. For example, left 10, right
// 109, y_left 50, y_right 54 and half 8 give (10,42), (10,58), (109,46) and (109,62), and an area
// of x 10, y 42, width 100, height 21.
void set_corners(Drawn& d, int left, int right, double y_left, double y_right, double half) {
  d.corners[0] = {clamp16(left), clamp16(std::lround(y_left - half))};
  d.corners[1] = {clamp16(left), clamp16(std::lround(y_left + half))};
  d.corners[2] = {clamp16(right), clamp16(std::lround(y_right - half))};
  d.corners[3] = {clamp16(right), clamp16(std::lround(y_right + half))};
  const int top = std::min(d.corners[0].y, d.corners[2].y), bottom = std::max(d.corners[1].y, d.corners[3].y);
  d.area = {left, top, right - left + 1, bottom - top + 1};
}

Drawn draw_printed(const PageField& f, int columns, int dpi) {
  testkit::PrintStyle s;
  s.ank = f.font;
  s.kana = f.kana_font;
  s.dpi = dpi;
  s.points = f.points > 0 ? f.points : 7.5;
  s.kana_points = s.points;
  s.pitch_mm = f.pitch_mm;
  s.cells = columns;
  s.skew_degrees = f.skew_degrees;
  s.size_jitter = f.size_jitter;
  s.specks = f.specks;
  s.seed = f.seed;
  testkit::PrintedField p = testkit::draw_printed_field(f.text, f.first_cell, s);
  Drawn d;
  // 7.5 points at 300 dpi gives 31.25 dots, times 0.75 is 23.4375. The rectangle's half-height is
  // 0.8 of that, 18.75.
  const double char_h = s.points * dpi / 72.0 * 0.75;
  // The right corners follow the printed line's slope across its width, so a skewed line keeps
  // inside the rectangle.
  set_corners(d, p.x_start, p.x_end, p.centre_row, p.centre_row + p.slope * (p.x_end - p.x_start), char_h * 0.8);
  d.image = std::move(p.image);
  return d;
}

Drawn draw_handwritten(const PageField& f, int columns, int dpi) {
  testkit::HandPlan p;
  // OcrB, the PageField default, is replaced by HumorSans for handwriting.
  p.font = f.font == testkit::Font::OcrB ? testkit::Font::HumorSans : f.font;
  p.dpi = dpi;
  p.text = f.text;
  // resize pads the text with spaces to the column count, or cuts it if it is longer.
  p.text.resize(static_cast<size_t>(columns), U' ');
  p.skew_deg = f.skew_degrees;
  p.seed = f.seed;
  testkit::HandField h = testkit::draw_hand_field(p);
  Drawn d;
  const int right = h.x + h.width - 1;
  double drift = 0;
  if (!h.skew.empty()) {
    const size_t n = h.skew.size();
    // skew is indexed per 16 dots of x and clamped to its last entry. drift is the difference
    // between its values at the right and left edges.
    drift = h.skew[std::min<size_t>(static_cast<size_t>(right / 16), n - 1)] -
            h.skew[std::min<size_t>(static_cast<size_t>(h.x / 16), n - 1)];
  }
  set_corners(d, h.x, right, h.centre, h.centre + drift, h.height / 2.0);
  d.image = std::move(h.image);
  return d;
}

Drawn draw_glyphs(const PageField& f, int dpi) {
  testkit::FieldStyle s;
  s.font = f.font;
  s.points = f.points > 0 ? f.points : 10.0;
  s.dpi = dpi;
  s.seed = f.seed;
  testkit::DrawnField g = testkit::draw_field(f.text, s);
  Drawn d;
  // The field's extent is the union of every cell box, and its corners are level at the middle of
  // that extent.
  int x0 = g.image.width(), x1 = 0, y0 = g.image.height(), y1 = 0;
  for (const testkit::InkBox& c : g.cells) {
    x0 = std::min(x0, c.x);
    y0 = std::min(y0, c.y);
    x1 = std::max(x1, c.x + c.width - 1);
    y1 = std::max(y1, c.y + c.height - 1);
  }
  set_corners(d, x0, x1, (y0 + y1) / 2.0, (y0 + y1) / 2.0, (y1 - y0 + 1) / 2.0);
  d.image = std::move(g.image);
  return d;
}

}  // namespace

std::unique_ptr<FieldPage> make_page(const std::vector<PageField>& fields, int dpi) {
  constexpr int kMargin = 32, kGap = 16;
  std::vector<Drawn> drawn;
  std::vector<int> columns;
  for (const PageField& f : fields) {
    // The column count must be known before drawing, since printed and handwritten fields lay out
    // that many cells.
    const int n = f.columns > 0 ? f.columns : static_cast<int>(f.text.size());
    columns.push_back(n);
    switch (f.writer) {
      case Writer::Printed: drawn.push_back(draw_printed(f, n, dpi)); break;
      case Writer::Handwritten: drawn.push_back(draw_handwritten(f, n, dpi)); break;
      case Writer::Glyphs: drawn.push_back(draw_glyphs(f, dpi)); break;
    }
    // Spaces leave positions empty, so they are dropped from the expected text.
    for (char32_t c : f.text)
      if (c != U' ') drawn.back().expected += c;
  }
  // The page spans the widest field plus the side margins, and the sum of the field heights, each
  // followed by a gap, plus the top and bottom margins.
  int width = 64, height = 2 * kMargin;
  for (const Drawn& d : drawn) {
    width = std::max(width, d.image.width() + 2 * kMargin);
    height += d.image.height() + kGap;
  }
  testkit::Bitmap image(width, height);
  std::vector<FieldRecordSpec> specs;
  std::vector<testkit::InkBox> areas;
  int y = kMargin;
  for (size_t i = 0; i < drawn.size(); ++i) {
    const Drawn& d = drawn[i];
    // Only set pixels are copied, so fields are ORed onto a blank page.
    for (int r = 0; r < d.image.height(); ++r)
      for (int c = 0; c < d.image.width(); ++c)
        if (d.image.get(c, r)) image.set(kMargin + c, y + r);
    // The caller's columns and corners in the record are overwritten by the ones found while
    // drawing.
    FieldRecordSpec spec = fields[i].record;
    spec.columns = columns[i];
    for (int k = 0; k < 4; ++k)
      spec.corners[k] = {clamp16(d.corners[k].x + kMargin), clamp16(d.corners[k].y + y)};
    specs.push_back(spec);
    areas.push_back({d.area.x + kMargin, d.area.y + y, d.area.width, d.area.height});
    y += d.image.height() + kGap;
  }
  std::unique_ptr<FieldPage> page;
  std::string why;
  // If a record cannot be made, page_from_image's message is thrown.
  if (!page_from_image(std::move(image), dpi, specs, page, why)) throw std::runtime_error(why);
  page->areas = std::move(areas);
  for (const Drawn& d : drawn) page->expected.push_back(d.expected);
  return page;
}

bool page_from_image(testkit::Bitmap image, int dpi, const std::vector<FieldRecordSpec>& specs,
                     std::unique_ptr<FieldPage>& out, std::string& why) {
  if (image.width() < 1 || image.height() < 1 || image.width() > 0xFFFF || image.height() > 0xFFFF ||
      plat::bits::word_order_stride(image.width()) > 0xFFFF) {
    why = "the page must be 1 to 65535 dots a side";
    return false;
  }
  if (dpi < 1 || dpi > 0xFFFF) {
    why = "the resolution must be 1 to 65535 dpi";
    return false;
  }
  auto page = std::make_unique<FieldPage>();
  page->dpi = dpi;
  page->image = std::move(image);
  size_t positions = 0;
  for (size_t i = 0; i < specs.size(); ++i) {
    auto rec = std::make_unique<FLDFMT>();
    // Field numbers start at 1. On failure the message is prefixed with the field, and out is not
    // touched.
    if (!make_field_record(specs[i], static_cast<uint16_t>(i + 1), *rec, why)) {
      why = "field " + std::to_string(i + 1) + ": " + why;
      return false;
    }
    positions += rec->positions;
    page->result_bytes += result_size(*rec);
    page->records.push_back(std::move(rec));
  }
  page->packed = page->image.to_word_order();
  IMGDESC& desc = page->desc;
  desc.x_resolution = desc.y_resolution = static_cast<uint16_t>(dpi);
  desc.page_width = static_cast<uint16_t>(page->packed.width);
  desc.page_height = static_cast<uint16_t>(page->packed.height);
  desc.page_row_bytes = static_cast<uint16_t>(page->packed.stride);
  desc.page_bits = page->packed.bits.data();
  // Each record points into this page's desc, so the page must stay where it is. made copies the
  // records after that pointer is set, so reset restores it too.
  for (auto& r : page->records) {
    r->image = &page->desc;
    page->list.push_back(r.get());
    page->made.push_back(*r);
  }
  // The list ends with a null entry.
  page->list.push_back(nullptr);
  page->ccb_count = positions + 4;
  page->ccbs = std::make_unique<CCB[]>(page->ccb_count);
  // The byte count is rounded up to 8-byte words plus one spare word: 60 bytes gives 9 words, or
  // 72 bytes.
  page->result_area = std::make_unique<uint64_t[]>((page->result_bytes + 7) / 8 + 1);
  // Starts from the same state that reset gives before any later driver call.
  page->reset();
  out = std::move(page);
  return true;
}

void FieldPage::reset() {
  // The cast to void* lets memset clear an array of CCB objects.
  std::memset(static_cast<void*>(ccbs.get()), 0, sizeof(CCB) * ccb_count);
  std::memset(results(), 0, result_bytes);
  for (size_t i = 0; i < records.size(); ++i) *records[i] = made[i];
  desc.width = desc.page_width;
  desc.height = desc.page_height;
  desc.row_bytes = desc.page_row_bytes;
  desc.bits = reinterpret_cast<uint16_t*>(packed.bits.data());
  // The working fields of the descriptor are put back to the whole page, with skew 8192, masks and
  // cuts at zero.
  desc.skew = 8192;
  desc.left_mask = desc.right_mask = 0;
  desc.cut_left = desc.cut_right = desc.cut_top = desc.cut_bottom = 0;
}

FieldReading FieldPage::read(size_t field) const {
  // at() throws for a field number past the records. The end of the buffer bounds what read_result
  // reads.
  return read_result(*records.at(field), reinterpret_cast<const uint8_t*>(result_area.get()) + result_bytes);
}

bool FieldPage::write_png(const std::string& path) const {
  testkit::RgbImage out(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.get(x, y)) out.set(x, y, 96, 96, 96);
  auto frame = [&](int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
    out.line(x0, y0, x1, y0, 0, r, g, b);
    out.line(x0, y1, x1, y1, 0, r, g, b);
    out.line(x0, y0, x0, y1, 0, r, g, b);
    out.line(x1, y0, x1, y1, 0, r, g, b);
  };
  for (const auto& rec : records) {
    const FLDFMT& f = *rec;
    out.line(f.corners[0].x, f.corners[0].y, f.corners[2].x, f.corners[2].y, 0, 0, 0, 255);
    out.line(f.corners[1].x, f.corners[1].y, f.corners[3].x, f.corners[3].y, 0, 0, 0, 255);
    out.line(f.corners[0].x, f.corners[0].y, f.corners[1].x, f.corners[1].y, 0, 0, 0, 255);
    out.line(f.corners[2].x, f.corners[2].y, f.corners[3].x, f.corners[3].y, 0, 0, 0, 255);
    const CCB* first = f.first_ccb;
    // A record whose CCBs lie outside this page's array, or run past its end, gets only its
    // rectangle.
    if (first == nullptr || first < ccbs.get() || first + f.positions > ccbs.get() + ccb_count) continue;
    for (int i = 0; i < f.positions; ++i) {
      const CCB& c = first[i];
      const bool blank = (c.image_state & glyphcore::kPosBlank) != 0;
      // Blank positions show their cell box and others their ink box. Entries 0 and 1 are offsets
      // from the CCB's origin and entries 2 and 3 are width and height; an empty box is skipped.
      const uint16_t* b = blank ? c.cell : c.ink;
      if (b[2] == 0 || b[3] == 0) continue;
      const int x0 = c.origin_x + b[0], y0 = c.origin_y + b[1];
      const int x1 = x0 + b[2] - 1, y1 = y0 + b[3] - 1;
      if (blank) {
        frame(x0, y0, x1, y1, 0, 176, 0);
      } else if (c.state & glyphcore::kCcbRejected) {
        frame(x0, y0, x1, y1, 255, 140, 0);
      } else {
        frame(x0, y0, x1, y1, 255, 0, 0);
      }
    }
  }
  return out.write_png(path);
}

}  // namespace gctest
