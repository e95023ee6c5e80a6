// Writing, installing and opening the trained set.
#include "tools/dicbuild/train/setio.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/dicwrite.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "tools/dicbuild/train/bayes.h"

namespace dicbuild {
namespace {

constexpr size_t kDicHead = 48;  // dictionary header before the projection

size_t template_bytes(const BayesDictionary& b, bool words) {
  const size_t d = static_cast<size_t>(b.d);
  return 8 + 8 * d + static_cast<size_t>(b.kmax) * d * (words ? 2 : 4);
}

// The dictionary header, projection and Bayes templates (form 'F' floats,
// 'W' 16-bit eigenvectors with the scale at +44).
std::vector<uint8_t> bayes_bytes(const BayesDictionary& b, bool words) {
  const size_t d = static_cast<size_t>(b.d);
  const size_t proj = b.projection.size() * 4;
  const size_t area = kDicHead + proj;
  const size_t each = template_bytes(b, words);
  std::vector<uint8_t> out(area + each * b.classes.size(), 0);
  out[0] = words ? 'W' : 'F';
  plat::put_le16(&out[16], static_cast<uint16_t>(b.raw));
  plat::put_le16(&out[18], static_cast<uint16_t>(b.d));
  plat::put_le32(&out[32], static_cast<uint32_t>(kDicHead));
  plat::put_le32(&out[36], static_cast<uint32_t>(area));
  const float scale = 32000.0f;
  plat::put_le32(&out[44], std::bit_cast<uint32_t>(scale));
  for (size_t i = 0; i < b.projection.size(); ++i)
    plat::put_le32(&out[kDicHead + 4 * i], std::bit_cast<uint32_t>(b.projection[i]));
  for (size_t c = 0; c < b.classes.size(); ++c) {
    const BayesClass& k = b.classes[c];
    uint8_t* t = &out[area + c * each];
    t[0] = k.simple ? 1 : 0;
    for (size_t i = 0; i < d; ++i) plat::put_le32(t + 8 + 4 * i, std::bit_cast<uint32_t>(k.mean[i]));
    for (size_t i = 0; i < k.values.size() && i < d; ++i)
      plat::put_le32(t + 8 + 4 * d + 4 * i, std::bit_cast<uint32_t>(k.values[i]));
    uint8_t* v = t + 8 + 8 * d;
    for (size_t j = 0; j < static_cast<size_t>(b.kmax); ++j)
      for (size_t i = 0; i < d; ++i) {
        const float x = j < k.vectors.size() ? k.vectors[j][i] : 0.0f;
        if (words) {
          const long q = std::lround(static_cast<double>(x) * scale);
          plat::put_le16(v + 2 * (j * d + i), static_cast<uint16_t>(static_cast<int16_t>(std::clamp(q, -32767L, 32767L))));
        } else {
          plat::put_le32(v + 4 * (j * d + i), std::bit_cast<uint32_t>(x));
        }
      }
  }
  return out;
}

// Printed templates one after the other: 16 bytes of header, then the
// blocks; the end bits sit in bit 7 of the bytes of each block's first word.
std::vector<uint8_t> printed_bytes(const std::vector<PrintedTemplate>& ts, std::vector<uint32_t>& offsets) {
  std::vector<uint8_t> out;
  for (const PrintedTemplate& t : ts) {
    offsets.push_back(static_cast<uint32_t>(out.size()));
    out.resize(out.size() + 16, 0);
    for (size_t g = 0; g < t.groups.size(); ++g) {
      const auto& grp = t.groups[g];
      for (size_t a = 0; a < grp.alternatives.size(); ++a) {
        const size_t start = out.size();
        out.insert(out.end(), grp.alternatives[a].begin(), grp.alternatives[a].end());
        uint8_t* last = &out[out.size() - 16];
        (void)start;
        last[3] |= 0x80;  // ends an alternative
        if (a + 1 == grp.alternatives.size()) last[2] |= 0x80;  // ends the group
        if (a + 1 == grp.alternatives.size() && g + 1 == t.groups.size()) last[1] |= 0x80;
      }
    }
  }
  return out;
}

std::vector<CMP_CODETBL> table_rows(const std::vector<ClassRow>& rows, const std::vector<uint32_t>& offsets,
                                    const BayesDictionary* bayes, bool kanji) {
  std::vector<CMP_CODETBL> out;
  for (const ClassRow& r : rows) {
    CMP_CODETBL row{};
    row.jis = r.code.internal;
    row.sjis = r.code.sjis;
    row.ebcdic = r.code.ebcdic;
    row.ank = r.code.ank;
    row.variant = 0xFFFF;
    row.flags = 0x40000000u;
    if (kanji) row.category = r.code.category;
    if (r.template_index >= 0) {
      row.template_offset = offsets[static_cast<size_t>(r.template_index)];
      row.threshold = r.threshold;
      row.margin = r.margin;
      if (bayes != nullptr) row.constant = pre_constant(bayes->classes[static_cast<size_t>(r.template_index)]);
    } else {
      row.template_offset = offsets.empty() ? 0 : offsets[0];
      row.flags |= 0x20000000u;  // never a candidate, still indexed
    }
    out.push_back(row);
  }
  return out;
}

std::vector<uint32_t> bayes_offsets(const BayesDictionary& b, bool words) {
  std::vector<uint32_t> o;
  for (size_t c = 0; c < b.classes.size(); ++c) o.push_back(static_cast<uint32_t>(c * template_bytes(b, words)));
  return o;
}

}  // namespace

uint32_t write_trained_set(const std::string& folder, const Trained& t, std::vector<std::string>& findings) {
  std::vector<dicw::SetMember> members;
  members.push_back({"LEXDICB1.dic", std::vector<uint8_t>(glyphcore::ndfltcst.begin(), glyphcore::ndfltcst.end()),
                     "character-code table"});
  if (t.has_a3) {
    members.push_back({"LEXDICA3.dic", bayes_bytes(t.a3, false), "handwritten ANK dictionary"});
    members.push_back({"LEXDICA4.dic", dicw::class_table_bytes(table_rows(t.a4, bayes_offsets(t.a3, false), &t.a3, false)),
                       "handwritten ANK class table"});
    std::vector<glyphcore::DicClassRecord> recs;
    for (uint16_t key = 0; key < 32; ++key) {
      glyphcore::DicClassRecord r;
      r.key = key;
      r.flags = 0x0001 | 0x0010 | 0x0040;
      r.pre_count = t.a3.params.pre;
      r.k = t.a3.params.k;
      r.n1 = t.a3.params.n1;
      r.n2 = t.a3.params.n2;
      r.s = t.a3.params.s;
      r.t = t.a3.params.t;
      recs.push_back(r);
    }
    members.push_back({"LEXDICA5.dic", glyphcore::dic_class_records_bytes(0x0001 | 0x0004 | 0x0010, recs),
                       "handwritten ANK class records"});
  }
  if (t.has_t1) {
    std::vector<uint32_t> offsets;
    members.push_back({"LEXDICT1.dic", printed_bytes(t.t1, offsets), "printed ANK templates"});
    members.push_back({"LEXDICT2.dic", dicw::class_table_bytes(table_rows(t.t2, offsets, nullptr, false)),
                       "printed ANK class table"});
  }
  if (t.has_k1) {
    members.push_back({"LEXDICK1.dic", bayes_bytes(t.k1, true), "handwritten kanji dictionary"});
    members.push_back({"LEXDICK2.dic", dicw::class_table_bytes(table_rows(t.k2, bayes_offsets(t.k1, true), &t.k1, true)),
                       "handwritten kanji class table"});
    std::vector<uint8_t> k3(128, 0);
    plat::put_le16(&k3[0], t.k1.params.k);
    plat::put_le16(&k3[2], t.k1.params.n1);
    plat::put_le16(&k3[4], t.k1.params.n2);
    plat::put_le16(&k3[6], t.k1.params.pre);
    plat::put_le32(&k3[16], std::bit_cast<uint32_t>(t.k1.params.s));
    plat::put_le32(&k3[20], std::bit_cast<uint32_t>(t.k1.params.t));
    members.push_back({"LEXDICK3.dic", k3, "handwritten kanji header"});
  }
  if (const uint32_t made = plat::make_dirs(folder); made != 0) return made;
  const uint32_t rc = dicw::write_set(folder, "QuorrelTrained", "Quorrel trained dictionaries", 1, members);
  if (rc != 0) return rc;
  findings = dicw::check_set(folder);
  return 0;
}

OpenSet::OpenSet(const std::string& folder, const std::string& scratch) {
  static int serial = 0;
  const std::string inst = scratch + "/inst-" + std::to_string(++serial);
  status_ = Vesk_MojiRecog_Install(folder.c_str(), inst.c_str(), nullptr, 'C', 0);
  if (status_ != 0) return;
  ctx_ = Vesk_MojiRecog_Get_Area_of_DIC_LIST();
  if (ctx_ == nullptr) {
    status_ = 8;
    return;
  }
  status_ = Vesk_MojiRecog_Open(ctx_);
  open_ = status_ == 0;
}

OpenSet::~OpenSet() {
  if (ctx_ != nullptr) {
    if (open_) Vesk_MojiRecog_Close(ctx_);
    Vesk_MojiRecog_Free_Area_of_DIC_LIST(ctx_);
  }
}

}  // namespace dicbuild
