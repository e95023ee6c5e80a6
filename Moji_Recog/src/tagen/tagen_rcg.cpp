// The classifier's entry: sorts the CCBs of a field, prepares their images
// and features, and runs the cycles of class selection, comparison,
// decision and next-pass selection until no character is re-opened.
#include <cstring>

#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/hfld/chrcut.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "Moji_Recog/src/tagen/engine.h"
#include "Moji_Recog/src/recog/elmanks.h"
#include "Moji_Recog/src/tagen/tagen.h"

namespace glyphcore {
namespace {

constexpr int kLogRcg = 0x8891;
constexpr int kLogList = 0x8892;
constexpr int kLogFeatures = 0x8893;
constexpr int kLogFtr = 0x8894;

constexpr uint16_t kClassNormalised = 0x0040;  // class record flag: classify on the normalised image
constexpr uint16_t kClassPosition = 0x0100;    // class record flag: apply the position check
constexpr uint16_t kModeSkipReject = 0x0200;

// tagen_rcg counts the CCBs of a field by scanning forward to the one carrying this bit.
bool is_last(const CCB& ccb) { return (ccb.state & kCcbLastOfField) != 0; }

// The raw category of a CCB: +34, with +36 as high half for the kanji kinds.
uint32_t raw_category(const CCB& ccb) {
  // A result of 0 makes tagen_ccb_sort reject the character.
  const uint32_t kind = ccb.kind & 0xFC;
  if (kind == 0x90 || kind == 0x50)
    return ccb.category | (static_cast<uint32_t>(ccb.value36) << 16);
  return ccb.category;
}

// Marking the CCB decided keeps it out of the feature, class and decide passes.
void finish_empty(CCB& ccb) {
  tagen_clear_candidates(&ccb);
  ccb.state |= kCcbDecided;
}

// True only for kind 0xA0 with a nonzero selector and dictionary aa present, the case in which
// tagen_dic_select picks the aa set. Only such CCBs go through repeated class passes.
bool alternative_set(const CCB& ccb) {
  return (ccb.kind & 0xFC) == 0xA0 && ccb.alt_selector != 0 && ccb.dic != nullptr &&
         ccb.dic->aa != nullptr;
}

// Adds the milliseconds since `start` to one of the first CCB's timing
// words when the field asks for them (+44 bit 0x1000), and restarts.
constexpr uint16_t kModeBitsTiming = 0x1000;
enum TimingPhase { kTimeFeatures, kTimeCompare, kTimeDecide };
// start is reset even when timing is off, so each phase is measured from the end of the one
// before. The unsigned subtraction tolerates tick wrap. Example: 65000 + 1000 is capped at 0xFFFF.
void add_time(CCB* first, TimingPhase phase, uint32_t& start) {
  const uint32_t now = plat::GetTickCount();
  if (first != nullptr && (first->mode_bits & kModeBitsTiming) != 0) {
    const uint32_t sum = first->timing[phase] + (now - start);
    first->timing[phase] = static_cast<uint16_t>(sum > 0xFFFF ? 0xFFFF : sum);
  }
  start = now;
}

// The record's values replace the CCB's; zeros let tagen_reject_test fall back to the class row.
void apply_record_thresholds(CCB& ccb, const uint8_t* record) {
  const DicClassRecord r = dic_class_record_read(record);
  ccb.threshold = r.threshold;
  ccb.margin = r.margin;
}

}  // namespace

void tagen_clear_candidates(CCB* ccb) {
  std::memset(&ccb->raw, 0, sizeof ccb->raw);
  ccb->raw.cand[0].row = kNoCandidateRow;
  ccb->decided_count = 0;
}

// Kinds with bit 0x20 use the row's one-byte ebcdic code; the others use the jis code.
uint16_t tagen_row_code(uint32_t kind, const CMP_CODETBL& row) {
  return (kind & 0x20) != 0 ? row.ebcdic : row.jis;
}

// Results: 1 already decided, 2 not handled here, 3 finished empty now, 4 goes to dictionary
// classification, 5 goes to the rule program. Only 0xA0 without dictionary mode can reach 5,
// because 0x60 and 0x90 without it return 2 first.
int tagen_ccb_sort(CCB* ccb) {
  if ((ccb->state & kCcbDecided) != 0) return 1;
  const uint32_t kind = ccb->kind & 0xFC;
  const bool dictionary = (ccb->mode & kModeDictionary) != 0;
  if (kind < 0x50 || kind > 0xA0 || kind == 0x50 || (kind == 0x60 && !dictionary) ||
      (kind == 0x90 && !dictionary))
    return 2;
  // Another kind in the range goes on to the features, which reject it;
  // only handwritten ANK has a rule program.
  if (kind != 0x60 && kind != 0x90 && kind != 0xA0) return dictionary ? 4 : 2;
  const uint32_t category = raw_category(*ccb);
  // A category of 0 also marks the CCB rejected; the other conditions only finish it empty.
  if ((ccb->state & (kCcbRejected | kCcbNotClassified)) != 0 || (ccb->char_flags & 0x0002) != 0 ||
      (ccb->image_state & 0x0401) != 0 || category == 0) {
    if (category == 0) ccb->state |= kCcbRejected;
    finish_empty(*ccb);
    return 3;
  }
  return dictionary ? 4 : 5;
}

// Chooses image form 2 or 4 and returns 0 when the image is already in that form. Example: kind
// 0x60 in dictionary mode with ink 20×30 and engine 32 chooses form 2.
int tagen_img_mode(const CCB* ccb) {
  const uint32_t kind = ccb->kind & 0xFC;
  int form;
  if (kind == 0x60 && (ccb->mode & kModeDictionary) != 0 && ccb->ink[2] <= ccb->engine &&
      ccb->ink[3] <= ccb->engine) {
    form = 2;
  } else if (const uint8_t* rec = kind == 0xA0 ? ccb_class_record(ccb) : nullptr) {
    form = (dic_class_record_read(rec).flags & kClassNormalised) != 0 ? 4 : 2;
  } else {
    form = (ccb->mode & kModeDictionary) != 0 ? 4 : 2;
  }
  return (ccb->image_state & kImageFormBits) == form ? 0 : form;
}

// Packs the CCB and the page image into a CHR_CUT and returns chr_imgnml's code.
uint32_t tagen_img_cut(CCB* ccb, int form, const IMGDESC* image) {
  CHR_CUT cut{};
  cut.ccb = ccb;
  cut.image = image->bits;
  cut.row_bytes = image->row_bytes;
  cut.form = static_cast<uint16_t>(form);
  cut.image_height = image->height;
  return chr_imgnml(&cut);
}

// A null image does nothing and returns 0.
uint32_t tagen_img_prepare(CCB* ccb, const IMGDESC* image) {
  if (image == nullptr) return 0;
  const int form = tagen_img_mode(ccb);
  if (form != 0) {
    // The old form bits are cleared before the cut so that it records the new form.
    ccb->image_state &= static_cast<uint16_t>(~0x000E);
    if (const uint32_t rc = tagen_img_cut(ccb, form, image); rc != 0) return rc;
    if ((ccb->image_state & kImageBlank) != 0) finish_empty(*ccb);
  }
  // kCcbImage is also set when no re-cut was needed but the image already has a form.
  if ((ccb->image_state & kImageFormBits) != 0) ccb->state |= kCcbImage;
  return 0;
}

// Returns 0 on every path; the outcome is left in the state bits. Kind 0x90 needs dictionary k1,
// and kind 0xA0 needs the set chosen by tagen_dic_select. Kind 0x60 goes on without a dictionary
// and leaves the matrix fields zero; other kinds are not usable.
uint32_t tagen_ftr(CCB* ccb) {
  ocr_log(1, kLogFtr, 0, ccb->field_no);
  const uint32_t kind = ccb->kind & 0xFC;
  const DIC_LIST* dic = ccb->dic;
  const uint8_t* dictionary = nullptr;
  bool usable = true;
  if (kind == 0x90) {
    dictionary = dic != nullptr ? dic->k1 : nullptr;
    usable = dictionary != nullptr;
  } else if (kind == 0xA0) {
    TagenDicSet set;
    tagen_dic_select(kind, ccb->alt_selector, dic, &set);
    dictionary = set.dictionary;
    usable = dictionary != nullptr;
  } else if (kind != 0x60) {
    usable = false;
  }
  const TAGEN_ENGINE* engine = tagen_engine_row(kind);
  int rc = 1;
  FTR_REQ req{};
  if (usable && engine != nullptr && engine->features != nullptr) {
    req.x = ccb->norm_box[0];
    req.y = ccb->norm_box[1];
    req.width = ccb->norm_box[2];
    req.height = ccb->norm_box[3];
    req.image = ccb->image;
    req.output = ccb->features;
    req.row_bytes = ccb->image_row_bytes;
    req.request_word = static_cast<uint16_t>(kind);
    if (dictionary != nullptr) {
      // The projection matrix lies at the offset stored in the dictionary head, and both
      // dimensions come from the same head.
      req.matrix = reinterpret_cast<const float*>(
          dictionary + plat::get_le32(dictionary + kDicHeadTable));
      req.raw_dimension = plat::get_le16(dictionary + kDicHeadWord16);
      req.out_dimension = plat::get_le16(dictionary + kDicHeadDimension);
    }
    rc = engine->features(&req);
  }
  if (rc == 0) {
    ccb->feature_length = req.out_length;
    ccb->state |= kCcbFeatures;
  } else {
    // A failed or unusable feature step rejects and decides the CCB, so later passes skip it.
    ccb->state |= kCcbRejected | kCcbDecided;
    tagen_clear_candidates(ccb);
  }
  ocr_log(1, kLogFtr, 0x80, rc);
  return 0;
}

// *out is zeroed first, so a result of 1 (no dictionary list, or an unknown kind) leaves an empty
// set. Kind 0x60 has no work pointer.
int tagen_dic_select(uint32_t kind, uint32_t selector, const DIC_LIST* dic, TagenDicSet* out) {
  *out = {};
  if (dic == nullptr) return 1;
  switch (kind & 0xFC) {
    case 0x60:
      *out = {dic->t1, reinterpret_cast<const CMP_CODETBL*>(dic->t2), dic->t2_index, nullptr,
              dic->t2_count};
      return 0;
    case 0x90:
      *out = {dic->k1, reinterpret_cast<const CMP_CODETBL*>(dic->k2), dic->k2_index,
              static_cast<double*>(dic->k2_work), dic->k2_count};
      return 0;
    case 0xA0:
      if (selector != 0 && dic->aa != nullptr) {
        *out = {dic->aa, reinterpret_cast<const CMP_CODETBL*>(dic->ab), dic->ab_index,
                static_cast<double*>(dic->ab_work), dic->ab_count};
      } else {
        *out = {dic->a3, reinterpret_cast<const CMP_CODETBL*>(dic->a4), dic->a4_index,
                static_cast<double*>(dic->a4_work), dic->a4_count};
      }
      return 0;
    default:
      return 1;
  }
}

// One-byte kinds use a list of bytes ended by 0; the others use little-endian 16-bit words ended
// by 0. Returns the position just after the match, or null. Code 0 is never found. Example: for
// bytes {0x41, 0x42, 0} and code 0x42, it returns a pointer to the terminating 0.
const uint8_t* search_moji_list(uint32_t kind, uint32_t code, const uint8_t* list) {
  if (list == nullptr) return nullptr;
  if ((kind & 0x20) != 0) {
    for (const uint8_t* p = list; *p != 0; ++p)
      if (*p == (code & 0xFF)) return p + 1;
    return nullptr;
  }
  for (const uint8_t* p = list;; p += 2) {
    const uint16_t c = plat::get_le16(p);
    if (c == 0) return nullptr;
    if (c == (code & 0xFFFF)) return p + 2;
  }
}

uint32_t tagen_ccb_rd_mod(const CCB* ccb) {
  const uint32_t kind = ccb->kind & 0xFC;
  uint32_t mask = ccb->category;
  switch (kind) {
    case 0x50:
      mask |= static_cast<uint32_t>(ccb->value36) << 16;
      // Example: category 0x8003 with value36 2 gives 0x28003, and the mask leaves 0x28000.
      if ((ccb->category & 0x8000) != 0) mask &= 0x01FFFFC0u;
      return mask;
    case 0x90:
      mask |= static_cast<uint32_t>(ccb->value36) << 16;
      return mask == 0 ? 0x8000 : mask;
    case 0xA0:
      if ((ccb->category & 0x0010) != 0 && (ccb->cut_flags & 0x0008) != 0) mask |= 0x30000;
      if ((ccb->value46 & 0x0001) != 0) {
        if (search_moji_list(kind, 0xBE, ccb->restriction) != nullptr) mask |= 0x10000;
        if (search_moji_list(kind, 0xBF, ccb->restriction) != nullptr) mask |= 0x20000;
      }
      // An empty mask becomes 31 for kinds 0x60 and 0xA0, and 0x8000 for kind 0x90.
      return mask == 0 ? 31 : mask;
    case 0x60:
      return mask == 0 ? 31 : mask;
    default:
      return ccb->category;
  }
}

// The ink box is placed in field coordinates, and the window is widened by one pixel on each side.
// A zero left or top edge is not widened, to stay at 0.
void tagen_position_check(CCB* ccb) {
  const uint16_t* entry = ccb->position_list;
  uint16_t bits = 0;
  if (entry != nullptr) {
    const int x0 = ccb->ink[0] + ccb->origin_x;
    const int x1 = x0 + ccb->ink[2] - 1;
    const int y0 = ccb->ink[1] + ccb->origin_y;
    const int y1 = y0 + ccb->ink[3] - 1;
    const int xc = (x0 + x1) / 2;
    const int yc = (y0 + y1) / 2;
    const int wx0 = x0 == 0 ? 0 : x0 - 1;
    const int wy0 = y0 == 0 ? 0 : y0 - 1;
    // Entries are boxes of four words, x0 y0 x1 y1, and the list ends with an all-zero entry.
    for (; entry[0] != 0 || entry[1] != 0 || entry[2] != 0 || entry[3] != 0; entry += 4) {
      const int ex0 = entry[0], ey0 = entry[1], ex1 = entry[2], ey1 = entry[3];
      if (ex1 < wx0 || ex0 > x1 + 1 || ey1 < wy0 || ey0 > y1 + 1) continue;
      // Example: ink at y 10..29 gives yc 19. An entry spanning x 10..19 and y 12..13 that touches
      // the window is wider than tall and lies wholly above 19, so it sets bit 0x1.
      if (ex1 - ex0 > ey1 - ey0) {
        if (ey0 < yc && ey1 < yc) bits |= 0x1;
        if (ey0 > yc && ey1 > yc) bits |= 0x2;
      } else {
        if (ex0 < xc && ex1 < xc) bits |= 0x8;
        if (ex0 > xc && ex1 > xc) bits |= 0x4;
      }
    }
  }
  // Only the low four bits are replaced. Clearing the list pointer means the check runs once per
  // list.
  ccb->position_class = static_cast<uint16_t>((ccb->position_class & ~0x000F) | bits);
  ccb->position_list = nullptr;
}

// Counts CCBs ready for comparison; 0 ends the cycle in tagen_ccb_list. For alternative-set CCBs
// it advances the pass and applies that pass's class record. A missing record rejects and decides
// the CCB, resets its pass, and leaves it uncounted.
uint32_t tagen_class_pass(CCB* const* list) {
  uint32_t count = 0;
  for (CCB* const* p = list; *p != nullptr; ++p) {
    CCB& ccb = **p;
    if ((ccb.state & (kCcbFeatures | kCcbDecided)) != kCcbFeatures) continue;
    if ((ccb.classread & kSelNotCompared) != 0) continue;
    if (alternative_set(ccb)) {
      ++ccb.pass;
      const uint8_t* rec = ccb_class_record(&ccb);
      if (rec == nullptr) {
        ccb.state |= kCcbRejected | kCcbDecided;
        tagen_clear_candidates(&ccb);
        ccb.pass = 0;
        continue;
      }
      apply_record_thresholds(ccb, rec);
      if ((dic_class_record_read(rec).flags & kClassPosition) != 0) {
        tagen_position_check(&ccb);
        ccb.classread |= kSelPositionValid;
      }
    }
    ++count;
  }
  return count;
}

// For each alternative-set CCB with a pass under way, it stores the first decided code of passes 1
// to 7. A CCB rejected after comparison with pass still below class_word14 is re-opened for the
// next class pass. Any other CCB gets its pass reset and the thresholds of record 0.
uint32_t tagen_class_next(CCB* const* list) {
  uint32_t reopened = 0;
  for (CCB* const* p = list; *p != nullptr; ++p) {
    CCB& ccb = **p;
    if (!alternative_set(ccb) || ccb.pass == 0) continue;
    if (ccb.pass >= 1 && ccb.pass <= 7)
      ccb.pass_codes[ccb.pass] = ccb.decided_count != 0 ? static_cast<uint8_t>(ccb.decided[0].code) : 0;
    constexpr uint16_t kRejectedAfterCompare = kCcbRejected | kCcbDecided | kCcbCompared;
    if ((ccb.state & kRejectedAfterCompare) == kRejectedAfterCompare && ccb.pass < ccb.class_word14) {
      // Clearing these three bits lets tagen_class_pass and tagen_decide_pass pick the CCB up
      // again.
      ccb.state &= static_cast<uint16_t>(~kRejectedAfterCompare);
      tagen_clear_candidates(&ccb);
      ccb.classread &= static_cast<uint16_t>(~kSelPositionValid);
      ++reopened;
      continue;
    }
    ccb.pass = 0;
    if (const uint8_t* rec = class_record_lookup(ccb.category, ccb.dic, 0))
      apply_record_thresholds(ccb, rec);
    ccb.classread &= static_cast<uint16_t>(~kSelPositionValid);
  }
  return reopened;
}

// Resets the per-cycle state of each listed CCB, computes features, then loops: class pass,
// comparison, decision, next pass. The loop stops on an error, when nothing is ready to compare,
// or when no CCB is re-opened.
uint32_t tagen_ccb_list(CCB* const* list, const IMGDESC* image) {
  ocr_log(1, kLogList, 0, 0);
  for (CCB* const* p = list; *p != nullptr; ++p) {
    CCB& ccb = **p;
    ccb.state &= static_cast<uint16_t>(
        ~(kCcbRejected | kCcbDecided | kCcbFeatures | kCcbCompared | kCcbPreClassified));
    ccb.history = 0;
    ccb.step = 0;
    ccb.pass = 0;
    if ((ccb.kind & 0xFC) == 0xA0) {
      // With this bit set, tagen_decide_pass's reject test accepts kind 0xA0; hanks_char clears it
      // and runs its own test.
      ccb.mode |= kModeSkipReject;
      ccb.history = 1;
    }
    // tagen_rcg has already prepared these images, so a re-cut happens here only when
    // tagen_img_mode asks for another form.
    if (const uint32_t rc = tagen_img_prepare(&ccb, image); rc != 0) {
      ocr_log(3, kLogList, 0x80, static_cast<int32_t>(rc));
      return rc;
    }
  }
  // With no listed CCB this is null; add_time then only restarts the clock, and the first class
  // pass returns 0.
  CCB* const first = list[0];
  uint32_t start = plat::GetTickCount();
  ocr_log(1, kLogFeatures, 0, 0);
  for (CCB* const* p = list; *p != nullptr; ++p) {
    CCB& ccb = **p;
    if ((ccb.state & (kCcbImage | kCcbDecided)) != kCcbImage) continue;
    if ((ccb.image_state & kImageBlank) != 0 || (ccb.classread & kSelNoFeatures) != 0) continue;
    tagen_ftr(&ccb);
  }
  ocr_log(1, kLogFeatures, 0x80, 0);
  add_time(first, kTimeFeatures, start);
  uint32_t rc = 0;
  for (;;) {
    if (tagen_class_pass(list) == 0) break;
    rc = tagen_cmp(list);
    add_time(first, kTimeCompare, start);
    if (rc != 0) break;
    rc = tagen_decide_pass(list, image);
    add_time(first, kTimeDecide, start);
    if (rc != 0) break;
    if (tagen_class_next(list) == 0) break;
  }
  ocr_log(1, kLogList, 0x80, static_cast<int32_t>(rc));
  return rc;
}

// ccbs is a contiguous array that ends at the CCB marked last of field. Sort result 4 goes to the
// list for tagen_ccb_list; result 5 is read at once by elmanks; blank images are skipped.
uint32_t tagen_rcg(CCB* ccbs, const IMGDESC* image) {
  if (ccbs == nullptr) return 0;
  ocr_log(1, kLogRcg, 0, ccbs[0].field_no);
  size_t n = 1;
  while (!is_last(ccbs[n - 1])) ++n;
  // One extra slot holds the null that ends the list.
  WorkArea area((n + 1) * sizeof(CCB*));
  if (!area) {
    ocr_erset(kLogRcg, kTagenNoMemory, 0x7001, 0, nullptr);
    return kTagenNoMemory;
  }
  auto** list = static_cast<CCB**>(area.get());
  size_t listed = 0;
  uint32_t rc = 0;
  for (size_t i = 0; i < n && rc == 0; ++i) {
    CCB& ccb = ccbs[i];
    const int sort = tagen_ccb_sort(&ccb);
    if (sort != 4 && sort != 5) continue;
    if ((rc = tagen_img_prepare(&ccb, image)) != 0) break;
    if ((ccb.image_state & kImageBlank) != 0) continue;
    if (sort == 4) {
      list[listed++] = &ccb;
      continue;
    }
    // A handwritten character without dictionary classification is read
    // by its rule program.
    if ((ccb.state & kCcbRejected) == 0) ccb.history |= 0x0001;
    const DIC_LIST* dic = ccb.dic;
    rc = elmanks(&ccb, dic != nullptr ? dic->a1 : nullptr, dic != nullptr ? dic->a2 : nullptr, nullptr);
    if (rc != 0) break;
    // Step 1 marks a rule-program reading, with 0x80 added when it was rejected.
    ccb.step = (ccb.state & kCcbRejected) != 0 ? 0x81 : 1;
  }
  // The list is terminated even after an error, but it is processed only when rc is 0.
  list[listed] = nullptr;
  if (rc == 0) rc = tagen_ccb_list(list, image);
  ocr_log(rc == 0 ? 1 : 3, kLogRcg, 0x80, static_cast<int32_t>(rc));
  return rc;
}

}  // namespace glyphcore

// A null CCB gives 0.
extern "C" GLYPHCORE_API uint32_t tagen_ccb_rd_mod1(const CCB* ccb) {
  return ccb != nullptr ? glyphcore::tagen_ccb_rd_mod(ccb) : 0;
}
