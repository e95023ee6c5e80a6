// The result object and the recognition run: the sheet-ID pass, the
// assumed sheet ID, and the full pass of the chosen form.
#include "control/rcgrslt/rcgrslt.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "control/common/code_cnv.h"
#include "control/image/pgframe.h"
#include "control/match/adjadrs.h"
#include "control/image/pimg.h"
#include "outside/SHEETKEN/sheetken.h"
#include "platform/errors.h"
#include "platform/memory.h"
#include "platform/module.h"
#include "platform/registry.h"

namespace pgctl {
namespace {

constexpr uint32_t kModRecog = 0x108;
constexpr uint32_t kModRun = 0x132;
constexpr uint32_t kModIdField = 0x133;
constexpr uint32_t kNoForm = 0x01310057u;
constexpr uint32_t kPoorImage = 0xE0002800u;

// A copy of one driver result, no larger than its own size word says.
std::vector<uint8_t> copy_result(const FLDRSLT_HDR* h) {
  if (h == nullptr || h->total_bytes < sizeof(FLDRSLT_HDR)) return {};
  const uint64_t room = (static_cast<uint64_t>(h->total_bytes) - sizeof(FLDRSLT_HDR)) / sizeof(FLDRSLT_REC);
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(h->records, room));
  const auto* p = reinterpret_cast<const uint8_t*>(h);
  std::vector<uint8_t> out(p, p + sizeof(FLDRSLT_HDR) + static_cast<size_t>(n) * sizeof(FLDRSLT_REC));
  FLDRSLT_HDR head{static_cast<uint32_t>(out.size()), n};
  std::memcpy(out.data(), &head, sizeof head);
  return out;
}

}  // namespace

int read_code_kind(uint32_t* kind) {
  const std::string key = std::string(plat::kFamilyKey) + "\\OUTPUT";
  if (plat::reg_read_dword(HKEY_LOCAL_MACHINE, key.c_str(), "KindOfCode", *kind) != 0) {
    set_code(0xC10803F4u);
    return 0;
  }
  return 1;
}

CTBFMT_FIELD* id_field(const CTBFMT_HEAD& form) {
  for (CTBFMT_FIELD* f = form.head_Get_fieldfcp(); f != nullptr; f = f->fld_Get_np())
    if (f->fld_Get_id() & 1) return f;
  return nullptr;
}

BaseFormats base_formats(const PGCTL_CONTEXT& ctx) {
  BaseFormats formats;
  for (uint32_t k = 0; k < kFldKinds; ++k) {
    formats.base[k] = ctx.fmt_base[k];
    formats.count[k] = ctx.fmt_count[k];
  }
  return formats;
}

int32_t first_form_slot(const PGCTL_CONTEXT& ctx) {
  for (int32_t i = 0; i <= ctx.forms.High(); ++i)
    if (ctx.forms.Get(i) != nullptr) return i;
  return -1;
}

// ---- the result object

RcgRslt::RcgRslt(CTBFMT_HEAD* form, CImage* current, CImage* work, uint32_t page_method, const TRW_POSGRID* grid,
                 const EDGE_POSREC* edge, const TRW_PARAM* param, DIC_LIST* dic, uint32_t code_kind,
                 const char* result_path, const BaseFormats& formats)
    : form_(form), code_kind_(code_kind) {
  if (form == nullptr) raise(kNoForm);
  const uint32_t count = form->head_Get_fldcnt();
  marks_ = std::make_unique<FldMrkRslt>(current, work, page_method, grid, param, edge, count);
  chars_ = std::make_unique<FldMojRslt>(marks_.get(), current, work, page_method, grid, edge, param, dic, count,
                                        code_kind, formats);
  writer_ = std::make_unique<EditRslt>(form, marks_.get(), chars_.get(), grid, edge, work, code_kind);
  if (result_path != nullptr) path_ = result_path;
}

RcgRslt::~RcgRslt() {
  writer_.reset();
  chars_.reset();
  marks_.reset();
}

