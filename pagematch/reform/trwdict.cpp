// The matching dictionary container (see trwdict.h).
//
//   blob header        dict_read_blob, the header of dict_write
//   sections 0-13      one reader and one writer per section, layout beside them
//   frame runs         the 2- and 6-byte run items of section 10
//   writing            dict_write
//   restore            sizing, carving, the sections into the block, then the
//                      class refinement, coarse map, its images and the
//                      field-region rectangles (dict_restore)
//   exports            trw_restrdict and its names, trw_dic_addrpatch
#include "pagematch/reform/trwdict.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "pagematch/reform/bitrow.h"
#include "platform/bitimage.h"
#include "platform/bytes.h"
#include "platform/memory.h"
#include "platform/registry.h"
#include "pagematch/reform/runs.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/reform/trwparam.h"

namespace trw {
namespace {

using plat::ByteReader;
using plat::ByteWriter;
using Bytes = std::span<const uint8_t>;

constexpr char kMagic[6] = {'S', 'K', 'E', 'L', 'D', ' '};

constexpr uint64_t round16(uint64_t n) { return (n + 15) / 16 * 16; }
constexpr uint64_t stride32(uint64_t width) { return (width + 31) / 32 * 4; }

// The largest cell map and half-cell grid an image of at most 8192 pixels
// a side can have.
constexpr uint32_t kMaxCells = kDictMaxSide / 8;
constexpr uint32_t kMaxHalfCells = kDictMaxSide / 16;

// Stored record lengths.
constexpr uint32_t kAnchorEntry = 20;
constexpr uint32_t kPatternRecord = 152;
constexpr uint32_t kPatternHead = 24;
constexpr uint32_t kPatternBytes = kPatternRecord - kPatternHead;  // 32 x 32 pixels, 4 bytes a row
constexpr uint32_t kTriRecord = 32;
constexpr uint32_t kLineEntry = 20;
constexpr uint32_t kLabelRecord = 20;
constexpr uint32_t kMaxMarkAreas = 8;

uint32_t broken() { return TRW_ERR_BROKENDICT; }

// A section's bytes from `offset` on, `n` of them; empty when n is 0.
Bytes part(Bytes s, uint64_t offset, uint64_t n) { return n ? s.subspan(offset, n) : Bytes{}; }

// Reads a section's head fields: every field must lie inside the section.
bool head_ok(const ByteReader& r) { return r.ok(); }

}  // namespace

// ---------------------------------------------------------------------------
// Blob header and directory
// ---------------------------------------------------------------------------
uint32_t dict_read_blob(const void* blob, DICT_BLOB* out) {
  *out = DICT_BLOB{};
  if (blob == nullptr) return broken();
  const auto* d = static_cast<const uint8_t*>(blob);
  if (std::memcmp(d, kMagic, sizeof kMagic) != 0) return broken();
  const uint64_t total = static_cast<uint64_t>(plat::get_le32(d + 12)) + 16;
  // The header and directory must lie inside the blob before they are read.
  if (total < kDictHead) return broken();
  out->data = d;
  out->total = total;
  for (int i = 0; i < kDictSections; ++i) {
    const uint32_t off = plat::get_le32(d + 16 + 8 * i);
    const uint32_t len = plat::get_le32(d + 20 + 8 * i);
    if (off == 0 || len == 0) continue;  // absent
    if (off >= total || len >= total || static_cast<uint64_t>(off) + len > total) return broken();
    out->offset[i] = off;
    out->length[i] = len;
  }
  return TRW_OK;
}

// ---------------------------------------------------------------------------
// Sections
// ---------------------------------------------------------------------------

// Image section (sections 0, 1, 2 and 9):
//   0 u32 L   4 u32 width   8 u32 height   12 0   16 u32 x dpi   20 u32 y dpi
//   24 u8 mode (242)   25-31 0   32- L bytes of coded data
uint32_t read_image_section(Bytes s, DICT_IMAGE_SECTION* out) {
  ByteReader r(s);
  uint32_t zero = 0;
  *out = DICT_IMAGE_SECTION{};
  r.le32(out->length);
  r.le32(out->width);
  r.le32(out->height);
  r.le32(zero);
  r.le32(out->xdpi);
  r.le32(out->ydpi);
  r.u8(out->mode);
  r.skip(7);
  if (!head_ok(r) || static_cast<uint64_t>(out->length) + 32 > s.size()) return broken();
  // No maker writes an image larger than the largest form it accepts.
  if (out->width > kDictMaxSide || out->height > kDictMaxSide) return broken();
  out->data = part(s, 32, out->length);
  return TRW_OK;
}

namespace {

uint32_t write_image_section(const TRW_IMAGE& img, uint32_t xdpi, uint32_t ydpi, ByteWriter& w) {
  IML_CODE* code = nullptr;
  if (const uint32_t st = iml_encode(&img, &code, kImlMH)) return st;
  w.le32(code->length);
  w.le32(code->width);
  w.le32(code->height);
  w.le32(0);
  w.le32(xdpi);
  w.le32(ydpi);
  w.u8(code->mode);
  w.zeros(7);
  w.raw(code->data, code->length);
  iml_free(code);
  return TRW_OK;
}

}  // namespace

uint32_t decode_image_section(const DICT_IMAGE_SECTION& s, TRW_IMAGE* out) {
  const IML_CODE code{nullptr, s.width, s.height, 0, s.xdpi, s.ydpi, s.length, s.length, s.mode, {}, s.data.data()};
  return iml_decode(&code, out);
}

uint32_t decode_plane(Bytes data, uint32_t count, uint8_t mode, TRW_IMAGE* out) {
  const uint32_t length = static_cast<uint32_t>(data.size());
  const uint64_t width = static_cast<uint64_t>(count) * 8;
  if (width > 0x7FFFFFE0u) return broken();
  const IML_CODE code{nullptr, static_cast<uint32_t>(width), count ? 1u : 0u, 0, 0, 0, length, length, mode, {},
                      data.data()};
  return iml_decode(&code, out);
}

// Section 3, anchors (N):
//   0 u32 N   4 u32 20   8 u32 152   12 u32 D = round16(20 N) + 152 N
//   16- N IS_ANCHOR entries (five i32), zeros to a 16-byte boundary
//   then N pattern records: u32 0, width, height, bytes per line, x dpi,
//   y dpi, then 32 rows of 4 bytes
uint32_t read_anchor_section(Bytes s, DICT_ANCHOR_SECTION* out) {
  ByteReader r(s);
  *out = DICT_ANCHOR_SECTION{};
  r.le32(out->count);
  r.le32(out->entry_length);
  r.le32(out->record_length);
  r.le32(out->data_length);
  if (!head_ok(r) || out->entry_length != kAnchorEntry || out->record_length != kPatternRecord) return broken();
  const uint64_t entries = round16(static_cast<uint64_t>(kAnchorEntry) * out->count);
  const uint64_t records = static_cast<uint64_t>(kPatternRecord) * out->count;
  if (out->data_length != entries + records || 16 + entries + records > s.size()) return broken();
  out->entries = part(s, 16, static_cast<uint64_t>(kAnchorEntry) * out->count);
  out->records = part(s, 16 + entries, records);
  return TRW_OK;
}

namespace {

uint32_t write_anchor_section(const TRW_ISDIC& is, ByteWriter& w) {
  const uint32_t n = static_cast<uint32_t>(std::max(is.anchor_count, 0));
  if (n && (is.anchors == nullptr || is.patterns == nullptr)) {
    TRW_LOGMSG(TRW_ERR_INTERNAL, "ANCHORS");
    return TRW_ERR_INTERNAL;
  }
  for (uint32_t i = 1; i < n; ++i)
    if (is.patterns[i].width != is.patterns[0].width || is.patterns[i].height != is.patterns[0].height) {
      TRW_LOGMSG(TRW_ERR_INTERNAL, "Size mismatch");
      return TRW_ERR_INTERNAL;
    }
  const size_t start = w.size();
  w.le32(n);
  w.le32(kAnchorEntry);
  w.le32(kPatternRecord);
  w.le32(static_cast<uint32_t>(round16(kAnchorEntry * n) + kPatternRecord * n));
  for (uint32_t i = 0; i < n; ++i) {
    const IS_ANCHOR& a = is.anchors[i];
    for (int32_t v : {a.x, a.y, a.blank, a.state, a.flags}) w.le32(static_cast<uint32_t>(v));
  }
  w.zeros(static_cast<size_t>(round16(w.size() - start) - (w.size() - start)));
  for (uint32_t i = 0; i < n; ++i) {
    const TRW_IMAGE& p = is.patterns[i];
    w.le32(0);
    w.le32(static_cast<uint32_t>(p.width));
    w.le32(static_cast<uint32_t>(p.height));
    w.le32(static_cast<uint32_t>(p.bytes));
    w.le32(p.xdpi);
    w.le32(p.ydpi);
    // The 32 x 32 pattern, 4 bytes a row, from rows of any length.
    const int32_t rows = p.bits ? std::clamp(p.height, 0, 32) : 0;
    const size_t take = static_cast<size_t>(std::clamp(p.bytes, 0, 4));
    for (int32_t y = 0; y < 32; ++y) {
      if (y < rows) w.raw(row_of(&p, y), take);
      w.zeros(y < rows ? 4 - take : 4);
    }
  }
  return TRW_OK;
}

}  // namespace

// Section 4, anchor triangles (N): u32 N, u32 32, u32 32 N, u32 0, then N
// IS_TRI records of eight i32.
uint32_t read_tri_section(Bytes s, DICT_TRI_SECTION* out) {
  ByteReader r(s);
  uint32_t zero = 0;
  *out = DICT_TRI_SECTION{};
  r.le32(out->count);
  r.le32(out->record_length);
  r.le32(out->data_length);
  r.le32(zero);
  if (!head_ok(r) || out->record_length != kTriRecord) return broken();
  const uint64_t data = static_cast<uint64_t>(kTriRecord) * out->count;
  if (out->data_length != data || 16 + data > s.size()) return broken();
  out->records = part(s, 16, data);
  return TRW_OK;
}

namespace {

uint32_t write_tri_section(const TRW_ISDIC& is, ByteWriter& w) {
  const uint32_t n = static_cast<uint32_t>(std::max(is.tri_count, 0));
  if (n && is.tris == nullptr) {
    TRW_LOGMSG(TRW_ERR_INTERNAL, "TRIANGLES");
    return TRW_ERR_INTERNAL;
  }
  w.le32(n);
  w.le32(kTriRecord);
  w.le32(kTriRecord * n);
  w.le32(0);
  for (uint32_t i = 0; i < n; ++i) {
    const IS_TRI& t = is.tris[i];
    for (int32_t v : t.anchor) w.le32(static_cast<uint32_t>(v));
    w.le32(static_cast<uint32_t>(t.check));
    for (int32_t v : t.spare) w.le32(static_cast<uint32_t>(v));
  }
  return TRW_OK;
}

}  // namespace

// Section 5, crop: i32 crop width / 4, crop height / 4, crop x / 4, crop y / 4.
uint32_t read_crop_section(Bytes s, DICT_CROP_SECTION* out) {
  ByteReader r(s);
  uint32_t v[4] = {};
  for (uint32_t& x : v) r.le32(x);
  if (!head_ok(r)) return broken();
  *out = DICT_CROP_SECTION{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
                           static_cast<int32_t>(v[3])};
  return TRW_OK;
}

namespace {

void write_crop_section(const TRW_ISDIC& is, ByteWriter& w) {
  for (int32_t v : {is.crop_w4, is.crop_h4, is.crop_x4, is.crop_y4}) w.le32(static_cast<uint32_t>(v));
}

// Codes one plane of bytes as a one-row image; appends the coded bytes and
// answers their length.
uint32_t code_plane(const uint8_t* bytes, uint64_t count, uint8_t mode, std::vector<uint8_t>& out) {
  if (count * 8 > 0x7FFFFFE0u) {
    TRW_LOGMSG(TRW_ERR_INTERNAL, "PLANE SIZE");
    return TRW_ERR_INTERNAL;
  }
  const TRW_IMAGE row{const_cast<uint8_t*>(bytes), static_cast<int32_t>(count * 8), count ? 1 : 0,
                      static_cast<int32_t>(count), 0, 0};
  IML_CODE* code = nullptr;
  if (const uint32_t st = iml_encode(&row, &code, mode)) return st;
  out.assign(code->data, code->data + code->length);
  iml_free(code);
  return TRW_OK;
}

}  // namespace

// Section 6, cell map planes (C x R cells):
//   0 u32 C   4 u32 R   8 u8 mode (225; 249 when C x R is 0)   9-11 0
//   12 u32 D = round16(LA) + LB   16 u32 LA   20 u32 LB   24-31 0
//   32- plane A coded (the high byte of each cell's flags), zeros to a
//   16-byte boundary, plane B coded (each cell's class); each plane a
//   one-row image of C x R bytes
uint32_t read_cell_section(Bytes s, DICT_CELL_SECTION* out) {
  ByteReader r(s);
  *out = DICT_CELL_SECTION{};
  r.le32(out->cols);
  r.le32(out->rows);
  r.u8(out->mode);
  r.skip(3);
  r.le32(out->data_length);
  r.le32(out->length_a);
  r.le32(out->length_b);
  r.skip(8);
  if (!head_ok(r) || out->cols > kMaxCells || out->rows > kMaxCells) return broken();
  const uint64_t a = round16(out->length_a);
  if (out->data_length != a + out->length_b || 32 + a + out->length_b > s.size()) return broken();
  out->plane_a = part(s, 32, out->length_a);
  out->plane_b = part(s, 32 + a, out->length_b);
  return TRW_OK;
}

namespace {

uint32_t write_cell_section(const FTR_WORK& f, ByteWriter& w) {
  if (f.cols < 0 || f.rows < 0) {
    TRW_LOGMSG(TRW_ERR_INTERNAL, "CELL MAP");
    return TRW_ERR_INTERNAL;
  }
  const size_t n = static_cast<size_t>(f.cols) * static_cast<size_t>(f.rows);
  if (n && (f.cells == nullptr || f.classes == nullptr)) {
    TRW_LOGMSG(TRW_ERR_INTERNAL, "CELL MAP");
    return TRW_ERR_INTERNAL;
  }
  std::vector<uint8_t> a(n), b(n), coded_a, coded_b;
  for (size_t i = 0; i < n; ++i) {
    a[i] = static_cast<uint8_t>(f.cells[i].flags >> 8);
    b[i] = f.classes[i].cls;
  }
  const uint8_t mode = n ? kImlRunLength : kImlRaw;
  if (const uint32_t st = code_plane(a.data(), n, mode, coded_a)) return st;
  if (const uint32_t st = code_plane(b.data(), n, mode, coded_b)) return st;
  w.le32(static_cast<uint32_t>(f.cols));
  w.le32(static_cast<uint32_t>(f.rows));
  w.u8(mode);
  w.zeros(3);
  w.le32(static_cast<uint32_t>(round16(coded_a.size()) + coded_b.size()));
  w.le32(static_cast<uint32_t>(coded_a.size()));
  w.le32(static_cast<uint32_t>(coded_b.size()));
  w.zeros(8);
  w.raw(coded_a.data(), coded_a.size());
  w.zeros(static_cast<size_t>(round16(coded_a.size()) - coded_a.size()));
  w.raw(coded_b.data(), coded_b.size());
  return TRW_OK;
}

}  // namespace

// Section 7, half-cell edge patches (C2 x R2 half-cells):
//   0 u32 C2   4 u32 R2   8 u8 patch mode (242)   9 u8 mask mode (225)
//   10-11 0   12 u32 D = round16(LF) + LP   16 u32 P (uncoded patch bytes)
//   20 u32 LP   24 u32 C2 x R2   28 u32 LF
//   32- kind masks coded (one row of C2 x R2 bytes), zeros to a 16-byte
//   boundary, the patch area coded (one row of P bytes) with every left and
//   right edge patch transposed
uint32_t read_patch_section(Bytes s, DICT_PATCH_SECTION* out) {
  ByteReader r(s);
  *out = DICT_PATCH_SECTION{};
  r.le32(out->cols);
  r.le32(out->rows);
  r.u8(out->patch_mode);
  r.u8(out->mask_mode);
  r.skip(2);
  r.le32(out->data_length);
  r.le32(out->patch_bytes);
  r.le32(out->patch_length);
  r.le32(out->cells);
  r.le32(out->mask_length);
  if (!head_ok(r) || out->cols > kMaxHalfCells || out->rows > kMaxHalfCells ||
      out->cells != static_cast<uint64_t>(out->cols) * out->rows)
    return broken();
  const uint64_t f = round16(out->mask_length);
  if (out->data_length != f + out->patch_length || 32 + f + out->patch_length > s.size()) return broken();
  out->masks = part(s, 32, out->mask_length);
  out->patches = part(s, 32 + f, out->patch_length);
  return TRW_OK;
}

namespace {

uint32_t write_patch_section(const FTR_WORK& f, ByteWriter& w) {
  const int64_t n = static_cast<int64_t>(std::max<int16_t>(f.half_cols, 0)) * std::max<int16_t>(f.half_rows, 0);
  const uint32_t p = f.patch_bytes;
  if ((n && f.kind_masks == nullptr) || (p && f.patch_area == nullptr) || p > 0x7FFFFFE0u / 8) {
    TRW_LOGMSG(TRW_ERR_INTERNAL, "PATCHES");
    return TRW_ERR_INTERNAL;
  }
  // Left and right edge patches are stored transposed, in a copy, so the
  // caller's patches stay as they are.
  std::vector<uint8_t> area(p);
  if (p) std::memcpy(area.data(), f.patch_area, p);
  uint64_t cursor = 0;
  for (int64_t i = 0; i < n; ++i)
    for (uint8_t bit : {PATCH_LEFT, PATCH_RIGHT, PATCH_TOP, PATCH_BOTTOM}) {
      if ((f.kind_masks[i] & bit) == 0) continue;
      if (cursor + sizeof(EDGE_PATCH) > p) {
        TRW_LOGMSG(TRW_ERR_INTERNAL, "PATCH AREA");
        return TRW_ERR_INTERNAL;
      }
      if (bit == PATCH_LEFT || bit == PATCH_RIGHT) pattern_transpose(area.data() + cursor);
      cursor += sizeof(EDGE_PATCH);
    }
  std::vector<uint8_t> masks, patches;
  if (const uint32_t st = code_plane(f.kind_masks, static_cast<uint64_t>(n), kImlRunLength, masks)) return st;
  if (const uint32_t st = code_plane(area.data(), p, kImlMH, patches)) return st;
  w.le32(static_cast<uint32_t>(std::max<int16_t>(f.half_cols, 0)));
  w.le32(static_cast<uint32_t>(std::max<int16_t>(f.half_rows, 0)));
  w.u8(kImlMH);
  w.u8(kImlRunLength);
  w.zeros(2);
  w.le32(static_cast<uint32_t>(round16(masks.size()) + patches.size()));
  w.le32(p);
  w.le32(static_cast<uint32_t>(patches.size()));
  w.le32(static_cast<uint32_t>(n));
  w.le32(static_cast<uint32_t>(masks.size()));
  w.raw(masks.data(), masks.size());
  w.zeros(static_cast<size_t>(round16(masks.size()) - masks.size()));
  w.raw(patches.data(), patches.size());
  return TRW_OK;
}

}  // namespace

// Section 8, field list (N):
//   0 u32 17 N   4 u32 N   8-15 0   16- N rectangles of i32 x1, y1, x2, y2
//   then N kind bytes
uint32_t read_field_section(Bytes s, DICT_FIELD_SECTION* out) {
  ByteReader r(s);
  *out = DICT_FIELD_SECTION{};
  r.le32(out->data_length);
  r.le32(out->count);
  r.skip(8);
  const uint64_t n = out->count;
  if (!head_ok(r) || out->data_length != 17 * n || 16 + 17 * n > s.size()) return broken();
  out->rects = part(s, 16, 16 * n);
  out->kinds = part(s, 16 + 16 * n, n);
  return TRW_OK;
}

namespace {

uint32_t write_field_section(const TRW_DICT_CONTENT& c, ByteWriter& w) {
  const uint32_t n = c.field_count;
  if (n && c.fields == nullptr) {
    TRW_LOGMSG(TRW_ERR_INTERNAL, "FIELDS");
    return TRW_ERR_INTERNAL;
  }
  w.le32(17 * n);
  w.le32(n);
  w.zeros(8);
  for (uint32_t i = 0; i < n; ++i)
    for (int32_t v : {c.fields[i].left, c.fields[i].top, c.fields[i].right, c.fields[i].bottom})
      w.le32(static_cast<uint32_t>(v));
  for (uint32_t i = 0; i < n; ++i) w.u8(c.fields[i].kind);
  return TRW_OK;
}

// Run items of section 10. The first item of a list is its 6 bytes (i16
// start, i16 end, u16 position); a further item that differs from the one
// before by |ds| < 8, |de| < 8 and 0 <= dp < 64 (dp on the 14-bit positions)
// takes 2 bytes: byte 0 = (|de|, +8 if de < 0) + 16 x (|ds|, +8 if ds < 0),
// byte 1 = 128 + 64 x flag + dp; others their 6 bytes. Bit 7 of an item's
// second byte tells the forms apart. An empty list is one item of zeros.
constexpr int kRunItem = 6;

void put_run6(ByteWriter& w, const LINE_RUN& r) {
  w.le16(static_cast<uint16_t>(r.start));
  w.le16(static_cast<uint16_t>(r.end));
  w.le16(r.position);
}

uint32_t code_runs(const LINE_RUN* runs, uint32_t n, ByteWriter& w) {
  if (n == 0) {
    w.zeros(kRunItem);
    return TRW_OK;
  }
  if (runs == nullptr) {
    TRW_LOGMSG(TRW_ERR_INTERNAL, "RUNS");
    return TRW_ERR_INTERNAL;
  }
  put_run6(w, runs[0]);
  for (uint32_t i = 1; i < n; ++i) {
    const LINE_RUN& p = runs[i - 1];
    const LINE_RUN& r = runs[i];
    const int ds = r.start - p.start;
    const int de = r.end - p.end;
    const int dp = (r.position & LINE_RUN_POS_MASK) - (p.position & LINE_RUN_POS_MASK);
    if (std::abs(ds) < 8 && std::abs(de) < 8 && dp >= 0 && dp < 64) {
      const int b0 = (std::abs(de) + (de < 0 ? 8 : 0)) + 16 * (std::abs(ds) + (ds < 0 ? 8 : 0));
      const int b1 = 128 + ((r.position & LINE_RUN_FLAG) ? 64 : 0) + dp;
      w.u8(static_cast<uint8_t>(b0));
      w.u8(static_cast<uint8_t>(b1));
      continue;
    }
    // A 6-byte item is told apart by the sign bit of its start: a negative
    // start would read back as a 2-byte item, so it cannot be stored.
    if (r.start < 0) {
      TRW_LOGMSG(TRW_ERR_INTERNAL, "RUN START");
      return TRW_ERR_INTERNAL;
    }
    put_run6(w, r);
  }
  return TRW_OK;
}

bool decode_runs(ByteReader& r, uint32_t n, LINE_RUN* out) {
  if (n == 0) return r.skip(kRunItem);
  uint16_t v[3] = {};
  for (uint16_t& x : v) r.le16(x);
  out[0] = LINE_RUN{static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]), v[2]};
  for (uint32_t i = 1; i < n && r.ok(); ++i) {
    uint8_t b0 = 0, b1 = 0;
    r.u8(b0);
    r.u8(b1);
    const LINE_RUN& p = out[i - 1];
    if (b1 & 0x80) {
      const int de = (b0 & 8) ? -(b0 & 7) : (b0 & 7);
      const int ds = (b0 & 0x80) ? -((b0 >> 4) & 7) : ((b0 >> 4) & 7);
      const int pos = (p.position & LINE_RUN_POS_MASK) + (b1 & 0x3F);
      out[i] = LINE_RUN{static_cast<int16_t>(p.start + ds), static_cast<int16_t>(p.end + de),
                        static_cast<uint16_t>(pos | ((b1 & 0x40) ? LINE_RUN_FLAG : 0))};
    } else {
      uint16_t e = 0, pos = 0;
      r.le16(e);
      r.le16(pos);
      out[i] = LINE_RUN{static_cast<int16_t>(b0 | (b1 << 8)), static_cast<int16_t>(e), pos};
    }
  }
  return r.ok();
}

