// The name recogniser's road: the runs of kanji and kana boxes of each
// part, the gap between a surname and a given name, the kanji boxes'
// comparisons, and the decision written into both kinds of boxes.
#include <cstring>
#include <new>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/handoff.h"
#include "platform/bytes.h"
#include "recog/CLASSREAD/core/core.h"
#include "recog/CLASSREAD/name/name.h"
#include "recog/CLASSREAD/name/scoring.h"

namespace classread {
namespace {

// Trace codes of the road (module 0x300), the runs (0x350), the position
// codes' comparison (0x340) and the writing (0x360).
constexpr uint32_t kWorkTooSmall = 0xE300200E;
// Failure codes written to the trace ring; each failing step logs one of these and the caller
// reports the part as not read.
constexpr uint32_t kNoKanjiList = 0xA3002018, kNoKanaList = 0xA3002017;
constexpr uint32_t kTooManyCandidates = 0xE300200F, kTooManyKept = 0xE3002011;
constexpr uint32_t kNoKanjiRun = 0xA300200C, kNoKanaRun = 0xA300200D, kOneGivenRun = 0xA300200B;
constexpr uint32_t kNoKana = 0xA3002003, kNoForms = 0xA3002007, kFormsOverflow = 0xE3002012;
constexpr uint32_t kNotAccepted = 0xA300200A, kWriteFailed = 0xA3002013;
constexpr uint32_t kRunEndBeforeStart = 0xA3502001, kRunNoUsable = 0xA3502002, kRunTooLong = 0xA3502003,
                   kRunListTooLong = 0xA3502004;
constexpr uint32_t kPositionCompare = 0xA3402001;
constexpr uint32_t kNoClass = 0xA3602001, kClassOutside = 0xA3602002;

// find_run gives up when more than this many records remain from its start.
constexpr uint32_t kMaxRecordsFromStart = 64;
// With the box's own candidates, a best score above this sends the part through a second pass of
// restricted comparisons.
constexpr int kRetryScore = 20;

// A stretch of records [begin, end) of one list.
struct Run {
  uint32_t begin = 0, end = 0;
  bool found = false;
  uint32_t size() const { return end - begin; }
};

// Whether records of a list may take part: the name test.
bool usable(const HKANJI_CHAR& r, const RegPara& para) { return usable_for_name(r, para) <= 0; }

// Skips unusable records from `start`, then takes the longest stretch of usable ones. For example,
// usability X U U U X from start gives begin start+1, end start+4, size 3. A failed run can keep
// begin and end set while found stays false. When start equals the count, the run fails as having
// no usable record.
Run find_run(const HKANJI_LIST& list, uint32_t start, uint32_t longest, const RegPara& para, HKANJI_RING& ring) {
  Run run;
  if (start > list.count) {
    freeknj_log(&ring, kRunEndBeforeStart);
    return run;
  }
  if (list.count - start > kMaxRecordsFromStart) {
    freeknj_log(&ring, kRunListTooLong);
    return run;
  }
  uint32_t i = start;
  while (i < list.count && !usable(list.records[i], para)) ++i;
  if (i >= list.count) {
    freeknj_log(&ring, kRunNoUsable);
    return run;
  }
  run.begin = i;
  while (i < list.count && usable(list.records[i], para)) ++i;
  run.end = i;
  if (run.size() > longest) {
    freeknj_log(&ring, kRunTooLong);
    return run;
  }
  run.found = true;
  return run;
}

// The class tables and their indexes, as the context holds them.
struct Classes {
  const CMP_CODETBL* kana;
  uint32_t kana_count;
  const CMP_CODETBL* kanji;
  uint32_t kanji_count;
  CODETBL_INDEX* by_ebcdic;
  CODETBL_INDEX* by_code;
  // A null table or an out-of-range row answers nullptr, which callers turn into a 0 code.
  const CMP_CODETBL* kana_row(uint32_t row) const {
    return kana != nullptr && row < kana_count ? &kana[row] : nullptr;
  }
  const CMP_CODETBL* kanji_row(uint32_t row) const {
    return kanji != nullptr && row < kanji_count ? &kanji[row] : nullptr;
  }
};

// One part of the field: its runs and its switch.
struct Part {
  bool given;
  Run kanji, kana;
  bool by_char;  // RegPara word 4 (surname) or 5 (given name) is 1
};

class Road {
 public:
  Road(const Call& call, const NameDic& dic, NameWork& w, const NameParams& p)
      : call_(call), dic_(dic), w_(w), p_(p), ring_(call.ring) {
    // The dictionary list's a4 table and index serve as the kana classes, looked up by EBCDIC
    // code; k2 serves as the kanji classes, looked up by code.
    const DIC_LIST* d = call.block.dic;
    classes_ = {reinterpret_cast<const CMP_CODETBL*>(d->a4), d->a4_count,
                reinterpret_cast<const CMP_CODETBL*>(d->k2), d->k2_count, d->a4_index, d->k2_index};
  }

