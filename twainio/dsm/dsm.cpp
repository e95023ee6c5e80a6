// The source manager: the manager's own triplets, the state of every open
// source (so a triplet out of sequence fails before it reaches the source),
// and the triplet log.
#include "twainio/dsm/dsm.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/module.h"
#include "platform/registry.h"

namespace {

// One loaded source module. It is kept in Manager::modules only after it exported DS_Entry and
// accepted MSG_OPENDSM. vendor_size stays null when the module does not export DS_VendorSize.
struct SourceModule {
  std::string name;
  plat::Module handle = nullptr;
  TW_ENTRYPROC entry = nullptr;
  TW_VENDORSIZEPROC vendor_size = nullptr;
};

// One source that a module presented while it was being listed. module is an index into
// Manager::modules. identity.Id is zero here, because an Id is given only at MSG_OPENDS.
struct Listed {
  TW_IDENTITY identity;
  size_t module = 0;
};

// Per-source state for one open source. When has_dsm_condition is set, the next DAT_STATUS sent to
// that source gets dsm_condition from the manager, and the source itself is not asked.
struct OpenSource {
  size_t module = 0;
  int state = 4;                // TWAIN states 4 (open) to 7 (transferring)
  TW_UINT16 dsm_condition = 0;  // set when the manager refused a triplet
  bool has_dsm_condition = false;
};

// All manager state, shared by every triplet. opened is keyed by the Id handed out at MSG_OPENDS.
// next_id only grows, so a closed source's Id is not handed out again in the same process.
struct Manager {
  bool open = false;
  std::vector<SourceModule> modules;
  std::vector<Listed> sources;
  size_t next = 0;  // MSG_GETNEXT position
  std::map<TW_UINT32, OpenSource> opened;
  TW_UINT32 next_id = 1;
  // Every destination-less triplet except DAT_STATUS clears this first, and DAT_STATUS reads it
  // and clears it, so status reports only the latest manager triplet.
  TW_UINT16 condition = TWCC_SUCCESS;  // the manager's own
  std::string log_path;
};

// A function-local static, so there is one Manager per process, built on first use.
Manager& manager() {
  static Manager m;
  return m;
}

// Identity texts handed out always end within their 34 bytes.
void terminate(TW_IDENTITY& id) {
  // Zeroing both last bytes ends each text even when the module filled all 34 bytes.
  id.Version.Info[32] = id.Version.Info[33] = 0;
  id.Manufacturer[32] = id.Manufacturer[33] = 0;
  id.ProductFamily[32] = id.ProductFamily[33] = 0;
  id.ProductName[32] = id.ProductName[33] = 0;
}

// Reads at most sizeof(TW_STR32) bytes and stops at the first NUL, so an unterminated field still
// gives a bounded string.
std::string name_of(const TW_STR32& s) { return std::string(s, strnlen(s, sizeof(TW_STR32))); }

// --- the log ---------------------------------------------------------------

std::string hex(const uint8_t* p, size_t n) {
  // Gives two lowercase digits per byte with no separator; for example, bytes 0x0a 0xff give
  // "0aff". b has room for two digits and the NUL.
  std::string out;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    snprintf(b, sizeof b, "%02x", p[i]);
    out += b;
  }
  return out;
}

// Item types with no known size print as "?". FIX32 values get five decimals, and every other type
// is rounded to a whole number by %.0f.
std::string item_text(uint16_t type, const uint8_t* p) {
  if (!tw_item_size(type)) return "?";
  char b[48];
  if (type == TWTY_FIX32)
    snprintf(b, sizeof b, "%.5f", tw_get_item(type, p));
  else
    snprintf(b, sizeof b, "%.0f", tw_get_item(type, p));
  return b;
}

