// Cutting control of handwritten, printed and jikan fields: the requests
// the cutters get from the field record, the parameters and the image, and
// their answers as status codes. Also the alignment of a printed field's
// extra positions, the single-character reader and the retry of doubtful
// characters.
//
// Index
//   fcut_hand        handwritten cutter request (hf_main)
//   typank_ctl       printed ANK: own cutter, TYPECUTR, MICRFONT
//   jikan_rcg        the jikan segmenter's passes
//   ta_extra_shift   the alignment's shift; ta_align_extras moves the window
//   Moji1_CCB_Recog  single characters
//   field_retry      doubtful characters re-read without their specks
#include <algorithm>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/hfld/hfld.h"
#include "Moji_Recog/src/jikan/jikan.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "Moji_Recog/src/typeanks/typeanks.h"
#include "platform/module.h"

namespace glyphcore {
namespace {

// Indexes into the dictionary's map: kSlotTb serves printed fonts 0 and 0x1C, kSlotTm font 4, and
// kSlotTe font 0x10, the magnetic-ink reader.
constexpr int kSlotTb = 7, kSlotTm = 8, kSlotTe = 9;
// A field's cut flag that sends a whole printed field to TYPECUTR instead of typeanks_main; single
// reads never take that route.
constexpr uint16_t kCutOutside = 0x0100;
constexpr uint16_t kCatKanaMarks = 0x10, kCatDots = 0x02;  // the KAT and SYM category bits
// Bytes in the jikan sort buffer; jikan_rcg allocates this size and jikan_segmenter gives jkn_main
// the same length, so the two must agree.
constexpr size_t kJikanSortBuffer = 65552;

// Words of a parameter row after init_paratbl has scaled it to the image's resolution: offset 18
// is read as the row's result, offset 16 as its input.
uint16_t row_result(const uint8_t* table, int row) { return le16(table + row * kParamRowSize + 18); }
uint16_t row_input(const uint8_t* table, int row) { return le16(table + row * kParamRowSize + 16); }

// The built-in jikan segmenter: one pass of jkn_main over the loop's
// records; the carried width goes back to the call's block.
int jikan_segmenter(JIKAN_WORK* w, int pass) {
  // jkn_main takes a 16-bit width, so the block's value is clamped to 0xFFFF; after the call it is
  // written back, so the next pass starts from what this pass left.
  uint16_t carried = static_cast<uint16_t>(std::min<uint32_t>(w->block->carried_width, 0xFFFF));
  const IMGDESC& im = *w->image;
  // The sort buffer is handed over as SORT_ITEM records; the search runs over columns 0 to width -
  // 1 of the image.
  const int rc = jkn_main(w->fields_read, pass, reinterpret_cast<SORT_ITEM*>(w->sort_buffer),
                          static_cast<uint32_t>(kJikanSortBuffer), w->field, w->ccbs, im.bits, im.row_bytes,
                          w->left_x, w->right_x, w->left_y, w->height, im.height, 0, im.width - 1, 0,
                          w->skew, im.x_resolution, im.y_resolution, &carried, w->context);
  w->block->carried_width = carried;
  return rc;
}
// jikan_rcg calls the segmenter through this pointer once per pass; set_jikan_segmenter swaps it.
JikanSegmenter g_jikan = jikan_segmenter;

// The hf_main mode comes from the field's kind, with the low two bits ignored, and its cut flags.
// For example, kind 0x62 with cut flag 0x0080 gives 20, and without it 4. Kinds not listed give 0.
uint16_t hand_mode(const FLDFMT& f) {
  const uint16_t cf = f.cut_flags;
  switch (f.kind & 0xFC) {
    case 0x50:
      return (cf & 0x8000) != 0 ? 18 : 2;
    case 0x60:
      return (cf & 0x0080) != 0 ? 20 : 4;
    case 0x90:
      return (cf & 0x0004) != 0 ? 18 : 2;
    case 0xA0: {
      // Each cut flag adds its own bit to a base of 1: cut flags 0x44 give 1 | 0x100 | 0x10 =
      // 0x111.
      uint16_t m = 1;
      if (cf & 0x40) m |= 0x100;
      if (cf & 0x20) m |= 0x200;
      if (cf & 0x08) m |= 0x400;
      if (cf & 0x04) m |= 0x10;
      if (cf & 0x02) m |= 0x20;
      return m;
    }
    default:
      return 0;
  }
}

// The last TYPECUTR version that needs the field's category widened by the
// kinds of its restriction string.
constexpr uint64_t kWidenedUpTo = plat::file_version(3, 1, 10, 2);

// The restriction string's kinds (voiced kana split into base and mark).
uint16_t restriction_kinds(const CCB& c, const uint8_t* table) {
  // Each restriction byte adds its category bits from the table. A byte that split_dakhan splits
  // adds the bits of both its base and its mark. A null restriction or table, or an empty string,
  // gives 0.
  uint16_t k = 0;
  if (c.restriction == nullptr || table == nullptr) return 0;
  for (const uint8_t* p = c.restriction; *p != 0; ++p) {
    uint8_t base = 0, mark = 0;
    if (split_dakhan(*p, &base, &mark) != 0) k = static_cast<uint16_t>(k | table[base] | table[mark]);
    else k = static_cast<uint16_t>(k | table[*p]);
  }
  return k;
}

// TYPECUTR is loaded for this call only and freed before returning; -1 means the library or its
// entry point could not be found.
int32_t call_typecutr(TYPEANKS_CTX* ctx, CCB* first, const uint8_t* table) {
  ocr_log(7, kLogTypeCutr, 0, 0);
  plat::Module m = plat::load_library("TYPECUTR.dll");
  if (m == nullptr) return -1;
  auto entry = reinterpret_cast<WinTypeAnkMainFn>(plat::get_proc(m, "WinTypeAnk_Main"));
  if (entry == nullptr) {
    plat::free_library(m);
    return -1;
  }
  const uint16_t saved = first->category;
  // Up to kWidenedUpTo, the first CCB's category is widened only for the length of the call and
  // restored afterwards, so the caller never sees the change.
  if (plat::module_version(m) <= kWidenedUpTo) {
    uint16_t c = static_cast<uint16_t>(first->category | restriction_kinds(*first, table));
    // Bit 0 brings bit 1 with it: a widened category of 0x01 becomes 0x03.
    if (c & 1) c |= 2;
    first->category = c;
  }
  const int32_t rc = entry(ctx);
  first->category = saved;
  plat::free_library(m);
  return rc;
}

}  // namespace

// A null segmenter brings back the built-in one. The previous one is returned, so a caller can put
// it back later.
JikanSegmenter set_jikan_segmenter(JikanSegmenter segmenter) {
  JikanSegmenter old = g_jikan;
  g_jikan = segmenter != nullptr ? segmenter : jikan_segmenter;
  return old;
}

// Works out the field's search window and the band to cut, then asks hf_main to cut it. A nonzero
// code from hf_main is returned unchanged and leaves call_word as it was.
uint32_t fcut_hand(FLDFMT* f, IMGDESC* image, CCB* ccbs, const int16_t* skew, int left_x,
                   int right_x, int left_y, int frame_left, int frame_right, uint16_t option,
                   uint16_t mask_a, uint16_t mask_b, uint16_t* call_word) {
  ocr_log(7, kLogHandCut, 0, f->field_no);
  std::array<uint8_t, 72> rows = fld_fcut_paratbl_data;
  init_paratbl(rows.data(), static_cast<uint32_t>(rows.size()), image->x_resolution, image->y_resolution);
  // Both margin rows have been scaled to the image's resolution, so the margin is in pixels.
  const int margin = row_result(rows.data(), 0) + row_result(rows.data(), 1);
  // A frame edge widens the range only when it is nonzero: left_x 100 with frame_left 90 gives l =
  // 90.
  const int l = frame_left != 0 ? std::min(left_x, frame_left) : left_x;
  const int r = frame_right != 0 ? std::max(right_x, frame_right) : right_x;
  // The left limit never goes past the field's stored left limit or column 0. For example,
  // search_left 0, l 90 and margin 30 give 60.
  const int lower = std::max({static_cast<int>(f->search_left), 0, l - margin});
  // A zero prev_centre marks the first cut of this field. The widened edge is stored as
  // prev_centre, and search_left keeps the unwidened l. Later calls narrow search_left to the
  // widened edge instead.
  if (f->prev_centre == 0) {
    f->prev_centre = static_cast<uint16_t>(lower);
    f->search_left = static_cast<uint16_t>(l);
  } else {
    f->search_left = static_cast<uint16_t>(lower);
  }
  // The right limit is held to the image's last column, and also to a stored search_right when
  // that is nonzero. The same first-call rule applies through next_centre.
  int upper = std::min(r + margin, image->width - 1);
  if (f->search_right != 0) upper = std::min(upper, static_cast<int>(f->search_right));
  if (f->next_centre == 0) {
    f->next_centre = static_cast<uint16_t>(upper);
    f->search_right = static_cast<uint16_t>(r);
  } else {
    f->search_right = static_cast<uint16_t>(upper);
  }

  HF_GEOMETRY g{};
  g.x = static_cast<int16_t>(left_x);
  g.centre = static_cast<int16_t>(left_y);
  g.width = static_cast<uint16_t>(right_x - left_x + 1);
  // The band of the height, centred on the line at both ends, stays inside
  // the image.
  const int entries = image->row_bytes / 2;
  // The skew table is taken to hold row_bytes / 2 entries, one per 16 columns, and indices are
  // clamped to its last entry. shift_end is the line's drift between the band's two ends.
  const int shift_end = skew != nullptr && entries > 0 ? skew[std::min(right_x / 16, entries - 1)] -
                                                             skew[std::min(left_x / 16, entries - 1)]
                                                       : 0;
  // The half-height shrinks until both centres have that much room above and below. For example,
  // height_used 40 gives 20, and left_y 15 cuts it to 15, so the height is 31.
  int half = f->height_used / 2;
  for (const int centre : {left_y, left_y + shift_end}) {
    half = std::min(half, centre);
    half = std::min(half, image->height - 1 - centre);
  }
  // A centre outside the image makes half negative; it is clamped to 0, giving a band one row
  // high.
  g.height = static_cast<uint16_t>(std::max(1, 2 * std::max(half, 0) + 1));
  g.image_height = image->height;
  g.count = f->positions;
  g.left_limit = static_cast<int16_t>(f->search_left);
  g.right_limit = static_cast<int16_t>(f->search_right);
  g.skew = skew;
  g.image_left = static_cast<int16_t>(f->prev_centre);
  g.image_right = static_cast<int16_t>(f->next_centre);
  // Printed digits, letters and hyphens have no part thinner than a stroke;
  // katakana marks and symbols' dots may be smaller, so those fields keep
  // their small ink. Printed katakana fields are given their pitch to keep
  // two-stroke kana whole.
  if ((f->kind & 0xFC) == 0x60 && f->positions != 0) {
    // Pitch is the field's width shared evenly over its positions: 200 columns over 8 positions
    // give 25.
    const auto pitch = static_cast<uint16_t>(std::max(0, right_x - left_x + 1) / f->positions);
    // With the SYM bit but not the KAT bit, neither pitch is set.
    if ((f->category & (kCatKanaMarks | kCatDots)) == 0)
      g.print_pitch = pitch;
    else if ((f->category & kCatKanaMarks) != 0)
      g.kana_pitch = pitch;
  }

  const uint8_t* kinds = moji_kind_table(f->kind, ccbs[0].dic);
  HF_IMAGE im{};
  im.ccbs = ccbs;
  im.bits = image->bits;
  im.row_bytes = image->row_bytes;
  // A kind table missing for this dictionary gives a class value of 0.
  im.class_value = kinds != nullptr ? kinds[0x60] : 0;
  im.categories = static_cast<uint16_t>(f->category & 0x1F);

  HF_REQUEST q{};
  q.mode = hand_mode(*f);
  const bool hand_ank = (f->kind & 0xFC) == 0xA0;
  // Search mode 32 applies only to handwritten ANK fields whose option has bit 0x10 and whose
  // category meets mask_a but not mask_b.
  if (hand_ank && (option & 0x10) != 0 && (f->category & mask_a) != 0 && (f->category & mask_b) == 0)
    q.search_mode = 32;
  if (hand_ank && (f->cut_flags & 0x02) != 0)
    q.flags = static_cast<uint16_t>(((f->options >> 2) & 3) + ((f->options & 0x10) != 0 ? 4 : 0));
  // The shift limit is the row's input word, not its scaled result.
  q.max_shift = row_input(rows.data(), 2);
  q.geometry = &g;
  q.image = &im;
  HF_RESULT res{};
  const uint32_t rc = hf_main(&q, &res, image);
  if (rc != 0) return rc;
  *call_word = static_cast<uint16_t>(res.shift);
  // With option 0x40, the last cut CCB carrying image-state bit 0x0100 loses its rejection and its
  // image-state bit 0x0400.
  if ((option & 0x40) != 0) {
    const int n = hf_ccb_count(ccbs, f->positions);
    CCB& last = ccbs[n - 1];
    if ((last.image_state & 0x0100) != 0) {
      last.state &= static_cast<uint16_t>(~kCcbRejected);
      last.image_state &= static_cast<uint16_t>(~0x0400);
    }
  }
  return 0;
}

// Bit 0x0004 of cut_work1 is set only for the length of the one-position read. On success the
// read's alternatives become the CCB's decided list and the alternative list is emptied.
uint32_t typank_read_alone(CCB& c, IMGDESC* image, const int16_t* skew, int left_x, int right_x, int mid_y) {
  c.cut_work1 |= 0x0004;
  const uint32_t rc = typank_ctl(nullptr, &c, image, skew, 0, left_x, right_x, mid_y, 0, 1);
  c.cut_work1 &= static_cast<uint16_t>(~0x0004);
  if (rc != 0) return rc;
  std::memcpy(c.decided, c.alternatives, sizeof c.alternatives);
  c.decided_count = c.alt_count;
  c.alt_count = 0;
  std::memset(c.alternatives, 0, sizeof c.alternatives);
  return 0;
}

uint32_t typank_ctl(FLDFMT* f, CCB* ccbs, IMGDESC* image, const int16_t* skew, size_t skew_entries,
                    int left_x, int right_x, int left_y, uint32_t option, int single) {
  ocr_log(7, kLogPrinted, 0, f != nullptr ? f->field_no : 0);
  CCB& first = *ccbs;
  DIC_LIST* dic = first.dic;
  // Without an image, the parameter rows are scaled as for 240 by 240, and the read goes on with
  // that empty descriptor.
  IMGDESC level{};
  level.x_resolution = level.y_resolution = 240;
  const IMGDESC& res = image != nullptr ? *image : level;
  std::array<uint8_t, 72> rows = fld_tank_paratbl_data;
  init_paratbl(rows.data(), static_cast<uint32_t>(rows.size()), res.x_resolution, res.y_resolution);

  // The code table, with the restriction's characters and the space in the
  // CCB's categories when the CCB has a restriction.
  uint8_t table[256];
  // The kind table is copied, so the restriction's bits never reach the dictionary's own table.
  const uint8_t* kinds = moji_kind_table(first.kind, dic);
  if (kinds == nullptr) return ocr_erset(kLogPrinted, kFldError | 0xA05, 0, 0, nullptr);
  std::memcpy(table, kinds, sizeof table);
  if (first.restriction != nullptr) {
    // In restricted mode only the restriction's characters and the space carry any category.
    // Otherwise their bits are added to the table's own.
    if ((first.mode & kModeRestricted) != 0) std::memset(table, 0, sizeof table);
    const auto bits = static_cast<uint8_t>(first.category);
    for (const uint8_t* p = first.restriction; *p != 0; ++p) table[*p] = static_cast<uint8_t>(table[*p] | bits);
    table[0x40] = static_cast<uint8_t>(table[0x40] | bits);
  }

  // The font selects the dictionary slot and the set mask: font 0 takes 1, and fonts 0x1C and 0x10
  // take 0. Any other font is an error.
  const uint16_t font = printed_font_selector(first.cut_flags);
  int slot;
  uint16_t set_mask = 0;
  switch (font) {
    case 0:
      slot = kSlotTb;
      set_mask = 1;
      break;
    case 4:
      slot = kSlotTm;
      set_mask = row_input(rows.data(), 0);
      if (set_mask == 0) {
        const uint8_t* code = moji_code_table(dic);
        // The fallback reads two bytes of the code table, high byte first: 0x01 and 0x02 give
        // 0x0102.
        set_mask = static_cast<uint16_t>(code[9] << 8 | code[10]);
      }
      break;
    case 0x1C:
      slot = kSlotTb;
      break;
    case 0x10:
      slot = kSlotTe;
      break;
    default:
      return ocr_erset(kLogPrinted, kFldBadFont, 0, 0, nullptr);
  }
  // The slot must hold more than 32 bytes; the first 32 are skipped, and the rest is what the
  // readers get as their dictionary.
  const uint8_t* payload = dic != nullptr ? dic->map[slot].view : nullptr;
  if (payload == nullptr || dic->map[slot].size <= 32)
    return ocr_erset(kLogPrinted, kFldNoDictionary, 0, 0, nullptr);
  if (font == 0x10) {
    // The magnetic-ink reader is an outside library: loaded for the call,
    // given its context, freed again. A missing library answers -1.
    plat::Module m = plat::load_library("MICRFONT.dll");
    if (m == nullptr) return static_cast<uint32_t>(-1);
    auto entry = reinterpret_cast<MicrFontMainFn>(plat::get_proc(m, "fe13b_main"));
    uint32_t rc = static_cast<uint32_t>(-1);
    if (entry != nullptr) {
      MICRFONT_CTX mc{};
      mc.ccbs = ccbs;
      mc.skew = skew;
      // Without a field record there is one position; mode 0x04 marks a single read.
      mc.positions = f != nullptr ? f->positions : 1;
      mc.x_start = left_x;
      mc.x_end = right_x;
      mc.centre_row = left_y;
      mc.option = option;
      mc.mode = single != 0 ? 0x04 : 0;
      mc.width = res.width;
      mc.height = res.height;
      mc.row_bytes = res.row_bytes;
      mc.bits = res.bits;
      mc.x_resolution = res.x_resolution;
      mc.y_resolution = res.y_resolution;
      mc.dictionary = payload + 32;
      mc.dictionary_size = dic->map[slot].size - 32;
      rc = static_cast<uint32_t>(entry(&mc));
    }
    plat::free_library(m);
    return rc;
  }

  // The context lives in a WorkArea built by placement new. It is destroyed by hand before
  // returning, while the area still holds it.
  WorkArea area(sizeof(TYPEANKS_CTX));
  if (!area) return ocr_erset(kLogPrinted, kFldNoMemory, 0, 0, nullptr);
  auto* ctx = new (area.get()) TYPEANKS_CTX{};
  ctx->image = image;
  ctx->ccbs = ccbs;
  ctx->count = f != nullptr ? f->positions : 1;
  ctx->x_start = left_x;
  ctx->x_end = right_x;
  // The table holds the line's drift from the image's first column; the
  // cutter adds it to a centre row taken back to that column.
  ctx->centre_row = left_y - (skew != nullptr && skew_entries > static_cast<size_t>(left_x / 16) ? skew[left_x / 16] : 0);
  // For example, with left_x 40 the entry is skew[2]; left_y 103 with a drift of 3 gives
  // centre_row 100.
  ctx->skew = skew;
  ctx->skew_entries = static_cast<uint32_t>(skew != nullptr ? skew_entries : 0);
  ctx->pitch_scale = row_result(rows.data(), 2);
  ctx->nominal_pitch = row_result(rows.data(), 1);
  ctx->dictionary = payload + 32;
  ctx->dictionary_size = dic->map[slot].size - 32;
  // A font 4 mask with bit 0 set is replaced by the dictionary's word at kPatternClassWord, but
  // only when the dictionary is long enough to hold that word.
  if (font == 4 && (set_mask & 1) != 0 && ctx->dictionary_size > kPatternClassWord + 1)
    set_mask = le16(ctx->dictionary + kPatternClassWord);
  ctx->set_mask = set_mask;
  ctx->category_table = table;
  ctx->option = option;
  if (single != 0) {
    ctx->mode = 0x04;
    ctx->single = ccbs;
  }
  uint32_t rc;
  // TYPECUTR's signed answer is passed back as the status code; -1 becomes 0xFFFFFFFF.
  if (single == 0 && f != nullptr && (f->cut_flags & kCutOutside) != 0) {
    const int32_t answer = call_typecutr(ctx, ccbs, table);
    rc = static_cast<uint32_t>(answer);
  } else {
    rc = typeanks_main(ctx);
    // A single read left with more than four alternatives fails with code 0xA06.
    if (rc == 0 && single != 0 && ccbs->alt_count > 4)
      rc = ocr_erset(kLogPrinted, kFldError | 0xA06, 0, 0, nullptr);
  }
  ctx->~TYPEANKS_CTX();
  return rc;
}

// Calls the segmenter pass after pass. 0 and -2 end the loop as the answer. -3 reads the cut
// characters and goes on; -4 re-cuts the field image and goes on. Any other code ends the loop
// with an error.
int32_t jikan_rcg(FLDFMT* f, CCB* ccbs, IMGDESC* image, int left_y, int left_x, int right_x,
                  const int16_t* skew, FLD_CALL_BLOCK* block) {
  ocr_log(7, kLogJikan, 0, f->field_no);
  WorkArea sort(kJikanSortBuffer);
  WorkArea work(sizeof(JIKAN_WORK));
  WorkArea context(sizeof(JKN_CONTEXT));
  // An allocation failure returns before the block's jikan count is raised; every other exit
  // raises it.
  if (!sort || !work || !context) return static_cast<int32_t>(ocr_erset(kLogJikan, kJikanNoMemory, 0, 0, nullptr));
  std::array<uint8_t, 840> rows = fld_jikan_paratbl_data;
  init_paratbl(rows.data(), static_cast<uint32_t>(rows.size()), image->x_resolution, image->y_resolution);
  // The work record points to the local parameter rows and buffers, so it is valid only while this
  // call runs.
  auto* w = new (work.get()) JIKAN_WORK{f, ccbs, image, moji_code_table(ccbs[0].dic), rows.data(),
                                        skew, left_x, right_x, left_y, f->height_used,
                                        block->jikan_count, block,
                                        static_cast<uint8_t*>(sort.get()),
                                        static_cast<JKN_CONTEXT*>(context.get())};
  w->context->parameters = rows.data();
  int32_t answer = 0;
  for (int pass = 0;; ++pass) {
    const int rc = g_jikan(w, pass);
    if (rc == 0 || rc == -2) {
      answer = rc;
      break;
    }
    if (rc == -3) {
      // A failing read ends the passes with its own code. Otherwise doubtful characters are
      // retried unless bit 0 of the recognition parameter is set.
      const uint32_t t = tagen_rcg(ccbs, image);
      if (t != 0) {
        answer = static_cast<int32_t>(t);
        break;
      }
      if ((Vesk_Moji_Recog_Parameter & 1) == 0) field_retry(ccbs, image);
      continue;
    }
    if (rc == -4) {
      // The re-cut writes into the field's own image, never into the page.
      if (image->page_bits == nullptr || image->bits == nullptr || image->bits == image->page_bits ||
          field_image_cut(image, image->bits) != 0) {
        answer = static_cast<int32_t>(ocr_erset(kLogJikan, kJikanRecutFailed, 0, 0, nullptr));
        break;
      }
      continue;
    }
    // Only the code's low byte is kept: -5 gives kJikanError | 0xFB.
    answer = static_cast<int32_t>(ocr_erset(kLogJikan, kJikanError | (static_cast<uint32_t>(rc) & 0xFF), 0, 0, nullptr));
    break;
  }
  ++block->jikan_count;
  return answer;
}

namespace {

// A position is readable when state bits 0x0081 are clear and it is not blank; it is inked when it
// is merely not blank.
bool readable(const CCB& c) {
  return (c.state & 0x0081) == 0 && (c.image_state & kPosBlank) == 0;
}
bool inked(const CCB& c) { return (c.image_state & kPosBlank) == 0; }

}  // namespace

// Counts i leading and j trailing extra positions around the body F..L and returns the shift that
// moves the window onto the ink. The codes 257 (no body), 258 (no leading extras) and 259 (no
// trailing extras) lie outside ±4, so ta_align_extras passes them through. 0 means no ink
// anywhere.
int ta_extra_shift(const CCB* c, int total, int n, uint16_t justification) {
  int i = 0;
  while (i < total && (c[i].state & kCcbExtraPosition) != 0) ++i;
  int j = 0;
  while (j < total - i && (c[total - 1 - j].state & kCcbExtraPosition) != 0) ++j;
  const int body = total - i - j;
  if (body <= 0) return 257;
  if (i == 0) return 258;
  if (j == 0) return 259;
  const int F = i, L = i + body - 1;
  bool ink_lead = false, ink_body = false, ink_trail = false, body_readable = false;
  for (int k = 0; k < i; ++k) ink_lead |= inked(c[k]);
  for (int k = F; k <= L; ++k) {
    ink_body |= inked(c[k]);
    body_readable |= readable(c[k]);
  }
  for (int k = L + 1; k < total; ++k) ink_trail |= inked(c[k]);
  if (!ink_lead && !ink_body && !ink_trail) return 0;
  const bool rf = readable(c[F]), rl = readable(c[L]);
  if (body_readable) {
    switch (justification & 3) {
      case 1:
        // Justification 1 anchors on F. A readable F moves left over the inked leading extras: F =
        // 2 with c[0] and c[1] inked gives -2. Otherwise it moves right past up to j uninked body
        // positions.
        if (rf) {
          int s = 0;
          while (F - s - 1 >= 0 && inked(c[F - s - 1])) ++s;
          return -s;
        } else {
          int s = 0;
          while (s < j && F + s <= L && !inked(c[F + s])) ++s;
          return s;
        }
      case 2:
        // Justification 2 mirrors case 1 on L, moving right over inked trailing extras or left
        // past at most i uninked positions.
        if (rl) {
          int s = 0;
          while (L + s + 1 < total && inked(c[L + s + 1])) ++s;
          return s;
        } else {
          int s = 0;
          while (s < i && L - s >= F && !inked(c[L - s])) ++s;
          return -s;
        }
      default: {
        if (rf && rl) return 0;
        // Walk outwards over one side's extras while the body position at
        // the same distance from the other end is not readable.
        auto lead_walk = [&]() {
          // d stops at the first readable body position counted back from L. far keeps the largest
          // d whose leading extra F - d is readable.
          int far = 0;
          for (int d = 1; d <= i; ++d) {
            if (readable(c[L - d + 1])) break;
            if (readable(c[F - d])) far = d;
          }
          return far;
        };
        auto trail_walk = [&]() {
          int far = 0;
          for (int d = 1; d <= j; ++d) {
            if (readable(c[F + d - 1])) break;
            if (readable(c[L + d])) far = d;
          }
          return far;
        };
        if (rf) return -lead_walk();
        if (rl) return trail_walk();
        // With neither end readable, the longer walk wins and a tie stays put: t = 1 and u = 2
        // give -2, t = 2 and u = 1 give 2.
        const int t = trail_walk(), u = lead_walk();
        if (t < u) return -u;
        return u >= t ? 0 : t;
      }
    }
  }
  // No readable body position.
  for (int k = total - 1; k > L; --k)
    if (readable(c[k])) return j - (total - k) + 1;
  // Justification 1 shifts left to the first readable leading extra from the left edge, giving -(F
  // - k).
  if ((justification & 3) == 1) {
    for (int k = 0; k < F; ++k)
      if (readable(c[k])) return -(F - k);
    return 0;
  }
  for (int k = F - 1; k >= 0; --k) {
    if (!readable(c[k])) continue;
    const int l = F - k;
    // The nearest readable leading extra at distance l shifts the window by 1 - l, but only if n +
    // l - 1 <= i. For example, n = 3, l = 2 and i = 4 give -1.
    return n + l - 1 <= i ? 1 - l : 0;
  }
  return 0;
}

// Shifts outside ±4 are returned as they are. Otherwise n CCBs starting at i + s are copied. Each
// keeps the category and flags of the place it lands in, is numbered from 1 and has its extra and
// last flags cleared. The window is then written back from index 0.
int ta_align_extras(CCB* ccbs, int total, int n, uint16_t justification) {
  ocr_log(7, kLogAlign, 0, 0);
  const int s = ta_extra_shift(ccbs, total, n, justification);
  if (s > 4 || s < -4) return s;
  int i = 0;
  while (i < total && (ccbs[i].state & kCcbExtraPosition) != 0) ++i;
  const int from = i + s;
  std::vector<CCB> window(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    // Sources before the first CCB or past the last one repeat the CCB at that end.
    const int src = std::clamp(from + k, 0, total - 1);
    window[static_cast<size_t>(k)] = ccbs[src];
    CCB& w = window[static_cast<size_t>(k)];
    const CCB& place = ccbs[i + k];
    w.category = place.category;
    w.value36 = place.value36;
    w.cut_flags = place.cut_flags;
    w.rcg_flags = place.rcg_flags;
    w.char_flags = place.char_flags;
    w.position = static_cast<uint16_t>(k + 1);
    w.state &= static_cast<uint16_t>(~(kCcbExtraPosition | kCcbLastOfField));
  }
  // Only the window's last CCB is marked last of field; positions past n are left as they were.
  window.back().state |= kCcbLastOfField;
  std::copy(window.begin(), window.end(), ccbs);
  return 0;
}

}  // namespace glyphcore