int RcgRslt::Run(const IdResults& ids) {
  if (!chars_->Recognise(*form_, 2)) return 0;
  if (!marks_->Recognise(*form_)) return 0;
  if (!ids.empty()) {
    // The ID pass's results go to the ID field's own results, found by its
    // name, each copied only as far as the result has room.
    const CTBFMT_FIELD* idf = id_field(*form_);
    const int32_t first = idf != nullptr ? chars_->FirstResult(idf->fld_Get_constname()) : -1;
    for (size_t k = 0; first >= 0 && k < ids.size(); ++k) {
      const int32_t i = first + static_cast<int32_t>(k);
      if (i > chars_->High() || (k > 0 && !chars_->Name(i)->empty())) break;
      FLDRSLT_HDR* target = chars_->MutableResult(i);
      if (target == nullptr || target->total_bytes < sizeof(FLDRSLT_HDR) || ids[k].size() < sizeof(FLDRSLT_HDR))
        continue;
      FLDRSLT_HDR src;
      std::memcpy(&src, ids[k].data(), sizeof src);
      const uint32_t room = (target->total_bytes - sizeof(FLDRSLT_HDR)) / sizeof(FLDRSLT_REC);
      const uint32_t have = static_cast<uint32_t>((ids[k].size() - sizeof(FLDRSLT_HDR)) / sizeof(FLDRSLT_REC));
      const uint32_t n = std::min({room, have, src.records});
      auto* recs = reinterpret_cast<FLDRSLT_REC*>(target + 1);
      std::memcpy(recs, ids[k].data() + sizeof(FLDRSLT_HDR), static_cast<size_t>(n) * sizeof(FLDRSLT_REC));
      target->records = n;
      target->total_bytes = static_cast<uint32_t>(sizeof(FLDRSLT_HDR) + static_cast<size_t>(n) * sizeof(FLDRSLT_REC));
      if (code_kind_ == 1) {
        // The ID pass reads two-byte codes; a JIS8 document writes one byte
        // per candidate, so each code takes its one-byte form.
        for (uint32_t r = 0; r < n; ++r)
          for (CCB_CODE& c : recs[r].cand)
            if (c.code > 0xFF) {
              const unsigned narrow = codecnv::narrow(c.code, nullptr);
              if (narrow <= 0xFF) c.code = static_cast<uint16_t>(narrow);
            }
      }
    }
  }
  print("認識結果編集開始\n");
  const uint32_t start = tick();
  const int ok = writer_->Write(path_.c_str(), (flags & 1) ? kWriteResults | kWriteAssumed : kWriteResults);
  print("認識結果編集終了  所要時間 = %d[ms]\n", static_cast<int>(elapsed_ms(start)));
  if (!ok) trace(kModRun, last_code());
  return ok;
}

int RcgRslt::RecogIdField(std::string* text, IdResults* ids) {
  if (!chars_->Recognise(*form_, 1)) return 0;
  text->clear();
  bool full = false;
  for (int32_t i = 0; i <= chars_->High(); ++i) {
    const FLDRSLT_HDR* h = chars_->Result(i);
    std::vector<uint8_t> copy = copy_result(h);
    const uint32_t n = copy.empty() ? 0 : reinterpret_cast<const FLDRSLT_HDR*>(copy.data())->records;
    const auto* recs = reinterpret_cast<const FLDRSLT_REC*>(copy.data() + sizeof(FLDRSLT_HDR));
    for (uint32_t k = 0; k < n && !full; ++k) {
      const uint16_t c = recs[k].cand[0].code;
      // 260 bytes with the terminator, cut at a whole character.
      if (text->size() + 2 > 259) {
        full = true;
        break;
      }
      text->push_back(static_cast<char>(c >> 8));
      text->push_back(static_cast<char>(c & 0xFF));
    }
    try {
      ids->push_back(std::move(copy));
    } catch (const std::bad_alloc&) {
      set_code(0xC1330008u);
      trace(kModIdField, last_code());
      return 0;
    }
  }
  return 1;
}

int RcgRslt::WriteTemplate() {
  print("空認識結果生成開始\n");
  const uint32_t start = tick();
  if (!writer_->Write(path_.c_str(), kWriteTemplate)) return 0;
  print("空認識結果生成終了  所要時間 = %d[ms]\n", static_cast<int>(elapsed_ms(start)));
  return 1;
}

// ---- the run