std::string container_text(const TW_CAPABILITY& cap) {
  // Custom capabilities (0x8000 and up) also get their code, so 0x8001 appends " 0x8001" after the
  // name.
  std::string out = std::string(" ") + tw_name(kTwCapabilityNames, cap.Cap);
  if (cap.Cap >= 0x8000) {
    char b[16];
    snprintf(b, sizeof b, " 0x%04x", cap.Cap);
    out += b;
  }
  // With no container, only the capability name is logged.
  if (!cap.hContainer) return out;
  // The block size is checked against each container layout before any read, so a short block is
  // never read past its end.
  const size_t size = plat::GlobalSize(cap.hContainer);
  auto* p = static_cast<const uint8_t*>(plat::GlobalLock(cap.hContainer));
  if (!p) return out + " [unreadable]";
  char b[96];
  // Copying the whole struct out reads ItemType without assuming alignment. The item itself is
  // formatted in place at its offset.
  if (cap.ConType == TWON_ONEVALUE && size >= sizeof(TW_ONEVALUE)) {
    TW_ONEVALUE v;
    memcpy(&v, p, sizeof v);
    out += " [ONEVALUE " + std::string(tw_item_size(v.ItemType) ? "" : "?") +
           item_text(v.ItemType, p + offsetof(TW_ONEVALUE, Item)) + "]";
  } else if (cap.ConType == TWON_RANGE && size >= sizeof(TW_RANGE)) {
    TW_RANGE r;
    memcpy(&r, p, sizeof r);
    // Formats the item at the given offset in the locked block, using the range's own item type.
    auto v = [&](size_t off) { return item_text(r.ItemType, p + off); };
    snprintf(b, sizeof b, " [RANGE %s..%s step %s", v(offsetof(TW_RANGE, MinValue)).c_str(),
             v(offsetof(TW_RANGE, MaxValue)).c_str(), v(offsetof(TW_RANGE, StepSize)).c_str());
    out += b;
    out += " cur " + v(offsetof(TW_RANGE, CurrentValue)) + " def " + v(offsetof(TW_RANGE, DefaultValue)) + "]";
  } else if (cap.ConType == TWON_ENUMERATION && size >= kTwEnumerationHeader) {
    TW_UINT16 type;
    TW_UINT32 n, cur, def;
    memcpy(&type, p + offsetof(TW_ENUMERATION, ItemType), 2);
    memcpy(&n, p + offsetof(TW_ENUMERATION, NumItems), 4);
    memcpy(&cur, p + offsetof(TW_ENUMERATION, CurrentIndex), 4);
    memcpy(&def, p + offsetof(TW_ENUMERATION, DefaultIndex), 4);
    snprintf(b, sizeof b, " [ENUMERATION cur %u def %u:", cur, def);
    out += b;
    const size_t isz = tw_item_size(type);
    // The loop stops at the first item that would pass the end of the block. For example, with
    // 2-byte items, NumItems 5 and 6 bytes after the header, it prints 3 items. An unknown type
    // prints none.
    for (TW_UINT32 i = 0; isz && i < n && kTwEnumerationHeader + (i + 1) * isz <= size; ++i)
      out.append(" ").append(item_text(type, p + kTwEnumerationHeader + i * isz));
    out += "]";
  }
  // This unlock matches the lock above on every path where the lock succeeded; the early return on
  // a failed lock needs no unlock.
  plat::GlobalUnlock(cap.hContainer);
  return out;
}