// The least bytes `n` coded items take.
uint64_t least_run_bytes(uint64_t n) { return n == 0 ? kRunItem : kRunItem + 2 * (n - 1); }

}  // namespace

// Section 10, frame lines (M) and their run lists A and B (NA, NB items):
//   0 u32 16 M + P   4 u32 16 M   8 u32 M   12 0   16 u32 P (coded runs)
//   20 u32 NA   24 u32 NB   28 0
//   32- M entries: i16 x1, y1, x2, y2, i32 first run, i16 run count,
//   u8 width, u8 direction; then the coded items of list A, then of list B
uint32_t read_frame_section(Bytes s, DICT_FRAME_SECTION* out) {
  ByteReader r(s);
  uint32_t zero = 0;
  *out = DICT_FRAME_SECTION{};
  r.le32(out->data_length);
  r.le32(out->lines_length);
  r.le32(out->count);
  r.le32(zero);
  r.le32(out->runs_length);
  r.le32(out->count_a);
  r.le32(out->count_b);
  r.le32(zero);
  const uint64_t lines = 16ull * out->count;
  if (!head_ok(r) || out->lines_length != lines || out->data_length != lines + out->runs_length ||
      32 + lines + out->runs_length > s.size())
    return broken();
  if (least_run_bytes(out->count_a) + least_run_bytes(out->count_b) > out->runs_length) return broken();
  out->lines = part(s, 32, lines);
  out->runs = part(s, 32 + lines, out->runs_length);
  return TRW_OK;
}

