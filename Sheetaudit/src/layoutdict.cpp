// Keeping the layout dictionary in step with the definitions that have no
// sheet ID, through SHEETKEN.
//
//   needed      whether anything is to be done (no library is loaded)
//   open        the dictionary file -> dictionary and list, or a fresh start
//   delete      entries whose title lost its definition or gained a sheet ID
//   register    each definition without a sheet ID that the list lacks,
//               from the blank form beside it
//   write       the dictionary file, replaced as a whole
//   fail        the message, and the dictionary file deleted or kept
#include <cstring>
#include <memory>
#include <string>

#include "Sheetaudit/src/SheetauditDoc.h"
#include "common/VeskShare/basekit.h"
#include "control/image/pimg.h"
#include "outside/TIDINGS/tidings.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace sheetaudit {
namespace {

constexpr uint32_t kMask = 0xF000FFFF;

bool kept_codes(uint32_t code) {
  const uint32_t m = code & kMask;
  return m >= 0xE0003010 && m <= 0xE0003012;
}

const char* title_of(const CTBFMT_HEAD* head) {
  const CTBFMT_BODY* body = head->head_Get_bodycp();
  return body != nullptr ? static_cast<const char*>(body->body_Get_consttitle()) : nullptr;
}

// The code the image step left; a step that failed without one still fails.
uint32_t failed_code() {
  const uint32_t code = Q4vaGetError();
  return code != 0 ? code : 87;
}

bool has_sheet_id(const CTBFMT_HEAD* head) {
  const CTBFMT_FSHT* fsht = head->head_Get_fshtcp();
  return fsht != nullptr && fsht->fsht_Get_sidlen() != 0;
}

// A vm block released when it goes.
struct VmBlock {
  void* p = nullptr;
  ~VmBlock() { reset(); }
  void reset() {
    if (p != nullptr) vm_free(p);
    p = nullptr;
  }
};

// One update's state.
class Update {
 public:
  Update(SheetkenLink& ksh, const std::vector<std::unique_ptr<CTBFMT_HEAD>>& heads,
         const std::vector<std::string>& paths, const std::string& path,
         const CSheetauditDoc::OutputOpener& opener)
      : ksh_(ksh), heads_(heads), paths_(paths), path_(path), opener_(opener) {}

  // 0 or the failure's code.
  uint32_t run() {
    if (uint32_t e = ksh_.Load()) return e;
    loaded_ = true;
    if (uint32_t e = ksh_.loadparam(&param_)) return e;
    if (uint32_t e = open()) return e;
    if (uint32_t e = delete_stale()) return e;
    if (uint32_t e = register_missing()) return e;
    if (dict_.p != nullptr) {
      if (uint32_t e = write()) return e;
    } else if (emptied_) {
      // Every entry went and none came back: a file left behind would still
      // hold the deleted layouts.
      std::string resolved;
      if (plat::resolve_path(path_, resolved) == 0) (void)plat::delete_file(resolved);
    }
    return 0;
  }

  void fail(uint32_t code, char* message, size_t size) {
    const uint32_t detail = code & 0xFFFF;
    const int32_t room = static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
    if (loaded_ && detail >= 0x3000 && detail <= 0x31FF) {
      ksh_.message(code, message, room, work_);
    } else {
      GetVeskMessage(code, message, room);
    }
    if (dict_.p != nullptr) {
      if (kept_codes(code)) (void)write();
      dict_.reset();
    }
    image_.reset();
    if (!path_.empty() && !kept_codes(code)) {
      std::string resolved;
      if (plat::resolve_path(path_, resolved) == 0) (void)plat::delete_file(resolved);
    }
  }

  ~Update() {
    dict_.reset();
    image_.reset();
    if (loaded_) ksh_.Unload();
  }

 private:
  uint32_t open() {
    list_ = std::make_unique<KSH_LIST>();
    std::string resolved;
    if (path_.empty() || plat::resolve_path(path_, resolved) != 0) return 0;
    std::vector<uint8_t> bytes;
    const uint32_t e = plat::read_file(resolved, bytes);
    // A file that cannot be opened: start a new dictionary.
    if (e == 2 || e == 3 || e == 5 || e == 123 || e == 161) return 0;
    if (e != 0) return e;
    if (bytes.empty()) return 0;   // nothing a dictionary could be made of
    image_.p = vm_alloc(bytes.size());
    if (image_.p == nullptr) return 8;
    std::memcpy(image_.p, bytes.data(), bytes.size());
    const uint32_t rc = ksh_.restrdict(image_.p, &dict_.p, &param_);
    image_.reset();
    const uint32_t m = rc & kMask;
    if (m == 0xE0003003 || m == 0xE0003004) {
      dict_.p = nullptr;
      return 0;
    }
    if (rc != 0) return rc;
    return ksh_.list(dict_.p, list_.get(), &param_);
  }

  // Entries the list reports, never more than the list holds.
  uint32_t entries() const { return std::min<uint32_t>(list_->count, KSH_MAX_ENTRIES); }
  std::string entry_title(uint32_t i) const {
    const char* t = list_->entry[i].title;
    return std::string(t, strnlen(t, sizeof list_->entry[i].title));
  }

