// The session with the source manager, the one road of every triplet, and
// the status word.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/errors.h"
#include "platform/module.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "twainio/SCANLINK/twint.h"

namespace scanlink {

namespace {

// Holds the status and condition from the latest set_status or send. set_status never touches
// last_failed_cap, so it keeps its value through later successful calls.
struct StatusWord {
  uint16_t status = 0;
  uint16_t condition = 0;
  uint16_t last_failed_cap = 0;
};

// A function-local static, so there is one status word per process, shared by every module through
// set_status, status and condition.
StatusWord& word() {
  static StatusWord w;
  return w;
}

constexpr const char* kScanlinkKey = "SOFTWARE\\Korvant\\Quorrel\\SCANLINK";

// Zero-fills all of dst first and copies at most sizeof dst - 2 characters. A longer string is cut
// short, and the last two bytes always stay zero.
void copy_str(TW_STR32& dst, const char* s) {
  std::memset(dst, 0, sizeof dst);
  std::strncpy(dst, s, sizeof dst - 2);
}

// Builds the text piece by piece in one reused 512-byte buffer, which snprintf truncates. It gives
// the triplet in hex and by name, the capability when the triplet is DAT_CAPABILITY, then the
// return and condition codes. The callers show it only when debug_level is above 0.
void error_box(uint32_t dg, uint16_t dat, uint16_t msg, const void* data, uint16_t rc, uint16_t cc) {
  char buf[512];
  std::string text;
  snprintf(buf, sizeof buf, "TWAIN ERROR DG %08x DAT %04x MSG %04x\n    %s/%s/%s\n", dg, dat, msg,
           tw_name(kTwGroupNames, dg), tw_name(kTwDataNames, dat), tw_name(kTwMessageNames, msg));
  text = buf;
  if (dat == DAT_CAPABILITY && data) {
    const uint16_t cap = static_cast<const TW_CAPABILITY*>(data)->Cap;
    snprintf(buf, sizeof buf, "\nCAPTYPE = %04x (%s)", cap, tw_name(kTwCapabilityNames, cap));
    text += buf;
  }
  snprintf(buf, sizeof buf, "\nTWRC = %04x (%s)\nTWCC = %04x (%s)", rc, tw_name(kTwReturnCodeNames, rc), cc,
           tw_name(kTwConditionNames, cc));
  text += buf;
  plat::MessageBox(nullptr, text.c_str(), "TWAIN ERROR", plat::MB_OK);
}

// Every triplet passes through here. The status word is cleared first, so a success leaves status
// TWRC_SUCCESS and condition 0. On TWRC_FAILURE or TWRC_CHECKSTATUS it asks the same destination
// for DAT_STATUS to fill in the condition. The status then holds the raw TWAIN return code.
uint16_t send(TW_IDENTITY* dest, uint32_t dg, uint16_t dat, uint16_t msg, void* data) {
  Session& s = session();
  set_status(0, 0);
  // Without an entry point nothing is called. The comma expression records failure with
  // TWCC_OPERATIONERROR and answers TWRC_FAILURE.
  if (!s.entry) return set_status(TWRC_FAILURE, TWCC_OPERATIONERROR), TWRC_FAILURE;
  const uint16_t rc = s.entry(&s.app, dest, dg, dat, msg, data);
  word().status = rc;
  if (rc == TWRC_FAILURE || rc == TWRC_CHECKSTATUS) {
    TW_STATUS st;
    s.entry(&s.app, dest, DG_CONTROL, DAT_STATUS, MSG_GET, &st);
    word().condition = st.ConditionCode;
    if (dat == DAT_CAPABILITY && data) word().last_failed_cap = static_cast<const TW_CAPABILITY*>(data)->Cap;
    if (s.debug_level > 0) error_box(dg, dat, msg, data, rc, st.ConditionCode);
  }
  return rc;
}

// Names compare with the ASCII case of every letter swapped, so that a
// lower-case letter sorts before an upper-case one.
int compare_names(const char* a, const char* b) {
  for (size_t i = 0; i < sizeof(TW_STR32); ++i) {
    auto swap = [](unsigned char c) -> unsigned char {
      if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
      if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
      return c;
    };
    // Example: "abc" against "ABC" compares 'A' (65) with 'a' (97), so "abc" sorts first.
    const unsigned char x = swap(static_cast<unsigned char>(a[i])), y = swap(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
  return 0;
}

}  // namespace

// The condition defaults to 0, so a bare set_status(st) also clears an earlier condition. It
// answers the status, so callers can write return set_status(...).
uint16_t set_status(uint16_t status, uint16_t condition) {
  word().status = status;
  word().condition = condition;
  return status;
}
uint16_t status() { return word().status; }
uint16_t condition() { return word().condition; }
void set_last_failed_cap(uint16_t cap) { word().last_failed_cap = cap; }

// Either out-of-memory error maps to TWST_NOMEMORY. Any other error becomes TWST_SYSTEM, with the
// error number cut to 16 bits as the condition.
uint16_t memory_status() {
  const uint32_t e = plat::GetLastError();
  if (e == plat::kErrorNotEnoughMemory || e == plat::kErrorOutOfMemory) return set_status(TWST_NOMEMORY, 0);
  return set_status(TWST_SYSTEM, static_cast<uint16_t>(e));
}

Session& session() {
  static Session s;
  return s;
}

// A null destination addresses the source manager itself rather than a source.
uint16_t send_to_manager(uint32_t dg, uint16_t dat, uint16_t msg, void* data) {
  return send(nullptr, dg, dat, msg, data);
}

uint16_t send_to_source(uint32_t dg, uint16_t dat, uint16_t msg, void* data) {
  return send(&session().ds, dg, dat, msg, data);
}

// If the registry value cannot be read, debug_level keeps its earlier value.
void read_debug_level() {
  uint32_t v = 0;
  if (plat::reg_read_dword(HKEY_LOCAL_MACHINE, kScanlinkKey, "DebugLevel", v) == 0) session().debug_level = v;
}

}  // namespace scanlink

using namespace scanlink;

// A call after a successful start answers 1 at once, without looking at window. Otherwise it loads
// the manager, opens it with the parent window, lists the sources, sorts them and takes the
// default source.
SCANLINK_API int TW_StartTwain(plat::HWND window) {
  Session& s = session();
  if (s.started) return set_status(0), 1;
  read_debug_level();
  if (!window) return set_status(TWST_BADARG), 0;
  if (s.debug_level > 0) {
    char text[64];
    snprintf(text, sizeof text, "StartTWAIN HWND = %08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)));
    plat::MessageBox(nullptr, text, "Debug", plat::MB_OK);
  }
  s.app = TW_IDENTITY{};
  s.app.Version.MajorNum = 2;
  s.app.Version.MinorNum = 20;
  s.app.Version.Language = TWLG_USA;
  s.app.Version.Country = TWCY_USA;
  copy_str(s.app.Version.Info, "KORVANT Opalith ScanLib");
  s.app.ProtocolMajor = 1;
  s.app.ProtocolMinor = 8;
  s.app.SupportedGroups = DG_CONTROL | DG_IMAGE;
  copy_str(s.app.Manufacturer, "KORVANT LTD.");
  copy_str(s.app.ProductFamily, "Opalith");
  copy_str(s.app.ProductName, "Opalith OCXLIB");
  s.window = window;
  s.manager = plat::load_library("TWAIN_32.DLL");
  // Linux has no export ordinals: the manager's entry 1 is DSM_Entry.
  s.entry = s.manager ? reinterpret_cast<TW_ENTRYPROC>(plat::get_proc(s.manager, "DSM_Entry")) : nullptr;
  if (!s.entry) {
    if (s.manager) plat::free_library(s.manager);
    s.manager = nullptr;
    return set_status(TWST_NODSM, 0), 0;
  }
  // On failure the status holds the return code that send recorded.
  if (send_to_manager(DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &s.window) != TWRC_SUCCESS) {
    // Not started: a later try loads the manager again.
    plat::free_library(s.manager);
    s.manager = nullptr;
    s.entry = nullptr;
    return 0;
  }
  s.started = true;
  s.count = 0;
  uint16_t rc = TWRC_SUCCESS;
  // Only the first 32 sources are kept, and the loop stops at the first answer other than success.
  // TWRC_ENDOFLIST is the normal end.
  for (int i = 0; i < 32; ++i) {
    TW_IDENTITY id;
    rc = send_to_manager(DG_CONTROL, DAT_IDENTITY, i == 0 ? MSG_GETFIRST : MSG_GETNEXT, &id);
    if (rc != TWRC_SUCCESS) break;
    s.list[s.count++] = id;
  }
  // started is already true here, so this failure, or one at MSG_GETDEFAULT, answers 0 with the
  // manager still open.
  if (rc != TWRC_SUCCESS && rc != TWRC_ENDOFLIST) return 0;
  for (int i = 1; i < s.count; ++i)  // insertion sort: at most 32 names
    for (int j = i; j > 0 && compare_names(s.list[j - 1].ProductName, s.list[j].ProductName) > 0; --j)
      std::swap(s.list[j - 1], s.list[j]);
  TW_IDENTITY def;
  if (send_to_manager(DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &def) != TWRC_SUCCESS) return 0;
  s.ds = def;
  model_reset_forced_type();
  s.caps_stale = true;
  // The records are zeroed and caps_stale is set, so the next use fills them afresh for the
  // default source.
  std::memset(&spec(), 0, sizeof(TwainSpec));
  std::memset(&property(), 0, sizeof(TwainProperty));
  set_status(0);
  return 1;
}

// The manager is closed and unloaded only when the second close_source answers 0 and MSG_CLOSEDSM
// succeeds. Otherwise the session stays started. The function answers 0 with status 0 either way.
SCANLINK_API uint16_t TW_EndTwain() {
  Session& s = session();
  TwainProperty& p = property();
  if (p.Bitmap) {
    plat::GlobalFree(p.Bitmap);
    p.Bitmap = nullptr;
  }
  close_source();
  if (s.started) {
    if (close_source() == 0 &&
        send_to_manager(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &s.window) == TWRC_SUCCESS) {
      s.started = false;
      plat::free_library(s.manager);
      s.manager = nullptr;
      s.entry = nullptr;
      s.ds.Id = 0;
    }
  }
  set_status(0);
  return 0;
}

SCANLINK_API uint16_t TW_GetScannerCount() {
  set_status(0);
  return session().count;
}

// A negative index names the current source. Example: for "Flatbed" with length 5, five bytes
// "Flatb" are copied, and buffer[4] is set to 0, which gives "Flat".
SCANLINK_API int TW_GetScannerName(int16_t index, char* buffer, uint16_t length) {
  Session& s = session();
  // A length of 0 has no room for the terminating zero: nothing is written.
  if (index >= static_cast<int>(s.count) || length < 1 || !buffer) return set_status(TWST_BADARG), 0;
  const TW_IDENTITY& id = index < 0 ? s.ds : s.list[index];
  const size_t n = strnlen(id.ProductName, sizeof(TW_STR32));
  std::memcpy(buffer, id.ProductName, n < length ? n + 1 : length);
  buffer[length - 1] = 0;
  set_status(0);
  return 1;
}

// A nonzero user opens the manager's selection dialog, starting from the default source. An index
// of -1 keeps the current source.
SCANLINK_API int TW_SelectScanner(int user, int16_t index) {
  Session& s = session();
  if (!s.started) return set_status(TWST_NOTOPEN), 0;
  TW_IDENTITY candidate;
  if (user) {
    close_source();
    send_to_manager(DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &candidate);
    if (send_to_manager(DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &candidate) != TWRC_SUCCESS) return 0;
  } else {
    if (index == -1) return set_status(0), 1;
    if (index < 0 || index >= static_cast<int>(s.count)) return set_status(TWST_BADARG), 0;
    candidate = s.list[index];
  }
  if (s.source_open) close_source();
  // Only product names are compared. A different source with the same name keeps the cached
  // capabilities.
  const bool same = std::strncmp(candidate.ProductName, s.ds.ProductName, sizeof(TW_STR32)) == 0;
  s.ds = candidate;
  if (!same) s.caps_stale = true;
  set_status(0);
  return 1;
}

// Answers the address of one static copy, which each call overwrites.
SCANLINK_API TW_IDENTITY* TW_GetDsIdentity() {
  static TW_IDENTITY copy;
  copy = session().ds;
  return &copy;
}

// Answers 0 on success, else the condition in the high 16 bits and the return code in the low 16.
// Example: rc 1 with condition 9 gives 0x00090001.
SCANLINK_API uint32_t TW_CallTwain(uint32_t dg, uint16_t dat, uint16_t msg, void* data) {
  const uint16_t rc = send_to_source(dg, dat, msg, data);
  if (rc == TWRC_SUCCESS) return 0;
  return (static_cast<uint32_t>(condition()) << 16) | rc;
}

SCANLINK_API uint16_t TW_SetErrorCode(uint16_t st, uint16_t cc) { return set_status(st, cc); }

SCANLINK_API void TW_GetErrorCode(uint16_t* st, uint16_t* cc) {
  if (st) *st = status();
  if (cc) *cc = condition();
}

// Statuses 1, 3, 8 and 9 are raw TWAIN return codes stored by send. The others are the library's
// TWST_ codes. Example: status 1 with condition 9 gives (9 << 16) | 0x8001 = 0x00098001.
SCANLINK_API uint32_t TW_GetLastError() {
  const uint32_t st = status(), cc = condition();
  switch (st) {
    case 1:
      if (cc == TWCC_BADCAP) return 1;
      if (cc == TWCC_LOWMEMORY) return 4;
      return (cc << 16) | 0x8001;
    case 3: return 3;
    case 8:
    case 9: return (cc << 16) | 0x8000 | st;
    case TWST_BADARG: return 2;
    case TWST_NOMEMORY: return 4;
    case TWST_NODSM: return 5;
    case TWST_NOTOPEN: return 6;
    case TWST_CAPFAIL: return 7;
    case TWST_FILE: return 8;
    case TWST_SYSTEM: return (cc << 16) | 16;
    default: return 0;
  }
}

// This is the capability of the latest failed capability triplet, or the one set by
// set_last_failed_cap. It persists through successful calls.
SCANLINK_API uint16_t TW_GetLastErrorCap() { return word().last_failed_cap; }
