// Applying character categories to a field: the category bits, the
// category-limit characters, and with them the attribute, rectangle type and
// font bits they go with. The defaults of a new field and the field property
// sheet both apply through here.
//
// Index
//   ApplyCategories   the field's own set, then each rectangle and character
//   ApplyCategory     one category set: flags and limit characters
#include <algorithm>
#include <cstring>
#include <vector>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"
#include "control/common/code_cnv.h"

namespace sheetwright {

namespace {

constexpr uint32_t kLocCategories = 1896;
constexpr const char* kTxtBadLimit = "字種限定に無効な文字が指示されています。";

void put16(ERR_BLOCK& b, size_t offset, uint16_t v) {
  b.details[offset] = static_cast<uint8_t>(v);
  b.details[offset + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

int CSheetwrightView::ApplyCategories(CTBFMT_FIELD& field, CTBFMT_RECT* rect, uint32_t set, uint32_t keep,
                                      const char* limit, uint16_t attr, uint16_t type, uint16_t font,
                                      uint16_t kept_font) {
  // Rectangles without character records read the field's own set.
  if (!rect) {
    for (CTBFMT_RECT* r = field.fld_Get_rectfp(); r; r = r->rect_Get_np())
      if (!r->rect_Get_charfp()) {
        if (int rc = ApplyCategory(field, *field.fld_Get_Catp(), set, keep, limit)) return rc;
        break;
      }
  }
  // The attribute, when the caller gives one.
  if (attr != 0)
    if (int32_t rc = field.fld_Put_attr(attr)) {
      put16(g_ErrBlock, 0, attr);
      ReportModelError(rc, 1, kLocCategories, 24);
      return 3;
    }
  // The rectangle type and font bits of the rectangle, or of all of them.
  for (CTBFMT_RECT* r = rect ? rect : field.fld_Get_rectfp(); r; r = rect ? nullptr : r->rect_Get_np()) {
    if (type != 0)
      if (int32_t rc = r->rect_Put_type(type)) {
        put16(g_ErrBlock, 0, type);
        ReportModelError(rc, 2, kLocCategories, 24);
        return 4;
      }
    // Printed in Windows fonts.
    if (type & 0x100) {
      const uint16_t current = r->rect_Get_wtafont();
      const uint16_t bits = static_cast<uint16_t>((current & kept_font) | (font & ~kept_font));
      if (int32_t rc = r->rect_Put_wtafont(bits)) {
        put16(g_ErrBlock, 0, font);
        put16(g_ErrBlock, 2, current);
        PutErrDetail32(g_ErrBlock, 4, static_cast<uint32_t>(rc));
        put16(g_ErrBlock, 8, kept_font);
        ReportModelError(rc, 3, kLocCategories, 24);
        return 5;
      }
    }
    for (CTBFMT_CHAR* c = r->rect_Get_charfp(); c; c = c->char_Get_np())
      if (int rc = ApplyCategory(field, *c->char_Get_Catp(), set, keep, limit)) return rc;
  }
  return 0;
}

int CSheetwrightView::ApplyCategory(CTBFMT_FIELD& field, CTBFMT_CAT& cat, uint32_t set, uint32_t keep,
                                    const char* limit) {
  const uint16_t ftype = field.fld_Get_type(), fattr = field.fld_Get_attr();
  auto put_flags = [&](uint32_t flags) {
    const uint32_t old = cat.cat_Get_catflg();
    if (int32_t rc = cat.cat_Put_catflg(flags, ftype, fattr)) {
      PutErrDetail32(g_ErrBlock, 0, set);
      PutErrDetail32(g_ErrBlock, 4, old);
      PutErrDetail32(g_ErrBlock, 8, flags);
      PutErrDetail32(g_ErrBlock, 12, keep);
      put16(g_ErrBlock, 16, ftype);
      put16(g_ErrBlock, 18, fattr);
      ReportModelError(rc, 1, kLocCategories, 40);
      return 1;
    }
    return 0;
  };
  // The converter writes up to twice its input plus three bytes; the
  // buffer is never smaller than the 512 bytes the limit list holds.
  auto put_limit = [&]() {
    const size_t length = std::strlen(limit);
    std::vector<char> buffer(std::max<size_t>(512, 2 * std::min<size_t>(length, 1023) + 3), 0);
    if (cnv_zen_to_hankana(limit, buffer.data()) == 0) {
      MessageBoxRequest r{kTxtBadLimit, MB_OK | MB_ICONSTOP, 0};
      ShowMessageBox(r);
      return 2;
    }
    if (int32_t rc = cat.cat_Put_cattbl(buffer.data(), ftype, fattr)) {
      PutErrDetailText(g_ErrBlock, 0, buffer.data(), 28);
      put16(g_ErrBlock, 28, ftype);
      put16(g_ErrBlock, 30, fattr);
      ReportModelError(rc, 2, kLocCategories, 40);
      return 2;
    }
    return 0;
  };
  // A class to set goes in before the limit characters.
  if (set != 0) {
    if (put_flags((cat.cat_Get_catflg() & keep) | (set & ~keep))) return 1;
    return limit ? put_limit() : 0;
  }
  // With none, the limit characters go in before the flags are cleared.
  if (limit)
    if (int rc = put_limit()) return rc;
  return put_flags(cat.cat_Get_catflg() & keep);
}

}  // namespace sheetwright
