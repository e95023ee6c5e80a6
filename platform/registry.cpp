// The file-backed registry store.
//
// Each root is one `.reg` file in the store folder. Reads use a parsed copy
// that is refreshed whenever the file's bytes change.
// Writes take an exclusive lock on the folder's lock file, read the current
// file, change it and replace it atomically.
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

// Brings the cached tree of `root` up to date; answers 0 or 1009. The file
// is read on every call and parsed again only when its bytes changed, so the
// writes of other processes are seen at once (time stamps are too coarse to
// tell two quick writes apart).
uint32_t refresh_locked(Store& s, HKEY root) {
  Cache& c = s.cache[root_index(root)];
  const std::string path = file_of(folder_locked(s), root);
  std::vector<uint8_t> bytes;
  const uint32_t e = read_store(path, bytes);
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

// Changes the trees of the roots marked in `touch` on disk: lock, read,
// change, replace. All or nothing: no file is replaced unless every touched
// root was read and its new text written to a temporary file, and a root
// already replaced is put back when the next cannot be. `failed_store`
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
    std::vector<uint8_t> old_bytes[2];
    bool existed[2] = {false, false};
    Node trees[2];
    for (int r = 0; r < 2 && result == 0; ++r) {
      if (!touch[r]) continue;
      const std::string path = file_of(folder, roots[r]);
      const uint32_t re = read_store(path, old_bytes[r]);
      existed[r] = re == 0;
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
    bool committed[2] = {false, false};
    for (int r = 0; r < 2 && result == 0; ++r) {
      if (!touch[r]) continue;
      const uint32_t ce = files[r].commit(false);
      if (ce == 0) {
        committed[r] = true;
        continue;
      }
      result = ce == kErrorDiskFull ? kErrorDiskFull : kErrorAccessDenied;
      if (failed_store != nullptr) *failed_store = file_of(folder, roots[r]);
      for (int back = 0; back < r; ++back) {
        if (!committed[back]) continue;
        const std::string path = file_of(folder, roots[back]);
        // Putting the first root back is all that can be done here; the
        // import already answers the failure of the second.
        if (existed[back])
          (void)write_file_atomic(path, old_bytes[back].data(), old_bytes[back].size(), false);
        else
          (void)delete_file(path);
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

void registry_set_folder(const std::string& folder) {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  s.folder_override = folder;
  s.cache[0].valid = false;
  s.cache[1].valid = false;
}

}  // namespace plat
