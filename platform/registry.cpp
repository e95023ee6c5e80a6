// The file-backed registry store.
//
// Each root is one `.reg` file in the store folder. Reads use a parsed copy
// that is refreshed whenever the file's bytes change.
// Writes take an exclusive lock on the folder's lock file, read the current
// file, change it and replace it atomically.
//
// A change of both roots (an import) cannot replace two files in one rename.
// It writes both new files beside their targets first, then a commit record
// (`.commit`, itself replaced atomically) that names them, then renames them
// into place and removes the record. The record is the moment of the
// change: a process killed before it leaves both roots as they were, one
// killed after it leaves the record, and the roots read as changed from
// then on. A reader that finds a record finishes the renames when the lock
// is free (the writer is gone) and otherwise reads a root's staged file for
// as long as it is there; every writer finishes a record before it reads.
#include "platform/registry.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>

#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "platform/regtext.h"

namespace plat {
namespace {

using reg::Node;
using reg::Op;

struct Cache {
  std::string path;
  bool valid = false;
  bool damaged = false;
  std::vector<uint8_t> bytes;
  Node tree;
};

struct Store {
  std::mutex lock;
  std::string folder_override;
  Cache cache[2];
};

// The file calls of the store (a missing store file is normal) are not the
// caller's: a registry call answers its result and leaves the thread's last
// error as it found it.
class LastErrorKept {
 public:
  LastErrorKept() : saved_(GetLastError()) {}
  ~LastErrorKept() { SetLastError(saved_); }
  LastErrorKept(const LastErrorKept&) = delete;
  LastErrorKept& operator=(const LastErrorKept&) = delete;

 private:
  uint32_t saved_;
};

Store& store() {
  static Store* s = new Store;  // used from other libraries' exit paths
  return *s;
}

int root_index(HKEY root) { return root == HKEY_CURRENT_USER ? 1 : 0; }
bool root_ok(HKEY root) { return root == HKEY_CURRENT_USER || root == HKEY_LOCAL_MACHINE; }

std::string folder_locked(Store& s) {
  if (!s.folder_override.empty()) return s.folder_override;
  if (const char* r = std::getenv("QUORREL_REGISTRY"); r != nullptr && *r != '\0') return r;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && *x != '\0')
    return std::string(x) + "/quorrel/registry";
  return user_home() + "/.config/quorrel/registry";
}

std::string file_of(const std::string& folder, HKEY root) {
  return folder + "/" + reg::root_name(root) + ".reg";
}

// What a store file that cannot be read answers: a file the user may not
// read is denied access, as Windows reports it; anything else is damage.
uint32_t read_failure(uint32_t e) {
  if (e == kErrorAccessDenied) return kErrorAccessDenied;
  if (e == kErrorNotEnoughMemory) return kErrorOutOfMemory;
  return kErrorBadDb;
}

// A settings store is small; a store file far larger than any real one is
// damage (or a file put in its place), and is not read into memory.
constexpr uint64_t kMaxStoreBytes = 64u << 20;

// Reads a store file: read_file's answers, and 1009 for a file too large or
// for something other than a plain file in its place (a pipe would block
// every reader).
uint32_t read_store(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 &&
      (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxStoreBytes))
    return kErrorBadDb;
  return read_file(path, bytes);
}

// Parses a store file's text into a tree; false when damaged.
bool load_tree(const std::vector<uint8_t>& bytes, HKEY root, Node& tree) {
  std::vector<Op> ops;
  if (!reg::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), ops)) return false;
  tree = Node{};
  for (const Op& op : ops) {
    if (op.root != root) return false;
    reg::apply(tree, op);
  }
  return true;
}

// The commit record of a change of both roots: for each root, the staged
// file that is to be renamed over the root's file. Its text is a first line
// that says what it is, then for each root its name, the staged file and the
// target, each ended by a zero byte (a path may hold any other byte).
struct Commit {
  struct Entry {
    std::string root;
    std::string staged;
    std::string target;
  };
  std::vector<Entry> entries;
};

