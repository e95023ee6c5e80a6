// Forms in slots and the base field formats.
//
//   paths              split_folder, error_list_path, dictionary_path
//   one form           open_one_form, close_one_slot, expand_partial_form
//   exports            Q4vaOpenFormat, Q4vaOpenFormatEx, Q4vaCloseFormat,
//                      Q4vaCloseFormatEx
//   base formats       read_base_formats, release_base_formats,
//                      VeskGetFldKindCnt, VeskGetFLDFMTBase
#include <fcntl.h>
#include <strings.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "control/APIs/pgctx.h"
#include "control/image/pgframe.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace pgctl {
namespace {

// Each export's code is passed to fail or trace, identifying which call failed.
constexpr uint32_t kOpenFormat = 0x103;
constexpr uint32_t kCloseFormat = 0x104;
constexpr uint32_t kOpenOne = 0x10A;
constexpr uint32_t kOpenFormatEx = 0x10C;
constexpr uint32_t kCloseFormatEx = 0x10D;
// Paths are checked as length + 1 against this room, so at most 259 characters are allowed.
constexpr size_t kPathRoom = 260;

// Where the file name of a path starts: after the last '\' or '/', else
// after the last ':', else at 0. A '\' that is the second byte of a
// Shift-JIS character does not count.
size_t name_start(const std::string& path) {
  // For "C:\forms\a.def", the last '\' is at 8, so the name starts at 9; for "A:b.def", only ':'
  // at 1 is found, giving 2. A lead byte in the last position makes the loop end.
  size_t slash = std::string::npos, colon = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (plat::sjis_lead(c)) {
      ++i;  // lead byte: skip the trail byte
      continue;
    }
    if (c == '\\' || c == '/') slash = i;
    if (c == ':') colon = i;
  }
  if (slash != std::string::npos) return slash + 1;
  if (colon != std::string::npos) return colon + 1;
  return 0;
}

// Whether a form is aligned or identified by sheet matching, and so needs
// its matching dictionary.
bool uses_matching(const CTBFMT_HEAD& form) {
  // A form without a sheet record also counts as needing its dictionary.
  const CTBFMT_FSHT* fsht = form.head_Get_fshtcp();
  return !fsht || fsht->fsht_Get_idrcg() == 1 || fsht->fsht_Get_pagercg() == 1;
}

}  // namespace

// "a/form.def" gives "a/form.err", and "form." gives "form.err". "dir.v2/form" has no dot in its
// name, so it gives "dir.v2/form.err".
std::string error_list_path(const char* path) {
  std::string p(path);
  // Only the file name is searched for its '.', so a dot in a folder name
  // never sends the list into another folder.
  const size_t start = name_start(p);
  const size_t dot = p.rfind('.');
  if (dot != std::string::npos && dot >= start) return p.substr(0, dot + 1) + "err";
  return p + ".err";
}

// The result is the definition's folder followed by the source name from the form's feature
// record. With no feature record, only the folder is returned. A form that needs no matching gets
// an empty string.
std::string dictionary_path(const char* path, const CTBFMT_HEAD& form) {
  if (!uses_matching(form)) return {};
  std::string p(path);
  std::string out = p.substr(0, name_start(p));
  if (const CTBFMT_FTR* ftr = form.head_Get_ftrcp()) out += static_cast<const char*>(ftr->ftr_Get_constsrc());
  return out;
}

