// Per-field recognition: field_rcg measures one field, cuts its own image
// when it needs one, builds its skew table and CCBs, dispatches it to its
// kind's reader, retries doubtful characters and runs the post-step; a
// field that fails gets rejected, evenly spaced positions and its record
// in the error ring. Also the field image cut.
//
// Steps of field_rcg: entry and yield; empty field; whole-page image;
// geometry; position limit; geometry check; own image; skew table; CCBs;
// black frame; noise removal; dispatch; retry; post-step; end.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Moji_Recog/src/barcode/barcode.h"
#include "Moji_Recog/src/bffld/bffld.h"
#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/field/fldpost.h"
#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/omr/omr.h"
#include "Moji_Recog/src/tagen/tagen.h"

namespace glyphcore {
namespace {

// Images wider than this many pixels fail fld_geometry_check, whatever the field's geometry.
constexpr uint16_t kImageLimit = 8192;
constexpr uint16_t kPageBytes = 0x0100;     // IMGDESC +0 bit 8
constexpr uint8_t kKindBlackFrame = 0x02;   // kind byte bit 1
constexpr uint8_t kExactCut = 0x02;         // FLDFMT +28 bit 1
constexpr uint16_t kJikanField = 0x0004;    // FLDFMT +18 bit 2
constexpr uint16_t kCutByHand = 0x0080;     // FLDFMT +16 bit 7
constexpr uint16_t kCutOutside = 0x0100;    // FLDFMT +16 bit 8
// When this bit is set in Vesk_Moji_Recog_Parameter, run skips field_retry for every field.
constexpr uint32_t kParameterNoRetry = 0x0001;

// The built-in black-frame reader.
BlackFrameReader g_frame_reader = kurowaku_rcg;

// Reads the 16-bit word at offset 18 of parameter row `row`; row_input below reads offset 16 of
// the same row.
uint16_t row_result(const uint8_t* table, int row) { return le16(table + row * kParamRowSize + 18); }
uint16_t row_input(const uint8_t* table, int row) { return le16(table + row * kParamRowSize + 16); }

// The base line runs from corner 0's x to corner 2's x, at the vertical midpoint of each side. For
// example, left corners at y 100 and 140 give left_y 120. The integer division truncates.
FLD_GEOMETRY measure(const FLDFMT_POINT (&c)[4]) {
  FLD_GEOMETRY g;
  g.left_x = c[0].x;
  g.right_x = c[2].x;
  g.left_y = (c[0].y + c[1].y) / 2;
  g.right_y = (c[2].y + c[3].y) / 2;
  return g;
}

// The two side heights are counted inclusively and averaged, rounding down. Left 100..139 (40
// rows) and right 100..141 (42 rows) give (39 + 41 + 2) / 2 = 41.
uint16_t corner_height(const FLDFMT_POINT (&c)[4]) {
  return static_cast<uint16_t>(((c[1].y - c[0].y) + (c[3].y - c[2].y) + 2) / 2);
}

// The skew of the base line from (left x, left y) to (right x, right y).
int16_t line_skew(const FLD_GEOMETRY& g) {
  // q is the horizontal run per pixel of vertical drift, and its sign follows the drift's
  // direction. Example: x 0..799 with y 100 to 104 gives 800 / 4 = 200. A level line, or a drift
  // larger than the run (q == 0), gives 8192.
  if (g.left_y == g.right_y) return 8192;
  const int q = (g.right_x - g.left_x + 1) / (g.right_y - g.left_y);
  const auto s = static_cast<int16_t>(q);
  return s == 0 ? 8192 : s;
}

// The state that per-field recognition owns for one field.
struct FieldRun {
  FLDFMT* f = nullptr;
  DIC_LIST* dic = nullptr;
  IMGDESC* image = nullptr;
  // The field's own copy of the parameter table, converted to the image's resolution by field_rcg
  // before run.
  std::array<uint8_t, 312> para{};
  FLD_GEOMETRY g;
  // Both work areas are owned here and released by the destructor. Whichever way run returns,
  // neither outlives the field.
  uint16_t* own_bits = nullptr;   // the field's own image (work area)
  uint16_t* skew = nullptr;       // the skew table (work area)
  size_t skew_entries = 0;
  bool ccbs_built = false;
  // extra and built are what setup_ccb returned. dispatch uses extra to decide on ta_align_extras,
  // and passes built to it.
  uint16_t extra = 0;
  uint32_t built = 0;
  // The outer frame's horizontal extent from black_frame, handed to fcut_hand. Both stay 0 when
  // the field has no black frame.
  int frame_left = 0, frame_right = 0;

