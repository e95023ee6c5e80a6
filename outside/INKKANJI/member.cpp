// The stand-in's dictionary member: written by the dictionary builder,
// checked here before anything of it is used.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Moji_Recog/src/dicfile.h"
#include "outside/INKKANJI/inkkanji.h"
#include "platform/bytes.h"

namespace inkkanji {
namespace {

using namespace glyphcore;

// The part table follows the 8-byte magic, the part count and the cell offset. Its three 8-byte
// entries end at byte 16 + 24 = 40, which is kHeadSize.
constexpr size_t kPartTable = 16;
constexpr size_t kRowSize = sizeof(CMP_CODETBL);

// Rounds up to a multiple of 32: 40 becomes 64, and 64 stays 64.
size_t aligned(size_t n) { return (n + kPartAlign - 1) / kPartAlign * kPartAlign; }

struct Part {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Offset and size are widened to 64 bits, so offset + size cannot wrap. A part is refused if it
// starts inside the head, is misaligned, is empty or runs past the end.
bool part_of(const std::vector<uint8_t>& bytes, uint32_t i, Part& out) {
  const uint64_t offset = plat::get_le32(bytes.data() + kPartTable + 8 * i);
  const uint64_t size = plat::get_le32(bytes.data() + kPartTable + 8 * i + 4);
  if (offset < kHeadSize || offset % kPartAlign != 0 || size == 0 || offset + size > bytes.size()) return false;
  out.data = bytes.data() + offset;
  out.size = static_cast<size_t>(size);
  return true;
}

// The Bayes dictionary's head: the form, dimensions, projection table and
// template area all inside the part.
bool dictionary_ok(const Part& p) {
  // Failing any of these checks makes member_open answer kInkNoMember.
  if (p.size < kDicHeadSize) return false;
  const uint8_t form = p.data[kDicHeadForm];
  if (form != kBayesFloat && form != kBayesWord) return false;
  const uint64_t d = plat::get_le16(p.data + kDicHeadDimension);
  if (plat::get_le16(p.data + kDicHeadWord16) != kBayesKanjiRaw || d == 0 || d > kBayesKanjiMaxD) return false;
  const uint64_t table = plat::get_le32(p.data + kDicHeadTable);
  // The projection table must start on a 4-byte boundary for float reads, and its d rows of
  // kBayesKanjiRaw floats must fit inside the part.
  if (table % 4 != 0 || table + 4 * d * kBayesKanjiRaw > p.size) return false;
  if (plat::get_le32(p.data + kDicHeadTemplates) > p.size) return false;
  // Only the word form carries a scale; a zero, negative, NaN or infinite scale is refused.
  if (form == kBayesWord) {
    const float scale = std::bit_cast<float>(plat::get_le32(p.data + kDicHeadScale));
    if (!(scale > 0.0f) || !std::isfinite(scale)) return false;
  }
  return true;
}

}  // namespace

std::vector<uint8_t> member_bytes(const std::vector<uint8_t>& dictionary, const std::vector<uint8_t>& header,
                                  const std::vector<uint8_t>& table, float cell_offset) {
  const std::vector<uint8_t>* parts[kParts] = {&dictionary, &header, &table};
  // The head is zero-padded to 64 bytes, so the first part starts aligned.
  std::vector<uint8_t> out(aligned(kHeadSize), 0);
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  plat::put_le32(out.data() + 8, kParts);
  plat::put_le32(out.data() + 12, std::bit_cast<uint32_t>(cell_offset));
  for (uint32_t i = 0; i < kParts; ++i) {
    const size_t at = out.size();
    plat::put_le32(out.data() + kPartTable + 8 * i, static_cast<uint32_t>(at));
    plat::put_le32(out.data() + kPartTable + 8 * i + 4, static_cast<uint32_t>(parts[i]->size()));
    out.insert(out.end(), parts[i]->begin(), parts[i]->end());
    // Padding after each part puts the next part on a 32-byte boundary, as part_of requires on
    // reading.
    out.resize(aligned(out.size()), 0);
  }
  return out;
}

uint32_t member_open(std::vector<uint8_t> bytes, Member& out) {
  // Cleared first, so every early return leaves an empty Member.
  out = Member{};
  if (bytes.size() < kHeadSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 ||
      plat::get_le32(bytes.data() + 8) != kParts)
    return kInkNoMember;
  Part dic, header, table;
  if (!part_of(bytes, 0, dic) || !part_of(bytes, 1, header) || !part_of(bytes, 2, table)) return kInkNoMember;
  if (!dictionary_ok(dic) || header.size < kK3Head) return kInkNoMember;
  const float cell_offset = std::bit_cast<float>(plat::get_le32(bytes.data() + 12));
  if (!std::isfinite(cell_offset)) return kInkNoMember;

  const uint8_t form = dic.data[kDicHeadForm];
  const uint64_t d = plat::get_le16(dic.data + kDicHeadDimension);
  const uint64_t k = plat::get_le16(header.data + kK3K);
  // A k above d is refused before any template size is computed from it.
  if (k > d) return kInkNoMember;
  const uint64_t area = plat::get_le32(dic.data + kDicHeadTemplates);
  // The rows up to the terminator; every row a comparison may reach has its
  // whole template inside the dictionary.
  if (table.size % kRowSize != 0) return kInkNoMember;
  uint32_t rows = 0;
  bool ended = false;
  for (size_t at = 0; at + kRowSize <= table.size; at += kRowSize) {
    CMP_CODETBL row;
    std::memcpy(&row, table.data + at, kRowSize);
    if (is_terminator(row)) {
      ended = true;
      break;
    }
    ++rows;
    // Excluded and never-candidate rows still count toward rows, but their templates are not
    // checked, since no comparison reaches them.
    if ((row.flags & (kRowExcluded | kRowNeverCandidate)) != 0) continue;
    const uint64_t start = area + row.template_offset;
    // The template's head must be in range before its first byte is read for the simple flag,
    // which decides the full template size.
    if (start + kBayesHead > dic.size) return kInkNoMember;
    const bool simple = (dic.data[start] & kBayesSimple) != 0;
    if (start + dic_bayes_template_size(form, simple, d, k) > dic.size) return kInkNoMember;
  }
  // A table that is all rows with no terminator, or starts with the terminator, is refused.
  if (!ended || rows == 0) return kInkNoMember;

  // Moving the vector keeps its buffer, so the pointers below are taken from the moved bytes.
  out.bytes = std::move(bytes);
  // The parts' places are the same in the moved vector.
  const uint8_t* base = out.bytes.data();
  const auto at = [&](uint32_t i) { return base + plat::get_le32(base + kPartTable + 8 * i); };
  out.holder.dictionary = at(0);
  out.holder.header = at(1);
  out.holder.class_table = reinterpret_cast<const CMP_CODETBL*>(at(2));
  // The projection lies at the dictionary's start plus its table offset, which dictionary_ok has
  // already checked against the part size.
  out.projection = reinterpret_cast<const float*>(at(0) + plat::get_le32(at(0) + kDicHeadTable));
  out.dimension = static_cast<uint16_t>(d);
  out.rows = rows;
  out.cell_offset = cell_offset;
  return 0;
}

}  // namespace inkkanji