// The form goes into the lowest empty slot, or High() + 1 when every slot is taken. The slot is
// reported before any step can fail.
int open_one_form(PGCTL_CONTEXT* ctx, const char* path, int partial, int32_t* slot) {
  int32_t s = 0;
  while (s <= ctx->forms.High() && ctx->forms.Get(s)) ++s;
  if (slot) *slot = s;
  uint32_t code = 0;
  try {
    const std::string errpath = error_list_path(path);
    print("書式定義体展開開始 \n");
    const uint32_t start = tick();
    std::unique_ptr<CTBFMT_HEAD> head(new (std::nothrow) CTBFMT_HEAD);
    if (!head) raise(0xC10A0008u);
    // Status 1 marks a partial open, which expand_partial_form later looks for.
    if (partial) head->head_Put_sts(1);
    const int32_t rc = head->head_Make_Class(path, errpath.c_str());
    // A result whose top two bits are both set, such as any code starting with 0xC, is a failure
    // and is raised as it stands.
    if ((static_cast<uint32_t>(rc) >> 30) == 3) raise(static_cast<uint32_t>(rc));
    print("書式定義体展開終了  所要時間 = %d[ms]\n", static_cast<int>(elapsed_ms(start)));
    // The path is kept per slot so the form can later be closed by name or reopened in full.
    std::unique_ptr<String> name(new (std::nothrow) String(path));
    if (!name) raise(0xC10A0008u);
    // A plain pointer is kept for the dictionary lookup below, after head has been handed to the
    // slot table.
    CTBFMT_HEAD* form = head.get();
    if (!ctx->form_paths.Put(s, name)) raise(0xC10A0001u);
    if (!ctx->forms.Put(s, head)) {
      // The path is removed again so the slot is not left holding a path without a form.
      ctx->form_paths.Erase(s);
      raise(0xC10A0001u);
    }
    const std::string dict = dictionary_path(path, *form);
    if (!dict.empty()) {
      if (dict.size() + 1 > kPathRoom) raise(0xE10A2240u);
      std::unique_ptr<String> d(new (std::nothrow) String(dict.c_str()));
      if (!d) raise(0xC10A0008u);
      if (!ctx->dict_paths.Put(s, d)) raise(0xC10A0001u);
    } else {
      // Any dictionary path left by an earlier form in this slot is dropped.
      ctx->dict_paths.Erase(s);
    }
    return 1;
  } catch (const Failure& f) {
    code = f.code;
  } catch (...) {
    // Memory ran short (the string class throws its status code 8).
    code = 0xC10A0008u;
  }
  // A failure after the form was stored (its dictionary path) leaves it open.
  return fail(kOpenOne, code);
}

// The mapping count goes down only for a slot that had a dictionary path and a mapping, and never
// below zero.
void close_one_slot(PGCTL_CONTEXT* ctx, int32_t slot) {
  ctx->forms.Erase(slot);
  ctx->form_paths.Erase(slot);
  if (ctx->dict_paths.Get(slot)) {
    ctx->dict_paths.Erase(slot);
    if (ctx->dict_mappings.Get(slot)) {
      ctx->dict_mappings.Erase(slot);
      if (ctx->open_mappings) --ctx->open_mappings;
    }
  }
}

// Only forms opened partially are reopened; any other slot returns 1 untouched. The path is copied
// before the close erases it. The form may land in a lower free slot, which is reported through
// slot.
int expand_partial_form(PGCTL_CONTEXT* ctx, int32_t* slot) {
  CTBFMT_HEAD* form = ctx->forms.Get(*slot);
  if (!form || form->head_Get_sts() != 1) return 1;
  const std::string path(static_cast<const char*>(*ctx->form_paths.Get(*slot)));
  close_one_slot(ctx, *slot);
  return open_one_form(ctx, path.c_str(), 0, slot);
}

namespace {

// Opens the forms in array order; the first failure stops (forms opened
// before it stay open). Raises the failure's code.
void open_forms(PGCTL_CONTEXT* ctx, uint32_t count, const char* const* paths, int partial) {
  if (!paths) raise(0xC1030057u);
  for (uint32_t i = 0; i < count; ++i) {
    if (!paths[i]) raise(0xC1030057u);
    int32_t slot = 0;
    // last_code gives the code that open_one_form's fail recorded.
    if (!open_one_form(ctx, paths[i], partial, &slot)) raise(last_code());
  }
}

}  // namespace

}  // namespace pgctl