constexpr std::string_view kCommitHead = "quorrel registry commit\n";

std::string commit_file(const std::string& folder) { return folder + "/.commit"; }

// A path that names the same file from any working folder: another process
// finishes the record.
std::string absolute_path(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return path;
  std::string out = std::string(cwd) + "/" + path;
  std::free(cwd);
  return out;
}

std::string commit_text(const Commit& c) {
  std::string text(kCommitHead);
  for (const Commit::Entry& e : c.entries) {
    for (const std::string* field : {&e.root, &e.staged, &e.target}) {
      text += *field;
      text += '\0';
    }
  }
  return text;
}

// A staged file is a temporary of its target, in the target's folder: a
// record put there by hand renames nothing else.
bool entry_ok(const Commit::Entry& e) {
  const std::string leaf = name_after_slash(e.target);
  const std::string staged_leaf = name_after_slash(e.staged);
  return (e.root == reg::root_name(HKEY_LOCAL_MACHINE) || e.root == reg::root_name(HKEY_CURRENT_USER)) &&
         e.staged[0] == '/' && e.target[0] == '/' && !leaf.empty() &&
         folder_before_slash(e.staged) == folder_before_slash(e.target) &&
         staged_leaf.rfind(".quorrel-tmp.", 0) == 0 && staged_leaf.size() > leaf.size() + 1 &&
         staged_leaf.compare(staged_leaf.size() - leaf.size() - 1, std::string::npos, "." + leaf) == 0;
}

// The target of an entry is its root's store file in `folder`: that path,
// or the file that writing it replaces (for a link, the file the link names
// now, found as the writer finds it). That file is known by its folder and
// name: a link to a file not yet made led the writer along the link's text
// ("store/../other"), which spells the folder otherwise than the file's real
// path does once it exists. No other name of the file (another link to it, a
// second hard link) is a target, as renaming over it would replace a file
// outside the store.
bool names_store_file(const std::string& folder, const Commit::Entry& e) {
  const std::string store = absolute_path(folder + "/" + e.root + ".reg");
  if (e.target == store) return true;
  const std::string written = written_file(store);
  if (name_after_slash(e.target) != name_after_slash(written)) return false;
  struct stat at_written {}, at_target {};
  return ::stat(folder_before_slash(written).c_str(), &at_written) == 0 &&
         ::stat(folder_before_slash(e.target).c_str(), &at_target) == 0 &&
         at_written.st_dev == at_target.st_dev && at_written.st_ino == at_target.st_ino;
}

// Reads the folder's commit record: 0, 2 when there is none, 1009 when the
// file is not a record, else the read's error.
uint32_t read_commit(const std::string& folder, Commit& c) {
  c.entries.clear();
  std::vector<uint8_t> bytes;
  const uint32_t e = read_file(commit_file(folder), bytes, 64 * 1024);
  if (e == kErrorFileNotFound || e == kErrorPathNotFound) return kErrorFileNotFound;
  if (e == kErrorNotEnoughMemory) return kErrorBadDb;
  if (e != 0) return e;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.substr(0, kCommitHead.size()) != kCommitHead || text.back() != '\0') return kErrorBadDb;
  std::vector<std::string> fields;
  for (size_t at = kCommitHead.size(); at < text.size();) {
    const size_t end = text.find('\0', at);
    if (end == at) return kErrorBadDb;
    fields.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (fields.empty() || fields.size() % 3 != 0 || fields.size() > 6) return kErrorBadDb;
  std::vector<Commit::Entry> entries;
  for (size_t i = 0; i < fields.size(); i += 3) {
    Commit::Entry e{fields[i], fields[i + 1], fields[i + 2]};
    if (!entry_ok(e) || !names_store_file(folder, e)) return kErrorBadDb;
    entries.push_back(std::move(e));
  }
  if (entries.size() == 2 && entries[0].root == entries[1].root) return kErrorBadDb;
  c.entries = std::move(entries);  // only a whole record names files to rename
  return 0;
}