// Resets each CCB and reads it alone. Any failure is marked as state 0xA000 on that CCB, and the
// call itself always returns 0.
extern "C" uint32_t Moji1_CCB_Recog(CCB* first, uint32_t count, DIC_LIST* dic, IMGDESC* image) {
  using namespace glyphcore;
  ocr_log(7, kLogSingle, 0, static_cast<int32_t>(count));
  if (first == nullptr || count == 0) return 0;
  IMGDESC none{};
  none.x_resolution = none.y_resolution = 240;
  IMGDESC* desc = image != nullptr ? image : &none;
  for (uint32_t k = 0; k < count; ++k) {
    CCB& c = first[k];
    // These state bits survive the reset and are put back after the read, over anything the read
    // set in them.
    const uint16_t kept = static_cast<uint16_t>(c.state & 0x1B00);
    const bool had_image = (c.image_state & 0x0006) != 0;  // it holds its own image
    c.state = 0x1004;
    // A restricted CCB without a restriction string loses restricted mode. Kind bit 0x10 then adds
    // category bit 0x8000; otherwise kind bit 0x20 turns an empty category into 31, the five low
    // bits.
    if ((c.mode & kModeRestricted) != 0 && c.restriction == nullptr) {
      c.mode &= static_cast<uint16_t>(~kModeRestricted);
      if ((c.kind & 0x10) != 0) c.category |= 0x8000;
      else if ((c.kind & 0x20) != 0 && c.category == 0) c.category = 31;
    }
    c.cut_work1 = c.cut_work2 = c.classread = 0;
    c.decided_count = c.alt_count = c.output_count = 0;
    std::memset(c.decided, 0, sizeof c.decided + sizeof c.alternatives);
    std::memset(&c.raw, 0, sizeof c.raw);
    c.dic = dic;
    const bool printed = (c.kind & 0xFC) == 0x60;
    if (desc->bits == nullptr && !had_image) {
      // No image to cut the character from: it cannot be read.
      c.state |= 0xA000;
    } else if (printed && printed_font_selector(c.cut_flags) != 0x1C) {
      // The cut spans the cell's columns and its middle row: cell {10, 20, 30, 40} gives columns
      // 10 to 39 and row 40.
      if (typank_read_alone(c, image, nullptr, c.cell[0], c.cell[0] + c.cell[2] - 1, c.cell[1] + c.cell[3] / 2) != 0)
        c.state |= 0xA000;
    } else if (tagen_rcg(&c, desc) != 0) {
      c.state |= 0xA000;
    }
    c.state = static_cast<uint16_t>((c.state & ~0x1B00) | kept);
  }
  // The last CCB of the call is flagged so callers can find the end of the batch.
  first[count - 1].state |= kCcbLastOfCall;
  return 0;
}