  uint32_t delete_stale() {
    for (uint32_t i = 0; i < entries(); ++i) {
      const std::string title = entry_title(i);
      const CTBFMT_HEAD* owner = nullptr;
      for (const auto& head : heads_) {
        const char* t = title_of(head.get());
        if (t != nullptr && title == t) {
          owner = head.get();
          break;
        }
      }
      if (owner != nullptr && !has_sheet_id(owner)) continue;
      const uint32_t rc = ksh_.remove(&dict_.p, title.c_str(), &param_);
      if ((rc & kMask) == 0xE0003080) {
        // The dictionary is gone with its last entry.
        dict_.p = nullptr;
        list_->count = 0;
        emptied_ = true;
        plat::cprintf("レイアウト削除完 %s\n", title.c_str());
        break;
      }
      if (rc != 0) return rc;
      plat::cprintf("レイアウト削除完 %s\n", title.c_str());
    }
    return 0;
  }

  bool listed(const char* title) const {
    for (uint32_t i = 0; i < entries(); ++i) {
      if (entry_title(i) == title) return true;
    }
    return false;
  }

  uint32_t register_missing() {
    for (size_t i = 0; i < heads_.size(); ++i) {
      const CTBFMT_HEAD* head = heads_[i].get();
      const char* title = title_of(head);
      if (title == nullptr || has_sheet_id(head) || listed(title)) continue;
      const uint32_t start = plat::GetTickCount();
      const std::string tif = BlankFormPath(paths_[i]);
      CImage* raw = nullptr;
      if (pimg_ReadImageFile(tif.c_str(), tif.c_str(), &raw) == 0) {
        delete raw;
        return failed_code();
      }
      std::unique_ptr<CImage> page(raw);
      TRW_IMAGE record{};
      if (pimg_SetTrwImage(page.get(), &record) == 0) return failed_code();
      const uint32_t rc = ksh_.regist(&dict_.p, &record, title, work_, &param_);
      page.reset();
      if (rc != 0) return rc;
      plat::cprintf("レイアウト登録完 %s %d[ms]\n", title, static_cast<int>(plat::GetTickCount() - start));
    }
    return 0;
  }

  uint32_t write() {
    VmBlock file;
    if (uint32_t rc = ksh_.compdict(dict_.p, &file.p, &param_)) return rc;
    dict_.reset();
    const size_t have = file.p != nullptr ? vm_size(file.p) : 0;
    if (have < 16) return 0xE0003004;
    uint32_t length = 0;
    std::memcpy(&length, static_cast<const uint8_t*>(file.p) + 12, sizeof length);
    if (uint64_t{length} + 16 > have) return 0xE0003004;
    std::string resolved;
    uint32_t e = path_.empty() ? 3 : plat::resolve_path(path_, resolved);
    plat::AtomicFile out;
    if (e == 0) e = opener_ ? opener_(out, resolved) : out.open(resolved);
    if (e == 3 || e == 53 || e == 123 || e == 161) return 0xE0003214;
    if (e == 5) return 0xE0003215;
    if (e != 0) return e;
    if (uint32_t w = out.write(file.p, size_t{length} + 16)) return w;
    return out.commit();
  }

  SheetkenLink& ksh_;
  const std::vector<std::unique_ptr<CTBFMT_HEAD>>& heads_;
  const std::vector<std::string>& paths_;
  const std::string& path_;
  const CSheetauditDoc::OutputOpener& opener_;
  bool loaded_ = false;
  bool emptied_ = false;
  KSH_PARAM param_{};
  VmBlock image_;
  VmBlock dict_;
  std::unique_ptr<KSH_LIST> list_;
  unsigned char work_[256] = {};
};

}  // namespace

int CSheetauditDoc::UpdateLayoutDictionary(const std::string& path, char* message, size_t size) {
  // Whether anything is to be done: not when every definition has a sheet
  // ID, nor when the first one without has a twin of the same title after it.
  auto sid_count = [](const CTBFMT_HEAD* h) {
    const CTBFMT_FSHT* fsht = h->head_Get_fshtcp();
    return fsht != nullptr ? fsht->fsht_Get_sidcnt() : 0;
  };
  auto title = [](const CTBFMT_HEAD* h) {
    const char* t = title_of(h);
    return std::string(t != nullptr ? t : "");
  };
  size_t first = heads_.size();
  for (size_t i = 0; i < heads_.size(); ++i) {
    if (sid_count(heads_[i].get()) == 0) {
      first = i;
      break;
    }
  }
  if (first == heads_.size()) return 1;
  if (first + 1 < heads_.size() && sid_count(heads_[first + 1].get()) == 0 &&
      title(heads_[first].get()) == title(heads_[first + 1].get())) {
    return 1;
  }

  Update update(*sheetken_, heads_, paths_, path, opener_);
  const uint32_t code = update.run();
  if (code == 0) return 1;
  if (message != nullptr && size > 0) update.fail(code, message, size);
  return 0;
}

}  // namespace sheetaudit