// Finishes the change that the folder's commit record names; the caller
// holds the store's lock. A staged file that is gone was renamed already
// (nothing else removes one while its record is there). 0 when no record is
// left; a record that is not one of ours is dropped, as it changes nothing.
uint32_t roll_forward_locked(const std::string& folder) {
  Commit c;
  const uint32_t e = read_commit(folder, c);
  if (e == kErrorFileNotFound) return 0;
  if (e != 0 && e != kErrorBadDb) return kErrorAccessDenied;
  for (const Commit::Entry& entry : c.entries) {  // none unless the record is whole
    struct stat st {};
    if (::lstat(entry.staged.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      return kErrorAccessDenied;
    }
    if (move_file_replace(entry.staged, entry.target) != 0) return kErrorAccessDenied;
  }
  if (::unlink(commit_file(folder).c_str()) != 0 && errno != ENOENT) return kErrorAccessDenied;
  return 0;
}

// Reads the current text of `root`. While a change of both roots is recorded
// and unfinished, that is the root's staged file as long as it is there:
// the record is first finished when nobody holds the lock (its writer is
// gone), so it does not outlive the next reader. A record that is not one
// of ours names nothing to read, and goes then too.
uint32_t read_current(const std::string& folder, HKEY root, std::vector<uint8_t>& bytes) {
  Commit c;
  if (const uint32_t ce = read_commit(folder, c); ce == 0 || ce == kErrorBadDb) {
    bool finished = false;
    {
      FileLock lock;
      if (lock.try_lock(folder + "/.lock") == 0) finished = roll_forward_locked(folder) == 0;
    }
    for (const Commit::Entry& entry : c.entries) {
      if (finished || entry.root != reg::root_name(root)) continue;
      const uint32_t e = read_store(entry.staged, bytes);
      if (e != kErrorFileNotFound && e != kErrorPathNotFound) return e;
    }
  }
  return read_store(file_of(folder, root), bytes);
}

// Brings the cached tree of `root` up to date; answers 0 or 1009. The file
// is read on every call and parsed again only when its bytes changed, so the
// writes of other processes are seen at once (time stamps are too coarse to
// tell two quick writes apart). The cache is known by those bytes, so a
// root read from its staged file, or renamed into place by a roll forward,
// is the same tree either way.
uint32_t refresh_locked(Store& s, HKEY root) {
  Cache& c = s.cache[root_index(root)];
  const std::string folder = folder_locked(s);
  const std::string path = file_of(folder, root);
  std::vector<uint8_t> bytes;
  const uint32_t e = read_current(folder, root, bytes);
  if (e == kErrorFileNotFound || e == kErrorPathNotFound) bytes.clear();
  else if (e != 0) return read_failure(e);
  if (c.valid && c.path == path && c.bytes == bytes) return c.damaged ? kErrorBadDb : 0;
  c.path = path;
  c.valid = true;
  c.bytes = std::move(bytes);
  c.damaged = !load_tree(c.bytes, root, c.tree);
  if (c.damaged) c.tree = Node{};
  return c.damaged ? kErrorBadDb : 0;
}

const Node* find_key(const Node& root, const std::vector<std::string>& path) {
  const Node* n = &root;
  for (const std::string& p : path) {
    auto it = n->keys.find(reg::fold(p));
    if (it == n->keys.end()) return nullptr;
    n = &it->second;
  }
  return n;
}

// Runs `read` on the current tree of `root` under the store's lock.
uint32_t with_tree(HKEY root, const std::function<uint32_t(const Node&)>& read) {
  if (!root_ok(root)) return kErrorInvalidHandle;
  const LastErrorKept kept;
  Store& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  try {
    if (uint32_t e = refresh_locked(s, root)) return e;
    return read(s.cache[root_index(root)].tree);
  } catch (const std::bad_alloc&) {
    s.cache[root_index(root)].valid = false;
    return kErrorOutOfMemory;
  }
}

// Puts the written files of both roots in place through a commit record.
// Until the record is written a failure changes nothing; once it is, the
// change has been made: readers see both new roots, and a rename that fails
// here is finished by the next process that takes the lock.
uint32_t commit_both(const std::string& folder, AtomicFile (&files)[2], std::string* failed_store) {
  const HKEY roots[2] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
  const std::string record = commit_file(folder);
  Commit c;
  // The staged files, removed unless the record that names them is written.
  struct Discard {
    std::vector<std::string> paths;
    bool keep = false;
    ~Discard() {
      if (!keep)
        for (const std::string& p : paths) ::unlink(p.c_str());
    }
  } discard;
  for (int r = 0; r < 2; ++r) {
    Commit::Entry e;
    e.root = reg::root_name(roots[r]);
    if (const uint32_t se = files[r].stage(e.staged, e.target, false)) {
      if (failed_store != nullptr) *failed_store = file_of(folder, roots[r]);
      return se == kErrorDiskFull ? kErrorDiskFull : kErrorAccessDenied;
    }
    discard.paths.push_back(e.staged);
    e.staged = absolute_path(e.staged);
    e.target = absolute_path(e.target);
    c.entries.push_back(std::move(e));
  }
  const std::string text = commit_text(c);
  if (const uint32_t we = write_file_atomic(record, text.data(), text.size(), false)) {
    if (failed_store != nullptr) *failed_store = record;
    return we == kErrorDiskFull ? kErrorDiskFull : kErrorAccessDenied;
  }
  discard.keep = true;
  for (int r = 0; r < 2; ++r) {
    if (move_file_replace(c.entries[r].staged, c.entries[r].target) != 0) return 0;
  }
  (void)::unlink(record.c_str());
  return 0;
}

// Changes the trees of the roots marked in `touch` on disk: lock, read,
// change, replace. All or nothing: no file is replaced unless every touched
// root was read and its new text written to a temporary file, and both roots
// are replaced through a commit record (commit_both). `failed_store`
// receives the store file that answered a failure.
uint32_t modify_roots(const bool (&touch)[2], const std::function<uint32_t(Node (&trees)[2])>& change,
                      std::string* failed_store = nullptr) {
  const LastErrorKept kept;
  Store& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  const std::string folder = folder_locked(s);
  if (make_dirs(folder) != 0) return kErrorAccessDenied;
  FileLock file_lock;
  if (file_lock.lock(folder + "/.lock") != 0) return kErrorAccessDenied;
  const HKEY roots[2] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
  uint32_t result = 0;
  try {
    // A change that a killed writer recorded is made before anything is read
    // (the files to change are those it leaves), and before a temporary is
    // opened (which would remove the dead writer's staged files as litter).
    if (roll_forward_locked(folder) != 0) {
      if (failed_store != nullptr) *failed_store = commit_file(folder);
      return kErrorAccessDenied;
    }
    std::vector<uint8_t> old_bytes[2];
    Node trees[2];
    for (int r = 0; r < 2 && result == 0; ++r) {
      if (!touch[r]) continue;
      const std::string path = file_of(folder, roots[r]);
      const uint32_t re = read_store(path, old_bytes[r]);
      const Cache& c = s.cache[r];
      if (re != 0 && re != kErrorFileNotFound) {
        result = read_failure(re);
      } else if (re == 0 && c.valid && !c.damaged && c.path == path && c.bytes == old_bytes[r]) {
        trees[r] = c.tree;  // the file is as last parsed or written here
      } else if (re == 0 && !load_tree(old_bytes[r], roots[r], trees[r])) {
        result = kErrorBadDb;  // never overwrite a store we cannot read
      }
      if (result != 0 && failed_store != nullptr) *failed_store = file_of(folder, roots[r]);
    }
    if (result == 0) result = change(trees);
    AtomicFile files[2];
    std::string texts[2];
    for (int r = 0; r < 2 && result == 0; ++r) {
      if (!touch[r]) continue;
      std::string& text = texts[r];
      text = std::string(reg::kHeader) + "\n\n";
      std::vector<std::string> p;
      reg::write_sections(text, reg::root_name(roots[r]), trees[r], p);
      uint32_t we = files[r].open(file_of(folder, roots[r]));
      if (we == 0) we = files[r].write(text.data(), text.size());
      if (we != 0) {
        result = we == kErrorDiskFull ? kErrorDiskFull : kErrorAccessDenied;
        if (failed_store != nullptr) *failed_store = file_of(folder, roots[r]);
      }
    }
    if (result == 0 && touch[0] && touch[1]) {
      result = commit_both(folder, files, failed_store);
    } else {
      for (int r = 0; r < 2 && result == 0; ++r) {
        if (!touch[r]) continue;
        if (const uint32_t ce = files[r].commit(false)) {
          result = ce == kErrorDiskFull ? kErrorDiskFull : kErrorAccessDenied;
          if (failed_store != nullptr) *failed_store = file_of(folder, roots[r]);
        }
      }
    }
    s.cache[0].valid = false;
    s.cache[1].valid = false;
    // The text written is read back as the tree it was written from (the
    // text form loses nothing), so the next call need not parse it again:
    // a program that saves its settings one value at a time would otherwise
    // parse the whole store once per value.
    for (int r = 0; r < 2 && result == 0; ++r) {
      if (!touch[r]) continue;
      try {
        Cache& c = s.cache[r];
        c.path = file_of(folder, roots[r]);
        c.bytes.assign(texts[r].begin(), texts[r].end());
        c.tree = std::move(trees[r]);
        c.damaged = false;
        c.valid = true;
      } catch (const std::bad_alloc&) {
        s.cache[r].valid = false;  // the files are written; the next call reads them
      }
    }
  } catch (const std::bad_alloc&) {
    result = kErrorOutOfMemory;  // the files are untouched
    s.cache[0].valid = false;
    s.cache[1].valid = false;
  }
  file_lock.unlock();
  return result;
}

// Changes the tree of one root on disk.
uint32_t modify(HKEY root, const std::function<uint32_t(Node&)>& change) {
  if (!root_ok(root)) return kErrorInvalidHandle;
  const int index = root_index(root);
  bool touch[2] = {false, false};
  touch[index] = true;
  return modify_roots(touch, [&](Node (&trees)[2]) { return change(trees[index]); });
}

bool name_ok(const char* s) { return s != nullptr; }

// Turns the names of a key path that a write creates into their stored forms;
// false when one cannot be stored (it would damage the whole store file).
bool storable_path(std::vector<std::string>& path) {
  if (path.size() > reg::kMaxDepth) return false;
  for (std::string& p : path) {
    std::string stored;
    if (!reg::storable_name(p, stored)) return false;
    p = std::move(stored);
  }
  return true;
}

// `read` over the key at `path`, as with_tree reads the tree: 2 when there
// is no such key, else what `read` answers.
uint32_t with_key(HKEY root, const std::vector<std::string>& path,
                  const std::function<uint32_t(const Node&)>& read) {
  return with_tree(root, [&](const Node& tree) -> uint32_t {
    const Node* n = find_key(tree, path);
    return n == nullptr ? kErrorFileNotFound : read(*n);
  });
}

Node* ensure_key(Node& root, const std::vector<std::string>& path) {
  Node* n = &root;
  for (const std::string& p : path) {
    const std::string f = reg::fold(p);
    auto it = n->keys.find(f);
    if (it == n->keys.end()) {
      it = n->keys.emplace(f, Node{}).first;
      it->second.name = p;
    }
    n = &it->second;
  }
  return n;
}

}  // namespace

