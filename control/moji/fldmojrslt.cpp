// The character part of a page's result object.
#include "control/moji/fldmojrslt.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "control/APIs/pgctx.h"
#include "control/common/code_cnv.h"
#include "control/common/ins_sort.h"
#include "control/image/pgframe.h"
#include "control/image/pimg.h"
#include "platform/registry.h"

namespace pgctl {
namespace {

// Module numbers passed to trace and fail to tell which step reported: kModConstruct for the
// constructor, kModRecognise for Recognise and the driver call, kModField for building field and
// overmark records, and kModRecord for completing one rectangle's record and its clean-up.
constexpr uint32_t kModConstruct = 0x141;
constexpr uint32_t kModRecognise = 0x142;
constexpr uint32_t kModField = 0x143;
constexpr uint32_t kModRecord = 0x144;

// Codes the steps report: kBadConstruction when the constructor refuses its arguments, kNoBuffer
// and kNoRecord when an allocation fails, kBadAttribute for a field attribute kind_of does not
// know, kBadRectangle for an unknown rectangle type or a character table over 256 bytes,
// kCleanupFailed for a negative clean-up engine return, and kNoRestriction when the restriction
// string cannot be allocated.
constexpr uint32_t kBadConstruction = 0x01410057u;
constexpr uint32_t kNoBuffer = 0xC1420008u;
constexpr uint32_t kBadAttribute = 0x0143000Du;
constexpr uint32_t kNoRecord = 0xC1430008u;
constexpr uint32_t kBadRectangle = 0x0144000Du;
constexpr uint32_t kCleanupFailed = 0x01440057u;
constexpr uint32_t kNoRestriction = 0xC1440008u;

// Template kinds.
constexpr int kHA = 0, kPA = 1, kHK = 2, kPK = 3;

// The kind byte's bits and the template kind of an attribute; false for an
// attribute without a kind.
bool kind_of(uint16_t attr, uint8_t* bits, int* kind, uint16_t* cut_flags) {
  *cut_flags = 0;
  // The kind index picks the template table in formats_.base, and the bits are ORed into the
  // record's kind. HAND_JPN (0x90) and PRINT_JPN (0x50) have bit 0x10 set, so one_byte_kind treats
  // them as two-byte; HAND_ANK (0xA0) and the PRINT_ANK types (0x60) lack it and are one-byte.
  // Only PRINT_ANK_M, O and W add cut flags.
  switch (attr) {
    case tbf::HAND_ANK: *bits = 0xA0; *kind = kHA; return true;
    case tbf::HAND_JPN: *bits = 0x90; *kind = kHK; return true;
    case tbf::PRINT_ANK_B: *bits = 0x60; *kind = kPA; return true;
    case tbf::PRINT_ANK_M: *bits = 0x60; *kind = kPA; *cut_flags = 4; return true;
    case tbf::PRINT_ANK_O:
    case tbf::PRINT_ANK_W: *bits = 0x60; *kind = kPA; *cut_flags = 0x1C; return true;
    case tbf::PRINT_JPN: *bits = 0x50; *kind = kPK; return true;
    default: return false;
  }
}

// The cut flags of a rectangle type; false for a type without flags.
bool rect_flags(uint16_t type, uint16_t* flags) {
  // The flags are ORed into the record's cut_flags by complete_record, and a type not listed here
  // makes that step fail with kBadRectangle.
  switch (type) {
    case tbf::FIX_HAND_ANK: *flags = 0; return true;
    case tbf::FREE_HAND_ANK: *flags = 4; return true;
    case tbf::FIX_PRINT_ANK: *flags = 3; return true;
    case tbf::FREE_PRINT_ANK: *flags = 0x81; return true;
    case tbf::FIX_HAND_JPN: *flags = 0; return true;
    case tbf::FREE_HAND_JPN: *flags = 4; return true;
    case tbf::DCV_PRINT_JPN: *flags = 0x8000; return true;
    case tbf::FREE_TRUE_ANK: *flags = 0x100; return true;
    default: return false;
  }
}

// Bit 0x10 of the kind marks a two-byte kind. For example HAND_ANK's 0xA0 gives true and
// HAND_JPN's 0x90 gives false.
bool one_byte_kind(uint8_t kind) { return (kind & 0x10) == 0; }

// Categories of a one-byte kind: the flags' low word, and the restriction
// string when the set has chosen characters (the full table converted to
// EBCDIC, sorted). 0 or a code.
uint32_t one_byte_categories(const CTBFMT_CAT& cat, uint16_t* word, std::vector<uint8_t>* restriction) {
  *word = static_cast<uint16_t>(cat.cat_Get_catflg() & 0xFFFF);
  // Cleared first, so a caller that gets 0 and an empty string knows that no characters were
  // chosen and only the word applies.
  restriction->clear();
  if (cat.cat_Get_catslctlen() == 0) return 0;
  const uint32_t len = cat.cat_Get_catalllen();
  // The character table is at most 256 bytes. A longer table is refused even when the caller is
  // the field step, which then reports kBadRectangle under kModField.
  if (len > 256) return kBadRectangle;
  try {
    // One extra zero byte makes the copied table NUL-terminated for the conversion.
    std::vector<unsigned char> chars(len + 1, 0);
    cat.cat_Get_catallchr(chars.data());
    // A blank in front as the sort's sentinel place; room for the
    // conversion's widest output.
    std::vector<unsigned char> conv(2 * len + 2, 0);
    // The conversion writes from conv[1], leaving conv[0] free for the blank that the insertion
    // sort uses as its sentinel.
    cnv_str_by_kind(reinterpret_cast<char*>(conv.data() + 1), reinterpret_cast<const char*>(chars.data()), 1);
    conv[0] = ' ';
    ins_sort(conv.data());
    // The output holds len bytes plus a zero that is never overwritten, so the copy below keeps it
    // NUL-terminated.
    restriction->assign(len + 1, 0);
    // The copy is capped at len. If the converted text is longer, for example 7 bytes from a
    // 5-byte table, only 5 bytes are kept.
    const size_t n = std::min<size_t>(std::strlen(reinterpret_cast<const char*>(conv.data() + 1)), len);
    std::memcpy(restriction->data(), conv.data() + 1, n);
  } catch (const std::bad_alloc&) {
    // On allocation failure the output may already be cleared, but the word has been set. The
    // caller fails the whole step with this code.
    return kNoRestriction;
  }
  return 0;
}

// Categories of a two-byte kind.
void two_byte_categories(const CTBFMT_CAT& cat, FLDFMT& f) {
  // Nonzero flags replace the template's categories: the low word goes to category and the high
  // word to category2, so 0x00030004 gives 4 and 3. Zero flags keep the template's values, and a
  // template with neither category set gets 0x8000.
  const uint32_t flags = cat.cat_Get_catflg();
  if (flags != 0) {
    f.category = static_cast<uint16_t>(flags & 0xFFFF);
    f.category2 = static_cast<uint16_t>(flags >> 16);
  } else if (f.category == 0 && f.category2 == 0) {
    f.category = 0x8000;
  }
}

}  // namespace

namespace {

// The driver hands one-byte fields back in its internal one-byte code
// whatever the output code asks (it converts them only to JIS8). Under
// Shift-JIS output every candidate is written as two bytes, so each code
// takes the Shift-JIS code of its full-width form here: the ID pass then
// compares with the widened sheet ID, and the document and the post-check
// texts carry real characters. A code without a full-width form is dropped,
// as the driver drops a code it cannot convert.
void widen_one_byte_result(FLDRSLT_HDR* h, const uint8_t* end) {
  if (h == nullptr) return;
  const auto* start = reinterpret_cast<const uint8_t*>(h);
  // Without an end, or with a header that does not fit before it, nothing is touched.
  if (end == nullptr || start + sizeof(FLDRSLT_HDR) > end) return;
  // room is how many records fit between the header and the buffer's end.
  const uint64_t room = static_cast<uint64_t>(end - start - sizeof(FLDRSLT_HDR)) / sizeof(FLDRSLT_REC);
  // own is how many records the header's own total_bytes covers. It is 0 when total_bytes is
  // smaller than the header itself.
  const uint64_t own = h->total_bytes < sizeof(FLDRSLT_HDR)
                           ? 0
                           : (static_cast<uint64_t>(h->total_bytes) - sizeof(FLDRSLT_HDR)) / sizeof(FLDRSLT_REC);
  // The loop stops at the smallest of the three counts, so a header claiming 10 records with
  // total_bytes covering only 3 widens 3.
  const uint64_t n = std::min<uint64_t>({h->records, room, own});
  auto* recs = reinterpret_cast<FLDRSLT_REC*>(h + 1);
  for (uint64_t i = 0; i < n; ++i) {
    FLDRSLT_REC& r = recs[i];
    int kept = 0;
    // Candidates are compacted in place. kept never passes k, so writing cand[kept] never
    // overwrites a candidate not yet read.
    for (int k = 0; k < 10; ++k) {
      const CCB_CODE c = r.cand[k];
      if (c.code == 0) continue;
      if (c.code > 0xFF) {  // already two bytes
        r.cand[kept++] = c;
        continue;
      }
      // Either conversion step returning 0 drops the code.
      const unsigned short internal = code_EbcdicToZenkaku(static_cast<unsigned char>(c.code));
      const unsigned short sjis = internal != 0 ? code_KanjiCodeToSjis(internal) : 0;
      if (sjis != 0) r.cand[kept++] = {sjis, c.score};
    }
    // Slots left behind the compacted candidates are zeroed so no stale copy remains.
    for (int k = kept; k < 10; ++k) r.cand[k] = {0, 0};
    // A record that had every candidate dropped gets bit 0x02 in its flags.
    if (kept == 0) r.flags |= 0x02;
  }
}

}  // namespace

// Code kind 1 gives 'A', 2 gives 'E', 16 gives 'J', and anything else gives 'S'. Recognise widens
// one-byte results only under 'S', and complete_record doubles one-byte output counts only under
// 'A'.
uint8_t output_code(uint32_t code_kind) {
  switch (code_kind) {
    case 1: return 'A';
    case 2: return 'E';
    case 16: return 'J';
    default: return 'S';
  }
}

FldMojRslt::FldMojRslt(FldMrkRslt* marks, CImage* current, CImage* work, uint32_t page_method,
                       const TRW_POSGRID* grid, const EDGE_POSREC* edge, const TRW_PARAM* param, DIC_LIST* dic,
                       uint32_t field_count, uint32_t code_kind, const BaseFormats& formats)
    : marks_(marks), current_(current), work_(work), grid_(grid), edge_(edge), param_(param), dic_(dic),
      code_kind_(code_kind), formats_(formats) {
  // The mark part, the dictionary list, a nonzero field count and a nonzero code kind are always
  // required. The page method then adds its own position source.
  bool ok = marks != nullptr && dic != nullptr && field_count != 0 && code_kind != 0;
  switch (page_method) {
    case kPageMethodNone: break;
    case kPageMethodMatch: ok = ok && grid != nullptr; break;
    case kPageMethodEdge:
    case kPageMethodEdge4: ok = ok && edge != nullptr; break;
    // An unknown page method is refused even when every pointer is given.
    default: ok = false;
  }
  // The refusal is traced before it is raised, so the code reaches the trace even though the
  // object is never built.
  if (!ok) {
    trace(kModConstruct, kBadConstruction);
    raise(kBadConstruction);
  }
  // The reservations use the field count, but a field can add one record per rectangle, so the
  // lists may still grow later.
  try {
    records_.reserve(field_count);
    names_.reserve(field_count);
    results_.reserve(field_count);
  } catch (const std::bad_alloc&) {
    raise(8);  // the Windows error number of a failed allocation
  }
  // ImageFilter is read from the OUTPUT subkey of the family key, with 0 as the default. Bit 0
  // turns on the ImgFvlcut step in cleanup.
  const std::string key = std::string(plat::kFamilyKey) + "\\OUTPUT";
  image_filter_ = plat::reg_get_dword(HKEY_LOCAL_MACHINE, key.c_str(), "ImageFilter", 0);
}

// Only the first record of each field carries its name, so the index found is that field's first
// record. A null name never matches.
int32_t FldMojRslt::FirstResult(const char* name) const {
  for (size_t i = 0; i < names_.size(); ++i)
    if (!names_[i].empty() && name != nullptr && names_[i] == name) return static_cast<int32_t>(i);
  print("フィールド名がみつからな～い。 %s\n", name != nullptr ? name : "");
  return -1;
}

// An index out of range gives null. The list is filled only by Recognise; after a failed driver
// call its entry 0 is the raw result buffer.
const FLDRSLT_HDR* FldMojRslt::Result(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < results_.size() ? results_[static_cast<size_t>(index)] : nullptr;
}

// The pointer goes into names_ and stays valid only while names_ does not grow.
const std::string* FldMojRslt::Name(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < names_.size() ? &names_[static_cast<size_t>(index)] : nullptr;
}

// The form rectangle gives its top-left as (leftx, lefty) and its bottom-right as (rightx,
// righty), so the bottom-left corner pairs leftx with righty. Each corner goes through the grid or
// edge record onto the working page. At the first failure it returns 0, possibly with earlier
// corners already written, and callers trace last_code.
int FldMojRslt::convert_corners(const CTBFMT_RECT& rect, TRW_POINT (&page)[4]) {
  // Top-left, bottom-left, top-right, bottom-right.
  const TRW_POINT form[4] = {{rect.rect_Get_leftx(), rect.rect_Get_lefty()},
                             {rect.rect_Get_leftx(), rect.rect_Get_righty()},
                             {rect.rect_Get_rightx(), rect.rect_Get_lefty()},
                             {rect.rect_Get_rightx(), rect.rect_Get_righty()}};
  for (int i = 0; i < 4; ++i)
    if (!cnvimgadr_point(form[i], &page[i], grid_, edge_, work_)) return 0;
  return 1;
}

namespace {
// Each edge takes the outer value of its two corners, and the swaps guard against a mapping that
// flips an axis. Corners (10,20), (12,80), (110,18) and (112,82) give {10, 18, 112, 82}.
IPP_BOX box_of(const TRW_POINT (&c)[4]) {
  IPP_BOX b{std::min(c[0].x, c[1].x), std::min(c[0].y, c[2].y), std::max(c[2].x, c[3].x),
            std::max(c[1].y, c[3].y)};
  if (b.left > b.right) std::swap(b.left, b.right);
  if (b.top > b.bottom) std::swap(b.top, b.bottom);
  return b;
}
}  // namespace

// Runs the outside pre-processing engines over one rectangle's box on the byte-order working view,
// in an order chosen by the field attribute. It returns 1 on success.
int FldMojRslt::cleanup(const CTBFMT_FIELD& field, const CTBFMT_RECT& rect, const IPP_BOX& box_in) {
  // In pass 2 a field with an odd id, the sheet-ID field, is left uncleaned.
  if (pass_ == 2 && (field.fld_Get_id() & 1)) return 1;  // the sheet-ID field is read as it is
  uint32_t xdpi = 0, ydpi = 0;
  work_->GetDpi(&xdpi, &ydpi);
  // The rectangle's nr value, in tenths of a millimetre, becomes a noise size in pixels for each
  // axis at that axis's resolution.
  const int32_t nx = static_cast<int32_t>(tenth_mm_to_pixels(xdpi, rect.rect_Get_nr()));
  const int32_t ny = static_cast<int32_t>(tenth_mm_to_pixels(ydpi, rect.rect_Get_nr()));
  // If either size comes out as 0, the noise cut is skipped.
  const bool sizes = nx != 0 && ny != 0;
  const bool smooth = rect.rect_Get_filter() == 1;
  const uint16_t type = rect.rect_Get_type();
  IPP_BOX box = box_in;
  Engines& e = engines();
  // A negative engine return fails the step with kCleanupFailed under kModRecord. Any other return
  // counts as success.
  auto failed = [&](int rc) { return rc < 0 ? fail(kModRecord, kCleanupFailed) : 1; };
  // The box is passed by pointer, so ImgFvlcut may change the area that the later calls work on.
  if (image_filter_ & 1)
    if (!failed(e.ImgFvlcut(&work_view_, &box))) return 0;
  const uint16_t attr = field.fld_Get_attr();
  // Handwritten and printed-Japanese fields are smoothed before the noise cut. Every other
  // attribute gets the noise cut first.
  if (attr == tbf::HAND_ANK || attr == tbf::HAND_JPN || attr == tbf::PRINT_JPN) {
    bool mode0 = false;
    if (smooth) {
      // Hand-ANK rectangle types smooth in mode 0 and others in mode 2. A mode-0 smoothing skips
      // the noise cut that would follow.
      const uint32_t mode = (type == tbf::FIX_HAND_ANK || type == tbf::FREE_HAND_ANK) ? 0 : 2;
      mode0 = mode == 0;
      IPP_SMOOTH block{0, mode, 0, 0};
      if (!failed(e.ImgSmooth(&work_view_, &box, &block))) return 0;
    }
    if (!mode0 && sizes)
      if (!failed(e.ImgNoisecut(&work_view_, &box, nx, ny))) return 0;
  } else {
    if (sizes)
      if (!failed(e.ImgNoisecut(&work_view_, &box, nx, ny))) return 0;
    if (smooth) {
      // FREE_TRUE_ANK rectangles smooth in mode 1, and all others in mode 2.
      IPP_SMOOTH block{0, type == tbf::FREE_TRUE_ANK ? 1u : 2u, 0, 0};
      if (!failed(e.ImgSmooth(&work_view_, &box, &block))) return 0;
    }
  }
  return 1;
}

// Fills the parts of a record that depend on its rectangle: page corners, cut flags, clean-up,
// position and output counts, and the rectangle's own categories. It returns 1 on success.
int FldMojRslt::complete_record(FieldRecord& rec, CTBFMT_FIELD& field, CTBFMT_RECT& rect) {
  FLDFMT& f = rec.fmt;
  TRW_POINT c[4];
  if (!convert_corners(rect, c)) {
    trace(kModRecord, last_code());
    return 0;
  }
  // Page corners are stored as 16-bit values.
  for (int i = 0; i < 4; ++i) f.corners[i] = {static_cast<uint16_t>(c[i].x), static_cast<uint16_t>(c[i].y)};
  const IPP_BOX box = box_of(c);
  uint16_t flags = 0;
  if (!rect_flags(rect.rect_Get_type(), &flags)) return fail(kModRecord, kBadRectangle);
  f.cut_flags |= flags;
  if (rect.rect_Get_type() == tbf::FREE_TRUE_ANK) f.font_code = rect.rect_Get_wtafont();
  // The box used for clean-up comes from the converted page corners, so it can only be computed
  // after the conversion succeeds.
  if (!cleanup(field, rect, box)) return 0;

  // Counts, from the field's categories.
  const uint16_t cols = rect.rect_Get_cols();
  // Outputs start from the column count. A two-byte kind adds 3 when category bit 0x800 is set, or
  // else 1 when bit 0x400 is set. A one-byte kind with bit 0x20 under output 'A' doubles: 8
  // columns with kind 0x60 give 16.
  f.positions = cols;
  uint32_t outputs = cols;
  if (f.kind & 0x10) {
    if (f.category & 0x800)
      outputs += 3;
    else if (f.category & 0x400)
      outputs += 1;
  } else if ((f.kind & 0x20) && f.out_code == 'A') {
    outputs *= 2;
  }
  // The output count is capped at kFieldPositionLimit and fits in 16 bits.
  f.outputs = static_cast<uint16_t>(std::min<uint32_t>(outputs, kFieldPositionLimit));

  // The rectangle's own categories: the union of its characters'.
  CTBFMT_CAT all;
  // The walk follows the character chain from the first character and stops after charlp, even if
  // the chain goes on.
  for (CTBFMT_CHAR* ch = rect.rect_Get_charfp(); ch != nullptr; ch = ch->char_Get_np()) {
    all |= *ch->char_Get_constCatp();
    if (ch == rect.rect_Get_charlp()) break;
  }
  // For a one-byte kind, the rectangle's categories replace the field's only when they name
  // something. When neither the rectangle nor the field gives any, the default 31 applies.
  if (one_byte_kind(f.kind)) {
    uint16_t word = 0;
    std::vector<uint8_t> restriction;
    const uint32_t code = one_byte_categories(all, &word, &restriction);
    if (code != 0) return fail(kModRecord, code);
    if (word == 0 && restriction.empty()) {
      if (f.category == 0 && rec.restriction.empty()) f.category = 31;
    } else {
      f.category = word;
      rec.restriction = std::move(restriction);
    }
    // Category bit 0x10 adds cut flag 8.
    if (f.category & 0x10) f.cut_flags |= 8;  // katakana
  } else {
    two_byte_categories(all, f);
  }
  // The pointer is set last because the move above may have replaced the vector the record owns.
  f.restriction = rec.restriction.empty() ? nullptr : rec.restriction.data();
  return 1;
}

// Builds one record per valid rectangle of a recognition field from its base template, adding each
// record's result size to total. Invalid rectangles become exclusion boxes on the field's first
// record. It returns 1 on success.
int FldMojRslt::prepare_field(CTBFMT_FIELD& field, uint64_t* total) {
  uint8_t kind_bits = 0;
  int kind = 0;
  uint16_t attr_flags = 0;
  // An attribute without a kind fails the field with kBadAttribute.
  if (!kind_of(field.fld_Get_attr(), &kind_bits, &kind, &attr_flags)) return fail(kModField, kBadAttribute);
  uint32_t number = field.fld_Get_base();
  // A template number past the table's count falls back to template 0.
  if (number >= formats_.count[kind]) number = 0;
  FieldRecord work;
  // With no template table for the kind, the record starts from a zeroed FLDFMT.
  if (formats_.base[kind] != nullptr)
    fldfmt_read(std::span<const uint8_t>(formats_.base[kind] + static_cast<size_t>(number) * kFldfmtStoredSize,
                                         kFldfmtStoredSize),
                work.fmt);
  FLDFMT& f = work.fmt;
  f.kind |= kind_bits;
  f.cut_flags |= attr_flags;
  if (CTBFMT_DCVF* d = field.fld_Get_dcvfcp()) {
    if (d->dcvf_Get_identlen() != 0) f.kind_flags |= 1;
    // The two bits 0x18 choose the read mode: 0x08 sets rcg bit 1, 0x10 sets bit 2, and neither
    // set clears both template bits. Both set keeps the template's bits.
    switch (d->dcvf_Get_flags() & 0x18) {
      case 0x08: f.rcg_flags |= 1; break;
      case 0x10: f.rcg_flags |= 2; break;
      case 0x00: f.rcg_flags &= static_cast<uint16_t>(~3u); break;
      default: break;
    }
    if (d->dcvf_Get_lang() == 1) f.rcg_flags |= 4;
    if (d->dcvf_Get_udic() == 1) f.rcg_flags |= 8;
  }
  const uint16_t thres = field.fld_Get_thres();
  // A threshold of 0 becomes strictness 1 and also sets rcg bit 1.
  f.strictness = thres == 0 ? 1 : thres;
  if (thres == 0) f.rcg_flags |= 1;
  // The field's categories are set here, and each rectangle may later replace them in
  // complete_record.
  if (one_byte_kind(f.kind)) {
    const uint32_t code = one_byte_categories(*field.fld_Get_constCatp(), &f.category, &work.restriction);
    if (code != 0) return fail(kModField, code);
  } else {
    two_byte_categories(*field.fld_Get_constCatp(), f);
  }
  f.out_code = output_code(code_kind_);
  f.out_code_pad = 0;

  // Exclusion boxes are gathered as four ints each, in the order left, top, right, bottom.
  std::vector<int32_t> excluded;
  size_t first = records_.size();
  bool any = false;
  // Rectangles marked RECT_INVALID are not read. Only their page boxes are kept, to be excluded.
  for (CTBFMT_RECT* r = field.fld_Get_rectfp(); r != nullptr; r = r->rect_Get_np()) {
    if (r->rect_Get_type() & tbf::RECT_INVALID) {
      TRW_POINT c[4];
      if (!convert_corners(*r, c)) {
        trace(kModField, last_code());
        return 0;
      }
      const IPP_BOX b = box_of(c);
      try {
        excluded.insert(excluded.end(), {b.left, b.top, b.right, b.bottom});
      } catch (const std::bad_alloc&) {
        return fail(kModField, kNoRecord);
      }
      continue;
    }
    // Each record is allocated apart from the list, so pointers to its fmt and its own vectors
    // stay put when records_ grows.
    std::unique_ptr<FieldRecord> rec(new (std::nothrow) FieldRecord);
    if (!rec) return fail(kModField, kNoRecord);
    try {
      rec->fmt = f;
      rec->restriction = work.restriction;
      records_.push_back(std::move(rec));
      // Only the field's first record gets the name. Later ones get an empty name, which Recognise
      // uses to link them as one field.
      names_.push_back(any ? std::string() : std::string(static_cast<const char*>(field.fld_Get_constname())));
    } catch (const std::bad_alloc&) {
      // A list that cannot grow fails the step rather than dropping a field.
      if (names_.size() < records_.size()) records_.pop_back();
      // The pop_back above drops a record whose name could not be pushed, so records_ and names_
      // stay parallel.
      return fail(kModField, kNoRecord);
    }
    any = true;
    FieldRecord& built = *records_.back();
    // The copied format carries the field's restriction pointer, so it is pointed at the record's
    // own copy once the record has its final place.
    built.fmt.restriction = built.restriction.empty() ? nullptr : built.restriction.data();
    // Each completed record reserves outputs × 52 + 8 bytes of the result buffer; 16 outputs
    // reserve 840.
    if (!complete_record(built, field, *r)) return 0;
    *total += static_cast<uint64_t>(built.fmt.outputs) * 52 + 8;
  }
  // The excluded rectangles go on the field's first record; a field without
  // a record drops them.
  if (any && !excluded.empty()) {
    // A {-1, -1, -1, -1} entry ends the exclusion list.
    try {
      excluded.insert(excluded.end(), {-1, -1, -1, -1});
    } catch (const std::bad_alloc&) {
      return fail(kModField, kNoRecord);
    }
    // The pointer is taken after the move, because the vector's storage now belongs to the record.
    records_[first]->excluded = std::move(excluded);
    records_[first]->fmt.excluded = records_[first]->excluded.data();
  }
  // Neighbour grouping runs only when RectNearbyLimit is nonzero, and only over this field's
  // records.
  if (nearby_limit_ != 0) return neighbour_groups(first, records_.size() - first);
  return 1;
}

// For 2 mm at 400 dpi, (16000 + 254) / 508 gives 31, which is 31.5 rounded.
uint16_t FldMojRslt::NearbyPixels(uint32_t mm, uint32_t dpi) {
  // mm × dpi / 25.4 + 0.5, cut; only the low 16 bits count.
  return static_cast<uint16_t>((20ull * mm * dpi + 254) / 508);
}

// Links this field's records that sit side by side on one line into groups, numbering each
// record's group and its place in it. It returns 1 on success.
int FldMojRslt::neighbour_groups(size_t first, size_t count) {
  if (count == 0) return 1;
  uint32_t xdpi = 0, ydpi = 0;
  work_->GetDpi(&xdpi, &ydpi);
  // The limit uses the horizontal resolution only, since it is compared with x distances.
  const int limit = NearbyPixels(nearby_limit_, xdpi);
  struct Node {
    int prev = -1, next = -1;
  };
  std::vector<Node> nodes;
  try {
    nodes.resize(count);
  } catch (const std::bad_alloc&) {
    return fail(kModField, 0xC1460008u);
  }
  auto rec = [&](size_t i) -> FLDFMT& { return records_[first + i]->fmt; };
  // A record's centre is the mean y of its top-left and bottom-left corners.
  auto centre = [](const FLDFMT& f) { return (f.corners[0].y + f.corners[1].y) / 2; };
  // Two records are level when their centres differ by at most half of b's height. With b 40
  // pixels high, centres up to 20 apart count.
  auto level = [&](const FLDFMT& a, const FLDFMT& b) {
    return std::abs(centre(a) - centre(b)) <= (b.corners[1].y - b.corners[0].y) / 2;
  };
  for (size_t a = 0; a < count; ++a)
    for (size_t b = 0; b < count; ++b) {
      if (a == b) continue;
      const FLDFMT& A = rec(a);
      const FLDFMT& B = rec(b);
      // B follows A when B's left edge is within the limit of A's right edge; otherwise A follows
      // B in the mirrored case. Later pairs overwrite earlier links.
      if (std::abs(B.corners[0].x - A.corners[2].x) < limit) {
        if (level(A, B)) {
          nodes[a].next = static_cast<int>(b);
          nodes[b].prev = static_cast<int>(a);
        }
      } else if (std::abs(A.corners[0].x - B.corners[2].x) < limit && level(A, B)) {
        nodes[a].prev = static_cast<int>(b);
        nodes[b].next = static_cast<int>(a);
      }
    }
  // Each group is walked from a record without a previous one and stops at
  // a record that already has a number, so a ring cannot loop; records left
  // over (a ring with no start) start groups of their own.
  std::vector<uint8_t> numbered(count, 0);
  auto walk = [&](size_t start) {
    // Group numbers continue from field to field through neighbour_group_, and places within a
    // group start at 1.
    const uint16_t group = neighbour_group_++;
    uint16_t pos = 1;
    for (int i = static_cast<int>(start); i >= 0 && !numbered[static_cast<size_t>(i)];
         i = nodes[static_cast<size_t>(i)].next) {
      numbered[static_cast<size_t>(i)] = 1;
      rec(static_cast<size_t>(i)).group_no = group;
      rec(static_cast<size_t>(i)).group_pos = pos++;
    }
  };
  // Groups start at records with no previous record.
  for (size_t i = 0; i < count; ++i)
    if (nodes[i].prev < 0) walk(i);
  // Records not yet numbered, left over only in a ring, start their own groups.
  for (size_t i = 0; i < count; ++i)
    if (!numbered[i]) walk(i);
  return 1;
}

// Makes byte-order copies of the working and current pages only once. The overmark blocks then
// keep their own pixel order after call_driver turns work_ to word order.
int FldMojRslt::make_overmark_views() {
  if (overmark_work_) return 1;
  try {
    overmark_work_ = std::make_unique<CImage>(*work_);
    if (current_ != nullptr) overmark_current_ = std::make_unique<CImage>(*current_);
  } catch (const Failure&) {
    return fail(kModField, kNoRecord);
  } catch (const std::bad_alloc&) {
    return fail(kModField, kNoRecord);
  }
  // The views are set up after the swap so they describe the byte-order pixels.
  overmark_work_->Swap(CImage::kOrderByte);
  pimg_SetTrwImage(overmark_work_.get(), &overmark_work_view_);
  if (overmark_current_) {
    overmark_current_->Swap(CImage::kOrderByte);
    pimg_SetTrwImage(overmark_current_.get(), &overmark_current_view_);
  }
  return 1;
}

// Builds one overmark record per valid rectangle of a mark field that a link lists with its kanji
// fields. Each record owns its block and its expected codes, and each record's result size is
// added to total.
int FldMojRslt::prepare_overmark(CTBFMT_FIELD& field, uint16_t link_type, uint64_t* total) {
  if (!make_overmark_views()) return 0;
  uint32_t number = field.fld_Get_base();
  // Overmark fields use template table 4, and an out-of-range number falls back to 0.
  if (number >= formats_.count[4]) number = 0;
  FLDFMT w{};
  if (formats_.base[4] != nullptr)
    fldfmt_read(std::span<const uint8_t>(formats_.base[4] + static_cast<size_t>(number) * kFldfmtStoredSize,
                                         kFldfmtStoredSize),
                w);
  TRW_OVMKBLK block{};
  block.cur_image = overmark_current_ ? &overmark_current_view_ : nullptr;
  block.work_image = &overmark_work_view_;
  block.param = param_;
  block.pagemark_form = static_cast<uint32_t>(pagemark_);
  block.markform1 = field.fld_Get_markform1();
  block.markform2 = field.fld_Get_markform2();
  block.zero = 0;
  block.markcnt = field.fld_Get_markcnt();
  block.rectcnt = static_cast<uint16_t>(field.fld_Get_Valid_rectcnt());
  block.attr = field.fld_Get_attr();
  block.thres = field.fld_Get_thres();
  // Kind bits 0x90 include 0x10, so overmark records count as two-byte.
  w.kind |= 0x90;
  w.category |= 0x20;
  // Link type 1 gives 0x08, 2 gives 0x03 and 4 gives 0x80, and any other gives 0. The bits go into
  // the high byte of category, so type 2 adds 0x0300.
  const uint16_t link_bits = link_type == 1 ? 0x08 : link_type == 2 ? 0x03 : link_type == 4 ? 0x80 : 0;
  w.category |= static_cast<uint16_t>(link_bits << 8);
  if (block.thres == 0) w.rcg_flags |= 1;
  w.char_flags |= 2;
  w.strictness = block.thres == 0 ? 1 : block.thres;
  w.chain_flags |= 2;
  w.spare48 = block.markcnt;
  // Each overmark field gets a new group number, starting at 1.
  w.overmark_group = ++overmark_group_;
  w.out_code = output_code(code_kind_);
  w.out_code_pad = 0;

  bool first = true;
  for (CTBFMT_RECT* r = field.fld_Get_rectfp(); r != nullptr; r = r->rect_Get_np()) {
    if (r->rect_Get_type() & tbf::RECT_INVALID) continue;
    std::unique_ptr<FieldRecord> rec(new (std::nothrow) FieldRecord);
    if (!rec) return fail(kModField, kNoRecord);
    try {
      // Each record owns a copy of the block, so per-rectangle mark information below changes only
      // that record's block.
      rec->overmark = std::make_unique<TRW_OVMKBLK>(block);
      rec->fmt = w;
      records_.push_back(std::move(rec));
      names_.push_back(first ? std::string(static_cast<const char*>(field.fld_Get_constname())) : std::string());
    } catch (const std::bad_alloc&) {
      if (names_.size() < records_.size()) records_.pop_back();
      return fail(kModField, kNoRecord);
    }
    FieldRecord& built = *records_.back();
    FLDFMT& f = built.fmt;
    // The block pointer is set only after the record is in the list, because it points into
    // storage the record owns.
    f.overmark_block = built.overmark.get();
    TRW_POINT c[4];
    if (!convert_corners(*r, c)) {
      trace(kModField, last_code());
      return 0;
    }
    for (int i = 0; i < 4; ++i) f.corners[i] = {static_cast<uint16_t>(c[i].x), static_cast<uint16_t>(c[i].y)};
    f.positions = r->rect_Get_cols();
    f.outputs = static_cast<uint16_t>(std::min<uint32_t>(f.positions, kFieldPositionLimit));
    // The mark-on text as JIS row and cell with both high bits set.
    const char* markon = static_cast<const char*>(r->rect_Get_constmarkon());
    // The mark-on text is converted with kind 8 into byte pairs. The loop stops at a zero pair or
    // at the end of the buffer, and a 0 ends the codes.
    try {
      const size_t n = std::strlen(markon);
      std::vector<char> conv(2 * n + 2, 0);
      cnv_str_by_kind(conv.data(), markon, 8);
      for (size_t i = 0; i + 1 < conv.size() && (conv[i] != 0 || conv[i + 1] != 0); i += 2)
        built.expected.push_back(static_cast<uint16_t>((static_cast<uint8_t>(conv[i]) << 8) |
                                                       static_cast<uint8_t>(conv[i + 1])));
      built.expected.push_back(0);
    } catch (const std::bad_alloc&) {
      return fail(kModField, kNoRecord);
    }
    // The format points into the record's own expected vector, which does not change after this.
    f.ccb_values = built.expected.data();
    built.overmark->markinf1 = r->rect_Get_markinf1();
    built.overmark->markinf2 = r->rect_Get_markinf2();
    *total += static_cast<uint64_t>(f.outputs) * 52 + 8;
    // Only the field's first record keeps chain flag 2 from the template; later records copy 0.
    if (first) w.chain_flags = 0;
    first = false;
  }
  // Tells the mark part that this field is read here with the characters.
  marks_->MarkReadWithCharacters(field.fld_Get_seq());
  return 1;
}

// Finds a field's first record by its name. A null field gives -1, as does a name with no record,
// such as a field that had no valid rectangle.
int32_t FldMojRslt::first_record(const CTBFMT_FIELD* field) const {
  if (field == nullptr) return -1;
  const char* name = static_cast<const char*>(field->fld_Get_constname());
  for (size_t i = 0; i < names_.size(); ++i)
    if (!names_[i].empty() && names_[i] == name) return static_cast<int32_t>(i);
  return -1;
}

namespace {
// Appends `from`'s entries (with its end entry) behind `to`'s own entries.
void join_excluded(FieldRecord& to, FieldRecord& from) {
  // Both lists must be non-empty. A record with 1 box (8 ints) and one with 2 boxes (12 ints) join
  // into 16 ints: the first's end entry is cut and the second's list follows with its own end
  // entry.
  if (to.excluded.empty() || from.excluded.empty()) return;
  to.excluded.resize(to.excluded.size() - 4);  // its end entry
  to.excluded.insert(to.excluded.end(), from.excluded.begin(), from.excluded.end());
  // The pointer is refreshed because the insert may have moved the vector's storage.
  to.fmt.excluded = to.excluded.data();
  from.excluded.clear();
  from.fmt.excluded = nullptr;
}
}  // namespace

// Links the kanji, reading and postal fields of each link into chains through the records' next
// pointers, moving their exclusion boxes to each chain's head. The kanji head then gets the
// reading and postal chains, and the reading head gets the postal chain.
void FldMojRslt::build_chains(CTBFMT_HEAD& form) {
  for (const CTBFMT_AI* ai = form.head_Get_aifcp(); ai != nullptr; ai = ai->ai_Get_np()) {
    // Links of type 4 and links whose dcs is 0 make no chains.
    if (ai->ai_Get_type() == 4 || ai->ai_Get_dcs() == 0) continue;
    // The field counts are capped at these array sizes, 10, 5 and 3.
    uint32_t kanji[10] = {}, reading[5] = {}, postal[3] = {};
    ai->ai_Get_knjno(kanji);
    ai->ai_Get_yomino(reading);
    ai->ai_Get_zipno(postal);
    struct Part {
      const uint32_t* numbers;
      uint16_t count;
      int32_t first = -1;
    } parts[3] = {{kanji, std::min<uint16_t>(ai->ai_Get_knjFLDcnt(), 10)},
                  {reading, std::min<uint16_t>(ai->ai_Get_yomiFLDcnt(), 5)},
                  {postal, std::min<uint16_t>(ai->ai_Get_zipFLDcnt(), 3)}};
    for (Part& part : parts) {
      if (part.count == 0) continue;
      const CTBFMT_FIELD* prev = form.head_field_searchNO(part.numbers[0]);
      part.first = first_record(prev);
      // A part whose first field has no record is skipped and keeps first at -1.
      if (part.first < 0) continue;
      FieldRecord& head = *records_[static_cast<size_t>(part.first)];
      head.fmt.chain_flags = 1;
      int32_t prev_first = part.first;
      for (uint16_t i = 1; i < part.count; ++i) {
        const CTBFMT_FIELD* f = form.head_field_searchNO(part.numbers[i]);
        const int32_t idx = first_record(f);
        if (f == nullptr || idx < 0) break;  // the chain stops at a field the form lacks
        // The previous field's last record is its first plus its valid rectangle count minus one.
        // This relies on each field's records being consecutive in records_.
        const int32_t last = prev_first + static_cast<int32_t>(prev->fld_Get_Valid_rectcnt()) - 1;
        records_[static_cast<size_t>(last)]->fmt.next = &records_[static_cast<size_t>(idx)]->fmt;
        // The next field's exclusion boxes move onto the chain's head record.
        join_excluded(head, *records_[static_cast<size_t>(idx)]);
        prev = f;
        prev_first = idx;
      }
    }
    // Pairs run only between parts that found a first record.
    const int32_t k = parts[0].first, r = parts[1].first, z = parts[2].first;
    if (k >= 0 && z >= 0) {
      records_[static_cast<size_t>(k)]->fmt.postal = &records_[static_cast<size_t>(z)]->fmt;
      join_excluded(*records_[static_cast<size_t>(k)], *records_[static_cast<size_t>(z)]);
    }
    if (k >= 0 && r >= 0) {
      records_[static_cast<size_t>(k)]->fmt.reading = &records_[static_cast<size_t>(r)]->fmt;
      join_excluded(*records_[static_cast<size_t>(k)], *records_[static_cast<size_t>(r)]);
    }
    // A reading head's postal pointer is set even when there is no postal part, in which case it
    // is null.
    if (r >= 0) records_[static_cast<size_t>(r)]->fmt.postal = z >= 0 ? &records_[static_cast<size_t>(z)]->fmt : nullptr;
  }
}

// Turns the working page to word order, describes it in page_desc_, and passes every record, ended
// by a null, to the driver in one call with the dictionary and result buffer. It returns 1 on
// success.
int FldMojRslt::call_driver(uint32_t size) {
  work_->Swap(CImage::kOrderWord);
  uint32_t xdpi = 0, ydpi = 0;
  work_->GetDpi(&xdpi, &ydpi);
  page_desc_ = IMGDESC{};
  page_desc_.flags = 16;  // word order: bit 8 (byte rows) clear
  page_desc_.skew = 8192;
  page_desc_.x_resolution = static_cast<uint16_t>(xdpi);
  page_desc_.y_resolution = static_cast<uint16_t>(ydpi);
  page_desc_.page_width = static_cast<uint16_t>(work_->GetWidth());
  page_desc_.page_height = static_cast<uint16_t>(work_->GetHeight());
  page_desc_.page_row_bytes = static_cast<uint16_t>(work_->GetBytesPerLine());
  page_desc_.page_bits = work_->GetBits();
  // The list needs room for every record plus the null that ends it.
  std::vector<FLDFMT*> list;
  try {
    list.reserve(records_.size() + 1);
  } catch (const std::bad_alloc&) {
    return fail(kModRecognise, kNoBuffer);
  }
  for (auto& r : records_) {
    // Every record points at the one page_desc_ member, which outlives the call.
    r->fmt.image = &page_desc_;
    list.push_back(&r->fmt);
  }
  list.push_back(nullptr);
  print("文字認識スタート\n");
  const uint32_t start = tick();
  const uint32_t rc = engines().FieldRcgCntl(list.data(), dic_, buffer_.get(), size);
  // A nonzero driver return becomes the last code and is traced under kModRecognise.
  if (rc != 0) {
    set_code(rc);
    trace(kModRecognise, rc);
    return 0;
  }
  print("文字認識終了  所用時間 = %d[ms]\n", static_cast<int>(elapsed_ms(start)));
  return 1;
}

int FldMojRslt::Recognise(CTBFMT_HEAD& form, int pass) {
  const std::string key = std::string(plat::kFamilyKey) + "\\RESULT";
  // RectNearbyLimit is read again on each call, with 0, meaning no neighbour groups, as the
  // default.
  nearby_limit_ = plat::reg_get_dword(HKEY_LOCAL_MACHINE, key.c_str(), "RectNearbyLimit", 0);
  pass_ = pass;
  const CTBFMT_PMARK* pmark = form.head_Get_pmarkcp();
  // Without a page mark, the overmark blocks get form 0.
  pagemark_ = pmark != nullptr ? static_cast<int32_t>(pmark->pmark_Get_form1()) : 0;
  if (work_ == nullptr) return fail(kModRecognise, 0x01420057u);
  // The clean-up calls see the page as drawn, in byte order.
  work_->Swap(CImage::kOrderByte);
  // The view is built after the swap so it describes byte-order pixels.
  pimg_SetTrwImage(work_, &work_view_);

  uint64_t total = 0;
  for (CTBFMT_FIELD* f = form.head_Get_fieldfcp(); f != nullptr; f = f->fld_Get_np()) {
    // Mark fields are considered only in pass 2, and only when a link lists them with its kanji
    // fields.
    if (f->fld_Get_type() == tbf::MARK && pass == 2) {
      // A mark field among a link's kanji fields is read with the
      // characters; the first link that lists it gives its type.
      uint16_t link_type = 0;
      // The search stops after the first link that gives a nonzero type.
      for (const CTBFMT_AI* ai = form.head_Get_aifcp(); ai != nullptr && link_type == 0; ai = ai->ai_Get_np()) {
        uint32_t kanji[10] = {};
        ai->ai_Get_knjno(kanji);
        for (uint16_t i = 0; i < std::min<uint16_t>(ai->ai_Get_knjFLDcnt(), 10); ++i)
          if (kanji[i] == f->fld_Get_no()) link_type = ai->ai_Get_type();
      }
      if (link_type != 0 && !prepare_overmark(*f, link_type, &total)) return 0;
      continue;
    }
    // Only recognition fields make character records.
    if (f->fld_Get_type() != tbf::RECOG) continue;
    // Pass 1 keeps only fields with an odd id.
    if (pass == 1 && !(f->fld_Get_id() & 1)) continue;
    if (!prepare_field(*f, &total)) return 0;
  }
  // With no records there is nothing to read. It succeeds without a buffer, and the result list
  // stays empty.
  if (records_.empty()) {
    trace(kModRecognise, 0);
    return 1;
  }
  // A field's records follow each other: each points at the next.
  for (size_t i = 0; i + 1 < records_.size(); ++i)
    if (names_[i + 1].empty()) records_[i]->fmt.next = &records_[i + 1]->fmt;
  // Chains across fields are built after the in-field links. They set next only on a field's last
  // record, which the in-field links left unset.
  if (pass == 2) build_chains(form);

  // A total that does not fit in 32 bits is refused before any allocation.
  if (total > UINT32_MAX) return fail(kModRecognise, kNoBuffer);
  // The buffer is zero-filled, so result areas the driver does not write read as zero.
  buffer_.reset(new (std::nothrow) uint8_t[total]());
  if (!buffer_) return fail(kModRecognise, kNoBuffer);
  // The result list is sized before the driver runs: a list that cannot
  // grow fails here, never drops a result afterwards.
  try {
    // One result is appended for each record after the driver returns.
    results_.reserve(records_.size());
  } catch (const std::bad_alloc&) {
    return fail(kModRecognise, kNoBuffer);
  }
  buffer_size_ = static_cast<uint32_t>(total);
  // The buffer size is set before the call, so BufferEnd is valid during widening.
  if (!call_driver(static_cast<uint32_t>(total))) {
    // The buffer stays as entry 0 of the result list.
    results_.assign(1, reinterpret_cast<FLDRSLT_HDR*>(buffer_.get()));
    print("文字認識  異常終了  %08x\n", last_code());
    return 0;
  }
  // Results follow records_ order, so result i belongs to names_[i].
  for (auto& r : records_) {
    results_.push_back(r->fmt.result);
    // Only records with kind bit 0x20 under Shift-JIS output, 'S', are widened, and the buffer's
    // end bounds the walk.
    if ((r->fmt.kind & 0x20) && r->fmt.out_code == 'S') widen_one_byte_result(r->fmt.result, BufferEnd());
  }
  trace(kModRecognise, 0);
  return 1;
}

}  // namespace pgctl