extern "C" {

// A zero count succeeds without touching the context. More than one form opens each partially; a
// single form opens in full.
int Q4vaOpenFormat(PGCTL_LIBRARY* block, uint32_t count, const char* const* paths) {
  using namespace pgctl;
  print("VeskOpenFormat() start\n");
  print("count of Format = %d\n", static_cast<int>(count));
  if (paths && count) print("format = %s ...\n", paths[0] ? paths[0] : "");
  clear_stale(false);
  uint32_t code = 0;
  try {
    if (!block || !block->context) raise(0x01030057u);
    if (count == 0) {
      print("VeskOpenFormat() success\n");
      return 1;
    }
    open_forms(block->context, count, paths, count > 1 ? 1 : 0);
    print("VeskOpenFormat() success\n");
    return 1;
  } catch (const Failure& f) {
    code = f.code;
  } catch (...) {
    code = 0xC1030008u;
  }
  trace2(kOpenFormat, code, count);
  code = make_error(code);
  set_code(code);
  print("VeskOpenFormat() fail %08x\n", code);
  return 0;
}

// Only one layout is allowed per library, so a second call with a layout already set is refused.
// The layout file must resolve and open for reading and writing; it is closed at once. The length
// check also applies to an empty string. With a layout, forms open in full, and the layout is
// recorded only after every form has opened.
int Q4vaOpenFormatEx(PGCTL_LIBRARY* block, uint32_t count, const char* const* paths, const char* layout_path) {
  using namespace pgctl;
  uint32_t code = 0;
  try {
    if (!block || !block->context) raise(0xC1030057u);
    PGCTL_CONTEXT* ctx = block->context;
    if (ctx->layout_path.GetLength() != 0) raise(0xC10C0057u);
    const bool layout = layout_path && layout_path[0];
    if (layout) {
      std::string resolved;
      if (plat::resolve_path(layout_path, resolved) != 0) raise(0xC10C0057u);
      const int fd = ::open(resolved.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) raise(0xC10C0057u);
      plat::close_descriptor(fd);
    }
    if (layout_path && std::strlen(layout_path) + 1 > kPathRoom) raise(0xC10C0057u);
    if (count) open_forms(ctx, count, paths, layout ? 0 : (count > 1 ? 1 : 0));
    ctx->layout_path = layout ? layout_path : "";
    return 1;
  } catch (const Failure& f) {
    code = f.code;
  } catch (...) {
    code = 0xC1030008u;
  }
  return fail(kOpenFormat, code);
}

// Each path closes at most one slot. The slots are searched from the highest down and compared
// without regard to case. Paths with no match are passed over. A null path stops the call with
// failure, leaving earlier paths closed. A count of 0 closes every form.
int Q4vaCloseFormat(PGCTL_LIBRARY* block, uint32_t count, const char* const* paths) {
  using namespace pgctl;
  clear_stale(false);
  print("VeskCloseFormat() start\n");
  if (!block || !block->context || (count > 0 && !paths)) {
    return fail(kCloseFormat, 0xC1040057u);
  }
  PGCTL_CONTEXT* ctx = block->context;
  if (count > 0) {
    print("  count of Format = %d\n", static_cast<int>(count));
    print("  format = %s ...\n", paths[0] ? paths[0] : "");
    for (uint32_t i = 0; i < count; ++i) {
      if (!paths[i]) {
        return fail(kCloseFormat, 0xC1040057u);
      }
      for (int32_t s = ctx->forms.High(); s >= 0; --s) {
        const String* p = ctx->form_paths.Get(s);
        if (ctx->forms.Get(s) && p && strcasecmp(*p, paths[i]) == 0) {
          close_one_slot(ctx, s);
          break;
        }
      }
    }
  } else {
    print("  全書式定義体を開放\n");
    for (int32_t s = ctx->forms.High(); s >= 0; --s)
      if (ctx->forms.Get(s)) close_one_slot(ctx, s);
  }
  trace(kCloseFormat, last_code());
  print("VeskCloseFormat() success\n");
  return 1;
}

// The forms are closed before the layout name is compared, so a mismatch fails with them already
// closed. A null layout_path skips the comparison.
int Q4vaCloseFormatEx(PGCTL_LIBRARY* block, uint32_t count, const char* const* paths, const char* layout_path) {
  using namespace pgctl;
  if (!Q4vaCloseFormat(block, count, paths)) return 0;
  PGCTL_CONTEXT* ctx = block->context;
  if (layout_path && strcasecmp(layout_path, ctx->layout_path) != 0) {
    return fail(kCloseFormatEx, 0xC10D0057u);
  }
  // This library's use of the layout dictionary's shared memory ends here.
  ctx->layout_mapping.reset();
  try {
    ctx->layout_path = "";
  } catch (...) {
    return fail(kCloseFormatEx, 0xC10D0008u);
  }
  return 1;
}

}  // extern "C"