  // image->bits is cleared before the release so the field's IMGDESC is not left pointing into the
  // released work area.
  ~FieldRun() {
    if (skew != nullptr) work_release(skew);
    if (own_bits != nullptr) {
      image->bits = nullptr;
      work_release(own_bits);
    }
  }
  const int16_t* skew_table() const { return reinterpret_cast<const int16_t*>(skew); }

  // run calls this first: measurement then happens in page coordinates, and cut_own_image's
  // offsets start from zero masks and cuts.
  void whole_page() {
    image->width = image->page_width;
    image->height = image->page_height;
    image->row_bytes = image->page_row_bytes;
    image->bits = const_cast<uint16_t*>(static_cast<const uint16_t*>(image->page_bits));
    image->left_mask = image->right_mask = 0;
    image->cut_left = image->cut_right = image->cut_top = image->cut_bottom = 0;
  }

  // The table is rebuilt, not reused, because black_frame changes the geometry after the first
  // build. Width 1000 gives (1000 + 15) / 16 = 63 entries, or 126 bytes. A zero width still
  // allocates one entry.
  uint32_t make_skew() {
    if (skew != nullptr) work_release(skew);
    skew_entries = (static_cast<size_t>(image->width) + 15) / 16;
    skew = static_cast<uint16_t*>(work_alloc(std::max<size_t>(skew_entries, 1) * 2, false));
    if (skew == nullptr) return kFldNoMemory;
    std::memset(skew, 0, std::max<size_t>(skew_entries, 1) * 2);
    image->skew = line_skew(g);
    // One entry per 16-pixel column of the image: the cutters read the
    // line's drift at any column of it.
    skewt_mk(image->skew, skew, static_cast<uint32_t>(skew_entries * 2), image->width);
    return 0;
  }

  // Any one of these asks for a private cut: the key bits, a black frame, exact cut, a printed
  // field of the jikan kind, a byte-swapped page, or the pre-pixel step.
  bool wants_own_image() const {
    if ((Vesk_Moji_Recog_Key & (kKeyAlwaysCut | kKeyCutAndClean)) != 0) return true;
    if ((f->kind & kKindBlackFrame) != 0 || (f->mode_flags & kExactCut) != 0) return true;
    if ((f->kind & 0xFC) == 0x60 && (f->rcg_flags & kJikanField) != 0) return true;
    if ((image->flags & kPageBytes) != 0) return true;
    return fld_prepixel_asks(*f) != 0;
  }

  // The cut margins come from rows 3 and 4. Once the image is cut, every coordinate the field
  // keeps is moved into cut coordinates. A search limit at or left of the cut becomes 1 rather
  // than 0, because 0 marks an unset limit and the loop leaves such limits alone.
  uint32_t cut_own_image() {
    const uint32_t bytes =
        field_image_cut_size(*f, image, row_result(para.data(), 3), row_result(para.data(), 4));
    if (bytes == 0) return kFldError | 0xA04;
    own_bits = static_cast<uint16_t*>(work_alloc(bytes + 16, false));
    if (own_bits == nullptr) return kFldNoMemory;
    if (field_image_cut(image, own_bits) != 0) return kFldError | 0xA04;
    const int ox = image->cut_left, oy = image->cut_top;
    auto rel = [](int v, int o) { return std::max(0, v - o); };
    g.left_x = rel(g.left_x, ox);
    g.right_x = rel(g.right_x, ox);
    g.left_y = rel(g.left_y, oy);
    g.right_y = rel(g.right_y, oy);
    for (uint16_t* limit : {&f->search_left, &f->search_right, &f->prev_centre, &f->next_centre})
      if (*limit != 0) *limit = static_cast<uint16_t>(*limit <= ox ? 1 : *limit - ox);
    return fld_geometry_check(g, *image, row_result(para.data(), 8)) ? 0 : kFldBadGeometry;
  }

