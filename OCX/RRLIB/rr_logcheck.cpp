// The logical check: CRRPage::LogicalCheckInit, CRRField::LogicalCheck and
// the field callbacks the logical-check library PROOFRULE reads pages with.
//
// PROOFRULE is loaded once per process and keeps only the callbacks and
// contexts of its latest PPR_init (PPR_eval takes no context). So the pages
// that registered are counted, the page registered last is noted, and a
// check of any other page registers that page again first. The library is
// ended and unloaded when the last registered page is destroyed. All of this
// state is process-wide and guarded by one lock, which is also held through
// the evaluation so that no other page can register in between.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "OCX/RRLIB/RcgResult.h"
#include "OCX/RRLIB/rr_internal.h"
#include "outside/PROOFRULE/proofrule.h"
#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/module.h"
#include "platform/text.h"

namespace {

constexpr const char* kLibraryName = "PROOFRULE.dll";
constexpr int kMaxCodes = 136;
constexpr size_t kDataOffset = 330;

// PROOFRULE's handle and users under lock 1 of the process-wide state.
rrlib::OutsideLibrary& proofrule(rrlib::OutsideState& s) { return s.proofrule; }

}  // namespace

struct RRCheck {
  // Loads the library when needed and registers `page` unless it is the page
  // registered last. Called with the lock held.
  static unsigned long init_locked(rrlib::OutsideState& state, CRRPage& page) {
    rrlib::OutsideLibrary& s = proofrule(state);
    if (page.m_logcheck_owner == 1 && state.proofrule_last == &page) return 0;
    if (s.module == nullptr) {
      if (!rrlib::load_locked(s, kLibraryName)) {
        const unsigned long error = rrlib::error_or(plat::kErrorFileNotFound);
        const std::string path = plat::library_folder() + "/" + plat::library_file_name(kLibraryName);
        rrlib::message_box("論理チェックライブラリ ロード失敗", path.c_str());
        return error;
      }
    }
    auto init = reinterpret_cast<PFN_PPR_init>(plat::get_proc(s.module, "PPR_init"));
    if (init == nullptr) {
      const unsigned long error = rrlib::error_or(plat::kErrorProcNotFound);
      if (s.users == 0) release_locked(state);
      return error;
    }
    const PPR_CALLBACK callbacks[3] = {reinterpret_cast<PPR_CALLBACK>(&CRRPage::PPA_getfield),
                                       reinterpret_cast<PPR_CALLBACK>(&CRRPage::PPA_getlist), nullptr};
    void* const contexts[2] = {&page, &page};
    init(callbacks, contexts);
    if (page.m_logcheck_owner != 1) {
      page.m_logcheck_owner = 1;
      ++s.users;
    }
    state.proofrule_last = &page;
    return 0;
  }

  // Ends and unloads the library. Called with the lock held.
  static void release_locked(rrlib::OutsideState& state) {
    rrlib::OutsideLibrary& s = proofrule(state);
    if (s.module == nullptr) return;
    if (auto end = reinterpret_cast<PFN_PPR_end>(plat::get_proc(s.module, "PPR_end"))) end();
    plat::free_library(s.module);
    s.module = nullptr;
    state.proofrule_last = nullptr;
  }

  // The page destructor's part: a registered page stops being a user; the
  // last user ends the library.
  static void page_gone(CRRPage& page) {
    rrlib::OutsideState* state = rrlib::outside();
    if (page.m_logcheck_owner != 1 || state == nullptr) return;
    rrlib::OutsideLibrary& s = proofrule(*state);
    std::lock_guard<std::mutex> hold(s.lock);
    page.m_logcheck_owner = 0;
    if (state->proofrule_last == &page) state->proofrule_last = nullptr;
    if (--s.users == 0) release_locked(*state);
  }

  static unsigned short checked_status(const CRRField& field) {
    unsigned status = 0;
    if (field.m_type2 & 1) {
      for (int i = 0; i <= field.m_chars.GetTail(); ++i) {
        if (const CRRChar* ch = field.m_chars.GetAt(i)) status |= ch->GetStatus();
      }
    } else if (field.m_type2 & 2) {
      for (int i = 0; i <= field.m_marks.GetTail(); ++i) {
        if (const CRRMark* mark = field.m_marks.GetAt(i)) status |= mark->GetStatus();
      }
    } else {
      return field.m_status;  // an image field keeps its status
    }
    return static_cast<unsigned short>(status);
  }
};

void rrlib::logical_check_page_gone(CRRPage& page) { RRCheck::page_gone(page); }

