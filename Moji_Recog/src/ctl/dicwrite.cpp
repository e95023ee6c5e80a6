// The dictionary writer: stored forms of members and install lists.
#include "Moji_Recog/src/dicwrite.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace dicw {
namespace {

using plat::get_le16;
using plat::get_le32;
using plat::put_le16;
using plat::put_le32;
// Short local names for the little-endian helpers; every multi-byte field this writer stores is
// little-endian, except the rule program words.
constexpr void put16(uint8_t* p, uint16_t v) { put_le16(p, v); }
constexpr void put32(uint8_t* p, uint32_t v) { put_le32(p, v); }
constexpr uint16_t le16(const uint8_t* p) { return get_le16(p); }
constexpr uint32_t le32(const uint8_t* p) { return get_le32(p); }

// Bytes in one stored class-table row; class_row_write clears all 64 before filling the fields, so
// spare and unused bytes are always zero.
constexpr size_t kRow = 64;

// Formats a status code for findings as 0x and eight upper-case hex digits, e.g. 42 becomes
// 0x0000002A.
std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

}  // namespace

// Builds a row with only the codes, one variant and its template offset set; every other field
// keeps the value-initialised zero of CMP_CODETBL r{}.
CMP_CODETBL class_row(uint8_t ebcdic, uint8_t ank, uint16_t jis, uint32_t template_offset) {
  CMP_CODETBL r{};
  r.ebcdic = ebcdic;
  r.ank = ank;
  // The stored code carries the high bit of each byte; jis_to_sjis masks both bytes to seven bits,
  // so it gets the same row and cell either way.
  r.jis = static_cast<uint16_t>(jis | 0x8080);
  r.sjis = jis_to_sjis(jis);
  r.variant = 1;
  r.template_offset = template_offset;
  r.flags = 0x40000000u;  // first row of its class
  return r;
}

// Converts a JIS row/cell pair to its Shift_JIS code with the standard arithmetic. Example 0x2422:
// j1 0x24 is even, s1 = (0x25 >> 1) + 0x70 = 0x82, s2 = 0x22 + 0x7E = 0xA0, giving 0x82A0. Odd row
// 0x2121: s1 = 0x11 + 0x70 = 0x81, s2 = 0x21 + 0x1F = 0x40, giving 0x8140.
uint16_t jis_to_sjis(uint16_t jis) {
  const unsigned j1 = (jis >> 8) & 0x7F;
  const unsigned j2 = jis & 0x7F;
  // Two JIS rows share one lead byte; rows above 0x5E take the higher lead range, so row 0x5F
  // gives 0x30 + 0xB0 = 0xE0.
  const unsigned s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
  unsigned s2;
  // In odd rows the trail byte skips 0x7F: cell 0x5F maps to 0x7E but cell 0x60 maps to 0x80.
  if (j1 & 1) {
    s2 = j2 + (j2 >= 0x60 ? 0x20 : 0x1F);
  } else {
    s2 = j2 + 0x7E;
  }
  return static_cast<uint16_t>((s1 << 8) | s2);
}

// Writes the row at fixed little-endian offsets, floats as their raw bit patterns; class_row_read
// reads the same offsets, so a write followed by a read gives back every field.
void class_row_write(const CMP_CODETBL& r, uint8_t* out) {
  std::memset(out, 0, kRow);
  put16(out + 0, r.jis);
  put16(out + 2, r.sjis);
  out[4] = r.ebcdic;
  out[5] = r.plain_kana;
  out[6] = r.ank;
  out[7] = r.spare7;
  put16(out + 8, r.variant);
  put16(out + 10, r.spare10);
  put32(out + 12, r.template_offset);
  put32(out + 16, r.category);
  put32(out + 20, r.flags);
  put32(out + 24, std::bit_cast<uint32_t>(r.threshold));
  put32(out + 28, std::bit_cast<uint32_t>(r.margin));
  put32(out + 32, std::bit_cast<uint32_t>(r.constant));
  put16(out + 36, r.pass);
  put16(out + 38, r.position);
  put32(out + 40, r.mask2);
  std::memcpy(out + 44, r.spare44, sizeof r.spare44);
}

// Inverse of class_row_write: it reads bytes 0 to 43 plus spare44 and does not check what the row
// holds.
CMP_CODETBL class_row_read(const uint8_t* in) {
  CMP_CODETBL r{};
  r.jis = le16(in + 0);
  r.sjis = le16(in + 2);
  r.ebcdic = in[4];
  r.plain_kana = in[5];
  r.ank = in[6];
  r.spare7 = in[7];
  r.variant = le16(in + 8);
  r.spare10 = le16(in + 10);
  r.template_offset = le32(in + 12);
  r.category = le32(in + 16);
  r.flags = le32(in + 20);
  r.threshold = std::bit_cast<float>(le32(in + 24));
  r.margin = std::bit_cast<float>(le32(in + 28));
  r.constant = std::bit_cast<float>(le32(in + 32));
  r.pass = le16(in + 36);
  r.position = le16(in + 38);
  r.mask2 = le32(in + 40);
  std::memcpy(r.spare44, in + 44, sizeof r.spare44);
  return r;
}

// One extra all-zero row follows the last given row, e.g. three rows give 4 × 64 = 256 bytes; an
// empty span gives just that zero row.
std::vector<uint8_t> class_table_bytes(std::span<const CMP_CODETBL> rows) {
  std::vector<uint8_t> out((rows.size() + 1) * kRow, 0);
  for (size_t i = 0; i < rows.size(); ++i) class_row_write(rows[i], out.data() + i * kRow);
  return out;
}

// The two 256-entry kind tables (indexed by the EBCDIC byte in sample_set_members) are copied into
// arrays and combined by dic_code_table into kCodeTableSize bytes.
std::vector<uint8_t> code_table_bytes(const uint8_t (&hand)[256], const uint8_t (&print)[256]) {
  std::array<uint8_t, 256> h{}, p{};
  std::copy(std::begin(hand), std::end(hand), h.begin());
  std::copy(std::begin(print), std::end(print), p.begin());
  const std::array<uint8_t, glyphcore::kCodeTableSize> t = glyphcore::dic_code_table(h, p);
  return std::vector<uint8_t>(t.begin(), t.end());
}

// Class records with no dp rows: exactly what dic_class_records_bytes produces for the flags and
// records.
std::vector<uint8_t> class_records_bytes(std::span<const ClassRecord> records, uint16_t flags) {
  return glyphcore::dic_class_records_bytes(flags, records);
}

// One dp row in kDpRow bytes: key, flags, the params from byte 2, then three score bytes from byte
// 10; bytes not named here stay zero.
void dp_row_write(const DpRow& row, uint8_t* out16) {
  std::memset(out16, 0, glyphcore::kDpRow);
  out16[0] = row.key;
  out16[1] = row.flags;
  std::memcpy(out16 + 2, row.params.data(), row.params.size());
  out16[10] = row.promotion;
  out16[11] = row.score_with_rule;
  out16[12] = row.score_without_rule;
}

// Inverse of dp_row_write over the same offsets.
DpRow dp_row_read(const uint8_t* in16) {
  DpRow row;
  row.key = in16[0];
  row.flags = in16[1];
  std::memcpy(row.params.data(), in16 + 2, row.params.size());
  row.promotion = in16[10];
  row.score_with_rule = in16[11];
  row.score_without_rule = in16[12];
  return row;
}