uint32_t reg_get_value(HKEY root, const char* key, const char* value, uint32_t* type, void* data,
                       uint32_t* size) {
  // As Windows has it, the size may be left out only when the data is.
  if (!name_ok(key) || (size == nullptr && data != nullptr)) return kErrorInvalidParameter;
  const std::vector<std::string> path = reg::split_path(key);
  const std::string vname = reg::fold(value ? value : "");
  return with_key(root, path, [&](const Node& n) -> uint32_t {
    auto it = n.values.find(vname);
    if (it == n.values.end()) return kErrorFileNotFound;
    const RegValue& v = it->second;
    const uint32_t needed = static_cast<uint32_t>(v.data.size());
    if (type) *type = v.type;
    if (data == nullptr) {
      if (size != nullptr) *size = needed;
      return 0;
    }
    if (*size < needed) {
      *size = needed;
      return kErrorMoreData;
    }
    if (needed) std::memcpy(data, v.data.data(), needed);
    *size = needed;
    return 0;
  });
}

uint32_t reg_set_value(HKEY root, const char* key, const char* value, uint32_t type, const void* data,
                       uint32_t size) {
  if (!name_ok(key) || (data == nullptr && size != 0)) return kErrorInvalidParameter;
  std::vector<std::string> path = reg::split_path(key);
  RegValue v;
  if (!storable_path(path) || !reg::storable_name(value ? value : "", v.name)) return kErrorInvalidParameter;
  v.type = type;
  if (size) v.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  return modify(root, [&](Node& tree) -> uint32_t {
    Node* n = ensure_key(tree, path);
    const std::string f = reg::fold(v.name);
    auto it = n->values.find(f);
    if (it == n->values.end()) {
      n->values.emplace(f, v);
    } else {
      it->second.type = v.type;
      it->second.data = v.data;
    }
    return 0;
  });
}