  // List 0 holds the kanji boxes and list 1 the kana boxes; a Part's runs index into these.
  HKANJI_LIST& kanji_list() const { return call_.block.lists[0]; }
  HKANJI_LIST& kana_list() const { return call_.block.lists[1]; }

  // Flag bits on every record of a part's runs.
  void mark(const Part& part, uint32_t bits) const {
    for (uint32_t i = part.kanji.begin; i < part.kanji.end; ++i) kanji_list().records[i].flags |= bits;
    for (uint32_t i = part.kana.begin; i < part.kana.end; ++i) kana_list().records[i].flags |= bits;
  }

  // Reads one part; true when it was decided.
  bool read(const Part& part) {
    // n and m come from the run sizes, so find_run's bounds keep them within kMaxKanaBoxes and
    // kMaxKanjiBoxes.
    const int n = static_cast<int>(part.kana.size()), m = static_cast<int>(part.kanji.size());
    if (n == 0) return fail(kNoKana);
    const int c = p_.candidates;
    // Kana candidates: each box's first C as EBCDIC kana.
    for (int i = 0; i < n; ++i) {
      const HKANJI_CHAR& r = kana_list().records[part.kana.begin + static_cast<uint32_t>(i)];
      KanaBox& box = w_.kana[i];
      box = KanaBox{};
      // Only the first C candidates count. A candidate whose row has no class gives 0 for both
      // codes.
      const uint32_t count = r.raw.count < static_cast<uint32_t>(c) ? r.raw.count : static_cast<uint32_t>(c);
      for (uint32_t j = 0; j < count; ++j) {
        const CMP_CODETBL* row = classes_.kana_row(r.raw.cand[j].row);
        box.code[j] = row != nullptr ? row->ebcdic : 0;
        box.plain[j] = row != nullptr ? row->plain_kana : 0;
      }
      box.count = static_cast<int>(count);
    }
    // find_readings collects its notes here and they are logged even when it fails, so notes from
    // the first box are not lost.
    uint32_t code = 0, notes[kMaxBoxCandidates];
    size_t note_count = 0;
    const ReadingParams rp{part.given, c, p_.kana_penalty, p_.keep};
    const int kept = find_readings(dic_, rp, w_.kana, n, w_.readings, code, notes, kMaxBoxCandidates, note_count);
    for (size_t i = 0; i < note_count; ++i) freeknj_log(&ring_, notes[i]);
    if (kept < 0) return fail(code);
    // Written forms of m kanji.
    if (list_forms(dic_, w_.readings, m, p_.keep, w_.forms, code) < 0) {
      freeknj_log(&ring_, code);
      if (code != kFormsFailed) freeknj_log(&ring_, kFormsFailed);
      return false;
    }
    // Every kanji box compared again over all classes: these stay the
    // box's candidates, whatever the part comes to.
    for (int k = 0; k < m; ++k) {
      HKANJI_CHAR& r = kanji_list().records[part.kanji.begin + static_cast<uint32_t>(k)];
      if (r.features == nullptr) continue;
      CCB_CAND out[kMaxKanjiCandidates + 1];
      // Passing null codes makes the comparison unrestricted. The answer is capped at
      // kMaxKanjiCandidates.
      const uint32_t got = compare(r, nullptr, kMaxKanjiCandidates, out);
      r.raw.count = got;
      // All 20 slots are rewritten; slots past the answer get kNoCandidateRow with distance 0.
      for (uint32_t j = 0; j < 20; ++j)
        r.raw.cand[j] = j < got ? out[j] : CCB_CAND{kNoCandidateRow, 0.0f};
    }
    if (w_.forms.form_count == 0) return fail(kNoForms);
    if (w_.forms.form_count > kMaxForms) return fail(kFormsOverflow);

    // When set, the first pass ranks each kanji box by its own candidates instead of a comparison
    // restricted to the forms' codes.
    bool own_first = call_.para.word[kNameOwnFirst] != 0;
    // There are at most two passes. The second pass happens only when own_first started true and
    // the first pass's best score passed kRetryScore; for example, a best of 25 retries, while 18
    // goes on to the acceptance test.
    for (bool first_try = true;; first_try = false) {
      if (!position_codes(part, m, own_first)) return false;
      // The first field is true only when the part's switch is on and the part has 2 or 3 kanji.
      const ScoreParams sp{part.by_char && (m == 2 || m == 3), p_.kanji_penalty, own_first};
      int best = 0x7FFF;
      const int at = score_forms(w_.readings, w_.forms, n, m, w_.kanji, sp, w_.scores, best);
      if (at < 0) return fail(kNoForms);
      // The reject and marked flags set here stay on the records even if the second pass is
      // accepted.
      if (own_first && first_try && best > kRetryScore) {
        mark(part, kHkReject | kHkMarked);
        own_first = false;
        continue;
      }
      // Lower scores are better; best starts at 0x7FFF and score_forms lowers it to the chosen
      // form's score.
      if (best > p_.acceptance) return fail(kNotAccepted);
      const ScoredForm& f = w_.scores.list[at];
      // The kana written are the kept reading's key, already folded to n bytes for readings with
      // sound marks.
      return write(part, w_.readings.kept[f.reading].entry.key, n, f.codes, m);
    }
  }