uint32_t decode_frame_runs(const DICT_FRAME_SECTION& s, LINE_RUN* a, LINE_RUN* b) {
  ByteReader r(s.runs);
  if (!decode_runs(r, s.count_a, a) || !decode_runs(r, s.count_b, b) || r.left() != 0) return broken();
  return TRW_OK;
}

namespace {

uint32_t write_frame_section(const FRAME_LIST& fl, ByteWriter& w) {
  const uint32_t m = fl.line_count;
  if (fl.lines == nullptr) {
    TRW_LOGMSG(TRW_ERR_INTERNAL, "FRAME LINES");
    return TRW_ERR_INTERNAL;
  }
  ByteWriter runs;
  if (const uint32_t st = code_runs(fl.runs_a, fl.count_a, runs)) return st;
  if (const uint32_t st = code_runs(fl.runs_b, fl.count_b, runs)) return st;
  const uint32_t p = static_cast<uint32_t>(runs.size());
  w.le32(16 * m + p);
  w.le32(16 * m);
  w.le32(m);
  w.le32(0);
  w.le32(p);
  w.le32(fl.count_a);
  w.le32(fl.count_b);
  w.le32(0);
  for (uint32_t i = 0; i < m; ++i) {
    const FRAME_LINE& l = fl.lines[i];
    for (int16_t v : {l.x1, l.y1, l.x2, l.y2}) w.le16(static_cast<uint16_t>(v));
    w.le32(static_cast<uint32_t>(l.first_run));
    w.le16(static_cast<uint16_t>(l.run_count));
    w.u8(l.width);
    w.u8(l.direction);
  }
  w.raw(runs.bytes().data(), runs.size());
  return TRW_OK;
}

}  // namespace