  // Answer 7 means the frame reader handled the field: run skips dispatch and retry but still runs
  // the post-step. Answers 3 and 4 mean no frame was found. The geometry is then taken from the
  // inner corners.
  uint32_t black_frame(uint16_t* call_word, bool& done) {
    FLD_FRAME_RESULT r{};
    const int answer = g_frame_reader(f, image, skew_table(), f->first_ccb, g.left_x, g.right_x,
                                      g.left_y, call_word, &r);
    if (answer == 7) {
      done = true;
      return 0;
    }
    if (answer == 3 || answer == 4) return kFldNoFrame;
    if (answer != 0) return static_cast<uint32_t>(answer);
    const FLDFMT_POINT(&c)[4] = r.inner;
    const int old_sum = f->corners[2].x + f->corners[0].x;
    g.left_x = (c[0].x + c[1].x + 1) / 2;
    g.right_x = (c[2].x + c[3].x + 1) / 2;
    g.left_y = (c[0].y + c[1].y + 1) / 2;
    g.right_y = (c[2].y + c[3].y + 1) / 2;
    f->height_used = f->char_height != 0 ? f->char_height : corner_height(c);
    f->frame_result = *call_word;
    // This is twice the move of the field's centre in page coordinates. Old corner x values 100
    // and 500 (sum 600), with cut_left 96 and new x 8 and 408, give 192 + 416 - 600 = 8, a move of
    // 4 pixels.
    f->frame_shift = static_cast<uint16_t>(2 * image->cut_left + (g.left_x + g.right_x) - old_sum);
    frame_left = std::min(r.outer[0].x, r.outer[1].x);
    frame_right = std::max(r.outer[2].x, r.outer[3].x);
    // The skew table must follow the new base line, so it is rebuilt before the geometry is
    // checked again.
    if (const uint32_t rc = make_skew(); rc != 0) return rc;
    return fld_geometry_check(g, *image, row_result(para.data(), 8)) ? 0 : kFldBadGeometry;
  }

  // This works only on a private cut, so the shared page image is never altered. Noise sizes are
  // tenths of a millimetre, with 254 tenths to an inch: 5 at 400 dpi gives 2000 / 254 = 7 dots.
  void clean_image() {
    if (own_bits == nullptr) return;
    // Tenths of a millimetre in dots.
    const uint32_t xs = f->noise_width * static_cast<uint32_t>(image->x_resolution) / 254;
    const uint32_t ys = f->noise_height * static_cast<uint32_t>(image->y_resolution) / 254;
    if (fld_prepixel_asks(*f) != 0) {
      fld_prepixel(*f, image->bits, image->row_bytes, image->width, image->height,
                   image->x_resolution, image->y_resolution, xs, ys);
    } else if ((Vesk_Moji_Recog_Key & kKeyCutAndClean) != 0) {
      fld_noise_filter(image->bits, image->row_bytes, image->width, image->height,
                       row_input(para.data(), 9), xs != 0 ? xs : row_result(para.data(), 10),
                       ys != 0 ? ys : row_result(para.data(), 11), row_result(para.data(), 12));
    }
  }