uint32_t reg_delete_value(HKEY root, const char* key, const char* value) {
  if (!name_ok(key)) return kErrorInvalidParameter;
  const std::vector<std::string> path = reg::split_path(key);
  const std::string f = reg::fold(value ? value : "");
  return modify(root, [&](Node& tree) -> uint32_t {
    const Node* found = find_key(tree, path);
    if (found == nullptr) return kErrorFileNotFound;
    Node* n = const_cast<Node*>(found);
    return n->values.erase(f) ? 0 : kErrorFileNotFound;
  });
}

uint32_t reg_delete_key(HKEY root, const char* key) {
  if (!name_ok(key)) return kErrorInvalidParameter;
  const std::vector<std::string> path = reg::split_path(key);
  if (path.empty()) return kErrorAccessDenied;  // a root cannot be deleted
  return modify(root, [&](Node& tree) -> uint32_t {
    std::vector<std::string> parent(path.begin(), path.end() - 1);
    const Node* found = find_key(tree, parent);
    if (found == nullptr) return kErrorFileNotFound;
    Node* n = const_cast<Node*>(found);
    return n->keys.erase(reg::fold(path.back())) ? 0 : kErrorFileNotFound;
  });
}

uint32_t reg_create_key(HKEY root, const char* key) {
  if (!name_ok(key)) return kErrorInvalidParameter;
  std::vector<std::string> path = reg::split_path(key);
  if (!storable_path(path)) return kErrorInvalidParameter;
  bool exists = false;
  const uint32_t e = with_tree(root, [&](const Node& tree) -> uint32_t {
    exists = find_key(tree, path) != nullptr;
    return 0;
  });
  if (e != 0) return e;
  if (exists) return 0;
  return modify(root, [&](Node& tree) -> uint32_t {
    ensure_key(tree, path);
    return 0;
  });
}