// Section 11, lines (N): u32 N, u32 20, u32 20 N, then N entries of ten i16:
// the line's words 4-7, its kind (byte 20, signed), its label (word 12) and
// its words 13-16.
uint32_t read_line_section(Bytes s, DICT_LINE_SECTION* out) {
  ByteReader r(s);
  *out = DICT_LINE_SECTION{};
  r.le32(out->count);
  r.le32(out->record_length);
  r.le32(out->data_length);
  const uint64_t data = static_cast<uint64_t>(kLineEntry) * out->count;
  if (!head_ok(r) || out->record_length != kLineEntry || out->data_length != data || 12 + data > s.size())
    return broken();
  out->records = part(s, 12, data);
  return TRW_OK;
}

namespace {

uint32_t write_line_section(const TRW_LINEDIC& ld, ByteWriter& w) {
  const uint32_t n = static_cast<uint32_t>(std::max(ld.line_count, 0));
  if (n && ld.lines == nullptr) {
    TRW_LOGMSG(TRW_ERR_INTERNAL, "LINES");
    return TRW_ERR_INTERNAL;
  }
  w.le32(n);
  w.le32(kLineEntry);
  w.le32(kLineEntry * n);
  for (uint32_t i = 0; i < n; ++i) {
    const AL_LINE& l = ld.lines[i];
    for (int16_t v : {l.px1, l.py1, l.px2, l.py2}) w.le16(static_cast<uint16_t>(v));
    // The kind is the record's byte 20, the low byte of word 10.
    w.le16(static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(l.kind & 0xFF))));
    w.le16(static_cast<uint16_t>(l.label));
    for (int16_t v : {l.above, l.below, l.left, l.right}) w.le16(static_cast<uint16_t>(v));
  }
  return TRW_OK;
}

}  // namespace

// Section 12, labels (N) and the scalar words:
//   0 u32 N   4-7 0 (read into word 3)   8-11 0 (read into word 2)
//   12 u32 20   16 u32 20 N   20-43 words 4-9 of the line dictionary
//   44 i32 first kind   48 i32 second kind   52- N records of five i32
uint32_t read_label_section(Bytes s, DICT_LABEL_SECTION* out) {
  ByteReader r(s);
  *out = DICT_LABEL_SECTION{};
  uint32_t k1 = 0, k2 = 0;
  r.le32(out->count);
  r.le32(out->word3);
  r.le32(out->word2);
  r.le32(out->record_length);
  r.le32(out->data_length);
  for (uint32_t& v : out->words) r.le32(v);
  r.le32(k1);
  r.le32(k2);
  out->kind1 = static_cast<int32_t>(k1);
  out->kind2 = static_cast<int32_t>(k2);
  const uint64_t data = static_cast<uint64_t>(kLabelRecord) * out->count;
  if (!head_ok(r) || out->record_length != kLabelRecord || out->data_length != data || 52 + data > s.size())
    return broken();
  out->records = part(s, 52, data);
  return TRW_OK;
}

namespace {

uint32_t write_label_section(const TRW_ALDIC& al, ByteWriter& w) {
  const TRW_LINEDIC& ld = al.linedic;
  const uint32_t n = static_cast<uint32_t>(std::max(ld.label_count, 0));
  if (n && ld.labels == nullptr) {
    TRW_LOGMSG(TRW_ERR_INTERNAL, "LABELS");
    return TRW_ERR_INTERNAL;
  }
  w.le32(n);
  w.zeros(8);
  w.le32(kLabelRecord);
  w.le32(kLabelRecord * n);
  for (int32_t v : ld.words) w.le32(static_cast<uint32_t>(v));
  w.le32(static_cast<uint32_t>(al.kind1));
  w.le32(static_cast<uint32_t>(al.kind2));
  for (uint32_t i = 0; i < n; ++i) {
    const AL_LABEL& l = ld.labels[i];
    for (int32_t v : {l.count, l.kind, l.collinear, l.avg_length, l.first}) w.le32(static_cast<uint32_t>(v));
  }
  return TRW_OK;
}

}  // namespace

// Section 13, reference-mark areas (N, 1-8):
//   0 u32 16 N   4 u32 N   8-15 0   16-27 six i16: R0-R5, low 16 bits
//   28 R6 (f32 bits)   32 R7 (f32 bits)   36-47 0
//   48- N areas of eight i16: the low 16 bits of the slot's corner values
uint32_t read_mark_section(Bytes s, DICT_MARK_SECTION* out) {
  ByteReader r(s);
  *out = DICT_MARK_SECTION{};
  r.le32(out->data_length);
  r.le32(out->count);
  r.skip(8);
  for (int16_t& v : out->values) {
    uint16_t u = 0;
    r.le16(u);
    v = static_cast<int16_t>(u);
  }
  r.le32(out->r6);
  r.le32(out->r7);
  r.skip(12);
  const uint64_t data = 16ull * out->count;
  if (!head_ok(r) || out->data_length != data || 48 + data > s.size()) return broken();
  out->areas = part(s, 48, data);
  return TRW_OK;
}