 private:
  bool fail(uint32_t code) const {
    freeknj_log(&ring_, code);
    return false;
  }

  // Compares a kanji box (restricted to `codes` when given) into `out`;
  // answers the count.
  uint32_t compare(const HKANJI_CHAR& r, const uint16_t* codes, uint32_t wanted,
                   CCB_CAND (&out)[kMaxKanjiCandidates + 1]) const {
    // `out` is cleared first, so a box without features answers 0 with every slot empty.
    for (CCB_CAND& o : out) o = {kNoCandidateRow, 0.0f};
    if (r.features == nullptr) return 0;
    const uint32_t got = glyphcore_calls().compare(reinterpret_cast<const float*>(r.features),
                                                   codes, call_.block.dic, wanted, out, r.category);
    return got > kMaxKanjiCandidates ? kMaxKanjiCandidates : got;
  }

  // The kanji codes at each position: a comparison restricted to the
  // position's codes over every written form, or the boxes' own first C.
  // The restricted answer only ranks the position's codes: the box keeps
  // its candidates over all classes, which a part that is not read hands
  // back as they are.
  bool position_codes(const Part& part, int m, bool own_first) {
    const int c = p_.candidates;
    for (int k = 0; k < m; ++k) {
      const HKANJI_CHAR& r = kanji_list().records[part.kanji.begin + static_cast<uint32_t>(k)];
      KanjiCodes& box = w_.kanji[k];
      box = KanjiCodes{};
      const CCB_CAND* cand = r.raw.cand;
      uint32_t have = r.raw.count;
      CCB_CAND restricted[kMaxKanjiCandidates + 1];
      // The restricted list is the union, over every kept reading, of this position's codes. It is
      // kept distinct and capped at kPositionListRoom.
      if (!own_first) {
        uint16_t* list = w_.position_list;
        size_t count = 0;
        for (size_t rd = 0; rd < w_.readings.kept_count; ++rd) {
          const PositionCodes& pc = w_.forms.positions[rd][k];
          for (uint16_t i = 0; i < pc.count; ++i) {
            const uint16_t code = pc.code[i];
            bool seen = false;
            for (size_t s = 0; s < count && !seen; ++s) seen = list[s] == code;
            if (!seen && count < kPositionListRoom) list[count++] = code;
          }
        }
        // position_list has kPositionListRoom + 1 slots, so the terminating 0 always fits.
        list[count] = 0;
        const uint32_t got =
            count == 0 ? 0 : compare(r, list, static_cast<uint32_t>(c), restricted);
        // A position with no codes, or a comparison that answers nothing, fails the whole part,
        // not just this box.
        if (got < 1 || got > kMaxKanjiCandidates) return fail(kPositionCompare);
        cand = restricted;
        have = got;
      }
      // At most C candidates become the position's codes; a row with no class gives code 0.
      const uint32_t count = have < static_cast<uint32_t>(c) ? have : static_cast<uint32_t>(c);
      for (uint32_t j = 0; j < count; ++j) {
        const CMP_CODETBL* row = classes_.kanji_row(cand[j].row);
        box.code[j] = row != nullptr ? row->jis : 0;
      }
      box.count = static_cast<int>(count);
    }
    return true;
  }

  // The class row of a code through one index, as its index in its table.
  bool row_of(CODETBL_INDEX* index, size_t slots, const CMP_CODETBL* table, uint32_t count, uint32_t code,
              uint32_t& row) const {
    // Either index missing, a code past the index, or an empty slot means no class. A slot that
    // points outside the table is reported separately.
    if (index == nullptr || code >= slots || index[code] == nullptr) return fail(kNoClass);
    const CMP_CODETBL* at = index[code];
    if (table == nullptr || at < table || at >= table + count) return fail(kClassOutside);
    // The row is the slot's distance from the table start; for example, a slot pointing at table +
    // 7 gives row 7.
    row = static_cast<uint32_t>(at - table);
    return true;
  }