unsigned long CRRPage::LogicalCheckInit() {
  rrlib::OutsideState* state = rrlib::outside();
  if (state == nullptr) return plat::kErrorNotEnoughMemory;
  std::lock_guard<std::mutex> hold(proofrule(*state).lock);
  return RRCheck::init_locked(*state, *this);
}

unsigned long CRRField::LogicalCheck(long* status) {
  const auto hand_back = [&] {
    if (status != nullptr) *status = m_status;
  };
  if (m_post.GetSw() == -1) {  // MUKO=TRUE: the check is switched off
    hand_back();
    return 0;
  }
  if (m_page == nullptr) {
    hand_back();
    return plat::kErrorInvalidParameter;
  }
  rrlib::OutsideState* state = rrlib::outside();
  if (state == nullptr) {
    hand_back();
    return plat::kErrorNotEnoughMemory;
  }
  rrlib::OutsideLibrary& s = proofrule(*state);
  std::unique_lock<std::mutex> hold(s.lock);
  const unsigned long init = RRCheck::init_locked(*state, *m_page);
  if (init != 0) {
    hold.unlock();
    rrlib::message_box("論理チェック失敗", "LogicalCheckInit()");
    return init;
  }
  auto eval = reinterpret_cast<PFN_PPR_eval>(plat::get_proc(s.module, "PPR_eval"));
  if (eval == nullptr) {
    const unsigned long error = rrlib::error_or(plat::kErrorProcNotFound);
    const void* module = s.module;
    hold.unlock();
    char text[512];
    std::snprintf(text, sizeof text,
                  "GetProcAddress()ｴﾗｰ\n ﾌｨｰﾙﾄﾞ名\t    = \"%.256s\"\n GetLastError = %0lx\n hPPRLib\t    = %0lx",
                  static_cast<const char*>(m_name), error,
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(module)));
    rrlib::message_box("論理チェック失敗", text);
    return error;
  }
  int32_t result = 0;
  const int evaluated = eval(&result, m_name, *m_post.GetScript());
  hold.unlock();
  if (evaluated != 0) {
    char text[512];
    std::snprintf(text, sizeof text, "フィールド名 : %.32s\nチェック式 : %.256s",
                  static_cast<const char*>(m_name), static_cast<const char*>(*m_post.GetScript()));
    rrlib::message_box("論理チェック失敗", text);
  } else if (result != 0) {
    m_status = RR_STATUS_LOGERR;
  } else {
    m_status = RRCheck::checked_status(*this);
  }
  hand_back();
  return 0;
}

long CRRPage::PPA_getfield(void* page, char* name, PPR_RCGFLD* out) {
  CRRField* field = static_cast<CRRPage*>(page)->FindField(name);
  if (field == nullptr) return -1;
  String text;
  field->GetText(&text);
  auto* record = reinterpret_cast<uint8_t*>(out);
  uint8_t* data = record + kDataOffset;
  const auto* p = reinterpret_cast<const unsigned char*>(static_cast<const char*>(text));
  int written = 0;
  while (*p != 0 && written < kMaxCodes) {
    unsigned code;
    if (plat::sjis_lead(p[0]) && p[1] != 0) {
      code = static_cast<unsigned>(p[0] << 8 | p[1]);
      p += 2;
    } else {
      code = plat::mbbtombc(p[0]);
      p += 1;
    }
    plat::put_be16(data + 2 * written, static_cast<uint16_t>(code));
    ++written;
  }
  if (written < kMaxCodes) data[2 * written] = 0;
  plat::put_le32(record, static_cast<uint32_t>(written));
  return 0;
}

long CRRPage::PPA_getlist(void* page, long* count, char** names, long maxNames, char* buffer,
                          unsigned int bufferSize) {
  CRRPage* self = static_cast<CRRPage*>(page);
  long fields = 0;
  for (int i = 0; i <= self->m_fields.GetTail(); ++i) {
    if (self->m_fields.GetAt(i) != nullptr) ++fields;
  }
  if (fields > maxNames) return -2;
  *count = fields;
  size_t used = 0;
  long n = 0;
  for (int i = 0; i <= self->m_fields.GetTail(); ++i) {
    const CRRField* field = self->m_fields.GetAt(i);
    if (field == nullptr) continue;
    const size_t length = field->GetName()->GetLength() + 1;
    if (used + length >= bufferSize) return -2;
    std::memcpy(buffer + used, static_cast<const char*>(*field->GetName()), length);
    names[n++] = buffer + used;
    used += length;
  }
  return 0;
}