namespace {

void write_mark_section(const REFMARK_REC& m, ByteWriter& w) {
  w.le32(16 * m.count);
  w.le32(m.count);
  w.zeros(8);
  for (int i = 0; i < 6; ++i) w.le16(static_cast<uint16_t>(m.marks[i]));
  w.le32(static_cast<uint32_t>(m.marks[6]));
  w.le32(static_cast<uint32_t>(m.marks[7]));
  w.zeros(12);
  for (uint32_t a = 0; a < m.count; ++a)
    for (int32_t v : m.slots[a]) w.le16(static_cast<uint16_t>(v));
}

}  // namespace

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------
uint32_t dict_write(const TRW_DICT_CONTENT* c, void** blob, uint32_t* total) {
  *blob = nullptr;
  if (total) *total = 0;
  if (c->refmarks.count > kMaxMarkAreas) {
    TRW_LOGMSG(TRW_ERR_INTERNAL, "REFMARK AREAS");
    return TRW_ERR_INTERNAL;
  }
  // The reduced images are stored at the form's resolution reduced with them.
  const TRW_IMAGE& form = c->ftr.image_a;
  const TRW_ISDIC& is = c->aldic.isdic;
  ByteWriter sec[kDictSections];
  bool present[kDictSections] = {};
  uint32_t st = TRW_OK;
  auto build = [&](int i, auto&& writer) {
    if (st == TRW_OK) {
      present[i] = true;
      st = writer(sec[i]);
    }
  };
  build(kSecForm, [&](ByteWriter& w) { return write_image_section(form, form.xdpi, form.ydpi, w); });
  build(kSecQuarter, [&](ByteWriter& w) {
    return write_image_section(is.quarter, (form.xdpi + 2) / 4, (form.ydpi + 2) / 4, w);
  });
  build(kSecCoarse, [&](ByteWriter& w) {
    return write_image_section(is.coarse, (form.xdpi + 32) / 64, (form.ydpi + 32) / 64, w);
  });
  build(kSecAnchors, [&](ByteWriter& w) { return write_anchor_section(is, w); });
  build(kSecTris, [&](ByteWriter& w) { return write_tri_section(is, w); });
  build(kSecCrop, [&](ByteWriter& w) {
    write_crop_section(is, w);
    return TRW_OK;
  });
  build(kSecCells, [&](ByteWriter& w) { return write_cell_section(c->ftr, w); });
  build(kSecPatches, [&](ByteWriter& w) { return write_patch_section(c->ftr, w); });
  build(kSecFields, [&](ByteWriter& w) { return write_field_section(*c, w); });
  const TRW_IMAGE& erased = c->frames.erased;
  if (erased.bits != nullptr)
    build(kSecErased, [&](ByteWriter& w) { return write_image_section(erased, erased.xdpi, erased.ydpi, w); });
  if (c->frames.line_count > 0) build(kSecFrames, [&](ByteWriter& w) { return write_frame_section(c->frames, w); });
  build(kSecLines, [&](ByteWriter& w) { return write_line_section(c->aldic.linedic, w); });
  build(kSecLabels, [&](ByteWriter& w) { return write_label_section(c->aldic, w); });
  if (c->refmarks.count > 0) build(kSecMarks, [&](ByteWriter& w) {
      write_mark_section(c->refmarks, w);
      return TRW_OK;
    });
  if (st != TRW_OK) return st;

  uint64_t size = kDictHead;
  for (int i = 0; i < kDictSections; ++i)
    if (present[i]) size += round16(sec[i].size());
  if (size > UINT32_MAX) {
    TRW_LOGMSG(TRW_ERR_INTERNAL, "DICT SIZE");
    return TRW_ERR_INTERNAL;
  }
  auto* d = static_cast<uint8_t*>(vm_alloc(static_cast<size_t>(size)));
  if (d == nullptr) return TRW_ERR_NOMEMORY;
  std::memcpy(d, kMagic, sizeof kMagic);
  d[6] = 1;
  d[7] = 16;
  plat::put_le32(d + 12, static_cast<uint32_t>(size - 16));
  uint64_t at = kDictHead;
  for (int i = 0; i < kDictSections; ++i) {
    if (!present[i]) continue;
    const size_t n = sec[i].size();
    if (n) std::memcpy(d + at, sec[i].bytes().data(), n);
    plat::put_le32(d + 16 + 8 * i, static_cast<uint32_t>(at));
    plat::put_le32(d + 20 + 8 * i, static_cast<uint32_t>(n));
    at += round16(n);
  }
  *blob = d;
  if (total) *total = static_cast<uint32_t>(size);
  return TRW_OK;
}

// ---------------------------------------------------------------------------
// Restore
// ---------------------------------------------------------------------------
bool dict_fields_switch() {
  if (setallers() != 0) return true;
  static const std::string key = std::string(plat::kFamilyKey) + "\\TrwMatch";
  return plat::reg_get_dword(HKEY_LOCAL_MACHINE, key.c_str(), "fld_allers", 0) != 0;
}

namespace {

// The two words of 5-pixel windows: 11001 becomes 10011, so that the pair
// sampling below keeps a lone black pixel that follows a black pair.
uint32_t window_fix(uint32_t word) {
  uint32_t copy = word;
  uint32_t rest = word;
  for (int k = 0; k <= 26 && rest > 24; k += 2, rest <<= 2)
    if ((rest >> 27) == 0x19u) copy = (copy & ~(0x1Fu << (27 - k))) | (0x13u << (27 - k));
  return copy;
}

// Sixteen pixel pairs of a word to sixteen pixels: black when either is.
uint16_t pairs_to_pixels(uint32_t w) {
  uint16_t out = 0;
  for (int i = 0; i < 16; ++i)
    if ((w >> (30 - 2 * i)) & 3u) out = static_cast<uint16_t>(out | (0x8000u >> i));
  return out;
}

// A source word at byte `i` of a row of `bytes`, bytes past the row 0.
uint32_t word_at(const uint8_t* row, int32_t i, int32_t bytes) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v = (v << 8) | (i + k < bytes ? row[i + k] : 0u);
  return v;
}

}  // namespace

void dict_reduce2(const TRW_IMAGE* src, TRW_IMAGE* dst) {
  const int32_t rows = std::min(src->height / 2, dst->height);
  const int32_t out_bytes = std::min(src->bytes / 2, dst->bytes);
  if (rows <= 0 || out_bytes <= 0 || src->bits == nullptr) return;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* a = row_of(src, 2 * y);
    const uint8_t* b = row_of(src, 2 * y + 1);
    uint8_t* d = row_of(dst, y);
    // Each source word gives two output bytes.
    for (int32_t j = 0; j < out_bytes; j += 2) {
      const uint32_t wa = word_at(a, 2 * j, src->bytes);
      const uint32_t wb = word_at(b, 2 * j, src->bytes);
      if ((wa | wb) == 0) continue;
      const uint16_t px = pairs_to_pixels(window_fix(wa) | window_fix(wb));
      d[j] = static_cast<uint8_t>(px >> 8);
      if (j + 1 < out_bytes) d[j + 1] = static_cast<uint8_t>(px);
    }
  }
}

namespace {

using HeapBits = std::unique_ptr<uint8_t, decltype(&std::free)>;

// A heap image the restore keeps while it runs; freed with it.
struct HeapImage {
  TRW_IMAGE rec{};
  HeapBits hold{nullptr, &std::free};
  void take(const TRW_IMAGE& img) {
    rec = img;
    hold.reset(img.bits);
  }
};

// Every section the blob holds, read and checked.
struct Parsed {
  DICT_BLOB blob;
  DICT_IMAGE_SECTION form, quarter, coarse, erased;
  DICT_ANCHOR_SECTION anchors;
  DICT_TRI_SECTION tris;
  DICT_CROP_SECTION crop;
  DICT_CELL_SECTION cells;
  DICT_PATCH_SECTION patches;
  DICT_FIELD_SECTION fields;
  DICT_FRAME_SECTION frames;
  DICT_LINE_SECTION lines;
  DICT_LABEL_SECTION labels;
  DICT_MARK_SECTION marks;
  bool has_erased = false, has_frames = false, has_lines = false, has_labels = false, has_marks = false;
};

uint32_t parse_sections(const void* blob, Parsed& p) {
  if (const uint32_t st = dict_read_blob(blob, &p.blob)) return st;
  const DICT_BLOB& b = p.blob;
  for (int i = kSecForm; i <= kSecFields; ++i)
    if (!b.present(i)) return broken();
  uint32_t st = TRW_OK;
  auto read = [&](auto reader, int i, auto* out) {
    if (st == TRW_OK) st = reader(b.section(i), out);
  };
  read(read_image_section, kSecForm, &p.form);
  read(read_image_section, kSecQuarter, &p.quarter);
  read(read_image_section, kSecCoarse, &p.coarse);
  read(read_anchor_section, kSecAnchors, &p.anchors);
  read(read_tri_section, kSecTris, &p.tris);
  read(read_crop_section, kSecCrop, &p.crop);
  read(read_cell_section, kSecCells, &p.cells);
  read(read_patch_section, kSecPatches, &p.patches);
  read(read_field_section, kSecFields, &p.fields);
  if ((p.has_erased = b.present(kSecErased))) read(read_image_section, kSecErased, &p.erased);
  if ((p.has_frames = b.present(kSecFrames))) read(read_frame_section, kSecFrames, &p.frames);
  if ((p.has_lines = b.present(kSecLines))) read(read_line_section, kSecLines, &p.lines);
  if ((p.has_labels = b.present(kSecLabels))) read(read_label_section, kSecLabels, &p.labels);
  if ((p.has_marks = b.present(kSecMarks))) read(read_mark_section, kSecMarks, &p.marks);
  return st;
}

uint64_t image_room(const DICT_IMAGE_SECTION& s) { return round16(stride32(s.width) * s.height); }
uint64_t coarse_cols(const Parsed& p) { return (p.cells.cols + 1) / 2; }
uint64_t coarse_rows(const Parsed& p) { return (p.cells.rows + 1) / 2; }
uint64_t coarse_image_room(const Parsed& p) { return round16(stride32(coarse_cols(p) * 8) * coarse_rows(p) * 8); }
uint64_t rect_room(uint32_t fields) { return 16ull * std::max<uint32_t>(fields, 1) + 32; }

// The block's size: its record and the room of every array, each on a
// 16-byte boundary, in section order.
uint64_t block_size(const Parsed& p) {
  uint64_t n = trwdict::kHeadSize;
  n += image_room(p.quarter) + image_room(p.coarse);
  const uint64_t na = p.anchors.count;
  n += round16(kAnchorEntry * na) + round16(kPatternHead * na) + round16(kPatternBytes * na);
  n += round16(kTriRecord * static_cast<uint64_t>(p.tris.count));
  const uint64_t cells = static_cast<uint64_t>(p.cells.cols) * p.cells.rows;
  n += round16(cells) + round16(trwdict::kCoarseRecord) + round16(8 * coarse_cols(p) * coarse_rows(p)) +
       2 * coarse_image_room(p);
  n += round16(sizeof(TRW_FLDRECT) * static_cast<uint64_t>(p.fields.count)) + round16(rect_room(p.fields.count));
  if (p.has_frames)
    n += round16(sizeof(FRAME_LINE) * static_cast<uint64_t>(p.frames.count)) +
         round16(sizeof(LINE_RUN) * static_cast<uint64_t>(p.frames.count_a)) +
         round16(sizeof(LINE_RUN) * static_cast<uint64_t>(p.frames.count_b));
  if (p.has_lines) n += round16(sizeof(AL_LINE) * static_cast<uint64_t>(p.lines.count));
  if (p.has_labels) n += round16(sizeof(AL_LABEL) * static_cast<uint64_t>(p.labels.count));
  return n;
}

class Restorer {
 public:
  Restorer(const Parsed& p, uint8_t* block, uint32_t size, bool all_fields)
      : p_(p), v_(block), size_(size), cursor_(trwdict::kHeadSize), all_fields_(all_fields) {}

