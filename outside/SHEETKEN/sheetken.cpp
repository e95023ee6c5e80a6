// The layout-identification entries, over the signature (layout.cpp) and the
// dictionary forms (kshdict.cpp), and the message texts of its codes
// (Shift-JIS: this file is compiled with the CP932 execution character set).
#include "outside/SHEETKEN/sheetken.h"

#include <cstring>
#include <span>
#include <vector>

#include "outside/SHEETKEN/kshdict.h"
#include "outside/SHEETKEN/layout.h"
#include "platform/memory.h"
#include "platform/text.h"

namespace sheetken {
namespace {

// The size stamp lets param_ok refuse a struct that KSH_loadparam did not fill.
constexpr uint32_t kParamSize = sizeof(KSH_PARAM);
// A filled page of its own form, shifted and turned by a degree, lies
// within about 120 of its entry; sheets of other layouts lie beyond 600.
constexpr uint32_t kRejectDefault = 300;
// Noise specks have been dropped: a dozen dots in a row or column of the
// box is printing.
constexpr uint32_t kMinInkDefault = 12;

// An all-zero struct fails here, because KSH_loadparam always sets reject to a nonzero value.
bool param_ok(const KSH_PARAM* param) { return param != nullptr && param->size == kParamSize && param->reject != 0; }

// Replaces *dict with a new block of the entries (the old one released).
uint32_t replace(void** dict, std::span<const KSH_ENTRY> entries) {
  // The new block is built before the old one is freed, so when memory runs out *dict still holds
  // the old, unchanged dictionary.
  void* block = make_dict(entries);
  if (block == nullptr) return KSH_ERR_NOMEMORY;
  vm_free(*dict);
  *dict = block;
  return KSH_OK;
}

struct Text {
  uint32_t code;
  const char* text;
};

// Each code is looked up by exact match after Get_KSH_Message masks it; a code not listed falls
// back to kUnknown.
constexpr Text kTexts[] = {
    {KSH_OK, "正常に終了しました。"},
    {KSH_ERR_ARGUMENT, "帳票レイアウト識別の引数に誤りがあります。"},
    {KSH_ERR_NOMEMORY, "帳票レイアウト識別のメモリが不足しています。"},
    {KSH_ERR_NOTDICT, "帳票レイアウト識別辞書ではありません。"},
    {KSH_ERR_DAMAGED, "帳票レイアウト識別辞書が壊れています。"},
    {KSH_ERR_PARAM, "帳票レイアウト識別のパラメータが読み込まれていません。"},
    {KSH_ERR_REG_IMAGE, "登録する帳票のイメージに誤りがあります。"},
    {KSH_ERR_REG_BLANK, "登録する帳票のイメージに印刷がありません。"},
    {KSH_ERR_REG_TITLE, "帳票名が長すぎるか登録済みです。または辞書が一杯です。"},
    {KSH_ERR_ID_IMAGE, "識別する帳票のイメージに誤りがあります。"},
    {KSH_ERR_ID_BLANK, "識別する帳票のイメージに印刷がありません。"},
    {KSH_ERR_ID_REJECT, "該当する帳票レイアウトがありません。"},
    {KSH_ERR_ID_EMPTY, "帳票レイアウト識別辞書に登録がありません。"},
    {KSH_ERR_DEL_TITLE, "削除する帳票名が辞書にありません。"},
    {KSH_ERR_DEL_LAST, "辞書の最後の帳票レイアウトを削除しました。"},
};
constexpr const char* kUnknown = "帳票レイアウト識別で不明なエラーが発生しました。";

}  // namespace
}  // namespace sheetken

using namespace sheetken;

