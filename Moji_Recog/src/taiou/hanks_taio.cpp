// The DP chain of handwritten ANK characters: the rule engine's answer and
// the contour matcher's choice must agree before a candidate is promoted.
#include "Moji_Recog/src/taiou/taiou.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "Moji_Recog/src/taiou/dpmain.h"
#include "platform/bytes.h"

namespace glyphcore {
namespace {

// The log id used for the chain's entry and exit records and for the errors it sets.
constexpr int kLogTaio = 0x889B;
// Slots of the dictionary map whose sizes bound the reads of the A5 rows and of the A6 models.
constexpr int kSlotA5 = 5;
constexpr int kSlotA6 = 6;

// DP row flags.
constexpr uint8_t kDpRowFallBack = 0x01;
// The row asks for the rule engine's pair rules; they are used only while the strictness is below
// 6.
constexpr uint8_t kDpRowPairRules = 0x02;
// After D is promoted, the rules are run again with pair rules and must answer D as well.
constexpr uint8_t kDpRowVerifyPair = 0x04;
// The rule run uses form 2 instead of 4.
constexpr uint8_t kDpRowPlainForm = 0x08;
// Skips the early agreement test and all checks on the promotion, so D is promoted anywhere within
// the first 8.
constexpr uint8_t kDpRowNoShortcut = 0x10;
// A class record flag that makes ccb->strictness count; without it the strictness is taken as 0.
constexpr uint16_t kRecStrictness = 0x0010;
constexpr uint16_t kJudgedByDp = 0x0002;

// The code of the first decided candidate, or 0 when there is none.
uint8_t first_of(const CCB& ccb) {
  return ccb.decided_count == 0 ? 0 : static_cast<uint8_t>(ccb.decided[0].code);
}

// A rule run has failed when it rejected the character or decided nothing.
bool failed(const CCB& copy) { return (copy.state & kCcbRejected) != 0 || copy.decided_count == 0; }

}  // namespace

// Finds the DP row whose first byte equals the low five bits of the category. It stops at the row
// count read at byte 4 of A5, or at the first row that would pass kDpRowsEnd. It answers null when
// there is no A5, A5 is too short, or no row matches.
const uint8_t* hanks_dp_row(const CCB& ccb) {
  const DIC_LIST* dic = ccb.dic;
  if (dic == nullptr || dic->a5 == nullptr) return nullptr;
  const uint64_t size = dic->map[kSlotA5].size;
  if (size < kDicHeaderSize + kDpRowsEnd) return nullptr;
  const uint64_t rows = plat::get_le16(dic->a5 + 4);
  const uint8_t key = static_cast<uint8_t>(ccb.category & 0x1F);
  for (uint64_t i = 0; i < rows && kClassRecordsEnd + (i + 1) * kDpRow <= kDpRowsEnd; ++i) {
    const uint8_t* row = dic->a5 + kClassRecordsEnd + i * kDpRow;
    if (row[0] == key) return row;
  }
  return nullptr;
}

// Builds the request and runs the matcher. Row bytes 2..9 become P0..P7, and at most 8 candidates
// are copied, with unused code slots left 0.
uint8_t hanks_dp_request(CCB* ccb, uint8_t rule_code, const uint8_t* row, void* work) {
  DpRequest req;
  req.work_size = kDpWorkAnnounced;
  req.work = work;
  const DIC_LIST* dic = ccb->dic;
  if (dic != nullptr && dic->a6 != nullptr && dic->map[kSlotA6].size >= kDicHeaderSize) {
    req.models = dic->a6;
    req.models_size = dic->map[kSlotA6].size - kDicHeaderSize;
  }
  req.image = ccb->image;
  req.row_bytes = ccb->image_row_bytes;
  req.image_size = sizeof ccb->image;
  for (uint32_t i = 0; i < std::min<uint32_t>(ccb->decided_count, 8); ++i) {
    req.codes[i] = static_cast<uint8_t>(ccb->decided[i].code);
    req.scores[i] = ccb->decided[i].score;
  }
  // norm_box holds x0, y0, width, height, while the request wants width, height, x0, y0.
  req.box[0] = static_cast<uint8_t>(ccb->norm_box[2]);
  req.box[1] = static_cast<uint8_t>(ccb->norm_box[3]);
  req.box[2] = static_cast<uint8_t>(ccb->norm_box[0]);
  req.box[3] = static_cast<uint8_t>(ccb->norm_box[1]);
  req.extra = ccb->cut_value;
  req.rule_code = rule_code;
  if ((ccb->category & 0x10) != 0 && (ccb->cut_flags & 0x08) != 0) req.flags |= kDpReqVoiced;
  if ((ccb->mode & 0x0030) != 0) req.flags |= kDpReqWide;
  std::memcpy(req.params, row + 2, sizeof req.params);
  return dp_main(&req);
}

// Answers 1 to leave the character to the ordinary checks, 0 once the chain has judged it, or an
// error code.
uint32_t hanks_taio(CCB* ccb, uint16_t* step, const IMGDESC* image) {
  ocr_log(7, kLogTaio, 0, 0);
  const uint8_t* row = hanks_dp_row(*ccb);
  if (row == nullptr) {
    ocr_log(0, kLogTaio, 0x80, 1);
    return 1;
  }
  const uint8_t flags = row[1];
  const uint8_t* record = ccb_class_record(ccb);
  const uint32_t strict =
      record != nullptr && (dic_class_record_read(record).flags & kRecStrictness) != 0 ? ccb->strictness : 0;
  const uint32_t engine = (flags & kDpRowPairRules) != 0 && strict < 6 ? 1 : 0;
  const int form = (flags & kDpRowPlainForm) != 0 ? 2 : 4;
  auto done = [&](uint32_t rc) {
    ocr_log(0, kLogTaio, 0x80, static_cast<int32_t>(rc));
    return rc;
  };
  // Both ends of the chain: a failure rejects the character unless the row
  // falls back to the ordinary checks; either way the chain has judged it.
  auto finish = [&](bool accepted) -> uint32_t {
    if (!accepted) {
      if ((flags & kDpRowFallBack) != 0) return done(1);
      ccb->state |= kCcbRejected;
    }
    ccb->cut_work1 |= kJudgedByDp;
    return done(0);
  };

  // The rule run writes into a fresh CCB so the character's own list stays untouched; R is 0 when
  // that run failed.
  auto copy = std::make_unique<CCB>();
  if (const uint32_t rc = hanks_rule_run(ccb, copy.get(), image, form, engine); rc != 0) return done(rc);
  const uint8_t R = failed(*copy) ? 0 : first_of(*copy);
  const uint8_t F = first_of(*ccb);
  *step = 6;
  // Without pair rules, agreement between the first code and the rule answer accepts at once, and
  // a strictness above 5 rejects without running the matcher.
  if (engine == 0 && (flags & kDpRowNoShortcut) == 0) {
    if (F == R) return finish(true);
    if (strict > 5) return finish(false);
  }

  uint8_t D = 0;
  {
    // The work area lives only for the match and is freed before D is judged.
    WorkArea work(kDpWorkAllocated);
    if (!work) return done(ocr_erset(kLogTaio, kDpNoMemory, 0xA33, 0, nullptr));
    D = hanks_dp_request(ccb, R, row, work.get());
  }
  ccb->history |= 0x0800;
  ccb->rule_bytes[2] = D;
  *step = 7;
  if (D == kDpReject) return finish(false);
  if (D == kDpCannotJudge) return done(1);
  if (D == kDpWorkTooSmall) return done(ocr_erset(kLogTaio, kDpWorkRefused, 0xA34, 0, nullptr));

  // The rank within which D may be promoted.
  uint32_t limit = 8;
  if ((flags & kDpRowNoShortcut) == 0) {
    if (engine == 0) {
      limit = (flags & kDpRowVerifyPair) != 0 ? 8 : row[10];
    } else {
      *step = 8;
      // With pair rules, all three answers agreeing accepts; otherwise D must already be within
      // the first 2.
      if (F == R && R == D) return finish(true);
      limit = 2;
    }
    // The score gap allowed for D, using row byte 12 when the rules answered nothing and byte 11
    // when they answered D.
    uint32_t score_limit = row[12];
    if (R != 0) {
      *step = 9;
      if (R != D) return finish(false);
      score_limit = row[11];
    }
    *step = 10;
    // The promotion is tried on a copy, so a rejection leaves the candidate order as it was.
    auto trial = std::make_unique<CCB>(*ccb);
    const int at = cand_promote(trial.get(), D, limit);
    if (at < 0) return finish(false);
    if ((flags & kDpRowVerifyPair) != 0) {
      if (at == 0) return finish(true);
      // The first two codes of the trial are D and the former first, the
      // pair the pair rules are asked to tell apart.
      if (at != 1) cand_swap(trial.get(), 1, static_cast<uint32_t>(at));
      auto second = std::make_unique<CCB>();
      if (const uint32_t rc = hanks_rule_run(trial.get(), second.get(), image, form, 1); rc != 0) return done(rc);
      *step = 12;
      if (failed(*second) || first_of(*second) != D) return finish(false);
    } else {
      *step = 11;
      // For example, scores of 130 for D and 100 for the first give a gap of 30, which a limit of
      // 30 rejects.
      const int gap = static_cast<int>(ccb->decided[at].score) - static_cast<int>(ccb->decided[0].score);
      if (gap >= static_cast<int>(score_limit)) return finish(false);
    }
  }
  // Only here is D promoted in the character itself; if promotion fails, the character is
  // rejected.
  return finish(cand_promote(ccb, D, limit) >= 0);
}

}  // namespace glyphcore