namespace pgctl {

namespace {
// The letters are in kind order: entry k names the registry values of field kind k.
constexpr const char* kKindLetters[kFldKinds] = {"HA", "PA", "HK", "PK", "MK"};
}

// Kind k reads BaseFieldFormat + its letters + Count, and falls back to 1 if the value is missing
// or 0. With PA and a count of 2, it reads BaseFieldFormatPA0 and PA1. Each area starts zeroed,
// and each value is cut to kFldFmtSize, so missing values leave zeros.
void read_base_formats(PGCTL_CONTEXT* ctx) {
  const std::string key = std::string(plat::kFamilyKey) + "\\OUTPUT";
  for (uint32_t k = 0; k < kFldKinds; ++k) {
    // Value names are composed here, per call, so that opens in several
    // threads do not share a buffer.
    const std::string base = std::string("BaseFieldFormat") + kKindLetters[k];
    uint32_t count = 0;
    if (plat::reg_read_dword(HKEY_LOCAL_MACHINE, key.c_str(), (base + "Count").c_str(), count) != 0 || count == 0)
      count = 1;
    const uint64_t bytes = static_cast<uint64_t>(count) * kFldFmtSize;
    uint8_t* area = new (std::nothrow) uint8_t[bytes]();
    if (!area) raise(0xC0000008u);
    // The area is stored before its values are read, so kinds read before a later allocation
    // failure are still released by release_base_formats.
    ctx->fmt_base[k] = area;
    ctx->fmt_count[k] = count;
    for (uint32_t i = 0; i < count; ++i) {
      std::vector<uint8_t> value;
      if (plat::reg_read_binary(HKEY_LOCAL_MACHINE, key.c_str(), (base + std::to_string(i)).c_str(), value) == 0)
        std::memcpy(area + static_cast<size_t>(i) * kFldFmtSize, value.data(),
                    std::min<size_t>(value.size(), kFldFmtSize));
    }
  }
}

void release_base_formats(PGCTL_CONTEXT* ctx) {
  for (uint32_t k = 0; k < kFldKinds; ++k) {
    delete[] ctx->fmt_base[k];
    ctx->fmt_base[k] = nullptr;
    ctx->fmt_count[k] = 0;
  }
}

}  // namespace pgctl

extern "C" {

// The argument is ignored, and every call returns the same kind count.
uint32_t VeskGetFldKindCnt(uint32_t) { return pgctl::kFldKinds; }

// The size check rejects blocks whose size does not match this library. areas and counts need room
// for kFldKinds entries each. They receive the context's own areas, which stay valid only until
// release_base_formats runs.
int VeskGetFLDFMTBase(PGCTL_LIBRARY* block, uint8_t** areas, uint32_t* counts) {
  if (!block || block->size != kPgctlLibrarySize || !block->context || !areas || !counts) {
    pgctl::set_code(87);
    return 0;
  }
  for (uint32_t k = 0; k < pgctl::kFldKinds; ++k) {
    areas[k] = block->context->fmt_base[k];
    counts[k] = block->context->fmt_count[k];
  }
  return 1;
}

}  // extern "C"
