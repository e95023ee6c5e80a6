// `type_edit`: right-justifies the read characters of a printed ANKS field.
// Printed characters are cut where they stand, so a field whose writer left
// its leading positions empty would report its characters at the wrong
// positions; the run of characters is moved to end at the field's last
// position and the positions before it become blanks.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/typeanks/typeanks.h"

namespace glyphcore {
namespace {

bool blank(const CCB& c) { return (c.image_state & kPosBlank) != 0; }

// What a CCB takes from the position it moves into.
void take_position(CCB& moved, const CCB& place) {
  moved.field_no = place.field_no;
  moved.position = place.position;
  moved.kind = place.kind;
  moved.category = place.category;
  moved.value36 = place.value36;
  moved.cut_flags = place.cut_flags;
  moved.rcg_flags = place.rcg_flags;
  moved.char_flags = place.char_flags;
  // The field's end marks belong to the position, not to the character.
  constexpr uint16_t kEnds = kCcbLastOfField | kCcbLastOfCall;
  moved.state = static_cast<uint16_t>((moved.state & ~kEnds) | (place.state & kEnds));
}

}  // namespace

uint32_t type_edit(CCB* first) {
  ocr_log(7, kTaEditId, 0, 0);
  // The field's last CCB (1-based n), its first and last characters.
  int n = 0;
  for (int i = 0; i < static_cast<int>(kTaEditCcbs); ++i)
    if (first[i].state & kCcbLastOfField) {
      n = i + 1;
      break;
    }
  int f = 0, l = 0;
  for (int i = 1; i <= n && f == 0; ++i)
    if (!blank(first[i - 1])) f = i;
  for (int i = n; i >= 1 && l == 0; --i)
    if (!blank(first[i - 1])) l = i;
  if (n == 0 || f == 0) {
    ocr_log(0, kTaEditId, 128, 0);
    return 0;
  }
  WorkArea area(sizeof(CCB) * kTaEditCcbs);
  if (!area) return ocr_erset(kTaEditId, 0xB0076000u + kTaNoMemory, 0, 0, nullptr);
  CCB* copy = static_cast<CCB*>(area.get());
  std::memset(static_cast<void*>(copy), 0, sizeof(CCB) * kTaEditCcbs);
  std::memcpy(static_cast<void*>(copy), first, sizeof(CCB) * static_cast<size_t>(n));

  const int justification = first[0].cut_flags & 0x3;
  if (justification != 1) {
    int step = 0;
    if (l != n) {
      const int denominator = f - l - 1 + n;
      step = denominator > 0 ? std::abs(first[f - 1].cell[0] - first[0].cell[0]) / denominator : 0;
    }
    if (step < 1) step = 0;
    // Move the run f .. l to end at n.
    const int run = l - f + 1;
    int height_sum = 0;
    for (int k = 0; k < run; ++k) {
      const int from = f - 1 + k, to = n - run + k;
      CCB moved = copy[from];
      moved.image_state = static_cast<uint16_t>(moved.image_state & ~kPosBlank);
      take_position(moved, copy[to]);
      height_sum += moved.ink[3];
      std::memcpy(static_cast<void*>(&first[to]), &moved, sizeof(CCB));
    }
    const int height = height_sum / run;
    // The positions before the run become blanks.
    const int leading = n - run;
    for (int i = 0; i < leading; ++i) {
      CCB& b = first[i];
      b = copy[i];
      b.state = static_cast<uint16_t>(b.state & ~kCcbRejected);
      b.image_state = kPosBlank;
      std::memset(b.norm_box, 0, sizeof b.norm_box);
      b.image_row_bytes = 0;
      b.ink[0] = static_cast<uint16_t>(copy[0].cell[0] + i * step);
      b.ink[1] = copy[0].cell[1];
      b.ink[2] = static_cast<uint16_t>(step == 0 ? 1 : step);
      b.ink[3] = static_cast<uint16_t>(height);
      for (CCB_CODE& e : b.decided) e = {0, 0xFFFF};
      b.decided[0] = {0x40, 0};
      b.decided_count = 1;
    }
    // With characters moved, the leading blanks take the cell box of the
    // position before the first character; a first character in the first
    // position has none before it, and the blanks keep their own.
    if (l != n && f > 1) {
      uint16_t cell[4];
      std::memcpy(cell, first[f - 2].cell, sizeof cell);
      for (int i = 0; i < leading; ++i) std::memcpy(first[i].cell, cell, sizeof cell);
    }
  }
  ocr_log(0, kTaEditId, 128, 0);
  return 0;
}

}  // namespace glyphcore