  uint32_t run() {
    v_.set_total_size(size_);
    v_.set_base_word(0);
    for (auto step : {&Restorer::form, &Restorer::reduced_images, &Restorer::anchors, &Restorer::triangles,
                      &Restorer::crop, &Restorer::cells, &Restorer::fields, &Restorer::erased,
                      &Restorer::frames, &Restorer::lines, &Restorer::labels, &Restorer::marks,
                      &Restorer::refine_classes, &Restorer::coarse_map, &Restorer::coarse_images,
                      &Restorer::field_regions})
      if (const uint32_t st = (this->*step)()) return st;
    // The heap images and cells go with the restorer; their words stay 0.
    return TRW_OK;
  }

 private:
  // Room for `bytes` from the free area: its offset, 0 for no bytes, or 0
  // with a failure when the block is short.
  bool carve(uint64_t bytes, uint32_t& offset) {
    offset = 0;
    if (bytes == 0) return true;
    const uint64_t room = round16(bytes);
    if (cursor_ + room > size_) {
      TRW_LOGMSG(TRW_ERR_INTERNAL, "Buffsize mismatch");
      return false;
    }
    offset = static_cast<uint32_t>(cursor_);
    cursor_ += room;
    return true;
  }
  uint8_t* at(uint32_t offset) { return v_.base() + offset; }

  static TRW_DICT_IMAGE record_of(const TRW_IMAGE& img, uint32_t bits) {
    return TRW_DICT_IMAGE{bits, img.width, img.height, img.bytes, img.xdpi, img.ydpi};
  }

  uint32_t decode(const DICT_IMAGE_SECTION& s, HeapImage& out) {
    TRW_IMAGE img{};
    const uint32_t st = decode_image_section(s, &img);
    out.take(img);
    return st == TRW_ERR_INTERNAL ? broken() : st;
  }

  // Section 0: the form image in the restorer's heap; the block keeps its
  // size and resolution. The line-free image starts as its copy.
  uint32_t form() {
    if (const uint32_t st = decode(p_.form, form_)) return st;
    TRW_IMAGE lineless{};
    if (image_alloc_like(&lineless, &form_.rec) != 0) return TRW_ERR_NOMEMORY;
    lineless_.take(lineless);
    image_clear(&lineless_.rec);
    image_copy(&lineless_.rec, &form_.rec);
    v_.set_form_image(record_of(form_.rec, 0));
    v_.set_lineless_image(record_of(lineless_.rec, 0));
    return TRW_OK;
  }

  // Sections 1 and 2: bits in the block.
  uint32_t reduced_images() {
    for (auto [sec, off] : {std::pair{&p_.quarter, trwdict::kQuarterImage}, std::pair{&p_.coarse, trwdict::kCoarseImage}}) {
      HeapImage img;
      if (const uint32_t st = decode(*sec, img)) return st;
      uint32_t bits = 0;
      if (!carve(image_size(&img.rec), bits)) return TRW_ERR_INTERNAL;
      if (bits) std::memcpy(at(bits), img.rec.bits, image_size(&img.rec));
      v_.set_image_at(off, record_of(img.rec, bits));
    }
    return TRW_OK;
  }

  // Section 3: the anchor entries, a stored image record per anchor and the
  // patterns its records point at.
  uint32_t anchors() {
    const DICT_ANCHOR_SECTION& s = p_.anchors;
    const uint32_t n = s.count;
    uint32_t entries = 0, records = 0, patterns = 0;
    if (!carve(kAnchorEntry * static_cast<uint64_t>(n), entries) ||
        !carve(kPatternHead * static_cast<uint64_t>(n), records) ||
        !carve(kPatternBytes * static_cast<uint64_t>(n), patterns))
      return TRW_ERR_INTERNAL;
    if (n) std::memcpy(at(entries), s.entries.data(), s.entries.size());
    for (uint32_t i = 0; i < n; ++i) {
      ByteReader r(s.records.subspan(static_cast<size_t>(kPatternRecord) * i, kPatternRecord));
      uint32_t w[6] = {};
      for (uint32_t& x : w) r.le32(x);
      const TRW_DICT_IMAGE rec{patterns + kPatternBytes * i, static_cast<int32_t>(w[1]), static_cast<int32_t>(w[2]),
                               static_cast<int32_t>(w[3]), w[4], w[5]};
      // The record must describe no more than the pattern it points at.
      if (rec.width < 0 || rec.height < 0 || rec.bytes < 0 ||
          static_cast<uint64_t>(rec.bytes) < plat::bits::bytes_per_row(rec.width) ||
          static_cast<uint64_t>(rec.bytes) * static_cast<uint64_t>(rec.height) > kPatternBytes)
        return broken();
      v_.set_image_at(records + trwdict::kImage * i, rec);
      r.bytes(at(rec.bits), kPatternBytes);
    }
    v_.set_anchor_count(static_cast<int32_t>(n));
    v_.set_anchors(entries);
    v_.set_patterns(records);
    return TRW_OK;
  }

  uint32_t triangles() {
    uint32_t tris = 0;
    if (!carve(p_.tris.records.size(), tris)) return TRW_ERR_INTERNAL;
    if (tris) std::memcpy(at(tris), p_.tris.records.data(), p_.tris.records.size());
    v_.set_tri_count(static_cast<int32_t>(p_.tris.count));
    v_.set_tris(tris);
    return TRW_OK;
  }

  uint32_t crop() {
    v_.set_crop_w4(p_.crop.crop_w4);
    v_.set_crop_h4(p_.crop.crop_h4);
    v_.set_crop_x4(p_.crop.crop_x4);
    v_.set_crop_y4(p_.crop.crop_y4);
    return TRW_OK;
  }

  // Section 6: the flags in the restorer's heap (high byte only), the
  // classes into the block; then the room of the coarse map. Section 7
  // is not restored.
  uint32_t cells() {
    const DICT_CELL_SECTION& s = p_.cells;
    cols_ = static_cast<int32_t>(s.cols);
    rows_ = static_cast<int32_t>(s.rows);
    const uint32_t n = s.cols * s.rows;
    HeapImage a, b;
    for (auto [plane, img] : {std::pair{s.plane_a, &a}, std::pair{s.plane_b, &b}}) {
      TRW_IMAGE out{};
      const uint32_t st = decode_plane(plane, n, s.mode, &out);
      img->take(out);
      if (st) return st == TRW_ERR_INTERNAL ? broken() : st;
    }
    flags_.assign(n, 0);
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t high = a.rec.bits[i];
      if (all_fields_) high = static_cast<uint8_t>(high & ~(FTR_OUTSIDE >> 8));
      flags_[i] = static_cast<uint16_t>(high << 8);
    }
    uint32_t classes = 0;
    if (!carve(n, classes)) return TRW_ERR_INTERNAL;
    if (n) std::memcpy(at(classes), b.rec.bits, n);
    v_.set_cell_cols(static_cast<int16_t>(cols_));
    v_.set_cell_rows(static_cast<int16_t>(rows_));
    v_.set_classes(classes);
    if (!carve(trwdict::kCoarseRecord, coarse_) || !carve(8ull * coarse_cols(p_) * coarse_rows(p_), coarse_entries_) ||
        !carve(coarse_image_room(p_), coarse_bits_[0]) || !carve(coarse_image_room(p_), coarse_bits_[1]))
      return TRW_ERR_INTERNAL;
    return TRW_OK;
  }

