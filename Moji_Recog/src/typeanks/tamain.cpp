// The printed ANK field reader `typeanks_main`: the context checks and the
// skew test, the whole-field reject, the block-cutting driver with its save
// area, the laying of the found characters into the field's CCBs by
// justification, the category re-alignment, the hand-off of spacing 0x1C to
// the classifier, and the error rule.
//
// Index
//   codes        ta_status
//   error rule   error_rule
//   checks       resolution_check, validate
//   reject       reject_field, blank_field, unreliable_field
//   driver       cut_driver, lay_found, realign_choice, realign
//   0x1C         classify_field
//   entry        typeanks_main
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/hfld/chrcut.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "Moji_Recog/src/typeanks/typeanks.h"

namespace glyphcore {

uint32_t ta_status(uint32_t code) {
  switch (code) {
    case kTaNoPatternHeight:
    case kTaNoPatternWidth:
    case kTaNoThreshold:
    case kTaFieldRejected:
    case kTaNoPattern:
    // A missing save area fails the call: it is a field failure, not the
    // information code a caller would take for success.
    case kTaNoMemory:
      return 0xB0076000u + code;
    default:
      return 0x80076000u + code;
  }
}

namespace {

// The error rule: the code into the error ring with a 92-byte data block
// (the values 1796 and 92, the image, the line limits, the counts, the
// dictionary and the CCB array), written field by field with 32-bit
// address slots, since the error ring is dumped as bytes.
uint32_t error_rule(const TYPEANKS_CTX& c, int function_id, uint32_t code) {
  uint8_t b[92] = {};
  auto slot = [](const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
  put32(b + 0, 1796);
  put32(b + 4, 92);
  const IMGDESC* im = c.image;
  put32(b + 8, slot(im));
  if (im != nullptr) {
    put16(b + 12, im->x_resolution);
    put16(b + 14, im->y_resolution);
    put16(b + 16, im->width);
    put16(b + 18, im->height);
    put16(b + 20, im->row_bytes);
    put32(b + 24, slot(im->bits));
  }
  put32(b + 28, static_cast<uint32_t>(c.x_start));
  put32(b + 32, static_cast<uint32_t>(c.x_end));
  put32(b + 36, static_cast<uint32_t>(c.centre_row));
  put32(b + 40, static_cast<uint32_t>(c.line_top));
  put32(b + 44, static_cast<uint32_t>(c.line_bottom));
  put16(b + 48, c.count);
  put16(b + 50, static_cast<uint16_t>(c.characters));
  put16(b + 52, static_cast<uint16_t>(c.blanks));
  put16(b + 54, static_cast<uint16_t>(c.pitch));
  put16(b + 56, c.set_mask);
  put16(b + 58, c.mode);
  put32(b + 60, slot(c.dictionary));
  put32(b + 64, c.dictionary_size);
  put32(b + 68, slot(c.ccbs));
  put32(b + 72, slot(c.single));
  put32(b + 76, slot(c.skew));
  put32(b + 80, c.option);
  put32(b + 84, code);
  put32(b + 88, static_cast<uint32_t>(c.emitted));
  return ocr_erset(function_id, ta_status(code), static_cast<int32_t>(code), sizeof b, b);
}

int total_ccbs(const TYPEANKS_CTX& c) { return c.count + 2 * kTaSpares; }

// The spacing of the field: the font selector of its CCBs' flags copy.
uint16_t spacing_of(const TYPEANKS_CTX& c) {
  const CCB* ccb = c.single != nullptr && (c.mode & 0x04) ? c.single : c.ccbs;
  return ccb == nullptr ? 0 : printed_font_selector(ccb->cut_flags);
}

bool near(int value, int lo, int hi) { return value >= lo && value <= hi; }

// 0 pass, 1 the resolution is not the dictionary's, 2 a resolution that
// spacing 0x1C does not read.
int resolution_check(const TYPEANKS_CTX& c) {
  const int xr = c.image->x_resolution, yr = c.image->y_resolution;
  if (spacing_of(c) == kTaSpacingClassified) {
    const bool x_ok = near(xr, 196, 204) || near(xr, 236, 244) || near(xr, 199, 207);
    const bool y_ok = near(yr, 196, 204) || near(yr, 236, 244) || near(yr, 192, 200);
    return x_ok && y_ok ? 0 : 2;
  }
  if (c.dictionary == nullptr || c.dictionary_size < kPatternBlock || xr == 0 || yr == 0) return 1;
  const int dx = le16(c.dictionary + kPatternXResolution), dy = le16(c.dictionary + kPatternYResolution);
  return std::abs(xr - dx) <= 1 && std::abs(yr - dy) <= 1 ? 0 : 1;
}

// The context tests: 0 or the first code.
uint32_t field_tests(const TYPEANKS_CTX& c) {
  const IMGDESC& im = *c.image;
  if (im.bits == nullptr) return kTaNoImage;
  if (im.width == 0) return kTaNoWidth;
  if (im.height == 0 || im.height < c.centre_row) return kTaNoHeight;
  if (im.row_bytes == 0) return kTaNoRowBytes;
  if (c.pattern_height == 0) return kTaNoPatternHeight;
  if (c.pattern_width == 0) return kTaNoPatternWidth;
  if (c.base_threshold == 0 && spacing_of(c) != kTaSpacingClassified) return kTaNoThreshold;
  if (c.count == 0) return kTaNoCount;
  if (c.x_end < c.x_start) return kTaSpanReversed;
  // A pitch that computes to 0 would divide by zero: refused like a
  // nominal pitch of 0.
  if (c.nominal_pitch == 0 || c.pitch == 0) return kTaNoPitch;
  return 0;
}

bool skew_too_steep(const TYPEANKS_CTX& c) {
  int diff = std::abs(ta_skew(c, c.x_end) - ta_skew(c, c.x_start));
  if (diff == 0) diff = 1;
  return (c.x_end - c.x_start) / diff <= 11;
}

void set_box(uint16_t (&box)[4], int x, int y, int w, int h) {
  box[0] = static_cast<uint16_t>(std::max(0, x));
  box[1] = static_cast<uint16_t>(std::max(0, y));
  box[2] = static_cast<uint16_t>(std::max(0, w));
  box[3] = static_cast<uint16_t>(std::max(0, h));
}

void one_blank_candidate(CCB& ccb) {
  for (CCB_CODE& e : ccb.decided) e = {0, 0xFFFF};
  ccb.decided[0] = {0x40, 0};
  ccb.decided_count = 1;
}

void no_candidates(CCB& ccb) {
  for (CCB_CODE& e : ccb.decided) e = {0, 0xFFFF};
  ccb.decided_count = 0;
}

// The whole field rejected: spares blank with the code 0x40, characters at
// pitch-stepped boxes with no candidate.
void reject_field(const TYPEANKS_CTX& c) {
  const int pitch = std::max(1, c.pitch);
  const int h = c.pattern_height;
  for (int i = 0; i < total_ccbs(c); ++i) {
    CCB& ccb = c.ccbs[i];
    if (i < kTaSpares || i >= kTaSpares + c.count) {
      ccb.image_state |= kPosBlank;
      ccb.state |= kCcbDecided;
      one_blank_candidate(ccb);
      continue;
    }
    const int x = c.x_start + (i - kTaSpares) * pitch;
    const int y = c.centre_row - h / 2 + ta_skew(c, x + pitch / 2);
    set_box(ccb.cell, x, y, pitch, h);
    set_box(ccb.ink, x, y, pitch, h);
    ccb.state = 0x8010;
    ccb.image_state = kPosNominal;
    no_candidates(ccb);
  }
}

// Every CCB blank with the code 0x40.
void blank_field(const TYPEANKS_CTX& c) {
  for (int i = 0; i < total_ccbs(c); ++i) {
    CCB& ccb = c.ccbs[i];
    ccb.state |= kCcbDecided;
    ccb.mode |= 0x8000;
    ccb.image_state |= kPosBlank;
    one_blank_candidate(ccb);
  }
}

// No reliable line: every CCB rejected with three empty candidates.
void unreliable_field(const TYPEANKS_CTX& c) {
  for (int i = 0; i < total_ccbs(c); ++i) {
    CCB& ccb = c.ccbs[i];
    ccb.state |= kCcbDecided | kCcbRejected;
    for (CCB_CODE& e : ccb.decided) e = {0, 0xFFFF};
    ccb.decided_count = 0;
  }
}

bool is_char(const CCB& s) { return (s.image_state & kPosBlank) == 0; }

// Merges a found CCB into a field CCB: flags ORed, boxes, candidates and
// counts copied.
void merge_into(CCB& dst, const CCB& src) {
  dst.state |= src.state;
  dst.mode |= src.mode;
  dst.image_state |= src.image_state;
  std::memcpy(dst.cell, src.cell, sizeof dst.cell);
  std::memcpy(dst.ink, src.ink, sizeof dst.ink);
  std::memcpy(dst.decided, src.decided, sizeof dst.decided);
  dst.decided_count = src.decided_count;
}

// Lays the found sequence into the field's CCBs by the justification: the
// window of save-area entries that the field's CCBs take.
int window_start(const TYPEANKS_CTX& c, int justification) {
  int first = -1, last = -1;
  for (int i = 0; i < c.emitted; ++i)
    if (is_char(c.save[i])) {
      if (first < 0) first = i;
      last = i;
    }
  if (first < 0) return 0;
  switch (justification) {
    case 1:  // left: the first character in the first body position
      return first - kTaSpares;
    case 2:  // right: the last character in the last body position
      return last + kTaSpares - total_ccbs(c) + 1;
    default:  // where they stand: positions count from the span start
      return 0;
  }
}

void lay_found(const TYPEANKS_CTX& c) {
  const int justification = c.ccbs[0].cut_flags & 0x3;
  const int start = window_start(c, justification);
  for (int i = 0; i < total_ccbs(c); ++i) {
    const int k = start + i;
    CCB& dst = c.ccbs[i];
    if (k >= 0 && k < c.emitted) {
      merge_into(dst, c.save[k]);
      continue;
    }
    // Surplus positions: blank at pitch steps.
    CCB blank{};
    blank.state = kCcbImage | kCcbDecided;
    blank.mode = 0x8000;
    blank.image_state = kPosBlank;
    const int x = c.span_x0 + k * c.pitch;
    set_box(blank.cell, x, c.centre_row - c.pattern_height / 2 + ta_skew(c, x), c.pitch, c.pattern_height);
    merge_into(dst, blank);
  }
}

// The five category and attribute words of a CCB (+34 .. +42).
struct Words {
  uint16_t w[5];
};
Words words_of(const CCB& ccb) {
  return {{ccb.category, ccb.value36, ccb.cut_flags, ccb.rcg_flags, ccb.char_flags}};
}
void put_words(CCB& ccb, const Words& w) {
  ccb.category = w.w[0];
  ccb.value36 = w.w[1];
  ccb.cut_flags = w.w[2];
  ccb.rcg_flags = w.w[3];
  ccb.char_flags = w.w[4];
}

// The re-alignment offset: -1 when every character position shares one
// category (nothing moves), else the number of characters the cut put into
// the leading spares and the blanks at the start of the body (0-4), by which
// the positions' words move to the characters found.
int realign_choice(const TYPEANKS_CTX& c) {
  bool all_equal = true;
  for (int i = kTaSpares + 1; i < kTaSpares + c.count; ++i)
    if (c.ccbs[i].category != c.ccbs[kTaSpares].category) all_equal = false;
  if (all_equal) return -1;
  const int justification = c.ccbs[0].cut_flags & 0x3;
  int offset = 0;
  if (justification == 2) {
    // Right: a leading spare holding a character shifts the words by one.
    for (int i = 0; i < kTaSpares; ++i)
      if (is_char(c.ccbs[i])) ++offset;
  } else {
    // Others: the characters moved from the first four positions.
    for (int i = 0; i < 4 && i < total_ccbs(c); ++i)
      if (is_char(c.ccbs[i]) && i < kTaSpares) ++offset;
  }
  return offset == 0 ? -1 : std::min(offset, 4);
}

// Moves the category and attribute words with the characters: CCB i takes
// the words of CCB i + offset (the last CCB's when beyond).
uint32_t realign(TYPEANKS_CTX& c) {
  if (c.realign_offset <= 0) return 0;
  const int n = total_ccbs(c);
  WorkArea area(sizeof(Words) * static_cast<size_t>(n));
  if (!area) return kTaNoMemory;
  Words* saved = static_cast<Words*>(area.get());
  for (int i = 0; i < n; ++i) saved[i] = words_of(c.ccbs[i]);
  for (int i = 0; i < n; ++i) put_words(c.ccbs[i], saved[std::min(n - 1, i + c.realign_offset)]);
  return 0;
}

// The block-cutting driver: 0, 430 (no reliable line) or 432.
uint32_t cut_driver(TYPEANKS_CTX& c) {
  ocr_log(7, kTaCutId, 0, 0);
  const size_t n = static_cast<size_t>(total_ccbs(c));
  WorkArea area(sizeof(CCB) * kTaSaveCcbs);
  if (!area) {
    ocr_log(0, kTaCutId, 128, 0);
    return kTaNoMemory;
  }
  c.save = static_cast<CCB*>(area.get());
  std::memset(static_cast<void*>(c.save), 0, sizeof(CCB) * kTaSaveCcbs);
  std::memcpy(static_cast<void*>(c.save), c.ccbs, sizeof(CCB) * std::min(n, kTaSaveCcbs));
  ta_cut(&c);
  uint32_t rc = 0;
  const bool only_blanks = c.characters == 0;
  if (!c.line_found || only_blanks) {
    blank_field(c);
  } else if (!c.line_valid) {
    unreliable_field(c);
    rc = kTaFieldRejected;
  } else {
    lay_found(c);
    c.realign_offset = realign_choice(c);
  }
  c.save = nullptr;
  ocr_log(0, kTaCutId, 128, c.characters);
  return rc;
}

// Spacing 0x1C: empty or far boxes become blanks, every CCB is marked for
// classification by dictionary features and the classifier reads them.
uint32_t classify_field(TYPEANKS_CTX& c) {
  const int lo = c.x_start - 2 * c.pitch, hi = c.x_end + 2 * c.pitch;
  for (int i = 0; i < total_ccbs(c); ++i) {
    CCB& ccb = c.ccbs[i];
    bool ink = false;
    const int x0 = ccb.ink[0], y0 = ccb.ink[1];
    for (int y = y0; y < y0 + ccb.ink[3] && !ink; ++y)
      for (int x = x0; x < x0 + ccb.ink[2] && !ink; ++x) ink = ta_pixel(*c.image, x, y);
    if (!ink || x0 < lo || x0 + ccb.ink[2] - 1 > hi) ccb.image_state |= kPosBlank;
    ccb.mode |= kModeDictionary;
  }
  ocr_log(7, kTaClassifyId, 0, 0);
  const uint32_t rc = tagen_rcg(c.ccbs, c.image);
  ocr_log(0, kTaClassifyId, 128, static_cast<int32_t>(rc));
  return rc;
}

// Single-character mode: the one CCB, from its own image when it holds
// one, else cut from the field image.
uint32_t read_single(TYPEANKS_CTX& c, int resolution) {
  CCB& ccb = *c.single;
  if (resolution == 1) {
    ccb.state |= kCcbRejected | kCcbDecided;
    ccb.mode |= 0x0080;
    for (CCB_CODE& e : ccb.alternatives) e = {0, 0xFFFF};
    ccb.alt_count = 0;
    return 0;
  }
  if (ccb.ink[2] == 0 || ccb.ink[3] == 0) std::memcpy(ccb.ink, ccb.cell, sizeof ccb.ink);
  if ((ccb.image_state & kImageReady) == 0 && c.image != nullptr && c.image->bits != nullptr) {
    CHR_CUT cut{&ccb, c.image->bits, c.image->row_bytes, 2, c.image->height};
    if (chr_imgnml(&cut) != 0) return kTaCutFailed;
  }
  const uint32_t rc = ta_recognise_ccb(&c, &ccb, true);
  // Too small or blank: the CCB stays blank and the call succeeds.
  return rc == kTaTooSmall || rc == kTaBlank ? 0 : rc;
}

void copy_header(TYPEANKS_CTX& c) {
  c.pattern_height = c.pattern_width = c.min_height = c.min_width = 0;
  c.wide_limit = 0;
  c.base_threshold = 0;
  c.explicit_sizes = false;
  if (c.dictionary == nullptr || c.dictionary_size < kPatternBlock || c.image == nullptr) return;
  const uint8_t* h = c.dictionary;
  const int xr = c.image->x_resolution, yr = c.image->y_resolution;
  c.explicit_sizes = h[kPatternPixelSizes] != 0 || h[kPatternPixelSizes + 1] != 0 ||
                     h[kPatternPixelSizes + 2] != 0 || h[kPatternPixelSizes + 3] != 0;
  auto size = [&](int k, int resolution) {
    return h[kPatternPixelSizes + k] != 0 ? h[kPatternPixelSizes + k]
                                          : h[kPatternSizes240 + k] * resolution / 240;
  };
  c.pattern_height = size(0, yr);
  c.pattern_width = size(1, xr);
  c.min_height = size(2, yr);
  c.min_width = size(3, xr);
  c.wide_limit = h[kPatternWideLimit] != 0 ? h[kPatternWideLimit] : c.pattern_width * 3 / 4;
  c.base_threshold = h[kPatternThreshold];
}

}  // namespace

uint32_t typeanks_main(TYPEANKS_CTX* ctx) {
  TYPEANKS_CTX& c = *ctx;
  c.row_allowance_extra = Init_Typeanks[20];
  c.width_allowance = Init_Typeanks[21];
  ocr_log(7, kTaMainId, 0, 0);
  const bool single = (c.mode & 0x04) != 0 && c.single != nullptr;
  copy_header(c);
  // Without pixel sizes in the header the allowances count as 0.
  if (!c.explicit_sizes) c.row_allowance_extra = c.width_allowance = 0;
  c.characters = c.blanks = c.emitted = 0;
  c.realign_offset = -1;
  c.line_top = c.line_bottom = 0;
  const CCB* first = single ? c.single : c.ccbs;
  const bool mode_bits = first != nullptr && (first->mode & 0x000C) != 0;
  for (int k = 0; k < 3; ++k) c.retry[k] = le16(Init_Typeanks.data() + (mode_bits ? 2 : 8) + 2 * k);
  ta_pitch(&c);

  if (single) {
    IMGDESC level{};
    if (c.image == nullptr) {
      // Without a field image the CCB is read from its own image at the
      // dictionary's resolution.
      level.x_resolution = c.dictionary != nullptr ? le16(c.dictionary + kPatternXResolution) : 240;
      level.y_resolution = c.dictionary != nullptr ? le16(c.dictionary + kPatternYResolution) : 240;
      c.image = &level;
      copy_header(c);
      c.image = nullptr;
    }
    const int res = c.image == nullptr ? 0 : resolution_check(c);
    uint32_t rc = read_single(c, res == 1 ? 1 : 0);
    if (rc != 0) return error_rule(c, kTaMainId, rc);
    ocr_log(0, kTaMainId, 128, 0);
    return 0;
  }

  if (c.image == nullptr || c.ccbs == nullptr) return error_rule(c, kTaMainId, kTaNoImage);
  const int res = resolution_check(c);
  if (res != 0) {
    reject_field(c);
    return error_rule(c, kTaMainId, kTaFieldRejected);
  }
  if (uint32_t code = field_tests(c)) return error_rule(c, kTaMainId, code);
  if (skew_too_steep(c)) {
    reject_field(c);
    return error_rule(c, kTaMainId, kTaFieldRejected);
  }

  ta_convert_sizes(&c);
  if (uint32_t rc = cut_driver(c)) return error_rule(c, kTaCutId, rc);
  if (c.characters > 0) {
    uint32_t rc = 0;
    if (spacing_of(c) == kTaSpacingClassified) rc = classify_field(c);
    else rc = ta_recognise_field(&c);
    if (rc != 0) {
      if (rc == kTaFieldRejected || rc == kTaNoPattern || rc == kTaCutFailed)
        return error_rule(c, kTaMainId, rc);
      return rc;  // the classifier's own status
    }
  }
  if (uint32_t rc = realign(c)) return error_rule(c, kTaMainId, rc);
  ocr_log(0, kTaMainId, 128, 0);
  return 0;
}

}  // namespace glyphcore
