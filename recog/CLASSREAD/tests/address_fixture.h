// What the address road's tests hand the recogniser: a context whose
// handwritten-kanji class table holds every two-byte code and whose
// alphanumeric table holds the postal digits, a parameter area, the
// exported pattern blocks of the shipped library, and the records of the
// main, companion and postal lists, each box with its scripted candidates.
// The scripted comparison answers as the recognition library does: with an
// expected code, that code and the rest of its overmark group at distance
// 0; otherwise the box's script in order (kept to the list when there is
// one), then, with a list, the box's missing right code and the list's
// other codes further away.
#pragma once
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/handoff.h"
#include "platform/jiscode.h"
#include "platform/module.h"
#include "recog/CLASSREAD/core/core.h"
#include "recog/CLASSREAD/tests/classread_fixture.h"

namespace crtest {

// Category bits of the address boxes.
inline constexpr uint32_t kAD1 = 0x400, kADR = 0x800, kADB = 0x80000, kADK = 0x100000, kMainPart = 0x200000;

// Internal code and Shift-JIS value of one two-byte character.
inline uint16_t sjis_of(const std::string& s, size_t at = 0) {
  return static_cast<uint16_t>((static_cast<uint8_t>(s[at]) << 8) | static_cast<uint8_t>(s[at + 1]));
}
inline uint16_t code_of(const std::string& s, size_t at = 0) { return plat::sjis_to_internal(sjis_of(s, at)); }

// One box of a field.
struct AddrBox {
  uint32_t category = kADR;
  std::vector<uint16_t> script;  // internal codes, best first
  uint16_t missing = 0;          // the right code, left out of the box's own candidates
  uint16_t expected = 0;         // an overmark box's marked code, or a fixed box's
  int group = 0;                 // overmark group (1-based), 0 none
  uint16_t printed = 0;          // an overmark box's printed code
  bool empty = false;            // no features
  char digit = 0;                // a postal box: its first candidate's ANK code
};

struct AddrField;
inline AddrField* g_addr = nullptr;

struct AddrField {
  std::vector<CMP_CODETBL> k2, a4;
  std::vector<CODETBL_INDEX> by_code = std::vector<CODETBL_INDEX>(65536, nullptr);
  std::vector<CODETBL_INDEX> by_ebcdic = std::vector<CODETBL_INDEX>(256, nullptr);
  std::vector<uint32_t> k2_row = std::vector<uint32_t>(65536, kNoCandidateRow);
  uint8_t k3[128] = {};
  std::unique_ptr<Context> ctx;
  std::unique_ptr<Block> b;
  std::vector<HKANJI_CHAR> main, companion, postal;
  std::vector<AddrBox> boxes;      // boxes with features, by box_of
  std::vector<AddrBox> all;        // every main box in record order
  std::deque<std::array<float, 120>> features;
  std::map<const void*, size_t> box_of;        // by features
  std::array<FLDFMT*, 8> heads{};               // group heads: addresses only compared
  std::array<uint8_t, 8> head_room{};
  std::vector<std::pair<size_t, uint16_t>> marks;  // Change_Mark calls: record, code
  uint8_t regpara[26] = {8, 0, 8, 0, 5, 0, 5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  char dic0[2048] = {}, dic1[2048] = {}, dic2[4096] = {};
  uint32_t work_size = 0;
  void* titleread = nullptr;
  int compares = 0;

  AddrField() {
    g_addr = this;
    for (unsigned s1 = 0x81; s1 <= 0xEF; ++s1) {
      if (s1 > 0x9F && s1 < 0xE0) continue;
      for (unsigned s2 = 0x40; s2 <= 0xFC; ++s2) {
        const uint16_t code = plat::sjis_to_internal(static_cast<uint16_t>((s1 << 8) | s2));
        if (code == 0) continue;
        CMP_CODETBL r{};
        r.jis = code;
        r.sjis = static_cast<uint16_t>((s1 << 8) | s2);
        k2.push_back(r);
      }
    }
    k2.push_back(CMP_CODETBL{});
    for (size_t i = 0; i + 1 < k2.size(); ++i) {
      by_code[k2[i].jis] = &k2[i];
      k2_row[k2[i].jis] = static_cast<uint32_t>(i);
    }
    for (char c : std::string("0123456789-")) {
      CMP_CODETBL r{};
      r.ank = static_cast<uint8_t>(c);
      r.ebcdic = static_cast<uint8_t>(c);
      a4.push_back(r);
    }
    a4.push_back(CMP_CODETBL{});
    for (size_t i = 0; i + 1 < a4.size(); ++i) by_ebcdic[a4[i].ebcdic] = &a4[i];
    for (size_t g = 0; g < heads.size(); ++g) heads[g] = reinterpret_cast<FLDFMT*>(&head_room[g]);
    // Base: maximum mean rank 4, penalty 8, margin 1 (only the longest readings go on); block: 4 and 8;
    // distances (maximum mean, unmatched): base 75 and 120, block the same.
    const uint16_t words[5] = {4, 8, 1, 4, 8};
    for (int i = 0; i < 5; ++i) {
      k3[24 + 2 * i] = static_cast<uint8_t>(words[i]);
      k3[25 + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
    }
    const float floats[4] = {75.0f, 120.0f, 75.0f, 120.0f};
    std::memcpy(k3 + 44, floats, sizeof floats);
  }
  ~AddrField() { g_addr = nullptr; }

  // The shipped library's pattern blocks, read once.
  void shipped_blocks(const char* lib_dir) {
    struct Shipped {
      char dic0[2048] = {}, dic1[2048] = {}, dic2[4096] = {};
    };
    static const Shipped shipped = [&] {
      Shipped s;
      setenv("QUORREL_LIB_DIR", lib_dir, 1);
      plat::Module m = plat::load_library("CLASSREAD.dll");
      if (m == nullptr) return s;
      const auto copy = [&](const char* name, char* to, size_t n) {
        if (const void* p = plat::get_proc(m, name)) std::memcpy(to, p, n);
      };
      copy("Vesk_HKanji_Dynamic_RegDic0", s.dic0, sizeof s.dic0);
      copy("Vesk_HKanji_Dynamic_RegDic1", s.dic1, sizeof s.dic1);
      copy("Vesk_HKanji_Dynamic_RegDic2", s.dic2, sizeof s.dic2);
      plat::free_library(m);
      return s;
    }();
    std::memcpy(dic0, shipped.dic0, sizeof dic0);
    std::memcpy(dic1, shipped.dic1, sizeof dic1);
    std::memcpy(dic2, shipped.dic2, sizeof dic2);
  }
  void word(int i, uint16_t v) {
    regpara[2 * i] = static_cast<uint8_t>(v);
    regpara[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }

  HKANJI_CHAR record(const AddrBox& s) {
    HKANJI_CHAR r{};
    r.flags = kHkFirst;
    r.category = s.category;
    r.x_resolution = r.y_resolution = 200;
    r.overmark_head = s.group > 0 ? heads[static_cast<size_t>(s.group - 1)] : nullptr;
    r.codes = static_cast<uint32_t>(s.expected) << 16;
    if (s.empty) return r;
    features.emplace_back();
    r.features = reinterpret_cast<const uint8_t*>(features.back().data());
    box_of[r.features] = boxes.size();
    boxes.push_back(s);
    if (s.digit != 0) {
      r.raw.count = 1;
      r.raw.cand[0] = {static_cast<uint32_t>(by_ebcdic[static_cast<uint8_t>(s.digit)] - a4.data()), 10.0f};
    }
    return r;
  }

  // Builds the block over the address dictionary `dic` (and a postal-code
  // dictionary when given) and the lists, without running it.
  void prepare(const std::vector<uint8_t>& dic, const std::vector<AddrBox>& main_boxes,
               const std::vector<AddrBox>& postal_boxes = {}, const std::vector<uint8_t>* zip = nullptr) {
    std::vector<std::vector<uint8_t>> images{dic};
    if (zip != nullptr) images.push_back(*zip);
    ctx = std::make_unique<Context>(images);
    ctx->dic->a4 = reinterpret_cast<const uint8_t*>(a4.data());
    ctx->dic->a4_count = static_cast<uint32_t>(a4.size() - 1);
    ctx->dic->a4_index = by_ebcdic.data();
    ctx->dic->k2 = reinterpret_cast<const uint8_t*>(k2.data());
    ctx->dic->k2_count = static_cast<uint32_t>(k2.size() - 1);
    ctx->dic->k2_index = by_code.data();
    ctx->dic->k3 = k3;
    uint32_t kinds = 0;
    for (const AddrBox& s : main_boxes) kinds |= s.category & classread::kKindAddress;
    b = std::make_unique<Block>(ctx->dic.get(), kinds != 0 ? kinds : kADR);
    b->block.k3 = k3;
    b->block.titleread = titleread;
    if (work_size != 0) b->block.work_size = work_size;
    main.clear();
    postal.clear();
    boxes.clear();
    box_of.clear();
    features.clear();
    marks.clear();
    all = main_boxes;
    for (const AddrBox& s : main_boxes) main.push_back(record(s));
    for (const AddrBox& s : postal_boxes) postal.push_back(record(s));
    b->block.lists[0] = {static_cast<uint32_t>(main.size()), main.data()};
    b->block.lists[1] = {static_cast<uint32_t>(companion.size()), companion.data()};
    b->block.lists[2] = {static_cast<uint32_t>(postal.size()), postal.data()};
  }

  classread::Blocks blocks() { return {regpara, dic0, sizeof dic0, dic1, sizeof dic1, dic2, sizeof dic2}; }

  int32_t run(const std::vector<uint8_t>& dic, const std::vector<AddrBox>& main_boxes,
              const std::vector<AddrBox>& postal_boxes = {}, const std::vector<uint8_t>* zip = nullptr) {
    prepare(dic, main_boxes, postal_boxes, zip);
    return classread::dynamic_entry(&b->block, blocks());
  }

  // The first candidate's internal code of main record i (0 when none).
  uint16_t first(size_t i) const {
    const HKANJI_CHAR& r = main[i];
    if (r.raw.count == 0 || r.raw.cand[0].row >= k2.size() - 1) return 0;
    return k2[r.raw.cand[0].row].jis;
  }
  std::vector<uint32_t> codes() const { return b->codes(); }
  bool traced(uint32_t code) const {
    for (uint32_t c : codes())
      if (c == code) return true;
    return false;
  }
};

// The scripted comparison and overmark decision.
inline uint32_t scripted_compare_ext(const float* features, const uint16_t* codes, DIC_LIST*, uint32_t count,
                                     CCB_CAND* out, uint16_t code, const FLDFMT* group, uint32_t) {
  AddrField& f = *g_addr;
  ++f.compares;
  if (count == 0) return 0;
  std::vector<uint16_t> answer;
  std::vector<float> distance;
  if (code != 0) {
    answer.push_back(code);
    for (const AddrBox& s : f.all)
      if (group != nullptr && s.group > 0 && f.heads[static_cast<size_t>(s.group - 1)] == group && s.printed != 0 &&
          s.printed != code)
        answer.push_back(s.printed);
    distance.assign(answer.size(), 0.0f);
  } else {
    const auto it = f.box_of.find(features);
    if (it == f.box_of.end()) return 0;
    const AddrBox& s = f.boxes[it->second];
    const auto listed = [&](uint16_t c) {
      if (codes == nullptr) return true;
      for (const uint16_t* p = codes; *p != 0; ++p)
        if (*p == c) return true;
      return false;
    };
    for (uint16_t c : s.script)
      if (listed(c)) {
        answer.push_back(c);
        distance.push_back(50.0f + 5.0f * static_cast<float>(distance.size()));
      }
    // A box whose right code is missing from its own candidates still
    // finds it when the comparison is kept to a list that holds it, after
    // the box's own candidates.
    if (codes != nullptr && s.missing != 0 && listed(s.missing)) {
      answer.push_back(s.missing);
      distance.push_back(80.0f);
    }
    if (codes != nullptr)
      for (const uint16_t* p = codes; *p != 0 && answer.size() < count; ++p) {
        bool seen = f.by_code[*p] == nullptr;
        for (uint16_t c : answer) seen = seen || c == *p;
        if (seen) continue;
        answer.push_back(*p);
        distance.push_back(90.0f + static_cast<float>(distance.size()));
      }
  }
  uint32_t n = 0;
  for (; n < answer.size() && n < count; ++n) out[n] = {f.k2_row[answer[n]], distance[n]};
  if (n < count) out[n] = {kNoCandidateRow, 0.0f};
  return n;
}

inline int scripted_change_mark(HKANJI_DYNAMIC_BLOCK*, HKANJI_CHAR* record, uint16_t code) {
  AddrField& f = *g_addr;
  if (record == nullptr || record->overmark_head == nullptr) return 0;
  f.marks.push_back({static_cast<size_t>(record - f.main.data()), code});
  record->codes &= 0xFFFF;
  if (code == 0) return 1;
  for (size_t i = 0; i < f.main.size() && i < f.all.size(); ++i) {
    HKANJI_CHAR& r = f.main[i];
    if (r.overmark_head != record->overmark_head || f.all[i].printed != code) continue;
    r.codes = static_cast<uint32_t>(code) << 16;
    return 1;
  }
  return 0;
}

inline const classread::GlyphcoreCalls kAddrScripted{nullptr, scripted_compare_ext, scripted_change_mark};

struct AddrScripted {
  AddrScripted() { classread::set_glyphcore_calls(&kAddrScripted); }
  ~AddrScripted() { classread::set_glyphcore_calls(nullptr); }
};

// Boxes of a Shift-JIS text, each with its own code first and then the
// given look-alikes.
inline std::vector<AddrBox> text_boxes(const std::string& sjis, uint32_t category,
                                       const std::vector<uint16_t>& alikes = {}) {
  std::vector<AddrBox> out;
  for (size_t i = 0; i + 1 < sjis.size(); i += 2) {
    AddrBox b;
    b.category = category;
    b.script.push_back(code_of(sjis, i));
    for (uint16_t a : alikes)
      if (a != b.script[0]) b.script.push_back(a);
    out.push_back(b);
  }
  return out;
}

}  // namespace crtest