namespace {

// One sheet-ID pass over the page as it now lies: the ID field read on the
// aligned page and compared with every form's sheet ID. 1 with *found the
// matching slot, or -1 when no form has the text read; 0 when the pass
// failed (the code stored).
int read_sheet_id(PGCTL_CONTEXT* ctx, int32_t* slot, IdResults* ids, int32_t* found) {
  *found = -1;
  print("ID用座標補正処理開始\n");
  if (!adjadrs(ctx, 1, slot)) return 0;
  CTBFMT_HEAD* first = ctx->forms.Get(*slot);
  const CTBFMT_FSHT* fsht = first->head_Get_fshtcp();
  print("IDフィールド認識開始\n");
  std::string text;
  {
    const BaseFormats formats = base_formats(*ctx);
    std::unique_ptr<RcgRslt> pass;
    try {
      pass = std::make_unique<RcgRslt>(first, ctx->page.get(), ctx->work_page.get(), fsht->fsht_Get_idrcg(),
                                       static_cast<const TRW_POSGRID*>(ctx->position_grid),
                                       ctx->has_edge_record ? &ctx->edge_record : nullptr, &ctx->trw_param,
                                       ctx->dic_list, 32, nullptr, formats);
    } catch (const std::bad_alloc&) {
      return fail(kModRecog, 0xC1080008u);
    }
    if (ctx->work_page) ctx->work_page->Swap(CImage::kOrderWord);
    if (!pass->RecogIdField(&text, ids)) {
      const uint32_t code = last_code();
      return fail(kModRecog, (code & 0xF000FFFFu) == kPoorImage ? 0xE10822A0u : code);
    }
  }
  print("ID認識結果 = \"%s\"\n", text.c_str());
  for (int32_t i = ctx->forms.High(); i >= 0; --i) {
    const CTBFMT_HEAD* f = ctx->forms.Get(i);
    const CTBFMT_FSHT* s = f != nullptr ? f->head_Get_fshtcp() : nullptr;
    if (s == nullptr) continue;
    const char* sid = s->fsht_Get_constsid();
    std::string wide(std::strlen(sid) * 2 + 1, '\0');
    cnv_str_by_kind(wide.data(), sid, 3);
    if (std::strcmp(wide.c_str(), text.c_str()) == 0) {
      *found = i;
      return 1;
    }
  }
  return 1;
}

// Turns the current page a half turn; the working page made from it before
// is dropped, so that the next alignment copies the page as it now lies.
int half_turn(PGCTL_CONTEXT* ctx) {
  ctx->work_page.reset();
  vm_free(ctx->position_grid);
  ctx->position_grid = nullptr;
  ctx->has_edge_record = false;
  if (!ctx->page->Rotate(2)) return fail(kModRecog, last_code() | 0x01080000u);
  return 1;
}

}  // namespace

int choose_by_id(PGCTL_CONTEXT* ctx, int32_t* slot, IdResults* ids) {
  const int32_t start = *slot;
  const uint32_t rotation = ctx->page ? ctx->page->GetRotation() : 0;
  int32_t found = -1;
  if (!read_sheet_id(ctx, slot, ids, &found)) return 0;
  // Sheet edges fit a page and its half turn alike, so a page that lay a
  // quarter turn clockwise is turned upside down by the edge search. When
  // alignment turned the page and its sheet ID matches no form, the ID is
  // read once more a half turn further on; when that does not match either,
  // or cannot be read, the page is turned back as the first pass left it.
  const bool turned = ctx->page && ctx->page->GetRotation() != rotation;
  if (found < 0 && turned) {
    const uint32_t info = last_code();
    print("ID不一致  180度回転して再認識\n");
    if (!half_turn(ctx)) return 0;
    ids->clear();
    *slot = start;
    if (!read_sheet_id(ctx, slot, ids, &found)) {
      const uint32_t code = last_code();
      half_turn(ctx);
      set_code(code);
      return 0;
    }
    if (found < 0) {
      if (!half_turn(ctx)) return 0;
    } else {
      set_code(info);  // the page still lies turned from its file
    }
  }
  if (found < 0) {
    print("ID不一致\n");
    return fail(kModRecog, 0xE10822A1u);
  }
  *slot = found;
  return 1;
}

namespace {

constexpr uint32_t kModLayout = 0x126;

// SHEETKEN's entries as the page library calls them.
using KshLoadParam = decltype(&KSH_loadparam);
using KshRestore = decltype(&KSH_restrdict);
using KshAddrPatch = decltype(&KSH_dic_addrpatch);
using KshIdentify = decltype(&KSH_identify);

// SHEETKEN for one identification: loaded on construction, freed after.
struct SheetKen {
  plat::Module module = nullptr;
  ~SheetKen() {
    if (module) plat::free_library(module);
  }
  void* entry(const char* name) const {
    void* p = plat::get_proc(module, name);
    if (p == nullptr) raise(plat::GetLastError() != 0 ? plat::GetLastError() : 127u);
    return p;
  }
};

struct DictHold {
  bool held = false;
  ~DictHold() {
    if (held) dict_mutex().release();
  }
};

}  // namespace