  // Section 8: the fields, and the room of the field-region rectangles.
  uint32_t fields() {
    const DICT_FIELD_SECTION& s = p_.fields;
    uint32_t list = 0;
    if (!carve(sizeof(TRW_FLDRECT) * static_cast<uint64_t>(s.count), list) || !carve(rect_room(s.count), rects_))
      return TRW_ERR_INTERNAL;
    for (uint32_t i = 0; i < s.count; ++i) {
      uint8_t* e = at(list) + sizeof(TRW_FLDRECT) * i;
      std::memcpy(e, s.rects.data() + 16 * i, 16);
      e[16] = s.kinds[i];
    }
    v_.set_field_count(s.count);
    v_.set_field_list(list);
    rect_limit_ = std::max<uint32_t>(s.count, 1);
    return TRW_OK;
  }

  // Section 9: the erased-line image in the restorer's heap.
  uint32_t erased() {
    if (!p_.has_erased) return TRW_OK;
    if (const uint32_t st = decode(p_.erased, erased_)) return st;
    v_.set_erased_image(record_of(erased_.rec, 0));
    return TRW_OK;
  }

  // Section 10: FRAME_LINE records and the decoded run lists. Every line's
  // runs must lie inside the list of its direction.
  uint32_t frames() {
    if (!p_.has_frames) return TRW_OK;
    const DICT_FRAME_SECTION& s = p_.frames;
    uint32_t lines = 0, a = 0, b = 0;
    if (!carve(sizeof(FRAME_LINE) * static_cast<uint64_t>(s.count), lines) ||
        !carve(sizeof(LINE_RUN) * static_cast<uint64_t>(s.count_a), a) ||
        !carve(sizeof(LINE_RUN) * static_cast<uint64_t>(s.count_b), b))
      return TRW_ERR_INTERNAL;
    std::vector<LINE_RUN> ra(s.count_a), rb(s.count_b);
    if (const uint32_t st = decode_frame_runs(s, ra.data(), rb.data())) return st;
    if (a) std::memcpy(at(a), ra.data(), ra.size() * sizeof(LINE_RUN));
    if (b) std::memcpy(at(b), rb.data(), rb.size() * sizeof(LINE_RUN));
    ByteReader r(s.lines);
    for (uint32_t i = 0; i < s.count; ++i) {
      FRAME_LINE l{};
      uint16_t xy[4] = {}, count = 0;
      uint32_t first = 0;
      for (uint16_t& v : xy) r.le16(v);
      r.le32(first);
      r.le16(count);
      r.u8(l.width);
      r.u8(l.direction);
      l.x1 = static_cast<int16_t>(xy[0]);
      l.y1 = static_cast<int16_t>(xy[1]);
      l.x2 = static_cast<int16_t>(xy[2]);
      l.y2 = static_cast<int16_t>(xy[3]);
      l.run_count = static_cast<int16_t>(count);
      l.first_run = static_cast<int32_t>(first);
      const uint64_t list = l.direction == 0 ? s.count_a : s.count_b;
      if (l.direction > 1 || l.run_count < 0 || l.first_run < 0 ||
          static_cast<uint64_t>(l.first_run) + static_cast<uint64_t>(l.run_count) > list)
        return broken();
      std::memcpy(at(lines) + sizeof(FRAME_LINE) * i, &l, sizeof l);
    }
    v_.set_frame_lines(lines);
    v_.set_frame_count(s.count);
    v_.set_runs_a(a);
    v_.set_count_a(s.count_a);
    v_.set_runs_b(b);
    v_.set_count_b(s.count_b);
    return TRW_OK;
  }

  // Section 11: AL_LINE records rebuilt from their stored words.
  uint32_t lines() {
    if (!p_.has_lines) return TRW_OK;
    const DICT_LINE_SECTION& s = p_.lines;
    uint32_t lines = 0;
    if (!carve(sizeof(AL_LINE) * static_cast<uint64_t>(s.count), lines)) return TRW_ERR_INTERNAL;
    ByteReader r(s.records);
    for (uint32_t i = 0; i < s.count; ++i) {
      int16_t e[10] = {};
      for (int16_t& v : e) {
        uint16_t u = 0;
        r.le16(u);
        v = static_cast<int16_t>(u);
      }
      AL_LINE l{};
      l.x1 = l.px1 = e[0];
      l.y1 = l.py1 = e[1];
      l.x2 = l.px2 = e[2];
      l.y2 = l.py2 = e[3];
      l.mx = static_cast<int16_t>((e[0] + e[2]) / 2);
      l.my = static_cast<int16_t>((e[1] + e[3]) / 2);
      l.kind = e[4];
      const double dx = e[2] - e[0];
      const double dy = e[3] - e[1];
      l.length = static_cast<int16_t>(static_cast<int32_t>(std::sqrt(dx * dx + dy * dy)));
      l.label = e[5];
      l.above = e[6];
      l.below = e[7];
      l.left = e[8];
      l.right = e[9];
      std::memcpy(at(lines) + sizeof(AL_LINE) * i, &l, sizeof l);
    }
    v_.set_line_count(static_cast<int32_t>(s.count));
    v_.set_lines(lines);
    return TRW_OK;
  }

  // Section 12: labels, the line dictionary's words and the kind words.
  uint32_t labels() {
    if (!p_.has_labels) return TRW_OK;
    const DICT_LABEL_SECTION& s = p_.labels;
    uint32_t labels = 0;
    if (!carve(s.records.size(), labels)) return TRW_ERR_INTERNAL;
    if (labels) std::memcpy(at(labels), s.records.data(), s.records.size());
    v_.set_label_count(s.count);
    v_.set_line_word(2, s.word2);
    v_.set_line_word(3, s.word3);
    for (int i = 0; i < 6; ++i) v_.set_line_word(4 + i, s.words[i]);
    v_.set_kind1(s.kind1);
    v_.set_kind2(s.kind2);
    v_.set_labels(labels);
    return TRW_OK;
  }

  // Section 13: values sign-extended, at most eight areas.
  uint32_t marks() {
    if (!p_.has_marks) return TRW_OK;
    const DICT_MARK_SECTION& s = p_.marks;
    const uint32_t n = std::min(s.count, kMaxMarkAreas);
    v_.set_mark_count(n);
    ByteReader r(s.areas);
    for (uint32_t a = 0; a < n; ++a)
      for (int w = 0; w < 8; ++w) {
        uint16_t u = 0;
        r.le16(u);
        v_.set_mark_slot(static_cast<int>(a), w, static_cast<int16_t>(u));
      }
    for (int i = 0; i < 6; ++i) v_.set_mark_word(i, static_cast<uint32_t>(static_cast<int32_t>(s.values[i])));
    v_.set_mark_word(6, s.r6);
    v_.set_mark_word(7, s.r7);
    return TRW_OK;
  }

  // With an erased-line image: the line-free image loses the erased pixels,
  // and print, solid and nearly solid cells left without a black pixel
  // become blank.
  uint32_t refine_classes() {
    if (!p_.has_erased) return TRW_OK;
    image_mask_out(&lineless_.rec, &form_.rec, &erased_.rec);
    const TRW_IMAGE& img = lineless_.rec;
    uint8_t* classes = v_.at(v_.classes());
    for (int32_t r = 0; r < rows_; ++r)
      for (int32_t c = 0; c < cols_; ++c) {
        uint8_t& cls = classes[static_cast<size_t>(r) * cols_ + c];
        if (cls != CELL_PRINT && cls != CELL_SOLID && cls != CELL_NEARLY_SOLID) continue;
        if (!cell_has_black(img, c, r)) cls = CELL_BLANK;
      }
    erased_ = HeapImage{};
    return TRW_OK;
  }

  // A cell's 8 pixels of a row are one byte of the row (padding bits are 0).
  static bool cell_has_black(const TRW_IMAGE& img, int32_t c, int32_t r) {
    if (img.bits == nullptr || c >= img.bytes) return false;
    const int32_t y_end = std::min(8 * r + 8, img.height);
    for (int32_t y = 8 * r; y < y_end; ++y)
      if (row_of(&img, y)[c] != 0) return true;
    return false;
  }

  uint16_t flag_at(int32_t c, int32_t r) const { return flags_[static_cast<size_t>(r) * cols_ + c]; }