// Builds the short suffix that describes a triplet's data in the log. The checks run in order and
// the first match wins; it returns empty when data is null or nothing matches.
std::string data_text(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, const void* data, size_t module,
                      TW_UINT16 rc) {
  if (!data) return "";
  Manager& m = manager();
  char b[160];
  // Capabilities are decoded whatever the return code and data group.
  if (dat == DAT_CAPABILITY) return container_text(*static_cast<const TW_CAPABILITY*>(data));
  // Status is decoded only on success, because after a failure the record may hold nothing
  // meaningful.
  if (dat == DAT_STATUS && rc == TWRC_SUCCESS)
    return std::string(" ") + tw_name(kTwConditionNames, static_cast<const TW_STATUS*>(data)->ConditionCode);
  // The product name is shown only after success and not for MSG_CLOSEDS.
  if (dat == DAT_IDENTITY && msg != MSG_CLOSEDS && rc == TWRC_SUCCESS) return " \"" + name_of(static_cast<const TW_IDENTITY*>(data)->ProductName) + "\"";
  if (dat == DAT_IMAGELAYOUT && dg == DG_IMAGE) {
    const TW_FRAME& f = static_cast<const TW_IMAGELAYOUT*>(data)->Frame;
    // Converts FIX32 to a double as Whole + Frac/65536; for example, Whole 1 and Frac 32768 give
    // 1.5.
    auto d = [](TW_FIX32 x) { return x.Whole + x.Frac / 65536.0; };
    snprintf(b, sizeof b, " [%.5f %.5f %.5f %.5f]", d(f.Left), d(f.Top), d(f.Right), d(f.Bottom));
    return b;
  }
  if (dat == DAT_PENDINGXFERS) {
    snprintf(b, sizeof b, " count %u", static_cast<const TW_PENDINGXFERS*>(data)->Count);
    return b;
  }
  if (dat == DAT_USERINTERFACE) {
    snprintf(b, sizeof b, " ShowUI %u", static_cast<const TW_USERINTERFACE*>(data)->ShowUI);
    return b;
  }
  // The event message is decoded only when the source returned TWRC_DSEVENT.
  if (dat == DAT_EVENT && rc == TWRC_DSEVENT)
    return std::string(" ") + tw_name(kTwMessageNames, static_cast<const TW_EVENT*>(data)->TWMessage);
  // A vendor DAT is hex-dumped only when the module index is valid and the module exports
  // DS_VendorSize. An unknown module arrives as size_t(-1), which fails the bound check.
  if (dat >= 0x8000 && module < m.modules.size() && m.modules[module].vendor_size) {
    const TW_UINT32 n = m.modules[module].vendor_size(dat, msg);
    return std::string(" ").append(hex(static_cast<const uint8_t*>(data), n));
  }
  return "";
}

// Appends one line per triplet. The file is opened and closed on each call, so every line is
// written before the call returns. Nothing is logged while LogFile is empty, and a negative
// dsm_condition means there is no condition to print.
void log_line(const TW_IDENTITY* origin, const TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
              const void* data, size_t module, TW_UINT16 rc, int dsm_condition) {
  Manager& m = manager();
  if (m.log_path.empty()) return;
  FILE* f = fopen(m.log_path.c_str(), "a");
  if (!f) return;
  // Vendor DATs are named by their hex code, such as "0x8003".
  std::string dat_name = tw_name(kTwDataNames, dat);
  if (dat >= 0x8000) {
    char b[16];
    snprintf(b, sizeof b, "0x%04x", dat);
    dat_name = b;
  }
  // The line reads "origin -> dest: DG DAT MSG data = RC". A null origin prints "?", and a null
  // destination prints "DSM".
  std::string line = (origin ? name_of(origin->ProductName) : std::string("?")) + " -> " +
                     (dest ? name_of(dest->ProductName) : std::string("DSM")) + ": " + tw_name(kTwGroupNames, dg) +
                     " " + dat_name + " " + tw_name(kTwMessageNames, msg) +
                     data_text(dg, dat, msg, data, module, rc) + " = " + tw_name(kTwReturnCodeNames, rc);
  if (dsm_condition >= 0) line += std::string(" ") + tw_name(kTwConditionNames, static_cast<uint32_t>(dsm_condition));
  fprintf(f, "%s\n", line.c_str());
  fclose(f);
}

// --- the manager's own triplets --------------------------------------------

TW_UINT16 fail(TW_UINT16 condition) {
  // Records the manager's own condition for the next destination-less DAT_STATUS.
  manager().condition = condition;
  return TWRC_FAILURE;
}