  // Puts `row` first among a box's candidates.
  static void put_first(HKANJI_CHAR& r, uint32_t row, bool found_at_rank, uint32_t at) {
    CCB_RAW& raw = r.raw;
    // A hit at rank `at` moves to the front and ranks 0 to at − 1 shift down by one; for example,
    // with at 3, the old ranks 0 to 2 become 1 to 3.
    if (found_at_rank) {
      const CCB_CAND hit = raw.cand[at];
      std::memmove(&raw.cand[1], &raw.cand[0], at * sizeof(CCB_CAND));
      raw.cand[0] = hit;
      return;
    }
    // Without a hit, the first count − 1 candidates shift down, so the last of at most 20 is
    // overwritten and the count stays the same. This relies on count being at least 1, which write
    // checks.
    const uint32_t count = raw.count > 20 ? 20 : raw.count;
    std::memmove(&raw.cand[1], &raw.cand[0], (count - 1) * sizeof(CCB_CAND));
    raw.cand[0].row = row;  // the old first's distance stays
  }

  bool write(const Part& part, const uint8_t* kana, int n, const uint16_t* kanji, int m) {
    // Every code is mapped to a row before any box is touched, so a failed mapping leaves the
    // records unchanged.
    uint32_t kana_rows[kMaxKanaBoxes], kanji_rows[kMaxKanjiBoxes];
    for (int i = 0; i < n; ++i)
      if (!row_of(classes_.by_ebcdic, 256, classes_.kana, classes_.kana_count, kana[i], kana_rows[i]))
        return fail(kWriteFailed);
    for (int k = 0; k < m; ++k)
      if (!row_of(classes_.by_code, 65536, classes_.kanji, classes_.kanji_count, kanji[k], kanji_rows[k]))
        return fail(kWriteFailed);
    // The marked bit goes on only under the part's switch with 2 or 3 kanji, the same rule as the
    // scoring's first field.
    const uint32_t bits = kHkResults | (part.by_char && (m == 2 || m == 3) ? kHkMarked : 0);
    for (int i = 0; i < n; ++i) {
      HKANJI_CHAR& r = kana_list().records[part.kana.begin + static_cast<uint32_t>(i)];
      // A box with no candidates is neither reordered nor flagged.
      if (r.raw.count == 0) continue;
      uint32_t at = 0;
      const uint32_t count = r.raw.count > 20 ? 20 : r.raw.count;
      for (; at < count; ++at) {
        const CMP_CODETBL* row = classes_.kana_row(r.raw.cand[at].row);
        if (row != nullptr && row->ebcdic == kana[i]) break;
      }
      put_first(r, kana_rows[i], at < count, at);
      r.flags |= bits;
    }
    for (int k = 0; k < m; ++k) {
      HKANJI_CHAR& r = kanji_list().records[part.kanji.begin + static_cast<uint32_t>(k)];
      if (r.raw.count == 0) continue;
      uint32_t at = 0;
      const uint32_t count = r.raw.count > 20 ? 20 : r.raw.count;
      for (; at < count; ++at) {
        const CMP_CODETBL* row = classes_.kanji_row(r.raw.cand[at].row);
        if (row != nullptr && row->jis == kanji[k]) break;
      }
      put_first(r, kanji_rows[k], at < count, at);
      r.flags |= bits;
    }
    return true;
  }

