// The mark part of a page's result object.
#include "control/mark/fldmrkrslt.h"

#include <algorithm>
#include <new>
#include <string>

#include "control/APIs/pgctx.h"
#include "control/image/pgframe.h"
#include "control/image/pimg.h"
#include "platform/registry.h"

namespace pgctl {
namespace {

constexpr uint32_t kModRecognise = 0x152;
constexpr uint32_t kModBuild = 0x153;
constexpr uint32_t kModCleanup = 0x154;
// Only the construction code is raised as it is; the others go through fail, which adds severity,
// so kBadField is stored as 0xC1530057.
constexpr uint32_t kBadConstruction = 0x01510057u;
constexpr uint32_t kNoSlots = 0xC1520008u;
constexpr uint32_t kNoMemory = 0xC1530008u;
constexpr uint32_t kBadField = 0x01530057u;
constexpr uint32_t kCleanupFailed = 0x01540057u;

}  // namespace

// Doubling both sides keeps the + 0.5 in integers: dpi 200 and 10 tenths (1 mm) give (4000 + 254)
// / 508 = 8, while 7.87 + 0.5 also cuts to 8.
uint32_t tenth_mm_to_pixels(uint32_t dpi, uint32_t tenths) {
  // dpi × tenths × 0.1 / 25.4 + 0.5, cut: exact in integers.
  return static_cast<uint32_t>((2ull * dpi * tenths + 254) / 508);
}

FldMrkRslt::FldMrkRslt(CImage* current, CImage* work, uint32_t page_method, const TRW_POSGRID* grid,
                       const TRW_PARAM* param, const EDGE_POSREC* edge, uint32_t field_count)
    : current_(current), work_(work), page_method_(page_method), grid_(grid), param_(param), edge_(edge) {
  // Zero fields is refused whatever the method.
  bool ok = field_count != 0;
  switch (page_method) {
    case kPageMethodNone: break;
    case kPageMethodMatch: ok = ok && grid != nullptr && param != nullptr; break;
    case kPageMethodEdge:
    case kPageMethodEdge4: ok = ok && edge != nullptr; break;
    // Any other method value is refused.
    default: ok = false;
  }
  if (!ok) raise(kBadConstruction);
  try {
    // Slots are indexed by field sequence number minus 1.
    slots_.resize(field_count);
  } catch (const std::bad_alloc&) {
    raise(kNoSlots);
  }
  const std::string key = std::string(plat::kFamilyKey) + "\\OUTPUT";
  // Bit 0 of ImageFilter turns on ImgFvlcut for each rectangle in build_record; a missing value
  // gives 0.
  image_filter_ = plat::reg_get_dword(HKEY_LOCAL_MACHINE, key.c_str(), "ImageFilter", 0);
}

const MarkSlot* FldMrkRslt::Slot(uint32_t seq) const {
  // Sequence numbers start at 1; 0, or one past the slot count, gives null.
  if (seq == 0 || seq > slots_.size()) return nullptr;
  return &slots_[seq - 1];
}

const TRW_MRKINFO* FldMrkRslt::Record(uint32_t seq) const {
  const MarkSlot* s = Slot(seq);
  if (s == nullptr) return nullptr;
  // A slot marked as read with characters holds no record, so it gives null just as an empty one
  // does.
  return s->state == MarkSlot::State::record && s->record ? &s->record->info : nullptr;
}

void FldMrkRslt::MarkReadWithCharacters(uint32_t seq) {
  if (seq == 0 || seq > slots_.size()) return;
  // Dropping the record but leaving the slot non-empty makes Recognise skip this field.
  slots_[seq - 1].record.reset();
  slots_[seq - 1].state = MarkSlot::State::read_with_characters;
}

void FldMrkRslt::keep(uint32_t seq, std::unique_ptr<MarkRecord> rec) {
  // The caller must already have checked that seq lies in 1..size.
  slots_[seq - 1].record = std::move(rec);
  slots_[seq - 1].state = MarkSlot::State::record;
}

int FldMrkRslt::build_record(CTBFMT_FIELD& field, const TRW_IMAGE& work_view, std::vector<TRW_MRKINFO*>& list) {
  const uint32_t seq = field.fld_Get_seq();
  // The slot array has one entry per field; a sequence number outside it
  // would land beyond the array.
  if (seq == 0 || seq > slots_.size()) return fail(kModBuild, kBadField);
  const uint32_t valid = field.fld_Get_Valid_rectcnt();
  std::unique_ptr<MarkRecord> rec;
  try {
    rec = std::make_unique<MarkRecord>();
    // The entries are sized to the valid count, and the loop below never writes past it.
    rec->rects.resize(valid);  // zeroed entries
  } catch (const std::bad_alloc&) {
    return fail(kModBuild, kNoMemory);
  }
  TRW_MRKINFO& info = rec->info;
  info.seq = static_cast<uint16_t>(seq);
  info.markcnt = field.fld_Get_markcnt();
  info.rectcnt = static_cast<uint16_t>(valid);
  info.attr = field.fld_Get_attr();
  info.thres = field.fld_Get_thres();
  // With no valid rectangles, the record carries null rather than a pointer into an empty vector.
  info.rects = rec->rects.empty() ? nullptr : rec->rects.data();
  info.markform1 = field.fld_Get_markform1();
  info.markform2 = field.fld_Get_markform2();
  info.result = 0;

  uint32_t xdpi = 0, ydpi = 0;
  work_->GetDpi(&xdpi, &ydpi);
  TRW_IMAGE view = work_view;
  size_t next = 0;
  // INVALID rectangles are passed over: one entry per valid rectangle, and
  // none written beyond the array.
  for (CTBFMT_RECT* r = field.fld_Get_rectfp(); r != nullptr && next < rec->rects.size(); r = r->rect_Get_np()) {
    if (r->rect_Get_type() & tbf::RECT_INVALID) continue;
    TRW_MRKRECT& e = rec->rects[next++];
    e.markinf1 = r->rect_Get_markinf1();
    e.markinf2 = r->rect_Get_markinf2();
    // Corners run left-top, left-bottom, right-bottom, right-top, and each is mapped onto the page
    // separately.
    const TRW_POINT form[4] = {{r->rect_Get_leftx(), r->rect_Get_lefty()},
                               {r->rect_Get_leftx(), r->rect_Get_righty()},
                               {r->rect_Get_rightx(), r->rect_Get_righty()},
                               {r->rect_Get_rightx(), r->rect_Get_lefty()}};
    TRW_POINT page[4];
    for (int i = 0; i < 4; ++i) {
      // On a mapping failure the partial record is still kept, so the slot is no longer empty and
      // a later Recognise skips it. The code is traced from the last code as it stands, not made
      // an error.
      if (!cnvimgadr_point(form[i], &page[i], grid_, edge_, work_)) {
        const uint32_t c = last_code();
        trace(kModBuild, c);
        keep(seq, std::move(rec));
        return 0;
      }
      e.corner[i] = {static_cast<uint16_t>(page[i].x), static_cast<uint16_t>(page[i].y)};
    }
    // The box encloses the four mapped corners; the swaps fix a mapping that mirrors the sides.
    IPP_BOX box{std::min(page[0].x, page[1].x), std::min(page[0].y, page[3].y), std::max(page[2].x, page[3].x),
                std::max(page[1].y, page[2].y)};
    if (box.left > box.right) std::swap(box.left, box.right);
    if (box.top > box.bottom) std::swap(box.top, box.bottom);
    int rc = 0;
    if (image_filter_ & 1) rc = engines().ImgFvlcut(&view, &box);
    // The noise size is the rectangle's value in tenths of a mm, converted per axis. If either
    // axis gives 0 pixels, the noise cut is skipped.
    const uint32_t nx = tenth_mm_to_pixels(xdpi, r->rect_Get_nr());
    const uint32_t ny = tenth_mm_to_pixels(ydpi, r->rect_Get_nr());
    if (rc >= 0 && nx != 0 && ny != 0)
      rc = engines().ImgNoisecut(&view, &box, static_cast<int32_t>(nx), static_cast<int32_t>(ny));
    if (rc < 0) {
      keep(seq, std::move(rec));
      return fail(kModCleanup, kCleanupFailed);
    }
  }
  try {
    // The pointer targets the heap record, so it stays valid after the unique_ptr moves into the
    // slot.
    list.push_back(&rec->info);
  } catch (const std::bad_alloc&) {
    return fail(kModBuild, kNoMemory);
  }
  keep(seq, std::move(rec));
  trace(kModBuild, 0);
  return 1;
}

int FldMrkRslt::Recognise(CTBFMT_HEAD& form) {
  const CTBFMT_PMARK* pmark = form.head_Get_pmarkcp();
  // A form without a page mark passes 0.
  const int32_t pagemark = pmark != nullptr ? static_cast<int32_t>(pmark->pmark_Get_form1()) : 0;
  std::vector<TRW_MRKINFO*> list;
  try {
    // The reserve leaves room for one entry per slot plus the null terminator.
    list.reserve(slots_.size() + 1);
  } catch (const std::bad_alloc&) {
    return fail(kModRecognise, kNoMemory);
  }
  bool any = false;
  for (const CTBFMT_FIELD* f = form.head_Get_fieldfcp(); f != nullptr; f = f->fld_Get_np()) {
    const uint32_t seq = f->fld_Get_seq();
    // A field counts when its slot is empty or its number is out of range. The out-of-range case
    // then fails in build_record.
    if (f->fld_Get_type() == tbf::MARK && !(seq != 0 && seq <= slots_.size() && slots_[seq - 1].state != MarkSlot::State::empty))
      any = true;
  }
  // The outside libraries see the pages in byte order 1.
  TRW_IMAGE work_view{}, cur_view{};
  if (any) {
    // A work page is needed only when some record is still to be built.
    if (work_ == nullptr) return fail(kModRecognise, kBadField);
    work_->Swap(CImage::kOrderByte);
    pimg_SetTrwImage(work_, &work_view);
  }
  for (CTBFMT_FIELD* f = form.head_Get_fieldfcp(); f != nullptr; f = f->fld_Get_np()) {
    if (f->fld_Get_type() != tbf::MARK) continue;
    const uint32_t seq = f->fld_Get_seq();
    // Filled slots are skipped, so calling Recognise again builds only the fields that still lack
    // a record.
    if (seq != 0 && seq <= slots_.size() && slots_[seq - 1].state != MarkSlot::State::empty) continue;
    if (!build_record(*f, work_view, list)) return 0;
  }
  // The list ends with null; a size above 1 means this call built at least one record.
  list.push_back(nullptr);
  uint32_t code = 0;
  if (list.size() > 1) {
    const TRW_IMAGE* cur = nullptr;
    // The current page is optional, and null is passed when it is absent.
    if (current_ != nullptr) {
      current_->Swap(CImage::kOrderByte);
      pimg_SetTrwImage(current_, &cur_view);
      cur = &cur_view;
    }
    code = engines().ChkOvrMrks(cur, &work_view, list.data(), param_, pagemark);
    // Only codes with both severity bits set fail the call. Other codes are traced and answered
    // with 1 without being stored.
    if ((code & 0xC0000000u) == 0xC0000000u) {
      set_code(code);
      trace(kModRecognise, code);
      return 0;
    }
  }
  trace(kModRecognise, code);
  return 1;
}

}  // namespace pgctl