  // The coarse map record: each entry combines the flags of its 2 x 2
  // cells (cells past the map's edge are ignored).
  uint32_t coarse_map() {
    const int32_t cc = static_cast<int32_t>(coarse_cols(p_));
    const int32_t cr = static_cast<int32_t>(coarse_rows(p_));
    uint8_t* rec = at(coarse_);
    plat::put_le16(rec + trwdict::kCoarseCols, static_cast<uint16_t>(cc));
    plat::put_le16(rec + trwdict::kCoarseRows, static_cast<uint16_t>(cr));
    plat::put_le32(rec + trwdict::kCoarseEntries, coarse_entries_);
    plat::put_le32(rec + trwdict::kCoarseClasses, 0);
    plat::put_le16(rec + trwdict::kCoarseScale, 2);
    for (int32_t y = 0; y < cr; ++y)
      for (int32_t x = 0; x < cc; ++x) {
        int excluded = 0;
        uint16_t any = 0;
        for (int32_t r = 2 * y; r < std::min(2 * y + 2, rows_); ++r)
          for (int32_t c = 2 * x; c < std::min(2 * x + 2, cols_); ++c) {
            const uint16_t f = flag_at(c, r);
            if (f & FTR_EXCLUDED) ++excluded;
            any = static_cast<uint16_t>(any | f);
          }
        uint16_t out = static_cast<uint16_t>(any & FTR_OUTSIDE);
        if (excluded >= 2)
          out = static_cast<uint16_t>(out | FTR_EXCLUDED);
        else
          out = static_cast<uint16_t>(out | (any & (FTR_EDGE_LEFT | FTR_EDGE_RIGHT | FTR_EDGE_TOP | FTR_EDGE_BOTTOM)));
        plat::put_le16(at(coarse_entries_) + 8 * (static_cast<size_t>(y) * cc + x) + 6, out);
      }
    v_.set_coarse_map(coarse_);
    return TRW_OK;
  }

  // The coarse map's images: the form and the line-free form reduced by 2,
  // the second without the cells outside the fields.
  uint32_t coarse_images() {
    const int32_t width = static_cast<int32_t>(coarse_cols(p_) * 8);
    const int32_t height = static_cast<int32_t>(coarse_rows(p_) * 8);
    const int32_t bytes = static_cast<int32_t>(stride32(static_cast<uint64_t>(width)));
    const uint32_t xdpi = (form_.rec.xdpi + 1) / 2;
    const uint32_t ydpi = (form_.rec.ydpi + 1) / 2;
    const HeapImage* sources[2] = {&form_, &lineless_};
    for (int i = 0; i < 2; ++i) {
      TRW_IMAGE dst{at(coarse_bits_[i]), width, height, bytes, xdpi, ydpi};
      if (coarse_bits_[i]) dict_reduce2(&sources[i]->rec, &dst);
      v_.set_image_at(coarse_ + (i ? trwdict::kCoarseLineless : trwdict::kCoarseForm),
                      TRW_DICT_IMAGE{coarse_bits_[i], width, height, bytes, xdpi, ydpi});
      if (i == 1 && coarse_bits_[1]) {
        for (int32_t r = 0; r < rows_; ++r)
          for (int32_t c = 0; c < cols_; ++c)
            if (flag_at(c, r) & FTR_OUTSIDE)
              for (int32_t y = 4 * r; y < 4 * r + 4; ++y)
                for (int32_t x = 4 * c; x < 4 * c + 4; ++x) plat::bits::set_b(dst.bits, static_cast<size_t>(bytes), x, y, false);
      }
    }
    return TRW_OK;
  }

  // The field regions: the bounding boxes of the 8-connected groups of
  // cells inside the fields, less those inside another group's box.
  uint32_t field_regions() {
    std::vector<TRW_RECT> boxes;
    if (cols_ > 0 && rows_ > 0) {
      const int32_t bytes = static_cast<int32_t>(stride32(static_cast<uint64_t>(cols_)));
      std::vector<uint8_t> bits(static_cast<size_t>(bytes) * rows_ + 1, 0);
      bool any = false;
      for (int32_t r = 0; r < rows_; ++r)
        for (int32_t c = 0; c < cols_; ++c)
          if ((flag_at(c, r) & FTR_OUTSIDE) == 0) {
            plat::bits::set_b(bits.data(), static_cast<size_t>(bytes), c, r, true);
            any = true;
          }
      if (any) {
        const TRW_IMAGE mark{bits.data(), cols_, rows_, bytes, 0, 0};
        LABEL* comps = nullptr;
        int32_t count = 0;
        RUN_STORE store{};
        if (const uint32_t st = run_label(&mark, nullptr, &comps, &count, &store)) return st;
        for (int32_t i = 0; i < count; ++i)
          boxes.push_back(TRW_RECT{comps[i].min_x, comps[i].min_y, comps[i].max_x, comps[i].max_y});
        run_label_free(comps, &store);
      }
    }
    std::vector<bool> kept;
    if (!keep_outer_boxes(boxes, kept)) {
      TRW_LOGMSG(TRW_ERR_INTERNAL, "FIELD REGIONS");
      return TRW_ERR_INTERNAL;
    }
    uint8_t* list = at(rects_);
    uint32_t n = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (!kept[i]) continue;
      uint8_t* e = list + trwdict::kRectFirst + trwdict::kRectSize * n++;
      const TRW_RECT& b = boxes[i];
      for (int32_t v : {b.x1 * 8, b.y1 * 8, b.x2 * 8 + 7, b.y2 * 8 + 7}) {
        plat::put_le32(e, static_cast<uint32_t>(v));
        e += 4;
      }
    }
    plat::put_le32(list + trwdict::kRectCount, n);
    v_.set_field_rects(rects_);
    return TRW_OK;
  }

  // Marks the boxes that lie inside no other box. A box inside another
  // lies inside a kept one (containment passes on), so each box is checked
  // against the kept boxes alone, larger first; of equal boxes the first is
  // kept. False when more boxes remain than the room holds.
  bool keep_outer_boxes(const std::vector<TRW_RECT>& boxes, std::vector<bool>& kept) const {
    auto area = [](const TRW_RECT& b) { return int64_t{b.x2 - b.x1 + 1} * (b.y2 - b.y1 + 1); };
    std::vector<size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t l, size_t r) { return area(boxes[l]) > area(boxes[r]); });
    kept.assign(boxes.size(), false);
    std::vector<size_t> outer;
    for (size_t i : order) {
      const TRW_RECT& b = boxes[i];
      const bool inside = std::any_of(outer.begin(), outer.end(), [&](size_t k) {
        const TRW_RECT& o = boxes[k];
        return b.x1 >= o.x1 && b.y1 >= o.y1 && b.x2 <= o.x2 && b.y2 <= o.y2;
      });
      if (inside) continue;
      if (outer.size() >= rect_limit_) return false;
      outer.push_back(i);
      kept[i] = true;
    }
    return true;
  }

  const Parsed& p_;
  TrwDictView v_;
  uint32_t size_;
  uint64_t cursor_;
  bool all_fields_;
  HeapImage form_, lineless_, erased_;
  std::vector<uint16_t> flags_;
  int32_t cols_ = 0, rows_ = 0;
  uint32_t coarse_ = 0, coarse_entries_ = 0, coarse_bits_[2] = {0, 0};
  uint32_t rects_ = 0;
  uint32_t rect_limit_ = 1;
};

}  // namespace

uint32_t dict_restore(const void* blob, TRW_DICT** out) {
  *out = nullptr;
  const bool all_fields = dict_fields_switch();
  mh_tables_build();
  auto p = std::make_unique<Parsed>();
  uint32_t st = parse_sections(blob, *p);
  if (st == TRW_OK) {
    const uint64_t size = block_size(*p);
    if (size > UINT32_MAX) {
      st = broken();
    } else if (auto* block = static_cast<uint8_t*>(vm_alloc(static_cast<size_t>(size)))) {
      st = Restorer(*p, block, static_cast<uint32_t>(size), all_fields).run();
      if (st == TRW_OK)
        *out = reinterpret_cast<TRW_DICT*>(block);
      else
        vm_free(block);
    } else {
      st = TRW_ERR_NOMEMORY;
    }
  }
  mh_tables_free();
  return st;
}

}  // namespace trw

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------
extern "C" TRW_STATUS trw_restrdict(const void* blob, TRW_DICT** dict) {
  TRW_DICT* out = nullptr;
  const uint32_t st = trw::dict_restore(blob, &out);
  if (dict) *dict = out;
  else if (out) vm_free(out);
  // Warnings are dropped; errors carry the restore's facility.
  return TRW_FAILED(st) ? TRW_RESTAMP(st, TRW_FAC_RESTRDICT) : TRW_OK;
}
extern "C" TRW_STATUS trw_restrdict2(const void* blob, TRW_DICT** dict) { return trw_restrdict(blob, dict); }
extern "C" TRW_STATUS TRW_restrdict(const void* blob, TRW_DICT** dict) { return trw_restrdict(blob, dict); }
extern "C" TRW_STATUS TRW_restrdict2(const void* blob, TRW_DICT** dict) { return trw_restrdict(blob, dict); }

// The block holds offsets only: wherever it lies, there is nothing to patch.
extern "C" TRW_STATUS trw_dic_addrpatch(TRW_DICT*) { return TRW_OK; }
extern "C" TRW_STATUS TRW_addrpatch(TRW_DICT*) { return TRW_OK; }