uint32_t reg_key_exists(HKEY root, const char* key) {
  if (!name_ok(key)) return kErrorInvalidParameter;
  const std::vector<std::string> path = reg::split_path(key);
  return with_key(root, path, [](const Node&) -> uint32_t { return 0; });
}

uint32_t reg_list_values(HKEY root, const char* key, std::vector<RegValue>& out) {
  out.clear();
  if (!name_ok(key)) return kErrorInvalidParameter;
  const std::vector<std::string> path = reg::split_path(key);
  return with_key(root, path, [&](const Node& n) -> uint32_t {
    for (const auto& [_, v] : n.values) out.push_back(v);
    return 0;
  });
}

uint32_t reg_list_keys(HKEY root, const char* key, std::vector<std::string>& out) {
  out.clear();
  if (!name_ok(key)) return kErrorInvalidParameter;
  const std::vector<std::string> path = reg::split_path(key);
  return with_key(root, path, [&](const Node& n) -> uint32_t {
    for (const auto& [_, k] : n.keys) out.push_back(k.name);
    return 0;
  });
}

uint32_t reg_read_dword(HKEY root, const char* key, const char* value, uint32_t& out) {
  uint8_t buf[4];
  uint32_t size = sizeof buf;
  uint32_t type = 0;
  const uint32_t e = reg_get_value(root, key, value, &type, buf, &size);
  if (e == kErrorMoreData) return kErrorInvalidData;
  if (e != 0) return e;
  if (size != 4 || type != REG_DWORD) return kErrorInvalidData;
  out = get_le32(buf);
  return 0;
}