// Adds dp rows after the class records, in the room between kClassRecordsEnd and kDpRowsEnd.
std::vector<uint8_t> class_records_bytes(std::span<const ClassRecord> records, uint16_t flags,
                                         std::span<const DpRow> dp_rows) {
  using namespace glyphcore;
  std::vector<uint8_t> out = dic_class_records_bytes(flags, records);
  // Rows that do not fit are dropped without an error; the count at byte 4 records only the rows
  // actually written.
  const size_t fit = std::min(dp_rows.size(), (kDpRowsEnd - kClassRecordsEnd) / kDpRow);
  put16(&out[4], static_cast<uint16_t>(fit));
  for (size_t i = 0; i < fit; ++i) dp_row_write(dp_rows[i], &out[kClassRecordsEnd + i * kDpRow]);
  return out;
}

// Lays out an index area with a bitmap of codes and the model count, one kDpModelEntry per model,
// then for each model a list header, its part records and their angle floats appended at the end.
// Every 16-bit offset counts from the start of the payload, and any refused model makes the whole
// result empty.
std::vector<uint8_t> dp_models_bytes(std::span<const DpModel> models) {
  using namespace glyphcore;
  std::vector<uint8_t> out(kDpModelIndex + models.size() * kDpModelEntry, 0);
  // The bitmap gives two bytes to each run of 16 codes; codes 32 to 63 would fall in bytes 4 to 7,
  // where the model count is written, so they are refused, as are models with no parts or more
  // than kDpMaxParts.
  for (const DpModel& m : models)
    if ((m.code >= 32 && m.code < 64) || m.parts.empty() || m.parts.size() > kDpMaxParts) return {};
  put32(&out[4], static_cast<uint32_t>(models.size()));
  for (size_t i = 0; i < models.size(); ++i) {
    const DpModel& m = models[i];
    // Example: code 75 gives byte (75 / 16) * 2 + (11 / 8) = 9 and bit 75 & 7 = 3.
    out[(m.code / 16) * 2 + (m.code & 15) / 8] |= static_cast<uint8_t>(1u << (m.code & 7));
    uint8_t* e = &out[kDpModelIndex + i * kDpModelEntry];
    // The model's list starts at the current end of the payload, so models are laid out in order.
    const size_t list = out.size();
    put16(e, static_cast<uint16_t>(list));
    e[2] = m.pieces;
    e[3] = m.contours;
    e[4] = m.code;
    e[5] = m.flags;
    e[6] = m.centre[0];
    e[7] = m.centre[1];
    // List header: offset of the part records (4 bytes on), the part count and one zero byte; the
    // angles start after all part records.
    const size_t records = list + 4;
    size_t angles = records + m.parts.size() * kDpPartRecord;
    out.resize(angles, 0);
    put16(&out[list], static_cast<uint16_t>(records));
    out[list + 2] = static_cast<uint8_t>(m.parts.size());
    for (size_t k = 0; k < m.parts.size(); ++k) {
      const DpPart& part = m.parts[k];
      // A part with no angles or more than kDpMaxModelAngles fails the whole payload.
      if (part.angles.empty() || part.angles.size() > kDpMaxModelAngles) return {};
      uint8_t* r = &out[records + k * kDpPartRecord];
      put16(r, static_cast<uint16_t>(angles));
      r[2] = static_cast<uint8_t>(part.angles.size());
      r[3] = part.flags;
      r[4] = part.bearing;
      // Step to the next part record, counted in records; dp_models_read advances by this, and 1
      // means the records lie back to back.
      r[5] = 1;
      r[6] = part.position[0];
      r[7] = part.position[1];
      out.resize(angles + 4 * part.angles.size(), 0);
      for (size_t a = 0; a < part.angles.size(); ++a)
        put32(&out[angles + 4 * a], std::bit_cast<uint32_t>(part.angles[a]));
      angles = out.size();
    }
    // Offsets are 16-bit fields, so a payload past 0x7FFF bytes is refused, checked once per model
    // after all its parts. Example: one model with a single three-angle part ends at kDpModelIndex
    // + kDpModelEntry + 4 + kDpPartRecord + 12.
    if (out.size() > 0x7FFF) return {};
  }
  return out;
}

// Reads models back by following the stored offsets; dic_validate_payload checks the payload
// first, and one it refuses gives an empty list rather than a partial one.
std::vector<DpModel> dp_models_read(std::span<const uint8_t> p) {
  using namespace glyphcore;
  std::vector<DpModel> out;
  if (dic_validate_payload(DicContent::DpModels, p.data(), p.size()) != 0) return out;
  const uint32_t count = get_le32(&p[4]);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = &p[kDpModelIndex + i * kDpModelEntry];
    DpModel m;
    m.pieces = e[2];
    m.contours = e[3];
    m.code = e[4];
    m.flags = e[5];
    m.centre[0] = e[6];
    m.centre[1] = e[7];
    const size_t list = get_le16(e);
    size_t rec = get_le16(&p[list]);
    for (uint32_t k = 0; k < p[list + 2]; ++k) {
      DpPart part;
      const size_t angles = get_le16(&p[rec]);
      part.flags = p[rec + 3];
      part.bearing = p[rec + 4];
      part.position[0] = p[rec + 6];
      part.position[1] = p[rec + 7];
      for (uint32_t a = 0; a < p[rec + 2]; ++a)
        part.angles.push_back(std::bit_cast<float>(get_le32(&p[angles + 4 * a])));
      m.parts.push_back(std::move(part));
      // Step from byte 5 of the record, in whole part records, as dp_models_bytes writes it.
      rec += static_cast<size_t>(p[rec + 5]) * kDpPartRecord;
    }
    out.push_back(std::move(m));
  }
  return out;
}

// Rule program words are stored big-endian, unlike the rest of this writer: 0x1234 becomes 0x12,
// 0x34.
std::vector<uint8_t> rule_program_bytes(std::span<const uint16_t> words) {
  std::vector<uint8_t> out(words.size() * 2);
  for (size_t i = 0; i < words.size(); ++i) {
    out[2 * i] = static_cast<uint8_t>(words[i] >> 8);
    out[2 * i + 1] = static_cast<uint8_t>(words[i]);
  }
  return out;
}

// An odd trailing byte is dropped, since out holds bytes.size() / 2 words.
std::vector<uint16_t> rule_program_words(std::span<const uint8_t> bytes) {
  std::vector<uint16_t> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  return out;
}