int identify_by_layout(PGCTL_CONTEXT* ctx, int32_t* slot) {
  *slot = -1;
  try {
    SheetKen ken;
    ken.module = plat::load_library("SHEETKEN.DLL");
    if (!ken.module) raise(plat::GetLastError() != 0 ? plat::GetLastError() : 126u);
    auto load_param = reinterpret_cast<KshLoadParam>(ken.entry("KSH_loadparam"));
    auto restore = reinterpret_cast<KshRestore>(ken.entry("KSH_restrdict"));
    auto patch = reinterpret_cast<KshAddrPatch>(ken.entry("KSH_dic_addrpatch"));
    auto identify = reinterpret_cast<KshIdentify>(ken.entry("KSH_identify"));
    KSH_PARAM param{};
    if (const uint32_t r = load_param(&param)) raise(r);
    const uint32_t start = tick();
    DictHold hold;
    const uint32_t w = dict_mutex().wait(dict_mutex_settings().match_wait_ms);
    if (w == 258) raise(0xC1260079u);
    if (w != 0) raise(w | 0x01260000u);
    hold.held = true;
    if (!ctx->layout_mapping) {
      ctx->layout_mapping = adj_restore_layout(
          ctx->layout_path, [&](const void* image, void** out) { return restore(image, out, &param); });
      if (!ctx->layout_mapping) raise(last_code());
    }
    void* dict = ctx->layout_mapping->memory.data();
    patch(dict);
    print("帳票レイアウト識別辞書のロード 所用時間 = %d\n", static_cast<int>(elapsed_ms(start)));
    if (!ctx->page) raise(0x0126000Du);
    ctx->page->Swap(CImage::kOrderByte);
    TRW_IMAGE view{};
    pimg_SetTrwImage(ctx->page.get(), &view);
    KSH_RESULT result{};
    alignas(8) uint8_t work[256] = {};
    if (const uint32_t r = identify(&view, dict, &result, work, &param)) raise(r);
    result.title[sizeof result.title - 1] = 0;
    const char* title = result.title;
    print("帳票レイアウト識別 所用時間 = %d\n", static_cast<int>(elapsed_ms(start)));
    print("  識別結果：この帳票は、「%s」です\n", title);
    for (int32_t i = ctx->forms.High(); i >= 0; --i) {
      const CTBFMT_HEAD* f = ctx->forms.Get(i);
      if (f != nullptr && f->head_Get_bodycp() != nullptr &&
          std::strcmp(f->head_Get_bodycp()->body_Get_consttitle(), title) == 0) {
        *slot = i;
        return 1;
      }
    }
    raise(0xE126224Cu);
  } catch (const Failure& f) {
    return fail(kModLayout, f.code);
  }
}

int assumed_id_results(const CTBFMT_HEAD& form, const char* text, IdResults* ids) {
  const CTBFMT_FIELD* f = id_field(form);
  if (f == nullptr) {
    set_code(0xC000000Du);
    return 0;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (const CTBFMT_RECT* r = f->fld_Get_rectfp(); r != nullptr; r = r->rect_Get_np()) {
    if (r->rect_Get_type() & tbf::RECT_INVALID) continue;
    // Sized from the rectangle's columns: a short ID leaves empty records,
    // a long one loses what does not fit.
    const uint32_t cols = r->rect_Get_cols();
    std::vector<uint8_t> block(sizeof(FLDRSLT_HDR) + static_cast<size_t>(cols) * sizeof(FLDRSLT_REC), 0);
    const FLDRSLT_HDR head{static_cast<uint32_t>(block.size()), cols};
    std::memcpy(block.data(), &head, sizeof head);
    auto* recs = reinterpret_cast<FLDRSLT_REC*>(block.data() + sizeof(FLDRSLT_HDR));
    for (uint32_t k = 0; k < cols && *p != 0; ++k) {
      unsigned code;
      if (codecnv::sjis_double(p)) {
        code = (static_cast<unsigned>(p[0]) << 8) | p[1];
        p += 2;
      } else {
        code = codecnv::widen(*p, 0);
        p += 1;
      }
      recs[k].cand[0].code = static_cast<uint16_t>(code);
    }
    ids->push_back(std::move(block));
  }
  return 1;
}

int recognise_form(PGCTL_CONTEXT* ctx, int32_t* slot, bool assumed, const IdResults& ids, const char* path) {
  uint32_t kind = 0;
  if (!read_code_kind(&kind)) return fail(kModRecog, last_code());
  print("全面用座標補正開始\n");
  if (!adjadrs(ctx, 2, slot)) return 0;
  if (ctx->work_page) ctx->work_page->Swap(CImage::kOrderWord);
  CTBFMT_HEAD* form = ctx->forms.Get(*slot);
  const CTBFMT_FSHT* fsht = form != nullptr ? form->head_Get_fshtcp() : nullptr;
  const uint32_t method = fsht != nullptr ? fsht->fsht_Get_pagercg() : 1;
  const BaseFormats formats = base_formats(*ctx);
  std::unique_ptr<RcgRslt> obj;
  try {
    obj = std::make_unique<RcgRslt>(form, ctx->page.get(), ctx->work_page.get(), method,
                                    static_cast<const TRW_POSGRID*>(ctx->position_grid),
                                    ctx->has_edge_record ? &ctx->edge_record : nullptr, &ctx->trw_param,
                                    ctx->dic_list, kind, path, formats);
  } catch (const std::bad_alloc&) {
    return fail(kModRecog, 0xC1080008u);
  }
  if (assumed) obj->flags |= 1;
  return obj->Run(ids);
}

}  // namespace pgctl
