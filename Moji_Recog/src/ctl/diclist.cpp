// The recognition context: allocation, opening and closing, the registry
// walk over the installed dictionary sets, member mapping, installation and
// removal of sets, and the restricted-vocabulary dictionaries.
//
// Every member of ours is checked when it is mapped (header, size, checksum,
// form), so a damaged file fails the opening with a status code instead of
// reaching a reader. Member names from install lists and from the registry
// are only ever taken from the member table before they are joined to a
// folder, so no name can reach outside the set's folders.
#include "Moji_Recog/src/diclist.h"

#include <cstring>
#include <string>
#include <vector>

#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/ctl/recognisers.h"
#include "Moji_Recog/src/ctl/regfile.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/dicfile.h"
#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "recog/CLASSREAD/classread.h"

namespace glyphcore {
namespace {

constexpr size_t kPathLimit = 260;
constexpr size_t kKeyLimit = 520;
constexpr const char* kInstallList = "LEXDICP1.ipl";
constexpr const char* kMappingPrefix = "Opalith文字認識ライブラリ辞書の共有=";
constexpr int kF5Slot = 22;
constexpr int kFirstDynamicSlot = 26;
constexpr int kDynamicSlots = 7;
// The restricted recogniser hands over at most this many bytes of paths.
constexpr size_t kDynamicListLimit = 781;

using SlotMember = const uint8_t* DIC_LIST::*;
// The slot fields in slot order (the path slot of LEXDICF5.dic has none).
constexpr SlotMember kSlots[kDicSlots - kDynamicSlots] = {
    &DIC_LIST::b1, &DIC_LIST::a1, &DIC_LIST::a2, &DIC_LIST::a3, &DIC_LIST::a4, &DIC_LIST::a5,
    &DIC_LIST::a6, &DIC_LIST::tb, &DIC_LIST::tm, &DIC_LIST::te, &DIC_LIST::t1, &DIC_LIST::t2,
    &DIC_LIST::k1, &DIC_LIST::k2, &DIC_LIST::k3, &DIC_LIST::br, &DIC_LIST::e1, &DIC_LIST::n2,
    &DIC_LIST::f1, &DIC_LIST::f2, &DIC_LIST::f3, &DIC_LIST::f4, nullptr,      &DIC_LIST::aa,
    &DIC_LIST::ab, &DIC_LIST::ac};

const uint8_t*& slot_ref(DIC_LIST& dic, int slot) {
  if (slot >= kFirstDynamicSlot) return dic.dynamic[slot - kFirstDynamicSlot];
  return dic.*kSlots[slot];
}

bool slot_used(const DIC_LIST& dic, int slot) {
  if (slot == kF5Slot) return dic.f5_path != nullptr;
  return const_cast<DIC_LIST&>(dic).map[slot].view != nullptr ||
         slot_ref(const_cast<DIC_LIST&>(dic), slot) != nullptr;
}

void clear_slot(DIC_LIST& dic, int slot) {
  if (slot == kF5Slot) {
    dic.f5_path = nullptr;
  } else {
    slot_ref(dic, slot) = nullptr;
  }
  dic.map[slot] = DIC_MAP{nullptr, GC_NO_FILE, nullptr, 0};
}

// Unmaps a slot or frees its path; an unmapping error keeps the slot.
uint32_t release_slot(DIC_LIST& dic, int slot) {
  if (!slot_used(dic, slot)) {
    clear_slot(dic, slot);
    return 0;
  }
  DIC_MAP& m = dic.map[slot];
  if (m.view != nullptr) {
    uint32_t error = 0;
    if (!File_UnMapping(const_cast<uint8_t*>(m.view), m.file, m.mapping, &error)) return error;
  } else if (slot == kF5Slot) {
    work_release(dic.f5_path);
  }
  clear_slot(dic, slot);
  return 0;
}

std::string config_path() { return std::string(Vesk_MojiRecog_path_main) + Vesk_MojiRecog_path_dic; }

// The file that the thread's last opening of the dictionaries failed on
// (empty: none). The status code says what is wrong; with some thirty
// members in a set, only this says which file to install again.
thread_local std::string t_failed_dictionary;

void name_failed_dictionary(const std::string& stored) {
  std::string resolved;
  t_failed_dictionary = plat::resolve_path(stored, resolved) == 0 ? resolved : stored;
}

// Registry values through Reg_Operate.
uint32_t read_string(const std::string& key, const char* value, std::string& out) {
  char buffer[kKeyLimit] = {};
  uint32_t size = sizeof buffer - 1;
  const uint32_t e = Reg_Operate(Vesk_MojiRecog_hKey, key.c_str(), value, REG_SZ, buffer, &size, 'R');
  if (e != 0) return e;
  out.assign(buffer, strnlen(buffer, size));
  return 0;
}
uint32_t read_dword(const std::string& key, const char* value, uint32_t& out) {
  uint8_t le[4] = {};
  uint32_t size = sizeof le;
  const uint32_t e = Reg_Operate(Vesk_MojiRecog_hKey, key.c_str(), value, REG_DWORD, le, &size, 'R');
  if (e != 0) return e;
  out = plat::get_le32(le);
  return 0;
}
uint32_t write_string(const std::string& key, const char* value, const std::string& text) {
  uint32_t size = static_cast<uint32_t>(text.size() + 1);
  return Reg_Operate(Vesk_MojiRecog_hKey, key.c_str(), value, REG_SZ,
                     const_cast<char*>(text.c_str()), &size, 'W');
}
uint32_t write_dword(const std::string& key, const char* value, uint32_t v) {
  uint8_t le[4];
  for (int i = 0; i < 4; ++i) le[i] = static_cast<uint8_t>(v >> (8 * i));
  uint32_t size = sizeof le;
  return Reg_Operate(Vesk_MojiRecog_hKey, key.c_str(), value, REG_DWORD, le, &size, 'W');
}

bool file_present(const std::string& stored) {
  std::string resolved;
  return plat::resolve_path(stored, resolved) == 0 && plat::file_exists(resolved);
}

void delete_stored(const std::string& stored) {
  std::string resolved;
  // A member that is gone already is as good as deleted.
  if (plat::resolve_path(stored, resolved) == 0) (void)plat::delete_file(resolved);
}

// Maps one member into its slot; `header` is 32 for our members, 0 for the
// restricted recogniser's own files.
uint32_t map_member(DIC_LIST& dic, const std::string& path, const char* name, size_t header) {
  const DicMemberRow* row = dic_find_member(name);
  if (row == nullptr) return kDicBadArgument;
  if (row->slot < 0) return 0;
  if (uint32_t e = release_slot(dic, row->slot)) return e;
  clear_slot(dic, row->slot);
  if (path.size() >= kPathLimit) return kDicLimit;
  if (row->kind == DicSlotKind::PathOnly) {
    char* copy = static_cast<char*>(work_alloc(path.size() + 1, false));
    if (copy == nullptr) return plat::kErrorNotEnoughMemory;
    std::memcpy(copy, path.c_str(), path.size() + 1);
    dic.f5_path = copy;
    return 0;
  }
  std::string tag = kMappingPrefix + path;
  for (char& c : tag)
    if (c == '\\') c = '/';
  const bool named = tag.size() < kPathLimit;
  void* file = GC_NO_FILE;
  void* mapping = nullptr;
  uint32_t size = 0;
  uint32_t error = 0;
  void* view = File_Mapping(path.c_str(), named ? tag.c_str() : nullptr, 'R', &file, &mapping,
                            &size, &error);
  if (view == nullptr) return error != 0 ? error : plat::kErrorInvalidData;
  // A mapping that existed already reports no size: the real one is kept.
  const uint32_t real = mapping_size(mapping);
  const auto* bytes = static_cast<const uint8_t*>(view);
  uint32_t check = real > header ? 0 : kDicLimit;
  if (check == 0 && header != 0) check = dic_validate_member(*row, bytes, real);
  if (check != 0) {
    uint32_t ignored = 0;
    File_UnMapping(view, file, mapping, &ignored);
    return check;
  }
  slot_ref(dic, row->slot) = bytes + header;
  dic.map[row->slot] = DIC_MAP{bytes, file, mapping, real};
  return 0;
}

enum class Walk { Open, Uninstall, SwitchOff };
struct WalkRequest {
  Walk mode;
  const char* title = nullptr;
  DIC_LIST* dic = nullptr;
  const char* member = nullptr;  // SwitchOff
  int letter = 0;                // Uninstall
  const char* const* files = nullptr;
  // Open: the file mapped into each slot, by slot.
  std::string* slot_paths = nullptr;
};

uint32_t walk_members(const WalkRequest& r, const std::string& set_key, const std::string& install) {
  const std::string members_key = set_key + "\\Member";
  if (uint32_t e = Reg_Operate(Vesk_MojiRecog_hKey, members_key.c_str(), nullptr, 0, nullptr, nullptr, 0))
    return e;
  std::vector<std::string> names;
  if (uint32_t e = plat::reg_list_keys(Vesk_MojiRecog_hKey, members_key.c_str(), names)) return e;
  for (const std::string& name : names) {
    const std::string key = members_key + "\\" + name;
    if (key.size() >= kKeyLimit) continue;
    uint32_t open_flag = 0;
    std::string file_name;
    if (uint32_t e = read_dword(key, "Open Flag", open_flag)) return e;
    if (uint32_t e = read_string(key, "File Name", file_name)) return e;
    if (file_name.empty()) continue;
    const std::string path = install + file_name;
    if (path.size() >= kKeyLimit) continue;
    switch (r.mode) {
      case Walk::Open: {
        if (open_flag == 0 || !file_present(path)) break;
        // Only a member of the table is ever mapped; the file it names must
        // itself be a member name, so a changed registry cannot lead a
        // mapping outside the set's folder either.
        if (dic_find_member(name) == nullptr || dic_find_member(file_name) == nullptr)
          return kDicMalformed;
        const uint32_t e = map_member(*r.dic, path, name.c_str(), kDicHeaderSize);
        if (e == kDicBadArgument) return kDicMalformed;
        if (e != 0) {
          name_failed_dictionary(path);
          return e;
        }
        const DicMemberRow* row = dic_find_member(name);
        if (r.slot_paths != nullptr && row->slot >= 0) r.slot_paths[row->slot] = path;
        break;
      }
      case Walk::SwitchOff:
        if (open_flag != 0 && name == r.member) {
          if (uint32_t e = write_dword(key, "Open Flag", 0)) return e;
        }
        break;
      case Walk::Uninstall:
        // Only files with member names are deleted.
        if (dic_find_member(file_name) != nullptr) delete_stored(path);
        break;
    }
  }
  return 0;
}

uint32_t dic_walk(const WalkRequest& r) {
  const std::string config = config_path();
  if (config.size() >= kKeyLimit) return kDicLimit;
  if (uint32_t e = Reg_Operate(Vesk_MojiRecog_hKey, config.c_str(), nullptr, 0, nullptr, nullptr, 0))
    return e;
  std::vector<std::string> sets;
  if (uint32_t e = plat::reg_list_keys(Vesk_MojiRecog_hKey, config.c_str(), sets)) return e;
  std::string matched;
  for (const std::string& set : sets) {
    const std::string key = config + "\\" + set;
    uint32_t open_flag = 0;
    std::string install;
    if (uint32_t e = read_dword(key, "Open Flag", open_flag)) return e;
    if (uint32_t e = read_string(key, "Install Path", install)) return e;
    install += "\\";
    if (key.size() >= kKeyLimit || install.size() >= kKeyLimit) continue;
    if (r.title != nullptr) {
      std::string title;
      if (uint32_t e = read_string(key, "Title", title)) return e;
      if (title != r.title) continue;
      matched = key;
    }
    if ((r.mode == Walk::Open || r.mode == Walk::SwitchOff) && open_flag == 0) {
      if (!matched.empty()) break;
      continue;
    }
    if (r.mode == Walk::Uninstall) {
      if (r.letter != 'D' && r.letter != 'd') {
        if (!matched.empty()) break;
        continue;
      }
      if (open_flag == 1 && r.files != nullptr)
        for (const char* const* f = r.files; *f != nullptr; ++f) delete_stored(install + *f);
    }
    if (uint32_t e = walk_members(r, key, install)) return e;
    if (!matched.empty()) break;
  }
  if (r.mode == Walk::Uninstall) {
    if (r.title != nullptr) {
      if (matched.empty()) return 0;
      return Reg_Operate(Vesk_MojiRecog_hKey, matched.c_str(), nullptr, 0, nullptr, nullptr, 'D');
    }
    return Reg_Operate(Vesk_MojiRecog_hKey, config.c_str(), nullptr, 0, nullptr, nullptr, 'D');
  }
  return 0;
}

// Frees the indexes and work tables that are not backed by a member any
// more, so that none of them points into a released mapping.
void drop_index(CODETBL_INDEX*& index) {
  Free_Convert_Codetbl(index);
  index = nullptr;
}
void drop_work(void*& work) {
  Free_Work_Codetbl(work);
  work = nullptr;
}

const CMP_CODETBL* class_table(const uint8_t* slot) { return reinterpret_cast<const CMP_CODETBL*>(slot); }

// Count, index and (when asked) work table of one class table.
uint32_t build_tables(const uint8_t* slot, uint32_t& count, CODETBL_INDEX*& index, int kind,
                      void** work) {
  count = Set_Count_Codetbl(class_table(slot));
  if (work != nullptr) drop_work(*work);
  if (count == 0) {
    drop_index(index);
    return 0;
  }
  index = Make_Convert_Codetbl(class_table(slot), index, kind);
  if (index == nullptr) return kDicLimit;
  if (work != nullptr) {
    *work = Make_Work_Codetbl(class_table(slot));
    if (*work == nullptr) return kDicLimit;
  }
  return 0;
}

// The checks between members: every template a class row leads to lies
// inside its dictionary, so no comparison reads outside a mapping. A
// failure's finding begins with the class table's member name.
uint32_t check_members_together(DIC_LIST& dic, std::string* finding) {
  DicPayload slots[kDicSlots] = {};
  for (int slot = 0; slot < kFirstDynamicSlot; ++slot) {
    if (slot == kF5Slot || dic.map[slot].view == nullptr) continue;
    const uint8_t* payload = slot_ref(dic, slot);
    if (payload == nullptr || dic.map[slot].size < kDicHeaderSize) continue;
    slots[slot] = DicPayload{payload, dic.map[slot].size - kDicHeaderSize};
  }
  return dic_validate_set(slots, finding);
}

uint32_t build_indexes(DIC_LIST& dic) {
  if (uint32_t e = build_tables(dic.a4, dic.a4_count, dic.a4_index, 'E', &dic.a4_work)) return e;
  if (uint32_t e = build_tables(dic.ab, dic.ab_count, dic.ab_index, 'E', &dic.ab_work)) return e;
  if (uint32_t e = build_tables(dic.t2, dic.t2_count, dic.t2_index, 'E', nullptr)) return e;
  if (uint32_t e = build_tables(dic.k2, dic.k2_count, dic.k2_index, 'J', &dic.k2_work)) return e;
  if (dic.n2 != nullptr) {
    dic.n2_index = Make_Convert_Codetbl(class_table(dic.n2), dic.n2_index, 'S');
    if (dic.n2_index == nullptr) return kDicLimit;
  } else {
    drop_index(dic.n2_index);
  }
  return 0;
}

// As CLASSREAD declares it, so that the call has the entry's own type.
using DynamicList = decltype(&Vesk_HKanji_Dynamic_Dic_List);

// Maps the restricted recogniser's own dictionaries as DYNAMIC0 .. 6. Never
// fails: a missing recogniser or file leaves the slots empty.
void open_dynamic(DIC_LIST& dic) {
  plat::Module m = nullptr;
  auto list_fn = reinterpret_cast<DynamicList>(Get_Dll_Function_Address(&m, kClassreadLibrary, kClassReadDicList));
  if (list_fn != nullptr) {
    char* list = list_fn(nullptr);
    if (list != nullptr) {
      int n = 0;
      size_t at = 0;
      while (at < kDynamicListLimit && list[at] != '\0') {
        const size_t len = strnlen(list + at, kDynamicListLimit - at);
        if (at + len >= kDynamicListLimit) break;  // a name without its end
        const std::string path(list + at, len);
        at += len + 1;
        if (n >= kDynamicSlots) continue;
        const std::string member = std::string("DYNAMIC") + static_cast<char>('0' + n);
        if (file_present(path) && map_member(dic, path, member.c_str(), 0) == 0) ++n;
      }
      list_fn(list);
    }
  }
  // A filled slot frees the library; an empty one (nothing loaded) stays so.
  if (m != nullptr) Get_Dll_Function_Address(&m, nullptr, nullptr);
}

void free_tables(DIC_LIST& dic) {
  drop_index(dic.a4_index);
  drop_index(dic.ab_index);
  drop_index(dic.t2_index);
  drop_index(dic.k2_index);
  drop_index(dic.n2_index);
  drop_work(dic.a4_work);
  drop_work(dic.ab_work);
  drop_work(dic.k2_work);
}

// Checks a source file that an install list names, before anything is
// written: it must be a valid, non-empty member of its row.
uint32_t check_source_member(const DicMemberRow& row, const std::string& path) {
  std::string resolved;
  if (uint32_t e = plat::resolve_path(path, resolved)) return e;
  std::vector<uint8_t> bytes;
  if (uint32_t e = plat::read_file(resolved, bytes)) return e;
  if (bytes.empty()) return kDicMalformed;
  if (row.kind == DicSlotKind::Mapped) return dic_validate_member(row, bytes.data(), bytes.size());
  return 0;
}

// A file of a set copied beside its place in the install folder, waiting
// to take it.
struct InstallCopy {
  StagedCopy copy;
  std::string to;  // the destination as the install names it
};

// Copies one file of a set beside its place in the install folder, onto
// `copies`; a source that is not there is passed over when `missing_ok`. A
// failure names the file it is about: the set's own when that cannot be
// read, else the copy that could not take its place.
uint32_t copy_install_file(const std::string& from, const std::string& to, bool missing_ok,
                           std::vector<InstallCopy>& copies) {
  InstallCopy c{StagedCopy(), to};
  const uint32_t e = copy_beside(from.c_str(), to.c_str(), c.copy);
  if (e == 0) copies.push_back(std::move(c));
  if (e == 0 || (missing_ok && e == plat::kErrorFileNotFound)) return 0;
  std::string resolved;
  std::vector<uint8_t> bytes;
  const bool readable = plat::resolve_path(from, resolved) == 0 && plat::read_file(resolved, bytes) == 0;
  name_failed_dictionary(readable ? to : from);
  return e;
}

struct ListView {
  void* view = nullptr;
  void* file = GC_NO_FILE;
  void* mapping = nullptr;
  uint32_t size = 0;
  ~ListView() {
    uint32_t ignored = 0;
    if (view != nullptr) File_UnMapping(view, file, mapping, &ignored);
  }
};

uint32_t map_list(const std::string& path, ListView& out) {
  uint32_t error = 0;
  out.view = File_Mapping(path.c_str(), nullptr, 'R', &out.file, &out.mapping, &out.size, &error);
  if (out.view == nullptr) return error != 0 ? error : plat::kErrorInvalidData;
  return 0;
}

// A set key is one registry key name below Config.
bool valid_set_key(const std::string& key) {
  return !key.empty() && key.find('\\') == std::string::npos && key.find('/') == std::string::npos;
}

}  // namespace
}  // namespace glyphcore