// Rows are concatenated with nothing between them.
std::vector<uint8_t> leaf_table_bytes(std::span<const LeafRow> rows) {
  std::vector<uint8_t> out;
  out.reserve(rows.size() * glyphcore::kLeafRow);
  for (const LeafRow& r : rows) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// Only whole rows are taken and a trailing partial row is dropped; each row is filled from the 8
// bytes at its row offset.
std::vector<LeafRow> leaf_table_rows(std::span<const uint8_t> bytes) {
  std::vector<LeafRow> out(bytes.size() / glyphcore::kLeafRow);
  for (size_t i = 0; i < out.size(); ++i) std::memcpy(out[i].data(), &bytes[i * glyphcore::kLeafRow], 8);
  return out;
}

namespace {

// Stores the float's bit pattern little-endian at byte at of out, which must already be large
// enough.
void put_f32(std::vector<uint8_t>& out, size_t at, float v) { put32(&out[at], std::bit_cast<uint32_t>(v)); }

// A template fits dimension d when its mean has exactly d values and it has at most d eigenvalues
// (the writer pads the rest with zero); a simple template has no eigenvectors, any other at most
// d, each of length d.
bool template_holds(const BayesTemplate& t, size_t d) {
  if (t.mean.size() != d || t.eigenvalues.size() > d) return false;
  if (t.simple) return t.eigenvectors.empty();
  if (t.eigenvectors.size() > d) return false;
  for (const std::vector<float>& v : t.eigenvectors)
    if (v.size() != d) return false;
  return true;
}

// The scale that brings the largest eigenvector component to 32767.
float word_scale(const BayesDictionary& dic) {
  float largest = 0.0f;
  for (const BayesTemplate& t : dic.templates)
    for (const std::vector<float>& v : t.eigenvectors)
      for (float c : v) largest = std::max(largest, std::fabs(c));
  // Example: a largest component of 0.5 gives 65534, so 0.5 becomes 32767; with no nonzero
  // component the scale is 1.
  return largest > 0.0f ? 32767.0f / largest : 1.0f;
}

// Rounds with nearbyint in the current rounding mode (ties to even by default), then clamps into
// int16: 0.25 × 65534 = 16383.5 becomes 16384.
int16_t to_word(float value, float scale) {
  const float v = std::nearbyint(value * scale);
  return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

}  // namespace

// Lays out a head of kDicHeadSize bytes, the d × raw_dimension projection floats, then the
// templates, each sized by dic_bayes_template_size. offsets, when given, receives each template's
// start measured from the template area, in template order, for set_template_offsets to put into
// class rows.
std::vector<uint8_t> bayes_dictionary_bytes(const BayesDictionary& dic, std::vector<uint32_t>* offsets) {
  using namespace glyphcore;
  if (offsets != nullptr) offsets->clear();
  const size_t d = dic.dimension;
  const bool words = dic.form == kBayesWord;
  // Refuses, with an empty result, a zero dimension, an unknown form, a projection of the wrong
  // size, or a scale that is negative, NaN or infinite; !(scale >= 0) is also true for NaN.
  if (d == 0 || (dic.form != kBayesFloat && !words) ||
      dic.projection.size() != d * dic.raw_dimension || !(dic.scale >= 0.0f) || !std::isfinite(dic.scale))
    return {};
  for (const BayesTemplate& t : dic.templates)
    if (!template_holds(t, d)) return {};
  // Float dictionaries store a scale of 0; word dictionaries use the given scale, or word_scale
  // when that is 0.
  const float scale = !words ? 0.0f : dic.scale > 0.0f ? dic.scale : word_scale(dic);
  const size_t table = kDicHeadSize;
  // Example: d = 8 and raw_dimension 64 give 512 projection floats, so the templates start 2048
  // bytes after the head.
  const size_t area = table + 4 * dic.projection.size();
  size_t size = area;
  for (const BayesTemplate& t : dic.templates)
    size += dic_bayes_template_size(dic.form, false, d, t.eigenvectors.size());
  std::vector<uint8_t> out(size, 0);
  out[kDicHeadForm] = dic.form;
  put16(&out[kDicHeadWord16], dic.raw_dimension);
  put16(&out[kDicHeadDimension], dic.dimension);
  put32(&out[kDicHeadTable], static_cast<uint32_t>(table));
  put32(&out[kDicHeadTemplates], static_cast<uint32_t>(area));
  put_f32(out, kDicHeadScale, scale);
  for (size_t i = 0; i < dic.projection.size(); ++i) put_f32(out, table + 4 * i, dic.projection[i]);
  size_t at = area;
  for (const BayesTemplate& t : dic.templates) {
    if (offsets != nullptr) offsets->push_back(static_cast<uint32_t>(at - area));
    // The first byte of a template marks a simple template; the mean begins kBayesHead bytes in.
    out[at] = t.simple ? kBayesSimple : 0;
    size_t p = at + kBayesHead;
    // std::exchange writes at p and moves p on by 4 in one step.
    for (float m : t.mean) put_f32(out, std::exchange(p, p + 4), m);
    for (size_t i = 0; i < d; ++i)
      put_f32(out, std::exchange(p, p + 4), i < t.eigenvalues.size() ? t.eigenvalues[i] : 0.0f);
    for (const std::vector<float>& v : t.eigenvectors)
      for (float c : v) {
        // Word-form eigenvectors take two bytes per component, scaled and rounded by to_word; the
        // float form keeps four.
        if (words) {
          put16(&out[p], static_cast<uint16_t>(to_word(c, scale)));
          p += 2;
        } else {
          put_f32(out, std::exchange(p, p + 4), c);
        }
      }
    // The next template starts where dic_bayes_template_size says, not where p stopped, so the
    // layout matches the size computed for the buffer.
    at += dic_bayes_template_size(dic.form, false, d, t.eigenvectors.size());
  }
  return out;
}

// Each template is kPrintedHead zero bytes followed by its blocks, group by group and alternative
// by alternative; offsets, when given, receives each template's start in the output. Any refused
// template makes the whole result empty.
std::vector<uint8_t> printed_templates_bytes(std::span<const PrintedTemplate> templates,
                                             std::vector<uint32_t>* offsets) {
  using namespace glyphcore;
  if (offsets != nullptr) offsets->clear();
  std::vector<uint8_t> out;
  for (const PrintedTemplate& t : templates) {
    size_t feature_blocks = 0;
    // A template needs at least one group, each group a non-empty first alternative, and every
    // alternative of a group as many blocks as the first.
    if (t.groups.empty()) return {};
    for (const auto& group : t.groups) {
      if (group.empty() || group.front().empty()) return {};
      for (const auto& alternative : group) {
        if (alternative.size() != group.front().size()) return {};
        // Every byte of every block must be 0 to 127.
        for (const PrintedBlock& b : alternative)
          for (uint8_t v : b)
            if (v > 0x7F) return {};
      }
      // Only the first alternative counts toward the feature blocks, since all alternatives of a
      // group have its length; the total may not pass kPrintedFeatureBlocks.
      feature_blocks += group.front().size();
    }
    if (feature_blocks > kPrintedFeatureBlocks) return {};
    if (offsets != nullptr) offsets->push_back(static_cast<uint32_t>(out.size()));
    out.resize(out.size() + kPrintedHead, 0);
    for (size_t g = 0; g < t.groups.size(); ++g) {
      const auto& group = t.groups[g];
      for (size_t a = 0; a < group.size(); ++a) {
        const auto& alternative = group[a];
        for (size_t b = 0; b < alternative.size(); ++b) {
          const size_t at = out.size();
          out.insert(out.end(), alternative[b].begin(), alternative[b].end());
          // Control bits go only on the last block of an alternative; that block also gets
          // EndGroup when its alternative is the group's last, and EndTemplate when that group is
          // the template's last. Example: with two alternatives of three blocks, block 3 of the
          // first gets EndAlternative and block 3 of the second all three bits.
          uint32_t control = 0;
          if (b + 1 == alternative.size()) {
            control |= kPrintedEndAlternative;
            if (a + 1 == group.size()) {
              control |= kPrintedEndGroup;
              if (g + 1 == t.groups.size()) control |= kPrintedEndTemplate;
            }
          }
          // The bits are OR'd into the block's first four bytes read as a little-endian word, so
          // the block data keeps its other bits.
          put32(&out[at], le32(&out[at]) | control);
        }
      }
    }
  }
  return out;
}

// Writes every header field at its fixed offset in a kK3Size buffer; bytes without a field stay
// zero.
std::vector<uint8_t> k3_bytes(const K3Header& h) {
  using namespace glyphcore;
  std::vector<uint8_t> out(kK3Size, 0);
  put16(&out[kK3K], h.k);
  put16(&out[kK3N1], h.n1);
  put16(&out[kK3N2], h.n2);
  put16(&out[kK3PreCount], h.pre_count);
  put_f32(out, kK3S, h.s);
  put_f32(out, kK3T, h.t);
  const K3Restricted& r = h.restricted;
  put16(&out[kK3BaseRank], r.base_rank);
  put16(&out[kK3BasePenalty], r.base_penalty);
  put16(&out[kK3PruneMargin], r.prune_margin);
  put16(&out[kK3BlockRank], r.block_rank);
  put16(&out[kK3BlockPenalty], r.block_penalty);
  put16(&out[kK3Candidates], r.candidates);
  put16(&out[kK3KanaPenalty], r.kana_penalty);
  put16(&out[kK3Readings], r.readings);
  put16(&out[kK3KanjiPenalty], r.kanji_penalty);
  put16(&out[kK3Acceptance], r.acceptance);
  put_f32(out, kK3BaseDistance, r.base_distance);
  put_f32(out, kK3BaseUnmatched, r.base_unmatched);
  put_f32(out, kK3BlockDistance, r.block_distance);
  put_f32(out, kK3BlockUnmatched, r.block_unmatched);
  put_f32(out, kK3FreeT, r.free_distance);
  put_f32(out, kK3FreeP, r.free_unmatched);
  return out;
}

// Reads as much as the payload holds: under kK3Head bytes gives a default header, under
// kK3RestrictedEnd keeps the restricted fields at their defaults, and under kK3FreeEnd leaves only
// the last two floats unset.
K3Header k3_read(std::span<const uint8_t> p) {
  using namespace glyphcore;
  K3Header h;
  if (p.size() < kK3Head) return h;
  const auto f32 = [&](size_t at) { return std::bit_cast<float>(le32(&p[at])); };
  h.k = le16(&p[kK3K]);
  h.n1 = le16(&p[kK3N1]);
  h.n2 = le16(&p[kK3N2]);
  h.pre_count = le16(&p[kK3PreCount]);
  h.s = f32(kK3S);
  h.t = f32(kK3T);
  if (p.size() < kK3RestrictedEnd) return h;
  K3Restricted& r = h.restricted;
  r.base_rank = le16(&p[kK3BaseRank]);
  r.base_penalty = le16(&p[kK3BasePenalty]);
  r.prune_margin = le16(&p[kK3PruneMargin]);
  r.block_rank = le16(&p[kK3BlockRank]);
  r.block_penalty = le16(&p[kK3BlockPenalty]);
  r.candidates = le16(&p[kK3Candidates]);
  r.kana_penalty = le16(&p[kK3KanaPenalty]);
  r.readings = le16(&p[kK3Readings]);
  r.kanji_penalty = le16(&p[kK3KanjiPenalty]);
  r.acceptance = le16(&p[kK3Acceptance]);
  r.base_distance = f32(kK3BaseDistance);
  r.base_unmatched = f32(kK3BaseUnmatched);
  r.block_distance = f32(kK3BlockDistance);
  r.block_unmatched = f32(kK3BlockUnmatched);
  if (p.size() < kK3FreeEnd) return h;
  r.free_distance = f32(kK3FreeT);
  r.free_unmatched = f32(kK3FreeP);
  return h;
}

// Fixed-size rows, one per entry, and one extra all-zero row after the last.
std::vector<uint8_t> word_list_bytes(std::span<const WordEntry> entries) {
  using namespace glyphcore;
  std::vector<uint8_t> out((entries.size() + 1) * kWordRow, 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    const WordEntry& w = entries[i];
    // An id of 0 is refused, the value the trailing zero row carries; so are entries with no codes
    // or more than kWordRowMostChars, and any refusal empties the whole result.
    if (w.id == 0 || w.codes.empty() || w.codes.size() > kWordRowMostChars) return {};
    uint8_t* e = &out[i * kWordRow];
    put16(e + kWordRowId, w.id);
    put32(e + kWordRowTemplate, w.template_offset);
    put32(e + kWordRowBias, std::bit_cast<uint32_t>(w.bias));
    put16(e + kWordRowKind, w.kind);
    put16(e + kWordRowParent, w.parent);
    // Unused code slots of the row stay zero.
    for (size_t k = 0; k < w.codes.size(); ++k) put16(e + kWordRowChars + 2 * k, w.codes[k]);
  }
  return out;
}

// A directory of one kF4RecordSize record per key, kF4KeyLines through kF4KeyWords, each holding
// its key and the offset of its entry; the entries follow the directory back to back, sized by
// dic_f4_entry_size.
std::vector<uint8_t> f4_bytes(const F4Values& v) {
  using namespace glyphcore;
  // Segmentation and key-search data longer than their areas are refused; shorter data leaves the
  // rest of the area zero.
  if (v.segmentation.size() > kF4SegSize || v.key_search.size() > kF4KeySize) return {};
  std::vector<uint8_t> out(kF4DirectorySize, 0);
  size_t at = kF4DirectorySize;
  for (uint8_t key = kF4KeyLines; key <= kF4KeyWords; ++key) {
    uint8_t* record = &out[(key - 1) * kF4RecordSize];
    record[kF4KeyAt] = key;
    put32(record + kF4OffsetAt, static_cast<uint32_t>(at));
    at += dic_f4_entry_size(key);
  }
  out.resize(at, 0);
  // The entries are filled in key order, stepping by the kF4*Size constants, which must equal
  // dic_f4_entry_size for the directory's offsets to point at them.
  uint8_t* entry = &out[kF4DirectorySize];
  dic_exs_param_write(v.lines, entry);
  entry += kF4LinesSize;
  std::copy(v.segmentation.begin(), v.segmentation.end(), entry);
  entry += kF4SegSize;
  std::copy(v.key_search.begin(), v.key_search.end(), entry);
  entry += kF4KeySize;
  // The three limits go at bytes 4, 8 and 12 of the last entry; bytes 0 to 3 stay zero.
  put32(entry + 4, static_cast<uint32_t>(v.dmax1));
  put32(entry + 8, static_cast<uint32_t>(v.mmin));
  put32(entry + 12, static_cast<uint32_t>(v.dmax2));
  return out;
}

namespace {

// One named value of a parameter text: where it goes and the integers it
// may hold (a float when `f32` is set).
struct NamedValue {
  // Exactly one of the four pointers is set by the named_* makers, and that one chooses how the
  // value is parsed and stored.
  const char* name;
  int16_t* i16 = nullptr;
  int32_t* i32 = nullptr;
  uint16_t* u16 = nullptr;
  float* f32 = nullptr;
  // Inclusive integer range checked before storing; not read for floats.
  long least = 0, most = 0;
  // Set on the first line naming the value, so a second such line is refused and an absent value
  // reported.
  bool seen = false;
};

NamedValue named_i16(const char* name, int16_t* p) {
  return {name, p, nullptr, nullptr, nullptr, INT16_MIN, INT16_MAX};
}
NamedValue named_i32(const char* name, int32_t* p) {
  return {name, nullptr, p, nullptr, nullptr, INT32_MIN, INT32_MAX};
}
// Unsigned 16-bit value from 0 up to most, which may be below 65535.
NamedValue named_u16(const char* name, uint16_t* p, long most = UINT16_MAX) {
  return {name, nullptr, nullptr, p, nullptr, 0, most};
}
// Any finite float; the range fields stay 0 and are not read.
NamedValue named_f32(const char* name, float* p) { return {name, nullptr, nullptr, nullptr, p}; }

// Reads "name = value" lines, with '#' starting a comment, into `fields`:
// every name comes exactly once and every value parses whole and in range.
// On a fault `error` says which line and why, and nothing is promised about
// what was stored.
bool read_named_values(const std::string& text, std::vector<NamedValue>& fields,
                       std::string* error) {
  auto fault = [&](size_t line, const std::string& what) {
    if (error != nullptr) *error = "line " + std::to_string(line) + ": " + what;
    return false;
  };
  auto trim = [](std::string s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return std::string();
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
  };
  size_t number = 0;
  // at may reach text.size(), so a last line without a newline is still read; a trailing newline
  // gives one empty line, which is skipped.
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // Lines are counted from 1, blank and comment lines included, so faults name the line as it
    // appears in the text.
    ++number;
    // Everything from '#' on is dropped before trimming, so "# a = 1" is a comment line, not a
    // value.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    line = trim(line);
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return fault(number, "no '='");
    const std::string name = trim(line.substr(0, eq));
    const std::string value = trim(line.substr(eq + 1));
    NamedValue* f = nullptr;
    // Names match whole and case-sensitively after trimming.
    for (NamedValue& c : fields)
      if (name == c.name) f = &c;
    if (f == nullptr) return fault(number, "unknown name " + name);
    if (f->seen) return fault(number, name + " given twice");
    f->seen = true;
    char* stop = nullptr;
    if (f->f32 != nullptr) {
      // The whole value must parse: "1.5x" stops at 'x' and is refused, as are infinities and NaN.
      const float x = std::strtof(value.c_str(), &stop);
      if (value.empty() || *stop != '\0' || !std::isfinite(x))
        return fault(number, "not a number: " + value);
      *f->f32 = x;
      continue;
    }
    // Base 10 only; "candidates = 21" fails its range of 0 to 20 with "line N: not an integer in
    // range: 21".
    const long x = std::strtol(value.c_str(), &stop, 10);
    if (value.empty() || *stop != '\0' || x < f->least || x > f->most)
      return fault(number, "not an integer in range: " + value);
    if (f->i16 != nullptr)
      *f->i16 = static_cast<int16_t>(x);
    else if (f->i32 != nullptr)
      *f->i32 = static_cast<int32_t>(x);
    else
      *f->u16 = static_cast<uint16_t>(x);
  }
  // Reported after the whole text is read, with the last line number, naming the first missing
  // field in field order.
  for (const NamedValue& f : fields)
    if (!f.seen) return fault(number, std::string("missing ") + f.name);
  return true;
}

}  // namespace

// Parses into a local value and copies it to out only on success, so out is untouched when any
// line fails; all 18 fields must be given.
bool exs_param_from_text(const std::string& text, glyphcore::DicExsParam& out, std::string* error) {
  glyphcore::DicExsParam v;
  std::vector<NamedValue> fields = {
      named_i16("noise_width", &v.noise_width),
      named_i16("noise_height", &v.noise_height),
      named_f32("link_overlap", &v.link_overlap),
      named_f32("gap_normal", &v.gap_normal),
      named_f32("gap_dense", &v.gap_dense),
      named_f32("band_normal", &v.band_normal),
      named_f32("band_dense", &v.band_dense),
      named_i32("dense_union_height", &v.dense_union_height),
      named_f32("near_factor", &v.near_factor),
      named_f32("max_line_height", &v.max_line_height),
      named_f32("max_union_height", &v.max_union_height),
      named_f32("cell_ratio", &v.cell_ratio),
      named_f32("upper_sample", &v.upper_sample),
      named_f32("lower_sample", &v.lower_sample),
      named_f32("min_line_height_ratio", &v.min_line_height_ratio),
      named_f32("row_tolerance", &v.row_tolerance),
      named_i16("reserved", &v.reserved),
      named_i16("min_line_height", &v.min_line_height),
  };
  if (!read_named_values(text, fields, error)) return false;
  out = v;
  return true;
}

// Same local-then-copy pattern; all 16 values are required.
bool k3_restricted_from_text(const std::string& text, K3Restricted& out, std::string* error) {
  K3Restricted v;
  std::vector<NamedValue> fields = {
      named_u16("base_rank", &v.base_rank),
      named_u16("base_penalty", &v.base_penalty),
      named_u16("prune_margin", &v.prune_margin),
      named_u16("block_rank", &v.block_rank),
      named_u16("block_penalty", &v.block_penalty),
      // The character records carry 20 candidates, the name recogniser's
      // tables 100 readings.
      named_u16("candidates", &v.candidates, 20),
      named_u16("kana_penalty", &v.kana_penalty),
      named_u16("readings", &v.readings, 100),
      named_u16("kanji_penalty", &v.kanji_penalty),
      named_u16("acceptance", &v.acceptance),
      named_f32("base_distance", &v.base_distance),
      named_f32("base_unmatched", &v.base_unmatched),
      named_f32("block_distance", &v.block_distance),
      named_f32("block_unmatched", &v.block_unmatched),
      named_f32("free_distance", &v.free_distance),
      named_f32("free_unmatched", &v.free_unmatched),
  };
  if (!read_named_values(text, fields, error)) return false;
  out = v;
  return true;
}

// A fixed kBarSize payload: the patterns at kBarPatterns, the NW7 type word, the flags, and one
// category byte per entry of kBarCodes.
std::vector<uint8_t> bar_code_bytes(std::span<const uint8_t, glyphcore::kBarPatternCount> patterns,
                                    std::span<const uint8_t, glyphcore::kCodeTableSize> code_table,
                                    uint16_t flags) {
  using namespace glyphcore;
  std::vector<uint8_t> out(kBarSize, 0);
  std::copy(patterns.begin(), patterns.end(), out.begin() + kBarPatterns);
  put16(&out[kBarType], kBarTypeNw7);
  put16(&out[kBarFlags], flags);
  // Each category is the code-table byte kBarCodes[i] places past kCodePrintKinds.
  for (size_t i = 0; i < std::size(kBarCodes); ++i)
    out[kBarCategories + i] = code_table[kCodePrintKinds + kBarCodes[i]];
  return out;
}

// One header block and then one kPatternBlock per pattern; the pattern lists live inside the
// header block, between kPatternListArea and kPatternListEnd.
std::vector<uint8_t> pattern_dictionary_bytes(const PatternDictionary& d) {
  using namespace glyphcore;
  const size_t n = d.patterns.size();
  // At least one pattern and one set, within kPatternMaxCount and kPatternSetLimit; any refusal
  // anywhere gives an empty result.
  if (n == 0 || n > kPatternMaxCount || d.sets.empty() || d.sets.size() > kPatternSetLimit) return {};
  std::vector<uint8_t> out((n + 1) * kPatternBlock, 0);
  uint8_t* h = out.data();
  put16(h + kPatternClassWord, d.class_word);
  put16(h + kPatternCount, static_cast<uint16_t>(n));
  h[kPatternWideLimit] = d.wide_limit;
  h[kPatternThreshold] = d.threshold;
  put16(h + kPatternBlockSize, static_cast<uint16_t>(kPatternBlock));
  h[kPatternSizes240 + 0] = d.height;
  h[kPatternSizes240 + 1] = d.width;
  h[kPatternSizes240 + 2] = d.min_height;
  h[kPatternSizes240 + 3] = d.min_width;
  put16(h + kPatternXResolution, d.x_resolution);
  put16(h + kPatternYResolution, d.y_resolution);
  size_t at = kPatternListArea;
  for (size_t set = 0; set < d.sets.size(); ++set) {
    // Each set has five lists; an empty list keeps offset 0 in its set record.
    for (size_t c = 0; c < 5; ++c) {
      const PatternList& list = d.sets[set][c];
      if (list.empty()) continue;
      // The list's pairs and its terminating 0 must end by kPatternListEnd. Example: list {(3, 0),
      // (2, 5)} takes five bytes, 3 0 2 5 0, and needs at least seven patterns.
      if (at + 2 * list.size() + 1 > kPatternListEnd) return {};
      // The list's start is stored as one byte, at byte 3 + c of the set's record.
      h[kPatternSets + set * kPatternSetSize + 3 + c] = static_cast<uint8_t>(at);
      for (const auto& [count, first] : list) {
        // A pair names count patterns from index first; a count of 0 would be indistinguishable
        // from the terminating 0, so it is refused.
        if (count == 0 || size_t{first} + count > n) return {};
        h[at++] = count;
        h[at++] = first;
      }
      h[at++] = 0;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const PatternRecord& r = d.patterns[i];
    uint8_t* b = out.data() + (i + 1) * kPatternBlock;
    b[kPatternCode] = r.code;
    b[kPatternSecond] = r.second;
    // The row list must leave at least one kPatternRowEnd after its entries, so it holds fewer
    // than kPatternRowListSize rows.
    if (r.compared.size() >= kPatternRowListSize) return {};
    std::fill(b + kPatternRowList, b + kPatternRowList + kPatternRowListSize, kPatternRowEnd);
    for (size_t k = 0; k < r.compared.size(); ++k) {
      if (r.compared[k] >= kPatternRows) return {};
      // Each compared row is stored doubled, which is its byte offset in the three 16-bit row
      // arrays written below.
      b[kPatternRowList + k] = static_cast<uint8_t>(2 * r.compared[k]);
    }
    for (size_t row = 0; row < kPatternRows; ++row) {
      put16(b + kPatternTemplate + 2 * row, r.rows[row]);
      put16(b + kPatternMask1 + 2 * row, r.mask1[row]);
      put16(b + kPatternMask2 + 2 * row, r.mask2[row]);
    }
    for (size_t k = 0; k < 4; ++k) {
      // Up to four confusable codes; a 0 is skipped, and each one given also gets kPatternPartner
      // kPatternPartnerStep bytes after it.
      if (r.confusable[k] == 0) continue;
      b[kPatternConfusable[k]] = r.confusable[k];
      b[kPatternConfusable[k] + kPatternPartnerStep] = kPatternPartner;
    }
  }
  return out;
}

// Points each class row at its template: index[i] is the template number for row i, offsets the
// template starts from the dictionary writers.
void set_template_offsets(std::span<CMP_CODETBL> rows, std::span<const int32_t> index,
                          std::span<const uint32_t> offsets) {
  for (size_t i = 0; i < rows.size(); ++i) {
    // Rows past the end of index, negative numbers and numbers past offsets all take the
    // no-template branch.
    const int32_t t = i < index.size() ? index[i] : -1;
    if (t >= 0 && static_cast<size_t>(t) < offsets.size()) {
      rows[i].template_offset = offsets[static_cast<size_t>(t)];
      rows[i].flags &= ~glyphcore::kRowNeverCandidate;
    } else {
      // A row without a template gets offset 0 and kRowNeverCandidate; a row with one has that
      // flag cleared, so the call can be repeated on the same rows.
      rows[i].template_offset = 0;
      rows[i].flags |= glyphcore::kRowNeverCandidate;
    }
  }
}

// A small deterministic dictionary: identity projection on the first min(d, raw) axes, means and
// eigenvalues from fixed formulas, and k eigenvectors per class.
BayesDictionary sample_bayes_dictionary(uint8_t form, uint16_t raw, uint16_t d, uint16_t k,
                                        size_t classes) {
  BayesDictionary dic;
  dic.form = form;
  dic.raw_dimension = raw;
  dic.dimension = d;
  dic.projection.assign(static_cast<size_t>(d) * raw, 0.0f);
  for (size_t i = 0; i < d && i < raw; ++i) dic.projection[i * raw + i] = 1.0f;
  for (size_t c = 0; c < classes; ++c) {
    BayesTemplate t;
    for (size_t i = 0; i < d; ++i) {
      // Example: class 1, axis 2 gives (7 + 6) % 11 = 2, so a mean of 0.5.
      t.mean.push_back(static_cast<float>((c * 7 + i * 3) % 11) / 4.0f);
      // With k = 2 the eigenvalues are 2, 1 and then zeros.
      t.eigenvalues.push_back(i < k ? 2.0f / static_cast<float>(i + 1) : 0.0f);
    }
    // Unit vectors along the first axes: orthonormal, as trained ones are.
    for (size_t j = 0; j < k; ++j) {
      std::vector<float> v(d, 0.0f);
      // Axis (j + c) % d gives each of a class's k vectors its own axis only while k ≤ d.
      v[(j + c) % d] = 1.0f;
      t.eigenvectors.push_back(std::move(v));
    }
    dic.templates.push_back(std::move(t));
  }
  return dic;
}

// Each class gets one group of two alternatives, each kPrintedFeatureBlocks long, so exactly the
// allowed feature-block total.
std::vector<PrintedTemplate> sample_printed_templates(size_t classes) {
  std::vector<PrintedTemplate> out;
  for (size_t c = 0; c < classes; ++c) {
    std::vector<PrintedBlock> first, second;
    for (size_t b = 0; b < glyphcore::kPrintedFeatureBlocks; ++b) {
      PrintedBlock one{}, two{};
      for (size_t i = 0; i < one.size(); ++i) {
        // Values mod 127 stay at 126 or below, inside the 0 to 127 limit of
        // printed_templates_bytes.
        one[i] = static_cast<uint8_t>((c * 13 + b * 5 + i) % 127);
        two[i] = static_cast<uint8_t>((c * 29 + b * 3 + i * 7) % 127);
      }
      first.push_back(one);
      second.push_back(two);
    }
    PrintedTemplate t;
    t.groups.push_back({std::move(first), std::move(second)});
    out.push_back(std::move(t));
  }
  return out;
}

namespace {

// A copy of the rows with row i pointed at template i; rows beyond the offsets become
// never-candidate.
std::vector<CMP_CODETBL> with_own_templates(std::span<const CMP_CODETBL> rows,
                                            std::span<const uint32_t> offsets) {
  std::vector<CMP_CODETBL> out(rows.begin(), rows.end());
  std::vector<int32_t> index(out.size());
  for (size_t i = 0; i < index.size(); ++i) index[i] = static_cast<int32_t>(i);
  set_template_offsets(out, index, offsets);
  return out;
}

}  // namespace

// Builds a small consistent set: the code tables, then each dictionary followed at once by its
// class table, since every dictionary writer overwrites offsets and it must be used before the
// next one. The kanji class table serves both K2 and N2.
std::vector<SetMember> sample_set_members(std::span<const CMP_CODETBL> ank,
                                          std::span<const CMP_CODETBL> kanji) {
  using namespace glyphcore;
  constexpr uint16_t kD = 8;
  constexpr uint16_t kK = 2;
  uint8_t hand[256] = {};
  uint8_t print[256] = {};
  for (const CMP_CODETBL& r : ank) {
    // Rows whose EBCDIC byte is 0xF0 or above get kKindDigit, rows with ANK 0xB1 or above
    // kKindKatakana, the rest kKindLetter; handwritten and printed tables get the same bits.
    const uint8_t bits = r.ebcdic >= 0xF0 ? kKindDigit : r.ank >= 0xB1 ? kKindKatakana : kKindLetter;
    hand[r.ebcdic] = print[r.ebcdic] = bits;
  }
  std::vector<uint32_t> offsets;
  std::vector<uint8_t> a3 =
      bayes_dictionary_bytes(sample_bayes_dictionary(kBayesFloat, kBayesAnkRaw, kD, kK, ank.size()), &offsets);
  std::vector<uint8_t> a4 = class_table_bytes(with_own_templates(ank, offsets));
  // Two class records with the same k, n1, n2, pre_count, s and t that the K3 member below
  // carries.
  const ClassRecord records[] = {
      {.key = 0x04, .flags = 0x0001, .pre_count = 10, .word14 = 3, .k = kK, .n1 = 20, .n2 = 10,
       .s = 1.0f, .t = 1.0f, .threshold = 1.5f, .margin = 0.25f},
      {.key = 0x08, .pre_count = 10, .k = kK, .n1 = 20, .n2 = 10, .s = 1.0f, .t = 1.0f}};
  std::vector<uint8_t> t1 = printed_templates_bytes(sample_printed_templates(ank.size()), &offsets);
  std::vector<uint8_t> t2 = class_table_bytes(with_own_templates(ank, offsets));
  std::vector<uint8_t> k1 =
      bayes_dictionary_bytes(sample_bayes_dictionary(kBayesWord, kBayesKanjiRaw, kD, kK, kanji.size()), &offsets);
  std::vector<uint8_t> k2 = class_table_bytes(with_own_templates(kanji, offsets));
  std::vector<SetMember> m;
  m.push_back({"LEXDICB1.dic", code_table_bytes(hand, print), "character-code tables"});
  m.push_back({"LEXDICA3.dic", std::move(a3), "handwritten ANK dictionary"});
  m.push_back({"LEXDICA4.dic", std::move(a4), "handwritten ANK class table"});
  m.push_back({"LEXDICA5.dic", class_records_bytes(records), "handwritten ANK class records"});
  m.push_back({"LEXDICT1.dic", std::move(t1), "printed ANK templates"});
  m.push_back({"LEXDICT2.dic", std::move(t2), "printed ANK class table"});
  m.push_back({"LEXDICK1.dic", std::move(k1), "handwritten kanji dictionary"});
  // k2 is copied here so it can still be moved into the N2 member below.
  m.push_back({"LEXDICK2.dic", k2, "handwritten kanji class table"});
  m.push_back({"LEXDICK3.dic", k3_bytes({.k = kK, .n1 = 20, .n2 = 10, .pre_count = 10, .s = 1.0f, .t = 1.0f}),
               "handwritten kanji parameters"});
  m.push_back({"LEXDICN2.dic", std::move(k2), ""});
  return m;
}

// Prefixes a payload with a kDicHeaderSize header holding up to kDicNameField bytes of the name,
// the payload size and its CRC-32; the other header fields keep DicMemberHeader's defaults.
std::vector<uint8_t> member_bytes(const std::string& name, std::span<const uint8_t> payload) {
  glyphcore::DicMemberHeader h;
  std::memcpy(h.name, name.data(), std::min(name.size(), glyphcore::kDicNameField));
  h.payload_size = static_cast<uint32_t>(payload.size());
  h.checksum = glyphcore::dic_crc32(payload.data(), payload.size());
  uint8_t head[glyphcore::kDicHeaderSize];
  glyphcore::dic_header_write(h, head);
  // Sized once and filled: GCC 12's optimiser warns falsely (-Warray-bounds)
  // on a vector made from the header array and then grown.
  std::vector<uint8_t> out(sizeof head + payload.size());
  std::memcpy(out.data(), head, sizeof head);
  if (!payload.empty()) std::memcpy(out.data() + sizeof head, payload.data(), payload.size());
  return out;
}

uint32_t write_member(const std::string& folder, const std::string& name,
                      std::span<const uint8_t> payload) {
  // Names outside the member table, and rows without a slot, are refused before anything is
  // written.
  const glyphcore::DicMemberRow* row = glyphcore::dic_find_member(name);
  if (row == nullptr || row->slot < 0) return plat::kErrorInvalidParameter;
  // Members of other formats are written as they are.
  const std::vector<uint8_t> bytes =
      row->kind == glyphcore::DicSlotKind::Mapped ? member_bytes(name, payload)
                                                 : std::vector<uint8_t>(payload.begin(), payload.end());
  // Only what the library will open is written: a payload that does not
  // hold its member's form would be refused at the first open.
  if (bytes.empty()) return plat::kErrorInvalidData;
  // The whole file, header included, goes through the same dic_validate_member check that
  // map_member applies when the library maps the member.
  if (row->kind == glyphcore::DicSlotKind::Mapped &&
      glyphcore::dic_validate_member(*row, bytes.data(), bytes.size()) != 0)
    return plat::kErrorInvalidData;
  // The folder is made first, then the file written with write_file_atomic.
  if (uint32_t e = plat::make_dirs(folder)) return e;
  return plat::write_file_atomic(plat::join_with_slash(folder, name), bytes.data(), bytes.size(),
                                 false);
}

// Comments are written after "//" on a member's line, so a CR, LF or NUL would break the line.
bool list_comment_ok(const std::string& comment) {
  // The three-byte string holds the NUL too; a plain literal would stop before it.
  return comment.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

bool list_value_ok(const std::string& value) {
  // The value with its quotes is at most 260 bytes.
  return value.size() <= 258 && list_comment_ok(value) && value.find('"') == std::string::npos;
}

// A key must also be one registry key name, with no backslash or slash, as check_list requires.
bool list_key_ok(const std::string& key) {
  return !key.empty() && list_value_ok(key) && key.find_first_of("\\/") == std::string::npos;
}

// CRLF lines: a comment line, the Key, Title and Open Flag directives, then one Member line per
// member with its comment after "//" when there is one.
std::string install_list_text(const std::string& key, const std::string& title, long open_flag,
                              std::span<const ListMember> members) {
  std::string t = "// Recognition dictionary install list\r\n";
  t += "\"Key\" \"" + key + "\"\r\n";
  t += "\"Title\" \"" + title + "\"\r\n";
  // The flag is written in decimal as given; write_install_list refuses anything but 0 or 1
  // through check_list.
  t += "\"Open Flag\" \"" + std::to_string(open_flag) + "\"\r\n";
  for (const ListMember& m : members) {
    t += "\"Member\" \"" + m.name + "\"";
    if (!m.comment.empty()) t += "  // " + m.comment;
    t += "\r\n";
  }
  return t;
}

// The text is checked against the members already in folder, so members must be written before
// their list.
uint32_t write_install_list(const std::string& folder, const std::string& text,
                            std::vector<std::string>* findings) {
  // A list the check rejects is never written: it would replace a good one.
  std::vector<std::string> found = check_list(folder, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (!found.empty()) {
    // Findings reach the caller only when the check fails; otherwise findings is left as it was.
    if (findings != nullptr) *findings = std::move(found);
    return plat::kErrorInvalidData;
  }
  if (uint32_t e = plat::make_dirs(folder)) return e;
  return plat::write_file_atomic(plat::join_with_slash(folder, "LEXDICP1.ipl"), text.data(),
                                 text.size(), false);
}

// Every string is checked before any file is written; after that, a member that fails to write
// stops the set with the earlier members already written and no list.
uint32_t write_set(const std::string& folder, const std::string& key, const std::string& title,
                   long open_flag, std::span<const SetMember> members) {
  if (!list_key_ok(key) || !list_value_ok(title)) return plat::kErrorInvalidParameter;
  for (const SetMember& m : members)
    if (!list_value_ok(m.name) || !list_comment_ok(m.comment)) return plat::kErrorInvalidParameter;
  std::vector<ListMember> list;
  for (const SetMember& m : members) {
    if (uint32_t e = write_member(folder, m.name, m.payload)) return e;
    list.push_back({m.name, m.comment});
  }
  // The list goes last: check_list reads the members just written, so a set whose members do not
  // fit together leaves no list.
  return write_install_list(folder, install_list_text(key, title, open_flag, list));
}

// Collects every problem with a list and its members rather than stopping at the first; an empty
// result means the set passes all the checks here.
std::vector<std::string> check_list(const std::string& folder, const uint8_t* data, size_t size) {
  using namespace glyphcore;
  std::vector<std::string> findings;
  const InstallList list = ipl_parse(data, size);
  auto state = [&](IplState s, const char* what) {
    if (s != IplState::Ok) findings.push_back(std::string("LEXDICP1.ipl: ") + what + " missing or malformed");
  };
  state(list.key_state, "\"Key\"");
  if (list.key_state == IplState::Ok &&
      (list.key.empty() || list.key.find_first_of("\\/") != std::string::npos))
    findings.push_back("LEXDICP1.ipl: \"Key\" must be one registry key name");
  state(list.title_state, "\"Title\"");
  state(list.flag_state, "\"Open Flag\"");
  if (list.flag_state == IplState::Ok && list.open_flag != 0 && list.open_flag != 1)
    findings.push_back("LEXDICP1.ipl: \"Open Flag\" is " + std::to_string(list.open_flag) + ", not 0 or 1");
  // Only the first of each directive counts: a second one is a mistake that
  // would go unnoticed.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Counts lines that begin with each directive at their very first byte; a directive given on two
  // lines is reported with its count.
  for (const char* directive : {"\"Key\"", "\"Title\"", "\"Open Flag\""}) {
    int count = 0;
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find('\n', at), text.size());
      if (text.substr(at, end - at).starts_with(directive)) ++count;
      at = end + 1;
    }
    if (count > 1)
      findings.push_back(std::string("LEXDICP1.ipl: ") + directive + " given " + std::to_string(count) + " times");
  }
  if (!list.members_ok) findings.push_back("LEXDICP1.ipl: a \"Member\" line without its value");
  std::vector<std::vector<uint8_t>> contents(kDicSlots);
  for (size_t i = 0; i < list.members.size(); ++i) {
    const IplMember& m = list.members[i];
    bool repeated = false;
    // A repeated name is reported once per repeat and its file is not checked again.
    for (size_t j = 0; j < i && !repeated; ++j) repeated = list.members[j].name == m.name;
    if (repeated) {
      findings.push_back(m.name + ": listed more than once");
      continue;
    }
    const DicMemberRow* row = dic_find_member(m.name);
    // Dynamic rows are not written by install lists and are reported like unknown names.
    if (row == nullptr || row->kind == DicSlotKind::Dynamic) {
      findings.push_back(m.name + ": not a member name");
      continue;
    }
    const std::string path = plat::join_with_slash(folder, m.name);
    // stat follows symbolic links, so a link to a regular file passes.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      // errno from stat is turned into a platform code for the finding.
      findings.push_back(m.name + ": missing (error " + std::to_string(plat::win32_from_errno(errno)) + ")");
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      findings.push_back(m.name + ": a folder, not a member file");
      continue;
    }
    if (!S_ISREG(st.st_mode)) {
      findings.push_back(m.name + ": not a regular file");
      continue;
    }
    std::vector<uint8_t> bytes;
    if (uint32_t e = plat::read_file(path, bytes)) {
      findings.push_back(m.name + ": cannot be read (error " + std::to_string(e) + ")");
      continue;
    }
    if (bytes.empty()) {
      findings.push_back(m.name + ": empty file");
      continue;
    }
    // Members not of the Mapped kind are checked only for presence and non-empty content.
    if (row->kind != DicSlotKind::Mapped) continue;
    if (uint32_t e = dic_validate_member(*row, bytes.data(), bytes.size())) {
      // A kDicLimit result is reported as truncated, any other as corrupt, both with the code.
      findings.push_back(m.name + (e == kDicLimit ? ": truncated (" : ": corrupt (") + hex(e) + ")");
      continue;
    }
    // Only members that passed every check above reach the set check, filed by slot.
    contents[static_cast<size_t>(row->slot)] = std::move(bytes);
  }
  // The members that passed their own checks, as the library will use them
  // together when it opens the set.
  std::vector<DicPayload> slots(kDicSlots);
  // The header is stripped so each slot sees its payload as the library does; a member no longer
  // than its header stays empty.
  for (size_t i = 0; i < contents.size(); ++i)
    if (contents[i].size() > kDicHeaderSize)
      slots[i] = DicPayload{contents[i].data() + kDicHeaderSize, contents[i].size() - kDicHeaderSize};
  std::string finding;
  // The whole-set finding is the one dic_validate_set gives, followed by kDicMalformed in hex.
  if (dic_validate_set(slots, &finding) != 0) findings.push_back(finding + " (" + hex(kDicMalformed) + ")");
  return findings;
}

// A list that cannot be read gives that one finding and no member checks.
std::vector<std::string> check_set(const std::string& folder) {
  std::vector<uint8_t> text;
  if (uint32_t e = plat::read_file(plat::join_with_slash(folder, "LEXDICP1.ipl"), text))
    return {"LEXDICP1.ipl: cannot be read (error " + std::to_string(e) + ")"};
  return check_list(folder, text.data(), text.size());
}

}  // namespace dicw