uint32_t reg_get_dword(HKEY root, const char* key, const char* value, uint32_t fallback) {
  uint32_t v = fallback;
  return reg_read_dword(root, key, value, v) == 0 ? v : fallback;
}

uint32_t reg_read_binary(HKEY root, const char* key, const char* value, std::vector<uint8_t>& out) {
  uint32_t size = 0;
  uint32_t type = 0;
  std::vector<uint8_t> buf;
  // Another process may make the value longer between asking its size and
  // reading it: ask again.
  for (uint32_t e = kErrorMoreData; e == kErrorMoreData;) {
    if (uint32_t ask = reg_get_value(root, key, value, &type, nullptr, &size)) return ask;
    if (type != REG_BINARY) return kErrorInvalidData;
    buf.assign(size, 0);
    e = reg_get_value(root, key, value, &type, buf.data(), &size);
    if (e != 0 && e != kErrorMoreData) return e;
  }
  if (type != REG_BINARY) return kErrorInvalidData;
  buf.resize(size);
  out = std::move(buf);
  return 0;
}

std::string reg_get_string(HKEY root, const char* key, const char* value, const std::string& fallback) {
  uint32_t size = 0;
  uint32_t type = 0;
  std::string buf;
  // Another process may make the value longer between asking its size and
  // reading it: ask again rather than answer the fallback for a present value.
  for (uint32_t e = kErrorMoreData; e == kErrorMoreData;) {
    if (reg_get_value(root, key, value, &type, nullptr, &size) != 0) return fallback;
    buf.assign(size, '\0');
    e = reg_get_value(root, key, value, &type, buf.data(), &size);
    if (e != 0 && e != kErrorMoreData) return fallback;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return fallback;
  buf.resize(size);
  while (!buf.empty() && buf.back() == '\0') buf.pop_back();
  return buf;
}

uint32_t reg_export(std::string& out, HKEY root, const char* key) {
  out = std::string(reg::kHeader) + "\n\n";
  const std::vector<std::string> path = reg::split_path(key ? key : "");
  return with_tree(root, [&](const Node& tree) -> uint32_t {
    const Node* n = find_key(tree, path);
    if (n == nullptr) return kErrorFileNotFound;
    std::vector<std::string> p;
    // Keep the stored spelling of the path's keys.
    const Node* walk = &tree;
    for (const std::string& part : path) {
      walk = &walk->keys.at(reg::fold(part));
      p.push_back(walk->name);
    }
    reg::write_sections(out, reg::root_name(root), *n, p);
    return 0;
  });
}

uint32_t reg_export_all(std::string& out) {
  std::string lm;
  std::string cu;
  if (uint32_t e = reg_export(lm, HKEY_LOCAL_MACHINE)) return e;
  if (uint32_t e = reg_export(cu, HKEY_CURRENT_USER)) return e;
  const size_t skip = std::strlen(reg::kHeader) + 2;
  out = lm + cu.substr(skip);
  return 0;
}

namespace {

// Applies parsed changes to both roots at once; a change that deletes a whole
// root is refused before anything is applied.
uint32_t import_ops(const std::vector<Op>& ops, RegImportReport* report) {
  bool touch[2] = {false, false};
  for (const Op& op : ops) {
    if (op.kind == Op::kDeleteKey && op.path.empty()) {
      if (report != nullptr) report->line = op.line;
      return kErrorAccessDenied;
    }
    touch[root_index(op.root)] = true;
  }
  if (!touch[0] && !touch[1]) return 0;
  std::string failed;
  const uint32_t e = modify_roots(touch, [&](Node (&trees)[2]) -> uint32_t {
    for (const Op& op : ops) reg::apply(trees[root_index(op.root)], op);
    return 0;
  }, &failed);
  if (e != 0 && report != nullptr) report->store_file = failed;
  return e;
}

// Reads a file, pipe or FIFO to its end in pieces and hands each line to
// `reader`. Opening never waits for a writer; a named FIFO without one is
// answered at once.
uint32_t stream_lines(const std::string& path, reg::TextReader& reader, bool& text_ok) {
  text_ok = true;
  int fd = -1;
  bool own = true;
  if (path == "-") {
    fd = 0;
    own = false;
  } else {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return win32_from_errno(errno);
  }
  struct Closer {
    int fd;
    bool own;
    ~Closer() {
      if (own) ::close(fd);
    }
  } closer{fd, own};
  struct stat st {};
  if (fstat(fd, &st) != 0) return win32_from_errno(errno);
  if (S_ISDIR(st.st_mode)) return kErrorAccessDenied;
  std::vector<char> buf(64 * 1024);
  std::string partial;
  bool first = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // A writer is there but has written nothing yet: wait for it.
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, -1);
        first = false;
        continue;
      }
      return win32_from_errno(errno);
    }
    if (n == 0) {
      struct statfs fs {};
      // A named FIFO that nobody has opened for writing reads as ended at
      // once; an anonymous pipe (standard input) that ends is simply empty.
      if (first && own && S_ISFIFO(st.st_mode) && fstatfs(fd, &fs) == 0 &&
          fs.f_type != static_cast<decltype(fs.f_type)>(0x50495045))
        return kErrorPipeNotConnected;
      break;
    }
    first = false;
    size_t start = 0;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
      if (buf[static_cast<size_t>(i)] != '\n') continue;
      if (partial.empty()) {
        text_ok = reader.line(std::string_view(buf.data() + start, i - start));
      } else {
        partial.append(buf.data() + start, i - start);
        text_ok = reader.line(partial);
        partial.clear();
      }
      if (!text_ok) return kErrorBadDb;
      start = i + 1;
    }
    if (partial.size() + (static_cast<size_t>(n) - start) > reg::TextReader::kMaxLine) {
      text_ok = reader.overlong();
      return kErrorBadDb;
    }
    partial.append(buf.data() + start, static_cast<size_t>(n) - start);
    if (partial.capacity() > 4 * partial.size() + 65536) partial.shrink_to_fit();
  }
  text_ok = reader.line(partial) && reader.finish();
  return text_ok ? 0 : kErrorBadDb;
}

}  // namespace

uint32_t reg_import(const std::string& text, RegImportReport* report) {
  std::vector<Op> ops;
  size_t line = 0;
  if (!reg::parse(text, ops, &line)) {
    if (report != nullptr) report->line = line;
    return kErrorBadDb;
  }
  return import_ops(ops, report);
}

uint32_t reg_import_file(const std::string& path, RegImportReport* report) {
  std::vector<Op> ops;
  try {
    reg::TextReader reader(ops);
    bool text_ok = true;
    const uint32_t e = stream_lines(path, reader, text_ok);
    if (!text_ok) {
      if (report != nullptr) report->line = reader.error_line();
      return kErrorBadDb;
    }
    if (e != 0) return e;
  } catch (const std::bad_alloc&) {
    return kErrorOutOfMemory;
  }
  return import_ops(ops, report);
}

std::string registry_folder() {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  return folder_locked(s);
}

std::string registry_store_file(HKEY root) {
  if (!root_ok(root)) return {};
  return written_file(file_of(registry_folder(), root));
}

void registry_set_folder(const std::string& folder) {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  s.folder_override = folder;
  s.cache[0].valid = false;
  s.cache[1].valid = false;
}

}  // namespace plat