extern "C" {

uint32_t KSH_loadparam(KSH_PARAM* param) {
  if (param == nullptr) return KSH_ERR_ARGUMENT;
  // The whole struct is zeroed first, so any field not set below is 0.
  std::memset(param, 0, sizeof(*param));
  param->size = kParamSize;
  param->reject = kRejectDefault;
  param->min_ink = kMinInkDefault;
  return KSH_OK;
}

uint32_t KSH_restrdict(const void* file_image, void** dict, const KSH_PARAM* param) {
  if (dict == nullptr) return KSH_ERR_ARGUMENT;
  *dict = nullptr;
  if (file_image == nullptr) return KSH_ERR_ARGUMENT;
  if (!param_ok(param)) return KSH_ERR_PARAM;
  // The image is a vm block of the file's size: that size bounds every read.
  const size_t size = vm_size(file_image);
  // A zero size means there is no vm block of known size to bound the reads.
  if (size == 0) return KSH_ERR_NOTDICT;
  std::vector<KSH_ENTRY> entries;
  // read_file checks every field before make_dict copies anything.
  const uint32_t rc = read_file({static_cast<const uint8_t*>(file_image), size}, entries);
  if (rc != KSH_OK) return rc;
  *dict = make_dict(entries);
  return *dict != nullptr ? KSH_OK : KSH_ERR_NOMEMORY;
}

// Only checks the block: entries are found through the offset first, so nothing depends on where
// the block lies.
uint32_t KSH_dic_addrpatch(void* dict) {
  std::span<const KSH_ENTRY> entries;
  return check_dict(dict, entries) == KSH_OK ? KSH_OK : KSH_ERR_NOTDICT;
}

uint32_t KSH_identify(const TRW_IMAGE* page, const void* dict, KSH_RESULT* result, void*, const KSH_PARAM* param) {
  if (result == nullptr) return KSH_ERR_ARGUMENT;
  // The result is cleared first, so every later failure leaves an empty title and distance 0.
  std::memset(result, 0, sizeof(*result));
  if (page == nullptr || dict == nullptr) return KSH_ERR_ARGUMENT;
  if (!param_ok(param)) return KSH_ERR_PARAM;
  std::span<const KSH_ENTRY> entries;
  if (const uint32_t rc = check_dict(dict, entries); rc != KSH_OK) return rc;
  KSH_ENTRY seen{};
  switch (measure_layout(*page, param->min_ink, seen)) {
    case Measure::bad_image: return KSH_ERR_ID_IMAGE;
    case Measure::blank: return KSH_ERR_ID_BLANK;
    case Measure::ok: break;
  }
  // The strict < keeps the earliest of equal distances: if entries 0 and 2 both score 80, entry 0
  // wins.
  const KSH_ENTRY* best = nullptr;
  uint32_t best_distance = UINT32_MAX;
  for (const KSH_ENTRY& e : entries) {
    const uint32_t d = layout_distance(seen, e);
    if (d < best_distance) {
      best_distance = d;
      best = &e;
    }
  }
  if (best == nullptr) return KSH_ERR_ID_EMPTY;
  // The distance is stored even when the match is refused, so a caller can see how far the best
  // entry was.
  result->distance = best_distance;
  // A distance equal to reject is still accepted: with reject 300, a distance of 300 returns
  // KSH_OK.
  if (best_distance > param->reject) return KSH_ERR_ID_REJECT;
  std::memcpy(result->title, best->title, std::strlen(best->title) + 1);
  return KSH_OK;
}

uint32_t KSH_list(const void* dict, KSH_LIST* list, const KSH_PARAM* param) {
  if (list == nullptr) return KSH_ERR_ARGUMENT;
  std::memset(list, 0, sizeof(*list));
  if (!param_ok(param)) return KSH_ERR_PARAM;
  // A null dictionary is listed as empty and returns KSH_OK, unlike KSH_identify.
  if (dict == nullptr) return KSH_OK;
  std::span<const KSH_ENTRY> entries;
  if (const uint32_t rc = check_dict(dict, entries); rc != KSH_OK) return rc;
  for (const KSH_ENTRY& e : entries) {
    std::memcpy(list->entry[list->count++].title, e.title, std::strlen(e.title) + 1);
  }
  return KSH_OK;
}

uint32_t KSH_delete(void** dict, const char* title, const KSH_PARAM* param) {
  if (dict == nullptr || title == nullptr) return KSH_ERR_ARGUMENT;
  if (!param_ok(param)) return KSH_ERR_PARAM;
  std::span<const KSH_ENTRY> entries;
  if (const uint32_t rc = check_dict(*dict, entries); rc != KSH_OK) return rc;
  std::vector<KSH_ENTRY> kept;
  for (const KSH_ENTRY& e : entries) {
    if (std::strcmp(e.title, title) != 0) kept.push_back(e);
  }
  if (kept.size() == entries.size()) return KSH_ERR_DEL_TITLE;
  // Removing the last entry frees the block and nulls *dict, yet the call returns KSH_ERR_DEL_LAST
  // rather than KSH_OK.
  if (kept.empty()) {
    vm_free(*dict);
    *dict = nullptr;
    return KSH_ERR_DEL_LAST;
  }
  return replace(dict, kept);
}

uint32_t KSH_regist(void** dict, const TRW_IMAGE* image, const char* title, void*, const KSH_PARAM* param) {
  if (dict == nullptr || image == nullptr || title == nullptr) return KSH_ERR_ARGUMENT;
  if (!param_ok(param)) return KSH_ERR_PARAM;
  std::span<const KSH_ENTRY> entries;
  // A null *dict starts a new dictionary with no entries.
  if (*dict != nullptr) {
    if (const uint32_t rc = check_dict(*dict, entries); rc != KSH_OK) return rc;
  }
  const size_t len = strnlen(title, KSH_TITLE_BYTES);
  // A length equal to KSH_TITLE_BYTES means no terminator fits; too long, full and duplicate all
  // return the same KSH_ERR_REG_TITLE.
  if (len >= static_cast<size_t>(KSH_TITLE_BYTES)) return KSH_ERR_REG_TITLE;
  if (entries.size() >= static_cast<size_t>(KSH_MAX_ENTRIES)) return KSH_ERR_REG_TITLE;
  for (const KSH_ENTRY& e : entries) {
    if (std::strcmp(e.title, title) == 0) return KSH_ERR_REG_TITLE;
  }
  // Zero-initialising the entry supplies the terminator and the zero padding that read_file
  // demands when the dictionary is restored.
  KSH_ENTRY added{};
  std::memcpy(added.title, title, len);
  switch (measure_layout(*image, param->min_ink, added)) {
    case Measure::bad_image: return KSH_ERR_REG_IMAGE;
    case Measure::blank: return KSH_ERR_REG_BLANK;
    case Measure::ok: break;
  }
  // The entries are copied out because replace frees the old block that the span points into.
  std::vector<KSH_ENTRY> all(entries.begin(), entries.end());
  all.push_back(added);
  return replace(dict, all);
}

uint32_t KSH_compdict(const void* dict, void** file_image, const KSH_PARAM* param) {
  if (file_image == nullptr) return KSH_ERR_ARGUMENT;
  *file_image = nullptr;
  if (!param_ok(param)) return KSH_ERR_PARAM;
  std::span<const KSH_ENTRY> entries;
  if (const uint32_t rc = check_dict(dict, entries); rc != KSH_OK) return rc;
  const std::vector<uint8_t> bytes = write_file(entries);
  // The file image is put in a vm block because KSH_restrdict takes its size from vm_size.
  void* block = vm_alloc(bytes.size());
  if (block == nullptr) return KSH_ERR_NOMEMORY;
  std::memcpy(block, bytes.data(), bytes.size());
  *file_image = block;
  return KSH_OK;
}

int32_t Get_KSH_Message(uint32_t code, char* buffer, int32_t size, void*) {
  // Returns the number of bytes written, without the terminator; no buffer or no room gives 0.
  if (buffer == nullptr || size < 1) return 0;
  const char* text = kUnknown;
  for (const Text& t : kTexts) {
    if (t.code == (code & 0xF000FFFFu)) text = t.text;
  }
  // Cut at a whole character: a lead byte whose trail would not fit stays out.
  const size_t room = static_cast<size_t>(size) - 1;
  size_t n = 0;
  while (text[n] != 0) {
    const size_t step =
        plat::sjis_lead(static_cast<unsigned char>(text[n])) && text[n + 1] != 0 ? 2 : 1;
    // With size 4 there is room for 3 bytes: after one two-byte character n is 2, and the next
    // would need 4, so copying stops at 2.
    if (n + step > room) break;
    n += step;
  }
  std::memcpy(buffer, text, n);
  // n never exceeds size - 1, so the terminator always fits.
  buffer[n] = 0;
  return static_cast<int32_t>(n);
}

}  // extern "C"