  uint32_t hand_route(uint16_t call_word_option, uint16_t* call_word) {
    (void)call_word_option;
    // Cuts the positions into the field's CCBs, then classifies them with tagen_rcg. A cutter
    // failure returns before classification.
    const uint32_t rc = fcut_hand(f, image, f->first_ccb, skew_table(), g.left_x, g.right_x,
                                  g.left_y, frame_left, frame_right, row_input(para.data(), 2),
                                  row_input(para.data(), 0), row_input(para.data(), 1), call_word);
    if (rc != 0) return rc;
    return tagen_rcg(f->first_ccb, image);
  }

  // Re-reads, one by one, the positions TYPECUTR cut but left undecided.
  void reread_singly() {
    // Walks the CCBs until one carries a last-of-field or last-of-call flag, so the chain must end
    // with one. Decided, unclassifiable, blank or nominal positions, and those with char_flags bit
    // 1, are left alone.
    CCB* c = f->first_ccb;
    for (;; ++c) {
      const bool skip = (c->state & (kCcbDecided | kCcbNotClassified)) != 0 ||
                        (c->image_state & (kPosBlank | kPosNominal)) != 0 ||
                        (c->char_flags & 0x0002) != 0;
      if (!skip) Moji1_CCB_Recog(c, 1, dic, image);
      if ((c->state & (kCcbLastOfField | kCcbLastOfCall)) != 0) break;
    }
  }

  uint32_t dispatch(uint16_t* call_word, FLD_CALL_BLOCK* block, bool& rejected_quietly) {
    const uint16_t row7 = row_input(para.data(), 7);
    // The reader is chosen by the kind byte with its low two bits masked off; an unlisted kind is
    // reported as kFldUnknownKind.
    switch (f->kind & 0xFC) {
      case 0x04: {
        // The grid's left edge from its top down, in the current image.
        const FLDFMT_POINT(&c)[4] = f->corners;
        const int ox = image->cut_left, oy = image->cut_top;
        // The mark reader gets the grid's top, bottom, left and right in the current image, which
        // is the cut when there is one.
        return omr_field(f, *image, c[0].y - oy, c[1].y - oy, std::min(c[0].x, c[1].x) - ox,
                         std::max(c[2].x, c[3].x) - ox);
      }
      case 0x08:
        return bar_field(f, *image, skew_table(), skew_entries, g.left_x, g.right_x, g.left_y);
      case 0x60: {
        if ((f->rcg_flags & kJikanField) != 0) {
          const int32_t rc = jikan_rcg(f, f->first_ccb, image, g.left_y, g.left_x, g.right_x,
                                       skew_table(), block);
          // A -2 from jikan_rcg is not an error. run turns it into fail(0): fallback boxes but no
          // record in the error ring.
          if (rc == -2) rejected_quietly = true;
          return rc == -2 ? 0 : static_cast<uint32_t>(rc);
        }
        // A hand cut applies only when the field is not also flagged to be cut outside.
        if ((f->cut_flags & kCutByHand) != 0 && (f->cut_flags & kCutOutside) == 0)
          return hand_route(0, call_word);
        uint32_t rc = typank_ctl(f, f->first_ccb, image, skew_table(), skew_entries, g.left_x,
                                 g.right_x, g.left_y, row7, 0);
        if (rc != 0) return rc;
        // Outside-cut fields are either classified as a whole, when the font selector gives 0x1C,
        // or re-read position by position.
        if ((f->cut_flags & kCutOutside) != 0) {
          if (printed_font_selector(f->cut_flags) == 0x1C) return tagen_rcg(f->first_ccb, image);
          reread_singly();
          return 0;
        }
        if (extra != 0) {
          // A nonzero shift from aligning the extra positions is treated as a field error.
          const int shift = ta_align_extras(f->first_ccb, static_cast<int>(built), f->positions,
                                            f->cut_flags & 3);
          if (shift != 0) return kFldError | 0xA01;
        }
        return 0;
      }
      case 0x50:
      case 0x90:
      case 0xA0:
        return hand_route(0, call_word);
      default:
        return kFldUnknownKind;
    }
  }

