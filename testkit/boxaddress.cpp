// Boxed address fields with their ground truth (boxaddress.h).
#include "testkit/boxaddress.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string_view>

#include "platform/text.h"
#include "testkit/glyph.h"
#include "testkit/jitter.h"
#include "testkit/markdraw.h"

namespace testkit {
namespace {

// The i-th two-byte unit of a Shift-JIS string, lead byte high, so a character compares directly
// with codes such as those in kUnits. Bytes 2i and 2i+1 must exist.
uint16_t unit_at(const std::string& s, size_t i) {
  return static_cast<uint16_t>((static_cast<uint8_t>(s[2 * i]) << 8) | static_cast<uint8_t>(s[2 * i + 1]));
}

// Full-width digits, and the Shift-JIS of the texts the generator writes.
std::string wide(int n) {
  static const char* digits[] = {"\x82\x4F", "\x82\x50", "\x82\x51", "\x82\x52", "\x82\x53",
                                 "\x82\x54", "\x82\x55", "\x82\x56", "\x82\x57", "\x82\x58"};
  std::string out;
  // Each decimal digit of n is replaced by its two-byte entry, so 12 gives four bytes. n must not
  // be negative, because a '-' would index before the table; callers here pass only 1 to 99.
  for (char c : std::to_string(n)) out += digits[c - '0'];
  return out;
}
const char kHyphen[] = "\x81\x7C";                       // －
const char kChome[] = "\x92\x9A\x96\xDA";                // 丁目
const char kBan[] = "\x94\xD4", kGo[] = "\x8D\x86";       // 番 号
const char kBanchi[] = "\x94\xD4\x92\x6E";               // 番地
// Building and care-of parts.
const char* const kRests[] = {
    "\x8E\x52\x93\x63\x83\x72\x83\x8B",                  // 山田ビル
    "\x92\x86\x91\xBA\x97\x6C\x95\xFB",                  // 中村様方
    "\x90\xC2\x97\x74\x91\x91",                          // 青葉荘
    "\x91\xE6\x93\xF1\x83\x52\x81\x5B\x83\x76",          // 第二コープ
    "\x8D\xB2\x93\xA1\x97\x6C\x95\xFB",                  // 佐藤様方
    "\x8F\xBC\x94\xF6\x83\x7D\x83\x93\x83\x56\x83\x87\x83\x93",  // 松尾マンション
};
// 都 道 府 県.
const uint16_t kUnits[4] = {0x9373, 0x93B9, 0x957B, 0x8CA7};

}  // namespace

// Anything shorter than four units gives 0 before unit_at can read past the string. The listed
// first-two-unit pairs give 4; otherwise a third unit that is one of kUnits gives 3.
int prefecture_length(const std::string& a) {
  if (a.size() < 8) return 0;
  const uint16_t first = unit_at(a, 0), second = unit_at(a, 1);
  // 神奈川県, 和歌山県, 鹿児島県: four characters.
  if ((first == 0x905F && second == 0x93DE) || (first == 0x9861 && second == 0x89CC) ||
      (first == 0x8EAD && second == 0x8E99))
    return 4;
  for (uint16_t u : kUnits)
    if (unit_at(a, 2) == u) return 3;
  return 0;
}

BoxedAddress boxed_address(const AddressSource& source, int form, uint32_t seed) {
  std::mt19937 rng(seed);
  BoxedAddress out;
  out.zip = source.zip;
  // A fixed form takes no draw from rng. The same seed therefore yields a different block and rest
  // with form -1 than with a fixed form.
  out.form = form >= 0 ? static_cast<PrefectureForm>(form) : static_cast<PrefectureForm>(rng() % 3);
  const std::string& a = source.address;
  const size_t n = a.size() / 2;
  const size_t p = static_cast<size_t>(prefecture_length(a));
  const auto push = [&](uint16_t code, uint32_t category) { out.boxes.push_back({code, category, 0, false}); };
  switch (out.form) {
    case PrefectureForm::Boxed:
      for (size_t i = 0; i < p; ++i) push(unit_at(a, i), kBoxPrefecture);
      break;
    case PrefectureForm::None:
      break;
    case PrefectureForm::Overmark:
      // The name goes into boxes without its last unit, then all four units follow as group 1.
      // Only the unit equal to the address's own last prefecture unit is marked; for a
      // three-character prefecture that is its third unit.
      for (size_t i = 0; i + 1 < p; ++i) push(unit_at(a, i), kBoxPrefecture);
      for (uint16_t u : kUnits) out.boxes.push_back({u, kBoxPrefecture, 1, u == unit_at(a, p - 1)});
      break;
  }
  // Everything after the prefecture, municipality and town alike, gets municipality boxes. With p
  // of 0 the whole address lands here.
  for (size_t i = p; i < n; ++i) push(unit_at(a, i), kBoxMunicipality);
  // The draws come in a fixed order: layout, then its numbers from left to right, then the rest.
  // The same source, form and seed therefore give the same field. Each number is 1 to 9, except in
  // the last layout, which uses one number from 10 to 99.
  switch (rng() % 3) {
    case 0:
      out.block = wide(1 + static_cast<int>(rng() % 9)) + kHyphen + wide(1 + static_cast<int>(rng() % 9)) + kHyphen +
                  wide(1 + static_cast<int>(rng() % 9));
      break;
    case 1:
      out.block = wide(1 + static_cast<int>(rng() % 9)) + kChome + wide(1 + static_cast<int>(rng() % 9)) + kBan +
                  wide(1 + static_cast<int>(rng() % 9)) + kGo;
      break;
    default:
      out.block = wide(10 + static_cast<int>(rng() % 90)) + kBanchi;
      break;
  }
  // Walks the bytes two at a time and takes unit i/2, so each two-byte character of the block gets
  // one block box, in order.
  for (size_t i = 0; i + 1 < out.block.size(); i += 2) push(unit_at(out.block, i / 2), kBoxBlock);
  // The divisor is the table's entry count, so every entry can be chosen.
  out.rest = kRests[rng() % (sizeof kRests / sizeof kRests[0])];
  for (size_t i = 0; i + 1 < out.rest.size(); i += 2) push(unit_at(out.rest, i / 2), kBoxRest);
  return out;
}

char32_t sjis_char(uint16_t sjis) {
  const char bytes[2] = {static_cast<char>(sjis >> 8), static_cast<char>(sjis & 0xFF)};
  const std::string u = plat::sjis_to_utf8(std::string_view(bytes, 2));
  // Only a three-byte UTF-8 result is decoded, from the low four bits of the lead byte and six
  // bits of each continuation byte. For example, bytes E3 81 82 give (3 << 12) | (1 << 6) | 2 =
  // 0x3042. Any other length, empty included, gives 0.
  if (u.size() != 3) return 0;
  return static_cast<char32_t>(((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F));
}

namespace {

// Places a glyph in a box, off its centre by up to a tenth of the room
// left; answers where its ink landed.
InkBox place(Bitmap& image, const Bitmap& glyph, const InkBox& box, Rng& rng) {
  // Room is clamped at 0, so a glyph larger than the box starts at the box's corner and spills
  // over. With a 76-pixel inside and a 50-pixel glyph the room is 26: x0 is box.x + 13 plus 26 ×
  // unit / 10 truncated, from -2 to 2.
  const int room_x = std::max(0, box.width - glyph.width()), room_y = std::max(0, box.height - glyph.height());
  const int x0 = box.x + room_x / 2 + static_cast<int>(rng.unit() * room_x / 10);
  const int y0 = box.y + room_y / 2 + static_cast<int>(rng.unit() * room_y / 10);
  for (int y = 0; y < glyph.height(); ++y)
    for (int x = 0; x < glyph.width(); ++x)
      if (glyph.get(x, y) && image.in(x0 + x, y0 + y)) image.set(x0 + x, y0 + y);
  // The ink is measured again from the image, so clipping at the image edge counts, as does ink
  // already inside the glyph's rectangle. No ink gives an empty box.
  const InkBox within = ink_box(crop(image, InkBox{x0, y0, glyph.width(), glyph.height()}));
  return within.width > 0 ? InkBox{x0 + within.x, y0 + within.y, within.width, within.height} : InkBox{};
}

}  // namespace

AddressDrawing draw_boxed_address(const BoxedAddress& field, bool postal_written, uint32_t seed) {
  constexpr int box = AddressDrawing::kBoxSize, margin = 40, gap = 40;
  const GlyphRenderer hand(Font::Kiloji), digits(Font::HumorSans);
  FieldStyle style;
  style.dpi = AddressDrawing::kDpi;
  style.points = 15;  // an em of 50 pixels in a box of 80
  style.slant_jitter = 0.12;
  style.elastic = 1.5;
  FieldStyle digit_style = style;
  digit_style.points = 17;
  // Placement offsets come from their own generator, seeded apart from the glyph seeds and drawn
  // in box order. Adding or removing a box shifts the offsets of every later box.
  Rng rng(seed * 7919u + 3u);

  // Rows: the postal boxes, then one per part that has boxes.
  const uint32_t parts[4] = {kBoxPrefecture, kBoxMunicipality, kBoxBlock, kBoxRest};
  int longest = 8;  // seven postal boxes and the gap
  int row_count = 1;
  for (uint32_t part : parts) {
    const int n = static_cast<int>(std::count_if(field.boxes.begin(), field.boxes.end(),
                                                 [&](const AddressBox& b) { return b.category == part; }));
    longest = std::max(longest, n);
    row_count += n > 0;
  }
  AddressDrawing d;
  // The width covers the longest row; the height stacks row_count rows with a gap between each
  // pair. Ten municipality boxes give a width of 80 + 10 × 80 = 880, and four rows give a height
  // of 80 + 320 + 120 = 520.
  d.image = Bitmap(2 * margin + longest * box, 2 * margin + row_count * box + (row_count - 1) * gap);
  for (int k = 0; k < 7; ++k) {
    // Boxes from the fourth on move one box right to leave the gap. The seven boxes sit in columns
    // 0, 1, 2, 4, 5, 6 and 7, which is why longest starts at 8.
    const InkBox b{margin + (k + (k >= 3 ? 1 : 0)) * box, margin, box, box};
    d.postal.push_back(b);
    InkBox ink;
    // Boxes past the end of the zip keep an empty ink box. Digit glyph seeds are seed × 1000003 +
    // k and main-box seeds add 100 + i, so the two sets differ.
    if (postal_written && k < static_cast<int>(field.zip.size()))
      ink = place(d.image, draw_character(digits, static_cast<char32_t>(field.zip[static_cast<size_t>(k)]),
                                          digit_style, seed * 1000003u + static_cast<uint32_t>(k)),
                  InkBox{b.x + 2, b.y + 2, b.width - 4, b.height - 4}, rng);
    d.postal_ink.push_back(ink);
  }

  // Sized up front so entries stay in the order of field.boxes however the rows regroup them; each
  // part's boxes are filled as its row is laid out.
  d.boxes.assign(field.boxes.size(), InkBox{});
  d.ink.assign(field.boxes.size(), InkBox{});
  int y = margin + box + gap;
  for (uint32_t part : parts) {
    int column = 0;
    InkBox row{margin, y, 0, box};
    for (size_t i = 0; i < field.boxes.size(); ++i) {
      const AddressBox& a = field.boxes[i];
      if (a.category != part) continue;
      const InkBox b{margin + column * box, y, box, box};
      ++column;
        d.boxes[i] = b;
      const InkBox inside{b.x + 2, b.y + 2, b.width - 4, b.height - 4};
      const char32_t c = sjis_char(a.code);
      // The check comes before the overmark branch, so every code must map to a character, whether
      // it is drawn or not.
      if (c == 0) throw std::runtime_error("boxed address: a code with no character");
      if (a.group != 0) {
        // The form prints the units in drop-out ink; the writer rings the
        // one that applies.
        if (a.marked) {
          // The ring's ink is measured in box coordinates by cropping to the box, then shifted to
          // image coordinates. An unmarked unit keeps an empty ink box.
          draw_marker_ring(d.image, MarkBox{b.x, b.y, b.width, b.height});
          d.ink[i] = ink_box(crop(d.image, b));
          d.ink[i].x += b.x;
          d.ink[i].y += b.y;
        }
        continue;
      }
      d.ink[i] = place(d.image, draw_character(hand, c, style, seed * 1000003u + 100u + static_cast<uint32_t>(i)),
                       inside, rng);
    }
    // A part with no boxes still adds an empty entry to rows, keeping four entries in part order,
    // but it takes no vertical room.
    if (column == 0) {
      d.rows.push_back(InkBox{});
      continue;
    }
    row.width = column * box;
    d.rows.push_back(row);
    y += box + gap;
  }
  return d;
}

}  // namespace testkit