  const Call& call_;
  const NameDic& dic_;
  NameWork& w_;
  const NameParams& p_;
  HKANJI_RING& ring_;
  Classes classes_{};
};

}  // namespace

NameParams name_params(const uint8_t* area) {
  NameParams p;
  using namespace glyphcore;
  // The five values are little-endian 16-bit words at the K3 offsets; name_params itself checks no
  // bounds.
  p.candidates = plat::get_le16(area + kK3Candidates);
  p.kana_penalty = plat::get_le16(area + kK3KanaPenalty);
  p.keep = plat::get_le16(area + kK3Readings);
  p.kanji_penalty = plat::get_le16(area + kK3KanjiPenalty);
  p.acceptance = plat::get_le16(area + kK3Acceptance);
  return p;
}

// Answers -1 when the work area cannot hold the tables, 1 when nothing is read or an input is
// refused, and 0 when a part is read or own_first is set.
int32_t recognise_name(const Call& call, const DicImage& names) {
  HKANJI_DYNAMIC_BLOCK& block = call.block;
  HKANJI_RING& ring = call.ring;
  // 1. The tables must fit the work area, suitably aligned.
  if (block.work == nullptr || block.work_size < sizeof(NameWork) ||
      reinterpret_cast<uintptr_t>(block.work) % alignof(NameWork) != 0) {
    freeknj_log(&ring, kWorkTooSmall);
    return -1;
  }
  // 2. Both lists hold records.
  if (block.lists[0].count == 0 || block.lists[0].records == nullptr) {
    freeknj_log(&ring, kNoKanjiList);
    return 1;
  }
  if (block.lists[1].count == 0 || block.lists[1].records == nullptr) {
    freeknj_log(&ring, kNoKanaList);
    return 1;
  }
  // 3. The parameters.
  const NameParams params = name_params(block.k3);
  if (params.candidates > kMaxBoxCandidates) {
    freeknj_log(&ring, kTooManyCandidates);
    return 1;
  }
  if (params.keep > kMaxKept) {
    freeknj_log(&ring, kTooManyKept);
    return 1;
  }
  const NameDic dic(names);
  // NameWork is built in the caller's buffer, which step 1 checked for size and alignment.
  NameWork& work = *new (block.work) NameWork;

  // 4. The runs.
  const RegPara& para = call.para;
  // The category bits choose the parts. With only the given-name bit, or with neither bit, the
  // single part is read as a given name under the given-name switch.
  const bool want_surname = (block.categories & 0x200) != 0, want_given = (block.categories & 0x100) != 0;
  Part parts[2];
  int part_count = 0;
  const auto runs = [&](Part& part, uint32_t kanji_start, uint32_t kana_start) {
    part.kanji = find_run(block.lists[0], kanji_start, kMaxKanjiBoxes, para, ring);
    part.kana = find_run(block.lists[1], kana_start, kMaxKanaBoxes, para, ring);
  };
  const auto missing = [&](const Part& part) -> bool {
    if (!part.kanji.found) {
      freeknj_log(&ring, kNoKanjiRun);
      return true;
    }
    if (!part.kana.found) {
      freeknj_log(&ring, kNoKanaRun);
      return true;
    }
    return false;
  };
  Part first{!want_surname, {}, {}, para.word[want_surname ? kSurnameByChar : kGivenNameByChar] == 1};
  runs(first, 0, 0);
  if (missing(first)) return 1;
  parts[part_count++] = first;
  // The second part's runs start where the first part's runs end. Unusable records that find_run
  // skips there form the gap between surname and given name.
  if (want_surname && want_given) {
    Part second{true, {}, {}, para.word[kGivenNameByChar] == 1};
    runs(second, first.kanji.end, first.kana.end);
    if (second.kanji.found && second.kana.found) {
      parts[part_count++] = second;
    } else if (second.kanji.found || second.kana.found) {
      freeknj_log(&ring, kOneGivenRun);
      return 1;
    }
    // Neither: the field is read as a surname alone.
  }

  // 5. The parts, surname first.
  Road road(call, dic, work, params);
  const bool own_first = para.word[kNameOwnFirst] != 0;
  bool read[2] = {false, false};
  for (int i = 0; i < part_count; ++i) {
    // The dictionary is checked for each part, so an invalid image logs kReadingLookupFailed once
    // per part and no part is read.
    read[i] = dic.ok() && road.read(parts[i]);
    if (!dic.ok()) freeknj_log(&ring, kReadingLookupFailed);
    // An unread part's records are flagged reject. With own_first they also get marked and
    // results, matching read's retry flags.
    if (!read[i]) road.mark(parts[i], kHkReject | (own_first ? kHkMarked | kHkResults : 0));
  }

  // 6. The result.
  int32_t result = (read[0] || (part_count > 1 && read[1])) ? 0 : 1;
  // Under a part's switch, a read part of 2 or 3 kanji also marks the other part's records.
  if (part_count == 2) {
    if (para.word[kGivenNameByChar] == 1 && read[1] && (parts[1].kanji.size() == 2 || parts[1].kanji.size() == 3)) {
      road.mark(parts[0], kHkMarked);
      result = 0;
    }
    if (para.word[kSurnameByChar] == 1 && read[0] && (parts[0].kanji.size() == 2 || parts[0].kanji.size() == 3)) {
      road.mark(parts[1], kHkMarked);
      result = 0;
    }
  }
  // own_first makes the answer 0 whatever the parts gave.
  if (own_first) result = 0;
  return result;
}

}  // namespace classread
