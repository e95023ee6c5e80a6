// The layout dictionary's serializer and its block in memory.
#include "outside/SHEETKEN/kshdict.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "platform/bytes.h"
#include "platform/memory.h"

namespace sheetken {
namespace {

// A title field holds its terminator and only zeros after it.
bool title_ok(const char (&title)[KSH_TITLE_BYTES], bool padding_zero) {
  // memchr looks only inside the field, so a title with no terminator is refused here and later
  // strcmp or strlen calls on an accepted title stay within its KSH_TITLE_BYTES.
  const void* end = std::memchr(title, 0, KSH_TITLE_BYTES);
  if (end == nullptr) return false;
  // Blocks in memory pass false and need only the terminator; file images pass true, so a field
  // also holds nothing but zeros after it.
  if (!padding_zero) return true;
  // The scan starts at the terminator's own index: for "AB", used is 2 and bytes 2 to the end must
  // all be zero.
  const size_t used = static_cast<size_t>(static_cast<const char*>(end) - title);
  for (size_t i = used; i < KSH_TITLE_BYTES; ++i) {
    if (title[i] != 0) return false;
  }
  return true;
}

// Compares every pair once, so the cost grows with the square of the count; read_file calls it
// only after every title has passed title_ok, so strcmp stays inside each field.
bool titles_distinct(std::span<const KSH_ENTRY> entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    for (size_t j = i + 1; j < entries.size(); ++j) {
      if (std::strcmp(entries[i].title, entries[j].title) == 0) return false;
    }
  }
  return true;
}

// One entry's fields in file order: the single description of its layout.
template <class Io, class Entry>
void visit(Io& io, Entry& e) {
  // Reader and Writer both go through this one function, so reading and writing keep the same
  // field order; read_file's length check counts each entry as KSH_ENTRY_BYTES.
  io.bytes(e.title, KSH_TITLE_BYTES);
  io.u32(e.aspect);
  io.u32(e.reserved);
  for (auto& v : e.grid) io.u16(v);
  for (auto& v : e.rows) io.u16(v);
  for (auto& v : e.cols) io.u16(v);
}

// Each call's result is dropped; read_file checks r.ok() once after each entry instead.
struct Reader {
  plat::ByteReader& r;
  void bytes(char* out, size_t n) { r.bytes(out, n); }
  void u32(uint32_t& v) { r.le32(v); }
  void u16(uint16_t& v) { r.le16(v); }
};

struct Writer {
  plat::ByteWriter& w;
  void bytes(const char* in, size_t n) { w.raw(in, n); }
  void u32(uint32_t v) { w.le32(v); }
  void u16(uint16_t v) { w.le16(v); }
};

}  // namespace

// On every failure the vector is left empty, so a caller never sees a partial list.
uint32_t read_file(std::span<const uint8_t> bytes, std::vector<KSH_ENTRY>& entries) {
  entries.clear();
  plat::ByteReader r(bytes.data(), bytes.size());
  uint32_t magic = 0, version = 0, count = 0, length = 0;
  // A wrong magic or a header too short to read gives KSH_ERR_NOTDICT; once the magic matches,
  // later faults give KSH_ERR_DAMAGED.
  if (!r.le32(magic) || magic != KSH_FILE_MAGIC) return KSH_ERR_NOTDICT;
  if (!r.le32(version) || !r.le32(count) || !r.le32(length)) return KSH_ERR_NOTDICT;
  if (version != KSH_FILE_VERSION) return KSH_ERR_DAMAGED;
  if (count == 0 || count > static_cast<uint32_t>(KSH_MAX_ENTRIES)) return KSH_ERR_DAMAGED;
  // The product is taken in 64 bits so a huge count cannot wrap into a matching length.
  if (static_cast<uint64_t>(length) != static_cast<uint64_t>(count) * KSH_ENTRY_BYTES) return KSH_ERR_DAMAGED;
  // The size must match exactly, so both truncated files and trailing bytes are refused; with zero
  // padding and a zero reserved field also required, write_file gives back the same bytes.
  if (static_cast<uint64_t>(bytes.size()) != KSH_FILE_HEADER + static_cast<uint64_t>(length)) {
    return KSH_ERR_DAMAGED;
  }
  // The vector grows only after count has been checked against KSH_MAX_ENTRIES and the file size.
  entries.resize(count);
  Reader io{r};
  for (KSH_ENTRY& e : entries) {
    visit(io, e);
    // An aspect of 0 is refused; measure_layout clamps the aspect to at least 1.
    if (!r.ok() || !title_ok(e.title, true) || e.reserved != 0 || e.aspect == 0) {
      entries.clear();
      return KSH_ERR_DAMAGED;
    }
  }
  if (!titles_distinct(entries)) {
    entries.clear();
    return KSH_ERR_DAMAGED;
  }
  return KSH_OK;
}