  // Rejected, evenly spaced positions and the field's record in the error
  // ring; answers `code`.
  uint32_t fail(uint32_t code) {
    // A field of more positions than CCBs has none to rewrite: the driver
    // writes its all-reject result itself.
    const bool rewrite = f->positions <= kFieldPositionLimit;
    // A field that fails before setup_ccb still needs its CCBs, so they are built here first.
    if (rewrite && !ccbs_built) {
      built = setup_ccb(f->first_ccb, f, dic, 0, &extra);
      ccbs_built = true;
    }
    const uint8_t* table = moji_code_table(dic);
    if (rewrite)
      fallback_ccb_boxes(f->first_ccb, g.left_x, g.right_x, g.left_y, f->height_used, f->positions,
                       skew_table(), skew != nullptr ? skew_entries : 0, table[kCodeBarReject]);
    // A zero code means the boxes were rewritten without an error; nothing is recorded.
    if (code == 0) return 0;
    uint8_t stored[kFldfmtStoredSize];
    fldfmt_write(*f, stored);
    return ocr_erset(kLogField, code, f->field_no, sizeof stored, stored);
  }

  uint32_t run(uint16_t* call_word, FLD_CALL_BLOCK* block) {
    whole_page();
    g = measure(f->corners);
    // The position limit is tested before anything else. Such a field gets no rewritten boxes (see
    // fail).
    if (f->positions > kFieldPositionLimit) return fail(kFldTooMany);
    // Corners whose bottom lies above their top give no height to read.
    if (f->corners[1].y < f->corners[0].y || f->corners[3].y < f->corners[2].y) {
      // Here height_used may be 0 when the field gives no character height.
      f->height_used = f->char_height;
      return fail(kFldBadGeometry);
    }
    f->height_used = f->char_height != 0 ? f->char_height : corner_height(f->corners);
    if (!fld_geometry_check(g, *image, row_result(para.data(), 8))) return fail(kFldBadGeometry);
    const bool own = wants_own_image();
    if (own) {
      if (const uint32_t rc = cut_own_image(); rc != 0) return fail(rc);
    }
    // The skew table and CCBs come after the private cut, because both depend on the cut's width
    // and coordinates.
    if (const uint32_t rc = make_skew(); rc != 0) return fail(rc);
    built = setup_ccb(f->first_ccb, f, dic, 0, &extra);
    ccbs_built = true;
    bool done = false;
    if ((f->kind & kKindBlackFrame) != 0) {
      if (const uint32_t rc = black_frame(call_word, done); rc != 0) return fail(rc);
    }
    if (!done) {
      clean_image();
      bool quiet = false;
      if (const uint32_t rc = dispatch(call_word, block, quiet); rc != 0) return fail(rc);
      // The post-step and the picture dump are skipped for a quietly rejected field.
      if (quiet) return fail(0);
      // Marks and bar codes are measured, not classified: nothing to retry.
      const bool measured = (f->kind & 0xFC) == 0x04 || (f->kind & 0xFC) == 0x08;
      if (!measured && (Vesk_Moji_Recog_Parameter & kParameterNoRetry) == 0)
        field_retry(f->first_ccb, image);
    }
    // This also runs when the black-frame reader answered 7.
    if (const uint32_t rc = fld_post_step(f, f->first_ccb, image); rc != 0) return fail(rc);
    // Only a field cut into its own image is dumped.
    if (own && (Vesk_Moji_Recog_Key & kKeyDumpPictures) != 0) {
      FLDFMT* one[1] = {f};
      dump_picture(one, 1, f->field_no);
    }
    return 0;
  }
};

}  // namespace

// A null reader restores the built-in kurowaku_rcg. The previous reader is returned so a caller
// can put it back.
BlackFrameReader set_black_frame_reader(BlackFrameReader reader) {
  BlackFrameReader old = g_frame_reader;
  g_frame_reader = reader != nullptr ? reader : kurowaku_rcg;
  return old;
}

bool fld_geometry_check(const FLD_GEOMETRY& g, const IMGDESC& image, uint16_t min_ratio) {
  if (image.bits == nullptr || image.width == 0 || image.height == 0) return false;
  // Rows must hold at least the image's width in bits.
  if (static_cast<uint32_t>(image.row_bytes) * 8 < image.width) return false;
  if (g.right_x <= g.left_x || g.right_x >= image.width) return false;
  if (g.left_y >= image.height || g.right_y >= image.height || g.left_y < 0 || g.right_y < 0)
    return false;
  if (image.width > kImageLimit) return false;
  if (g.left_y != g.right_y) {
    // A line must run at least min_ratio pixels across for each pixel it drifts: x 0..800 drifting
    // 4 gives 200.
    const int ratio = std::abs(g.right_x - g.left_x) / std::abs(g.left_y - g.right_y);
    if (ratio < min_ratio) return false;
  }
  return true;
}

namespace {
// Rows of the cut hold whole 16-bit words of its width, in multiples of 4
// bytes. A cut clamped to a page whose width is no whole number of words
// ends inside a word; counting its bytes down from the width would leave
// its last columns outside the rows.
uint32_t cut_row_bytes(int width) { return static_cast<uint32_t>(((width + 15) / 16 * 2 + 3) & ~3); }
}  // namespace

// This takes the corners' bounding box and widens it, then snaps it outward to whole 16-pixel
// words and clamps it to the page. Left 37 and right 250 become 32 and 255, so the width 224 gives
// 14 words, which is 28 bytes per row. It returns 0, with the cut fields untouched, for an empty
// page or box.
uint32_t field_image_cut_size(const FLDFMT& f, IMGDESC* image, int margin_x, int margin_y) {
  const FLDFMT_POINT(&c)[4] = f.corners;
  int left = std::min(c[0].x, c[1].x), right = std::max(c[2].x, c[3].x);
  int top = std::min(c[0].y, c[2].y), bottom = std::max(c[1].y, c[3].y);
  image->left_mask = image->right_mask = 0;
  if ((f.mode_flags & kExactCut) != 0) {
    left -= 1, right += 1, top -= 2, bottom += 2;
    // Exact cut only: the masks keep the first word's bits from the field's own left column and
    // the last word's bits through its right column. A right edge ending on a word boundary (m ==
    // 0) keeps the whole last word.
    image->left_mask = static_cast<uint16_t>(0xFFFF >> (std::max(left, 0) & 15));
    const auto m = static_cast<uint16_t>(~(0xFFFF >> ((right + 1) & 15)));
    image->right_mask = m == 0 ? 0xFFFF : m;
  } else {
    left -= margin_x, right += margin_x, top -= margin_y, bottom += margin_y;
  }
  const int width = image->page_width, height = image->page_height;
  if (width == 0 || height == 0 || image->page_bits == nullptr) return 0;
  left = std::max(0, left) & ~15;
  right = std::min(width - 1, (right | 15));
  top = std::clamp(top, 0, height - 1);
  bottom = std::clamp(bottom, 0, height - 1);
  if (right < left || bottom < top) return 0;
  image->cut_left = static_cast<uint16_t>(left);
  image->cut_right = static_cast<uint16_t>(right);
  image->cut_top = static_cast<uint16_t>(top);
  image->cut_bottom = static_cast<uint16_t>(bottom);
  const uint32_t row_bytes = cut_row_bytes(right - left + 1);
  return row_bytes * static_cast<uint32_t>(bottom - top + 1);
}

int field_image_cut(IMGDESC* image, uint16_t* buffer) {
  const int left = image->cut_left, right = image->cut_right;
  const int top = image->cut_top, bottom = image->cut_bottom;
  // This reads the bounds that field_image_cut_size stored, so that call must come first. An empty
  // box or a missing page answers 1.
  if (right < left || bottom < top || image->page_bits == nullptr) return 1;
  const uint32_t row_bytes = cut_row_bytes(right - left + 1);
  const int rows = bottom - top + 1;
  const size_t words = static_cast<size_t>(right - left + 1 + 15) / 16;
  const auto* page = static_cast<const uint8_t*>(image->page_bits);
  auto* out = reinterpret_cast<uint8_t*>(buffer);
  const bool swap = (image->flags & kPageBytes) != 0;
  for (int y = 0; y < rows; ++y) {
    // left is a multiple of 16, so each source row starts on a whole word at byte left / 8.
    const uint8_t* src = page + static_cast<size_t>(top + y) * image->page_row_bytes + left / 8;
    uint8_t* dst = out + static_cast<size_t>(y) * row_bytes;
    std::memset(dst, 0, row_bytes);
    const size_t n = std::min<size_t>(words * 2, row_bytes);
    // Pages flagged kPageBytes have each byte pair swapped while copying.
    if (swap) {
      for (size_t i = 0; i + 1 < n; i += 2) {
        dst[i] = src[i + 1];
        dst[i + 1] = src[i];
      }
    } else {
      std::memcpy(dst, src, n);
    }
    // left_mask is nonzero only after an exact cut, since 0xFFFF shifted by at most 15 is never 0.
    if (image->left_mask != 0 && n >= 2) {
      uint16_t w;
      std::memcpy(&w, dst, 2);
      w &= image->left_mask;
      std::memcpy(dst, &w, 2);
      std::memcpy(&w, dst + n - 2, 2);
      w &= image->right_mask;
      std::memcpy(dst + n - 2, &w, 2);
    }
  }
  // An exact cut more than four rows high also blanks its top two and bottom two rows.
  if (image->left_mask != 0 && rows > 4) {
    std::memset(out, 0, 2 * row_bytes);
    std::memset(out + static_cast<size_t>(rows - 2) * row_bytes, 0, 2 * row_bytes);
  }
  // From here the IMGDESC describes the cut, and cut_left and cut_top keep its offset on the page.
  image->width = static_cast<uint16_t>(right - left + 1);
  image->height = static_cast<uint16_t>(rows);
  image->row_bytes = static_cast<uint16_t>(row_bytes);
  image->bits = buffer;
  return 0;
}

uint32_t field_rcg(FLDFMT* field, DIC_LIST* dic, uint16_t* call_word, FLD_CALL_BLOCK* block) {
  ocr_log(3, kLogField, 0, field->field_no);
  if ((Vesk_Moji_Recog_Key & kKeyYieldPerField) != 0) std::this_thread::yield();
  *call_word = 0;
  // A field with no positions returns at once, with no boxes and no record.
  if (field->positions == 0) return 0;
  if (field->image == nullptr) {
    // Nothing to measure against: the geometry check's warning.
    IMGDESC none{};
    // A local 240-dpi image with no bits lets fail place boxes and record kFldBadGeometry.
    // field->image is reset to null because `none` dies with this block.
    none.x_resolution = none.y_resolution = 240;
    field->image = &none;
    FieldRun run;
    run.f = field;
    run.dic = dic;
    run.image = &none;
    run.para = fld_paratbl_data;
    run.g = measure(field->corners);
    field->height_used = field->char_height;
    const uint32_t rc = run.fail(kFldBadGeometry);
    field->image = nullptr;
    return rc;
  }
  FieldRun run;
  run.f = field;
  run.dic = dic;
  run.image = field->image;
  run.para = fld_paratbl_data;
  // The parameter table is converted to this image's resolution before any row of it is read.
  init_paratbl(run.para.data(), static_cast<uint32_t>(run.para.size()), field->image->x_resolution,
               field->image->y_resolution);
  const uint32_t rc = run.run(call_word, block);
  ocr_log(3, kLogField, 0x80, static_cast<int32_t>(rc));
  return rc;
}

}  // namespace glyphcore