extern "C" {

GLYPHCORE_API uint32_t Vesk_MojiRecog_Get_Size_of_DIC_LIST(void) {
  return static_cast<uint32_t>(sizeof(DIC_LIST));
}

GLYPHCORE_API DIC_LIST* Vesk_MojiRecog_Get_Area_of_DIC_LIST(void) {
  void* area = glyphcore::work_alloc(sizeof(DIC_LIST), false);
  if (area == nullptr) return nullptr;
  std::memset(area, 0, sizeof(DIC_LIST));
  auto* dic = static_cast<DIC_LIST*>(area);
  for (DIC_MAP& m : dic->map) m.file = GC_NO_FILE;
  return dic;
}

GLYPHCORE_API int Vesk_MojiRecog_Free_Area_of_DIC_LIST(DIC_LIST* context) {
  if (context == nullptr) return 1;
  // A context given back with members still mapped (open, or filled by
  // Vesk_MojiRecog_Open_Dictionaries alone) would keep them for good.
  Vesk_MojiRecog_Close(context);
  glyphcore::work_release(context);
  return 1;
}

GLYPHCORE_API uint32_t Vesk_MojiRecog_Open(DIC_LIST* context) {
  plat::SetLastError(0);
  if (context == nullptr) return plat::kErrorInvalidParameter;
  if (context->flags & 1) return glyphcore::kDicOpenTwice;
  uint32_t rc = Vesk_MojiRecog_Open_Dictionaries(nullptr, context);
  if (rc == 0) {
    glyphcore::open_dynamic(*context);
    rc = Vesk_MojiRecog_Open_Parameters();
  }
  if (rc != 0) {
    Vesk_MojiRecog_Close(context);
    return rc;
  }
  glyphcore::apply_processor_override();
  context->flags |= 1;
  return 0;
}

GLYPHCORE_API uint32_t Vesk_MojiRecog_Close(DIC_LIST* context) {
  plat::SetLastError(0);
  if (context == nullptr) return plat::kErrorInvalidParameter;
  const uint32_t rc = Vesk_MojiRecog_Close_Dictionaries(context);
  glyphcore::free_tables(*context);
  context->a4_count = context->ab_count = context->t2_count = context->k2_count = 0;
  context->flags &= ~1u;
  return rc;
}

GLYPHCORE_API uint32_t Vesk_MojiRecog_Open_Dictionaries(const char* title, DIC_LIST* context) {
  plat::SetLastError(0);
  if (context == nullptr) return plat::kErrorInvalidParameter;
  glyphcore::t_failed_dictionary.clear();
  std::string slot_paths[glyphcore::kDicSlots];
  glyphcore::WalkRequest r;
  r.mode = glyphcore::Walk::Open;
  r.title = title;
  r.dic = context;
  r.slot_paths = slot_paths;
  if (uint32_t e = glyphcore::dic_walk(r)) return e;
  std::string finding;
  if (uint32_t e = glyphcore::check_members_together(*context, &finding)) {
    // Members of two installs that do not fit together: the class table
    // is named, whose rows lead outside its dictionary.
    const glyphcore::DicMemberRow* row =
        glyphcore::dic_find_member(finding.substr(0, finding.find(' ')));
    if (row != nullptr && row->slot >= 0) glyphcore::name_failed_dictionary(slot_paths[row->slot]);
    return e;
  }
  return glyphcore::build_indexes(*context);
}

GLYPHCORE_API int Vesk_MojiRecog_GetFailedDictionary(char* buffer, uint32_t size) {
  const std::string& path = glyphcore::t_failed_dictionary;
  if (buffer == nullptr || path.empty() || path.size() >= size) return 0;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return 1;
}

GLYPHCORE_API uint32_t Vesk_MojiRecog_Close_Dictionaries(DIC_LIST* context) {
  plat::SetLastError(0);
  if (context == nullptr) return plat::kErrorInvalidParameter;
  uint32_t last = 0;
  for (int slot = 0; slot < glyphcore::kDicSlots; ++slot)
    if (uint32_t e = glyphcore::release_slot(*context, slot)) last = e;
  return last;
}

GLYPHCORE_API uint32_t Vesk_MojiRecog_Install(const char* source, const char* install,
                                              const char* const* files, int mode, uint32_t unused) {
  (void)unused;
  return Vesk_MojiRecog_Install_Dictionaries(source, install, mode, files, nullptr);
}

GLYPHCORE_API uint32_t Vesk_MojiRecog_Install_Dictionaries(const char* source, const char* install,
                                                           int mode, const char* const* files,
                                                           const char* const* files2) {
  using namespace glyphcore;
  plat::SetLastError(0);
  t_failed_dictionary.clear();
  if (source == nullptr) return plat::kErrorInvalidParameter;
  const std::string src = source;
  const std::string list_path = plat::join_with_backslash(src, kInstallList);
  if (list_path.size() >= kPathLimit) return kDicLimit;
  ListView list;
  if (uint32_t e = map_list(list_path, list)) return e;
  const InstallList parsed = ipl_parse(static_cast<const uint8_t*>(list.view), list.size);

  if (parsed.key_state != IplState::Ok || !valid_set_key(parsed.key)) return kDicMalformed;
  const std::string set_key = config_path() + "\\" + parsed.key;
  if (set_key.size() >= kKeyLimit) return kDicLimit;
  if (install == nullptr || *install == '\0') return kDicBadArgument;
  if (parsed.title_state != IplState::Ok || parsed.flag_state != IplState::Ok || !parsed.members_ok)
    return kDicMalformed;

  // Every member is checked before anything is written, so a refused list
  // leaves the registry and the install folder as they were.
  struct Planned {
    const IplMember* line;
    std::string from;
  };
  std::vector<Planned> planned;
  for (const IplMember& m : parsed.members) {
    const DicMemberRow* row = dic_find_member(m.name);
    if (row == nullptr || row->kind == DicSlotKind::Dynamic) return kDicMalformed;
    const std::string from = plat::join_with_backslash(src, m.name);
    if (from.size() >= kKeyLimit) return kDicLimit;
    if (!file_present(from)) continue;
    if (uint32_t e = check_source_member(*row, from)) {
      name_failed_dictionary(from);
      return e;
    }
    planned.push_back({&m, from});
  }

  const std::string folder = install;
  const uint32_t flag = static_cast<uint32_t>(parsed.open_flag);
  // Every file is copied beside its place before any takes it, and the
  // settings change only once all have: a copy that fails (a folder or a
  // read-only file where a member goes, a full disk) leaves the files that
  // recognition reads, and the settings that name them, as they were, also
  // when the set goes again into the folder the settings name. The copies
  // not put in place go with `copies`.
  std::vector<InstallCopy> copies;
  const bool copy = mode == 'C' || mode == 'c';
  if (copy && parsed.open_flag == 1) {
    for (const char* const* list_of : {files2, files}) {
      if (list_of == nullptr) continue;
      for (const char* const* f = list_of; *f != nullptr; ++f) {
        if (uint32_t e = copy_install_file(plat::join_with_backslash(src, *f),
                                           plat::join_with_backslash(folder, *f), true, copies))
          return e;
      }
    }
  }
  if (copy) {
    for (const Planned& p : planned) {
      if (uint32_t e = copy_install_file(p.from, plat::join_with_backslash(folder, p.line->name), false,
                                         copies))
        return e;
    }
  }
  // A copy that cannot take its place (or settings that cannot be written)
  // puts back every file the copies before it replaced.
  const auto take_back = [&copies] {
    for (auto c = copies.rbegin(); c != copies.rend(); ++c) (void)c->copy.take_back();
  };
  for (InstallCopy& c : copies) {
    if (uint32_t e = c.copy.put_in_place()) {
      name_failed_dictionary(c.to);
      take_back();
      return e;
    }
  }

  const auto write_settings = [&]() -> uint32_t {
    if (uint32_t e = write_string(set_key, "Install Path", folder)) return e;
    if (uint32_t e = write_string(set_key, "Title", parsed.title)) return e;
    if (uint32_t e = write_dword(set_key, "Open Flag", flag)) return e;
    for (const Planned& p : planned) {
      WalkRequest off;
      off.mode = Walk::SwitchOff;
      off.member = p.line->name.c_str();
      if (uint32_t e = dic_walk(off)) return e;
      const std::string key = set_key + "\\Member\\" + p.line->name;
      if (uint32_t e = write_string(key, "File Name", p.line->name)) return e;
      if (uint32_t e = write_dword(key, "Open Flag", flag)) return e;
      if (uint32_t e = write_string(key, "Comments", p.line->comment)) return e;
    }
    return 0;
  };
  if (uint32_t e = write_settings()) {
    take_back();
    return e;
  }
  return 0;
}

GLYPHCORE_API uint32_t Vesk_MojiRecog_UnInstall(const char* const* files, int mode) {
  plat::SetLastError(0);
  const uint32_t dictionaries = Vesk_MojiRecog_UnInstall_Dictionaries(nullptr, mode, files);
  const uint32_t parameters = Vesk_MojiRecog_UnInstall_Parameters();
  plat::SetLastError(0);
  return dictionaries != 0 ? dictionaries : parameters;
}

GLYPHCORE_API uint32_t Vesk_MojiRecog_UnInstall_Dictionaries(const char* title, int mode,
                                                             const char* const* files) {
  plat::SetLastError(0);
  glyphcore::WalkRequest r;
  r.mode = glyphcore::Walk::Uninstall;
  r.title = title;
  r.letter = mode;
  r.files = files;
  return glyphcore::dic_walk(r);
}

GLYPHCORE_API int Vesk_MojiRecog_GetRegPath_Dictionaries(HKEY* root, char* buffer, uint32_t size) {
  const std::string path = glyphcore::config_path();
  if (buffer == nullptr || path.size() >= size) return 0;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  if (root != nullptr) *root = Vesk_MojiRecog_hKey;
  return 1;
}

GLYPHCORE_API int Vesk_MojiRecog_GetRegPath_Parameters(HKEY* root, char* buffer, uint32_t size) {
  const std::string path = std::string(Vesk_MojiRecog_path_main) +
                           std::string(Vesk_MojiRecog_path_para,
                                       strnlen(Vesk_MojiRecog_path_para, sizeof Vesk_MojiRecog_path_para));
  if (buffer == nullptr || path.size() >= size) return 0;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  if (root != nullptr) *root = Vesk_MojiRecog_hKeyUser;
  return 1;
}

GLYPHCORE_API uint32_t Vesk_MojiRecog_GetIndexValue(const char* folder, const char* keyword,
                                                    char* out, uint32_t size) {
  using namespace glyphcore;
  if (folder == nullptr || keyword == nullptr || out == nullptr) return plat::kErrorInvalidParameter;
  const std::string path = plat::join_with_backslash(folder, kInstallList);
  if (path.size() >= kPathLimit) return kDicLimit;
  ListView list;
  if (uint32_t e = map_list(path, list)) return e;
  std::string value;
  if (uint32_t e = ipl_find_value(static_cast<const uint8_t*>(list.view), list.size, keyword, value))
    return e;
  if (value.size() >= size) return kDicLimit;
  std::memcpy(out, value.c_str(), value.size() + 1);
  return 0;
}

}  // extern "C"