std::vector<uint8_t> write_file(std::span<const KSH_ENTRY> entries) {
  plat::ByteWriter w;
  w.le32(KSH_FILE_MAGIC);
  w.le32(KSH_FILE_VERSION);
  w.le32(static_cast<uint32_t>(entries.size()));
  w.le32(static_cast<uint32_t>(entries.size() * KSH_ENTRY_BYTES));
  Writer io{w};
  for (const KSH_ENTRY& e : entries) visit(io, e);
  return std::move(w.bytes());
}

uint32_t check_dict(const void* block, std::span<const KSH_ENTRY>& entries) {
  entries = {};
  if (block == nullptr) return KSH_ERR_NOTDICT;
  const auto* head = static_cast<const KSH_DICT*>(block);
  if (head->magic != KSH_DICT_MAGIC || head->size < sizeof(KSH_DICT)) return KSH_ERR_NOTDICT;
  // A vm block bounds the header's own size; a view of shared memory is
  // as large as the block it was made from.
  const size_t held = vm_size(block);
  if (held != 0 && head->size > held) return KSH_ERR_DAMAGED;
  if (head->count == 0 || head->count > static_cast<uint32_t>(KSH_MAX_ENTRIES)) return KSH_ERR_DAMAGED;
  // The alignment check makes the reinterpret_cast below yield properly aligned entries.
  if (head->first < sizeof(KSH_DICT) || head->first % alignof(KSH_ENTRY) != 0) return KSH_ERR_DAMAGED;
  // This is summed in 64 bits, so a large first or count cannot wrap past size.
  if (static_cast<uint64_t>(head->first) + static_cast<uint64_t>(head->count) * sizeof(KSH_ENTRY) > head->size) {
    return KSH_ERR_DAMAGED;
  }
  const auto* first = reinterpret_cast<const KSH_ENTRY*>(static_cast<const uint8_t*>(block) + head->first);
  std::span<const KSH_ENTRY> all(first, head->count);
  for (const KSH_ENTRY& e : all) {
    if (!title_ok(e.title, false)) return KSH_ERR_DAMAGED;
  }
  entries = all;
  return KSH_OK;
}

// An empty span gives a header with count 0, which check_dict refuses; KSH_delete frees the block
// instead of building an empty one.
void* make_dict(std::span<const KSH_ENTRY> entries) {
  const size_t size = sizeof(KSH_DICT) + entries.size() * sizeof(KSH_ENTRY);
  void* block = vm_alloc(size);
  if (block == nullptr) return nullptr;
  auto* head = static_cast<KSH_DICT*>(block);
  head->size = static_cast<uint32_t>(size);
  head->magic = KSH_DICT_MAGIC;
  head->count = static_cast<uint32_t>(entries.size());
  head->first = sizeof(KSH_DICT);
  if (!entries.empty()) {
    std::memcpy(static_cast<uint8_t*>(block) + head->first, entries.data(), entries.size() * sizeof(KSH_ENTRY));
  }
  return block;
}

}  // namespace sheetken