// Each module is sent MSG_CLOSEDSM before its library is freed. sources is cleared too, because
// its module indices would no longer be valid.
void unload_modules() {
  Manager& m = manager();
  for (SourceModule& mod : m.modules) {
    if (mod.entry) mod.entry(nullptr, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
    plat::free_library(mod.handle);
  }
  m.modules.clear();
  m.sources.clear();
}

// Loads the modules named in the Modules setting, in order, and collects each one's sources in the
// order it presents them. A module that fails to load, lacks DS_Entry or refuses MSG_OPENDSM is
// skipped. The call still succeeds when no sources are found. parent must not be null.
TW_UINT16 open_dsm(plat::HWND* parent) {
  Manager& m = manager();
  if (m.open) return fail(TWCC_SEQERROR);
  if (!parent) return fail(TWCC_BADVALUE);
  const std::string names = plat::reg_get_string(HKEY_LOCAL_MACHINE, kTwainDsmKey, "Modules", "");
  size_t at = 0;
  // Looping while at <= size also visits the segment after the last ';'. For example, "A.DLL;
  // B.DLL" gives "A.DLL" and "B.DLL", and "A;;B" yields an empty segment, which is skipped.
  while (at <= names.size()) {
    size_t end = names.find(';', at);
    if (end == std::string::npos) end = names.size();
    std::string name = names.substr(at, end - at);
    at = end + 1;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    if (name.empty()) continue;
    SourceModule mod;
    mod.name = name;
    mod.handle = plat::load_library(name.c_str());
    if (!mod.handle) continue;  // a module that is not installed presents no sources
    mod.entry = reinterpret_cast<TW_ENTRYPROC>(plat::get_proc(mod.handle, "DS_Entry"));
    mod.vendor_size = reinterpret_cast<TW_VENDORSIZEPROC>(plat::get_proc(mod.handle, "DS_VendorSize"));
    // The module gets the application's parent handle and must accept MSG_OPENDSM; otherwise its
    // library is freed and it contributes no sources.
    if (!mod.entry || mod.entry(nullptr, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, parent) != TWRC_SUCCESS) {
      plat::free_library(mod.handle);
      continue;
    }
    // The index is taken before the push, so it is this module's position in modules.
    const size_t index = m.modules.size();
    m.modules.push_back(mod);
    TW_IDENTITY id;
    // Asks with MSG_GETFIRST, then MSG_GETNEXT, until any return other than success. Each call
    // starts from a zeroed identity.
    for (TW_UINT16 msg = MSG_GETFIRST;; msg = MSG_GETNEXT) {
      id = TW_IDENTITY{};
      if (mod.entry(nullptr, nullptr, DG_CONTROL, DAT_IDENTITY, msg, &id) != TWRC_SUCCESS) break;
      terminate(id);
      id.Id = 0;
      m.sources.push_back(Listed{id, index});
    }
  }
  m.open = true;
  // Resets the MSG_GETNEXT cursor so that listing starts from the first source.
  m.next = 0;
  return TWRC_SUCCESS;
}

TW_UINT16 close_dsm() {
  Manager& m = manager();
  // Closing is refused while the manager is not open or any source is still open.
  if (!m.open || !m.opened.empty()) return fail(TWCC_SEQERROR);
  unload_modules();
  m.open = false;
  return TWRC_SUCCESS;
}

// Returns the first listed source whose ProductName matches exactly, so when names repeat across
// modules, the earlier module wins.
const Listed* find_listed(const std::string& name) {
  for (const Listed& s : manager().sources)
    if (name_of(s.identity.ProductName) == name) return &s;
  return nullptr;
}

// Returns the source named by the Default setting when it is listed, else the first listed one. It
// returns null only when no source is listed.
const Listed* default_source() {
  Manager& m = manager();
  if (m.sources.empty()) return nullptr;
  const std::string name = plat::reg_get_string(HKEY_LOCAL_MACHINE, kTwainDsmKey, "Default", "");
  const Listed* s = name.empty() ? nullptr : find_listed(name);
  return s ? s : &m.sources.front();
}

TW_UINT16 identity(TW_UINT16 msg, TW_IDENTITY* id) {
  Manager& m = manager();
  if (!m.open) return fail(TWCC_SEQERROR);
  if (!id) return fail(TWCC_BADVALUE);
  switch (msg) {
    case MSG_GETFIRST:
    case MSG_GETNEXT: {
      // For example, with two sources, GETFIRST returns index 0, GETNEXT returns 1, and the next
      // GETNEXT returns TWRC_ENDOFLIST. That is not a failure, so the condition stays as it is.
      if (msg == MSG_GETFIRST) m.next = 0;
      if (m.next >= m.sources.size()) return TWRC_ENDOFLIST;
      *id = m.sources[m.next++].identity;
      return TWRC_SUCCESS;
    }
    case MSG_GETDEFAULT: {
      const Listed* s = default_source();
      if (!s) return fail(TWCC_NODS);
      *id = s->identity;
      return TWRC_SUCCESS;
    }
    case MSG_USERSELECT: {
      // The value counts only when the read succeeds and its type is 1. Any other outcome is
      // treated as absent, and the default source is chosen.
      uint32_t type = 0;
      char buf[256];
      uint32_t size = sizeof buf;
      const uint32_t rc = plat::reg_get_value(HKEY_LOCAL_MACHINE, kTwainDsmKey, "UserSelect", &type, buf, &size);
      const Listed* s = nullptr;
      if (rc == 0 && type == 1) {
        // strnlen is bounded by the size the read returned, so a value without a terminator stays
        // inside buf.
        const std::string name(buf, strnlen(buf, size));
        // An empty choice cancels, and nothing is written to id.
        if (name.empty()) return TWRC_CANCEL;
        s = find_listed(name);
      } else {
        s = default_source();
      }
      if (!s) return fail(TWCC_NODS);
      *id = s->identity;
      return TWRC_SUCCESS;
    }
    case MSG_OPENDS: {
      // The source is picked by the caller's ProductName alone; the other identity fields are
      // ignored.
      const Listed* s = find_listed(name_of(id->ProductName));
      if (!s) return fail(TWCC_NODS);
      TW_IDENTITY opened = s->identity;
      // The Id is assigned before the module is called so that the module sees it at MSG_OPENDS.
      // It is used up even if the open fails.
      opened.Id = m.next_id++;
      const SourceModule& mod = m.modules[s->module];
      const TW_UINT16 rc = mod.entry(nullptr, &opened, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &opened);
      if (rc != TWRC_SUCCESS) {
        TW_STATUS st;
        mod.entry(nullptr, &opened, DG_CONTROL, DAT_STATUS, MSG_GET, &st);
        // When the module refuses, its own condition becomes the manager's condition. A zero
        // condition falls back to TWCC_OPERATIONERROR.
        return fail(st.ConditionCode ? st.ConditionCode : TWCC_OPERATIONERROR);
      }
      terminate(opened);
      *id = opened;
      // A source is tracked, starting in state 4, only after the module accepted the open.
      m.opened[opened.Id] = OpenSource{s->module, 4, 0, false};
      return TWRC_SUCCESS;
    }
    case MSG_CLOSEDS: {
      auto it = m.opened.find(id->Id);
      if (it == m.opened.end()) return fail(TWCC_NODS);
      // A source closes only from state 4, that is, after its user interface has been disabled.
      if (it->second.state != 4) return fail(TWCC_SEQERROR);
      const SourceModule& mod = m.modules[it->second.module];
      const TW_UINT16 rc = mod.entry(nullptr, id, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, id);
      // The module's failure is returned as it is, and the source stays open.
      if (rc != TWRC_SUCCESS) return rc;
      m.opened.erase(it);
      return TWRC_SUCCESS;
    }
    default: return fail(TWCC_BADPROTOCOL);
  }
}

// The states a triplet may come in, and the state it leaves on success.
bool in_sequence(const OpenSource& s, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg) {
  // Triplets not matched here are allowed in any state. For example, MSG_ENABLEDS is allowed only
  // in state 4 and MSG_DISABLEDS only in state 5.
  const int st = s.state;
  if (dg == DG_CONTROL && dat == DAT_USERINTERFACE)
    return msg == MSG_DISABLEDS ? st == 5 : st == 4;
  // Events are passed on only once the user interface is enabled (state 5 or later).
  if (dg == DG_CONTROL && dat == DAT_EVENT) return st >= 5;
  if (dg == DG_CONTROL && dat == DAT_PENDINGXFERS)
    return msg == MSG_GET ? st >= 4 : (st == 6 || st == 7);
  if (dg == DG_IMAGE && (dat == DAT_IMAGENATIVEXFER || dat == DAT_IMAGEMEMXFER || dat == DAT_IMAGEFILEXFER))
    return st == 6;
  if (dg == DG_IMAGE && dat == DAT_IMAGEINFO) return st == 6 || st == 7;
  // Capabilities and the image layout can be set or reset only before enabling; other messages
  // pass in any state.
  if ((dat == DAT_CAPABILITY || (dg == DG_IMAGE && dat == DAT_IMAGELAYOUT)) && (msg == MSG_SET || msg == MSG_RESET))
    return st == 4;
  return true;
}

// Moves the source's state after the source has answered. Return codes not named here leave the
// state unchanged.
void advance(OpenSource& s, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, const void* data, TW_UINT16 rc) {
  if (dg == DG_CONTROL && dat == DAT_USERINTERFACE) {
    // TWRC_CHECKSTATUS counts as success here. MSG_DISABLEDS returns to state 4, and any other
    // user-interface message moves to state 5.
    if (rc == TWRC_SUCCESS || rc == TWRC_CHECKSTATUS) s.state = msg == MSG_DISABLEDS ? 4 : 5;
  } else if (dg == DG_CONTROL && dat == DAT_EVENT && rc == TWRC_DSEVENT && data) {
    // MSG_XFERREADY moves the state from 5 to 6 only.
    if (static_cast<const TW_EVENT*>(data)->TWMessage == MSG_XFERREADY && s.state == 5) s.state = 6;
  } else if (dg == DG_IMAGE && (dat == DAT_IMAGENATIVEXFER || dat == DAT_IMAGEMEMXFER || dat == DAT_IMAGEFILEXFER)) {
    // A transfer that finishes or is cancelled leaves state 7, and a failed transfer stays in
    // state 6.
    if (rc == TWRC_XFERDONE || rc == TWRC_CANCEL) s.state = 7;
  } else if (dg == DG_CONTROL && dat == DAT_PENDINGXFERS && rc == TWRC_SUCCESS && data) {
    // MSG_ENDXFER moves to state 6 when Count is nonzero, so another transfer follows, and to
    // state 5 when Count is zero. MSG_RESET always moves to state 5.
    if (msg == MSG_RESET)
      s.state = 5;
    else if (msg == MSG_ENDXFER)
      s.state = static_cast<const TW_PENDINGXFERS*>(data)->Count ? 6 : 5;
  }
}

// Triplets without a destination are the manager's own; the others go to the open source named by
// dest->Id. module and dsm_condition are outputs for the log, left as they are when they do not
// apply.
TW_UINT16 entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data,
                size_t& module, int& dsm_condition) {
  Manager& m = manager();
  if (!dest) {
    if (!(dg == DG_CONTROL && dat == DAT_STATUS)) m.condition = TWCC_SUCCESS;
    if (dg == DG_CONTROL && dat == DAT_PARENT) {
      if (msg == MSG_OPENDSM) return open_dsm(static_cast<plat::HWND*>(data));
      if (msg == MSG_CLOSEDSM) return close_dsm();
      return fail(TWCC_BADPROTOCOL);
    }
    if (dg == DG_CONTROL && dat == DAT_IDENTITY) {
      TW_IDENTITY* id = static_cast<TW_IDENTITY*>(data);
      const TW_UINT16 rc = identity(msg, id);
      if (id && (msg == MSG_OPENDS || msg == MSG_CLOSEDS)) {
        auto it = m.opened.find(id->Id);
        // After MSG_OPENDS, id carries the new Id, so the module is found. After a successful
        // MSG_CLOSEDS, the entry is gone and module keeps its value.
        module = it != m.opened.end() ? it->second.module : module;
      }
      return rc;
    }
    if (dg == DG_CONTROL && dat == DAT_STATUS) {
      // Null data fails without touching the stored condition.
      if (!data) return TWRC_FAILURE;
      static_cast<TW_STATUS*>(data)->ConditionCode = m.condition;
      m.condition = TWCC_SUCCESS;
      return TWRC_SUCCESS;
    }
    return fail(TWCC_BADPROTOCOL);
  }
  (void)origin;
  auto it = m.opened.find(dest->Id);
  // An unknown Id or a closed manager gives TWCC_BADDEST. A DAT_STATUS sent to such a destination
  // succeeds and reports TWCC_BADDEST; any other triplet fails.
  if (!m.open || it == m.opened.end()) {
    m.condition = TWCC_BADDEST;
    dsm_condition = TWCC_BADDEST;
    if (dat == DAT_STATUS && data) {
      static_cast<TW_STATUS*>(data)->ConditionCode = TWCC_BADDEST;
      return TWRC_SUCCESS;
    }
    return TWRC_FAILURE;
  }
  OpenSource& s = it->second;
  module = s.module;
  // A condition the manager set for this source is answered here without calling the source, and
  // it is cleared once read.
  if (dg == DG_CONTROL && dat == DAT_STATUS && s.has_dsm_condition) {
    if (!data) return TWRC_FAILURE;
    static_cast<TW_STATUS*>(data)->ConditionCode = s.dsm_condition;
    s.has_dsm_condition = false;
    return TWRC_SUCCESS;
  }
  // A refused triplet never reaches the source. Its condition waits for the next DAT_STATUS sent
  // to that source.
  if (!in_sequence(s, dg, dat, msg)) {
    s.dsm_condition = TWCC_SEQERROR;
    s.has_dsm_condition = true;
    dsm_condition = TWCC_SEQERROR;
    return TWRC_FAILURE;
  }
  // Any triplet that passes drops the pending condition, so a later DAT_STATUS reaches the source.
  s.has_dsm_condition = false;
  const TW_UINT16 rc = m.modules[s.module].entry(origin, dest, dg, dat, msg, data);
  advance(s, dg, dat, msg, data, rc);
  return rc;
}

}  // namespace

// The exported entry point. LogFile is read again before each MSG_OPENDSM, so the open's own line
// already uses the new setting. A module of size_t(-1) and a dsm_condition of -1 mean there is
// none.
extern "C" TW_UINT16 DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                               void* data) {
  Manager& m = manager();
  if (dg == DG_CONTROL && dat == DAT_PARENT && msg == MSG_OPENDSM && !dest)
    m.log_path = plat::reg_get_string(HKEY_LOCAL_MACHINE, kTwainDsmKey, "LogFile", "");
  size_t module = static_cast<size_t>(-1);
  int dsm_condition = -1;
  const TW_UINT16 rc = entry(origin, dest, dg, dat, msg, data, module, dsm_condition);
  // Failed manager triplets log the manager's condition; for routed triplets, dsm_condition stays
  // as entry set it.
  if (!dest && rc == TWRC_FAILURE) dsm_condition = m.condition;
  log_line(origin, dest, dg, dat, msg, data, module, rc, dsm_condition);
  return rc;
}
