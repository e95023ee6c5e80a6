// The stored form of the field record: 256 little-endian bytes.
//
//   +0 u16 field_no        +2 u16 group_no        +4 u16 group_pos
//   +6 u8 kind             +7 u8 kind_flags       +8 u16 positions
//   +10 u16 outputs        +12 u16 category       +14 u16 category2
//   +16 u16 cut_flags      +18 u16 rcg_flags      +20 u16 char_flags
//   +22 u16 options        +24 u8 cut_state       +25 u8 spare
//   +26 u16 chardef_count  +28 u8 mode_flags      +29 u8 spare
//   +30 u16 strictness     +32 8 spare            +40 u16 chain_flags
//   +42 u16 mixed_width    +44 u16 mixed_height   +46 u16 value46
//   +48 u16 spare          +50 u16 overmark_group +52 u16 kind_mask
//   +54 u16 font_code      +56 u16 size_width     +58 u16 size_height
//   +60 u16 value60        +62 u16 char_height    +64 6 spare
//   +70 u16 height_used    +72 2 spare            +74 u8 out_code
//   +75 u8 pad             +76 u16 edit_count     +78 u16 edit_option
//   +80 4 x (u16 x, u16 y) corners                +96 u16 frame_shift
//   +98 u16 frame_result   +100 4 spare           +104 u16 search_left
//   +106 u16 search_right  +108 u16 prev_centre   +110 u16 next_centre
//   +112 u32 restrict_word1                       +116 u32 restrict_word2
//   +120 .. +160 pointers (stored as 0)           +164 u32 classread_word
//   +168, +172 pointers    +176 4 spare           +180 pointer
//   +184 8 spare           +192 u16 alt_selector  +194 u16 noise_order
//   +196 u16 smoothing     +198 u16 smoothing_param
//   +200 u16 noise_width   +202 u16 noise_height  +204 u32 value204
//   +208 48 spare
//
// One field list serves both directions, so writer and reader cannot drift.
#include <cstring>

#include "Moji_Recog/src/fldfmt.h"
#include "platform/bytes.h"

namespace glyphcore {
namespace {

// Visits every stored field with its offset: integers and byte runs, and
// the pointer words (which carry no stored value).
template <class V>
void visit_fldfmt(FLDFMT& r, V&& v) {
  v.u16(0, r.field_no);
  v.u16(2, r.group_no);
  v.u16(4, r.group_pos);
  v.u8(6, r.kind);
  v.u8(7, r.kind_flags);
  v.u16(8, r.positions);
  v.u16(10, r.outputs);
  v.u16(12, r.category);
  v.u16(14, r.category2);
  v.u16(16, r.cut_flags);
  v.u16(18, r.rcg_flags);
  v.u16(20, r.char_flags);
  v.u16(22, r.options);
  v.u8(24, r.cut_state);
  v.u8(25, r.spare25);
  v.u16(26, r.chardef_count);
  v.u8(28, r.mode_flags);
  v.u8(29, r.spare29);
  v.u16(30, r.strictness);
  v.bytes(32, r.spare32, sizeof r.spare32);
  v.u16(40, r.chain_flags);
  v.u16(42, r.mixed_width);
  v.u16(44, r.mixed_height);
  v.u16(46, r.value46);
  v.u16(48, r.spare48);
  v.u16(50, r.overmark_group);
  v.u16(52, r.kind_mask);
  v.u16(54, r.font_code);
  v.u16(56, r.size_width);
  v.u16(58, r.size_height);
  v.u16(60, r.value60);
  v.u16(62, r.char_height);
  v.bytes(64, r.spare64, sizeof r.spare64);
  v.u16(70, r.height_used);
  v.bytes(72, r.spare72, sizeof r.spare72);
  v.u8(74, r.out_code);
  v.u8(75, r.out_code_pad);
  v.u16(76, r.edit_count);
  v.u16(78, r.edit_option);
  for (int i = 0; i < 4; ++i) {
    v.u16(80 + 4 * i, r.corners[i].x);
    v.u16(82 + 4 * i, r.corners[i].y);
  }
  v.u16(96, r.frame_shift);
  v.u16(98, r.frame_result);
  v.bytes(100, r.spare100, sizeof r.spare100);
  v.u16(104, r.search_left);
  v.u16(106, r.search_right);
  v.u16(108, r.prev_centre);
  v.u16(110, r.next_centre);
  v.u32(112, r.restrict_word1);
  v.u32(116, r.restrict_word2);
  v.ptr(120, r.restriction);
  v.ptr(124, r.edit_items);
  v.ptr(128, r.result);
  v.ptr(132, r.chardefs);
  v.ptr(136, r.kind_def);
  v.ptr(140, r.next);
  v.ptr(144, r.reading);
  v.ptr(148, r.postal);
  v.bytes(152, r.spare152, sizeof r.spare152);
  v.ptr(156, r.image);
  v.ptr(160, r.first_ccb);
  v.u32(164, r.classread_word);
  v.ptr(168, r.overmark_block);
  v.ptr(172, r.ccb_values);
  v.bytes(176, r.spare176, sizeof r.spare176);
  v.ptr(180, r.excluded);
  v.bytes(184, r.spare184, sizeof r.spare184);
  v.u16(192, r.alt_selector);
  v.u16(194, r.noise_order);
  v.u16(196, r.smoothing);
  v.u16(198, r.smoothing_param);
  v.u16(200, r.noise_width);
  v.u16(202, r.noise_height);
  v.u32(204, r.value204);
  v.bytes(208, r.spare208, sizeof r.spare208);
}

struct Writer {
  uint8_t* out;
  void u8(size_t at, uint8_t x) { out[at] = x; }
  void u16(size_t at, uint16_t x) { plat::put_le16(out + at, x); }
  void u32(size_t at, uint32_t x) { plat::put_le32(out + at, x); }
  void bytes(size_t at, const uint8_t* p, size_t n) { std::memcpy(out + at, p, n); }
  template <class T>
  void ptr(size_t at, T*) {
    u32(at, 0);
  }
};

struct Reader {
  const uint8_t* in;
  void u8(size_t at, uint8_t& x) { x = in[at]; }
  void u16(size_t at, uint16_t& x) { x = plat::get_le16(in + at); }
  void u32(size_t at, uint32_t& x) { x = plat::get_le32(in + at); }
  void bytes(size_t at, uint8_t* p, size_t n) { std::memcpy(p, in + at, n); }
  template <class T>
  void ptr(size_t, T*& p) {
    p = nullptr;
  }
};

}  // namespace
}  // namespace glyphcore

GLYPHCORE_API void fldfmt_write(const FLDFMT& record, uint8_t (&out)[kFldfmtStoredSize]) {
  std::memset(out, 0, sizeof out);
  glyphcore::Writer w{out};
  glyphcore::visit_fldfmt(const_cast<FLDFMT&>(record), w);
}

GLYPHCORE_API bool fldfmt_read(std::span<const uint8_t> bytes, FLDFMT& record) {
  record = FLDFMT{};
  if (bytes.size() < kFldfmtStoredSize) return false;
  glyphcore::Reader r{bytes.data()};
  glyphcore::visit_fldfmt(record, r);
  return true;
}
