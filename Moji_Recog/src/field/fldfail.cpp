// What the driver does with fields it cannot read, or that a loaded
// recogniser would read: the fallback boxes of a failed field, the CCB
// reset and the rejected box of a field, the availability marking, and the
// recogniser passes (printed kanji with INKKANJI and overmark groups with
// MARKSENSE bound by name, the others as they run while their libraries
// are absent; the context pass has a file of its own).
// Also the retry of doubtful characters and the mixed-field reading.
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/dllbind.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/ctl/recognisers.h"

#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/handoff.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "platform/bitimage.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "outside/MARKSENSE/marksense.h"

namespace glyphcore {

void fallback_ccb_boxes(CCB* first, int left_x, int right_x, int centre_y, int height, int positions,
                        const int16_t* skew, size_t skew_entries, uint8_t bar_reject) {
  if (first == nullptr || positions <= 0) return;
  const int top = centre_y - height / 2;
  const int width = (right_x - left_x) / positions + 1;
  int x = left_x, y = top;
  CCB* out = first;
  for (CCB* c = first;; ++c) {
    const bool last = (c->state & kCcbLastOfField) != 0;
    if ((c->state & kCcbExtraPosition) == 0) {
      if (out != c) *out = *c;
      out->state = static_cast<uint16_t>((out->state & ~kCcbLastOfField) | 0x8010);
      out->image_state |= kPosNominal;
      out->position = static_cast<uint16_t>(out - first + 1);
      out->decided_count = 0;
      if ((out->kind & 0x30) != 0) {
        const uint16_t box[4] = {static_cast<uint16_t>(std::max(x, 0)), static_cast<uint16_t>(std::max(y, 0)),
                                 static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
        std::memcpy(out->cell, box, sizeof box);
        std::memcpy(out->ink, box, sizeof box);
        x += width;
        const size_t col = static_cast<size_t>(std::max(0, x - left_x) / 16);
        y = top + (skew != nullptr && col < skew_entries ? skew[col] : 0);
      } else if ((out->kind & 0x08) != 0) {
        out->decided_count = 1;
        out->decided[0].code = bar_reject;
      }
      ++out;
    }
    if (last) break;
  }
  if (out != first) (out - 1)->state |= kCcbLastOfField;
}

void ccb_reset(CCB& c) {
  c.state &= 0x1B00;
  c.mode &= 0x230C;
  c.spare4 = c.image_state = c.cut_work1 = c.cut_work2 = c.spare18 = 0;
  std::memset(c.ink, 0, sizeof c.ink + sizeof c.norm_box);
  c.image_row_bytes = c.cut_value = c.history = c.step = 0;
  c.decided_count = c.alt_count = c.output_count = 0;
  std::memset(c.decided, 0, 80);
  std::memset(&c.raw, 0, 656);
  std::memset(c.image, 0, sizeof c.image);
  c.image_state |= kPosBlank;
}

void field_box(const FLDFMT& f, uint16_t (&box)[4]) {
  const FLDFMT_POINT(&p)[4] = f.corners;
  const int x0 = std::min(p[0].x, p[1].x), y0 = std::min(p[0].y, p[2].y);
  const int x1 = std::max(p[2].x, p[3].x), y1 = std::max(p[1].y, p[3].y);
  box[0] = static_cast<uint16_t>(x0);
  box[1] = static_cast<uint16_t>(y0);
  box[2] = static_cast<uint16_t>(std::max(x1 - x0 + 1, 1));
  box[3] = static_cast<uint16_t>(std::max(y1 - y0 + 1, 1));
}

namespace {

template <class F>
void each_ccb(FLDFMT& f, F&& fn) {
  if (f.first_ccb == nullptr) return;
  for (uint16_t i = 0; i < f.positions && i < kFieldPositionLimit; ++i) fn(f.first_ccb[i]);
}

}  // namespace

void field_reject_boxes(FLDFMT* chain, int n) {
  for (FLDFMT* f = chain; f != nullptr && n != 0; f = f->next, n = n > 0 ? n - 1 : n) {
    uint16_t box[4];
    field_box(*f, box);
    each_ccb(*f, [&](CCB& c) {
      ccb_reset(c);
      c.state |= 0x8010;
      c.image_state = static_cast<uint16_t>((c.image_state & ~kPosBlank) | kPosNominal);
      std::memcpy(c.cell, box, sizeof box);
      std::memcpy(c.ink, box, sizeof box);
    });
  }
}

void field_reject_box_plain(FLDFMT* f) {
  uint16_t box[4];
  field_box(*f, box);
  each_ccb(*f, [&](CCB& c) {
    ccb_reset(c);
    std::memcpy(c.cell, box, sizeof box);
    std::memcpy(c.ink, box, sizeof box);
    c.state |= kCcbDecided;
  });
}

void fld_mark_availability(FLDFMT** list, uint16_t suppress) {
  // Each library is asked once per batch, and only when a field wants it:
  // a presence test loads and frees the library.
  enum class Known { Unasked, Yes, No };
  Known classread = Known::Unasked, loosehand = Known::Unasked, marksense = Known::Unasked;
  auto ask = [](Known& k, bool (*test)()) {
    if (k == Known::Unasked) k = test() ? Known::Yes : Known::No;
    return k == Known::Yes;
  };
  auto give = [&](FLDFMT* f, uint16_t bits) { f->options |= static_cast<uint16_t>(bits & ~suppress); };
  for (FLDFMT** p = list; *p != nullptr; ++p) {
    FLDFMT* f = *p;
    if (!fld_enabled(*f)) continue;
    if (fld_plain_kanji(*f)) {
      const uint16_t bits = ask(classread, classread_present) ? kWantClassread | kHaveClassread : kWantClassread;
      for (FLDFMT* c = f; c != nullptr; c = c->next) give(c, bits);
    }
    if (fld_free_pitch(*f)) {
      // LOOSEHAND calls CLASSREAD: it counts as present only with it.
      const uint16_t bits = ask(loosehand, loosehand_present) ? kWantLoosehand | kHaveLoosehand : kWantLoosehand;
      for (FLDFMT* c = f; c != nullptr; c = c->next) give(c, bits);
    }
    if (fld_overmark(*f) && f->group_pos <= 1) {
      const uint16_t bits = ask(marksense, marksense_present) ? kWantMarksense | kHaveMarksense : kWantMarksense;
      give(f, bits);
      for (FLDFMT* c = f->next; c != nullptr && c->overmark_group == f->overmark_group; c = c->next)
        give(c, bits);
    }
  }
}

int pass_printed_kanji(FLDFMT** list) {
  constexpr int kLogPrintedKanji = 0x8718;
  bool any = false;
  for (FLDFMT** p = list; *p != nullptr && !any; ++p) any = judge_typeknj_field(*p, 0) != 0;
  if (!any) return 1;  // nothing for INKKANJI to read
  ocr_log(7, kLogPrintedKanji, 0, 0);
  plat::Module slot = nullptr;
  const auto entry = reinterpret_cast<InkKanjiMainFn>(Get_Dll_Function_Address(&slot, kInkKanjiLibrary, kInkKanjiEntry));
  const uint32_t status = entry != nullptr ? entry(list) : 1;
  // Missing or failed: its fields become rejected boxes.
  if (status != 0)
    for (FLDFMT** p = list; *p != nullptr; ++p)
      if (judge_typeknj_field(*p, 0) != 0) field_reject_boxes(*p, 1);
  if (slot != nullptr) Get_Dll_Function_Address(&slot, nullptr, nullptr);
  ocr_log(7, kLogPrintedKanji, 0x80, static_cast<int32_t>(status));
  return status != 0 ? 1 : 0;
}

namespace {

constexpr int kLogOvermark = 0x8716;
constexpr const char* kMarksenseLibrary = "MARKSENSE.dll";
constexpr const char* kOvermarkEntry = "Vesk_overmark_main";
constexpr uint32_t kOvermarkNoResult = 0x80000000u;
// As MARKSENSE declares it, so that the call has the entry's own type.
using OvermarkMainFn = decltype(&Vesk_overmark_main);

bool overmark_head(const FLDFMT& f) { return fld_overmark(f) && f.group_pos <= 1; }

// Writes one result per CCB of the field, from `values` at `k` onwards, or
// "no usable result" for each when there are none.
void write_overmark(FLDFMT& f, const uint32_t* values, size_t count, size_t& k) {
  uint16_t box[4];
  field_box(f, box);
  each_ccb(f, [&](CCB& c) {
    const uint32_t v = values != nullptr && k < count ? values[k] : kOvermarkNoResult;
    ++k;
    if (v == 0) c.image_state |= kPosBlank;
    if ((v >> 24) == 0x80) c.state |= kCcbRejected;
    if ((v & 0xFFFF) != 0) {
      c.decided_count = 1;
      c.decided[0] = {static_cast<uint16_t>(v & 0xFFFF), 0};
    } else {
      c.decided_count = 0;
    }
    c.state |= kCcbDecided;
    c.mode |= 0x4000;
    c.cut_work1 |= 0x0040;
    std::memcpy(c.cell, box, sizeof box);
    std::memcpy(c.ink, box, sizeof box);
  });
}

bool has_results(const FLDFMT& f) {
  return f.first_ccb != nullptr && (f.first_ccb->state & kCcbDecided) != 0;
}

}  // namespace

bool marksense_present() {
  plat::Module slot = nullptr;
  const bool found = Get_Dll_Function_Address(&slot, kMarksenseLibrary, kOvermarkEntry) != nullptr;
  if (slot != nullptr) Get_Dll_Function_Address(&slot, nullptr, nullptr);
  return found;
}

int pass_overmark(FLDFMT** list) {
  ocr_log(7, kLogOvermark, 0, 0);
  plat::Module slot = nullptr;
  const auto entry =
      reinterpret_cast<OvermarkMainFn>(Get_Dll_Function_Address(&slot, kMarksenseLibrary, kOvermarkEntry));
  int written = 0;
  for (FLDFMT** p = list; *p != nullptr; ++p) {
    FLDFMT* head = *p;
    if (!overmark_head(*head) || has_results(*head)) continue;
    std::vector<FLDFMT*> group{head};
    bool second_head = false;
    for (FLDFMT* f = head->next; f != nullptr && f->overmark_group == head->overmark_group; f = f->next) {
      if (overmark_head(*f)) second_head = true;
      group.push_back(f);
    }
    if (second_head) continue;
    size_t n = 0;
    for (const FLDFMT* f : group) n += std::min<size_t>(f->positions, kFieldPositionLimit);
    std::vector<uint32_t> results(n, 0);
    const uint32_t* values = nullptr;
    if (entry != nullptr && n != 0) {
      const uint32_t status = entry(head, results.data(), static_cast<uint32_t>(n));
      if (status != 0)
        ocr_erset(kLogOvermark, status, static_cast<int32_t>(status), static_cast<uint32_t>(4 * n),
                  results.data());
      else
        values = results.data();
    }
    size_t k = 0;
    for (FLDFMT* f : group) {
      write_overmark(*f, values, n, k);
      ++written;
    }
  }
  // Overmark fields that no group gave results: none usable.
  for (FLDFMT** p = list; *p != nullptr; ++p) {
    if (!fld_overmark(**p) || has_results(**p)) continue;
    size_t k = 0;
    write_overmark(**p, nullptr, 0, k);
    ++written;
  }
  if (slot != nullptr) Get_Dll_Function_Address(&slot, nullptr, nullptr);
  ocr_log(7, kLogOvermark, 0x80, written);
  return written;
}


namespace {

// One connected piece of ink inside a character's box.
struct Piece {
  int x0, y0, x1, y1;
  int pixels;
  std::vector<std::pair<int, int>> at;
};

// The 8-connected pieces of ink inside the box (x, y, w, h) of the image.
std::vector<Piece> label_box(const IMGDESC& image, int x, int y, int w, int h, size_t capacity) {
  std::vector<Piece> out;
  if (image.bits == nullptr) return out;
  const auto* bits = reinterpret_cast<const uint8_t*>(image.bits);
  auto ink = [&](int px, int py) {
    return px >= 0 && py >= 0 && px < image.width && py < image.height &&
           plat::bits::get_w(bits, image.row_bytes, px, py);
  };
  std::vector<uint8_t> seen(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (int yy = 0; yy < h; ++yy) {
    for (int xx = 0; xx < w; ++xx) {
      const size_t k = static_cast<size_t>(yy) * static_cast<size_t>(w) + static_cast<size_t>(xx);
      if (seen[k] != 0 || !ink(x + xx, y + yy)) continue;
      if (out.size() >= capacity) return out;
      Piece p{xx, yy, xx, yy, 0, {}};
      std::vector<std::pair<int, int>> stack = {{xx, yy}};
      seen[k] = 1;
      while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        p.at.push_back({cx, cy});
        ++p.pixels;
        p.x0 = std::min(p.x0, cx), p.x1 = std::max(p.x1, cx);
        p.y0 = std::min(p.y0, cy), p.y1 = std::max(p.y1, cy);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = cx + dx, ny = cy + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            const size_t n = static_cast<size_t>(ny) * static_cast<size_t>(w) + static_cast<size_t>(nx);
            if (seen[n] != 0 || !ink(x + nx, y + ny)) continue;
            seen[n] = 1;
            stack.push_back({nx, ny});
          }
      }
      out.push_back(std::move(p));
    }
  }
  return out;
}

uint16_t retry_row(const std::array<uint8_t, 288>& t, int row, bool converted) {
  return le16(t.data() + row * kParamRowSize + (converted ? 18 : 16));
}

bool retry_qualifies(const CCB& c, const std::array<uint8_t, 288>& t, int side) {
  if ((c.state & (kCcbDecided | kCcbRejected)) != (kCcbDecided | kCcbRejected)) return false;
  if ((c.state & kCcbNotClassified) != 0 || (c.mode & 0x0080) != 0) return false;
  if ((c.image_state & (kPosBlank | kPosNominal)) != 0) return false;
  if (c.ink[2] == 0 || c.ink[3] == 0 || c.ink[2] > side || c.ink[3] > side) return false;
  uint32_t mask = 0;
  switch (c.kind & 0xFC) {
    case 0xA0:
      mask = retry_row(t, 6, false);
      break;
    case 0x60:
      if (printed_font_selector(c.cut_flags) != 0x1C) return false;
      mask = retry_row(t, 7, false);
      break;
    case 0x90:
      mask = (static_cast<uint32_t>(retry_row(t, 8, false)) << 16) | retry_row(t, 9, false);
      break;
    default:
      return false;
  }
  return (mask & tagen_ccb_rd_mod(&c)) != 0;
}

// Re-reads one doubtful character from its remaining pieces; true when a
// reading replaced the CCB's.
bool retry_one(CCB& c, const IMGDESC& image, const std::array<uint8_t, 288>& t, int side) {
  std::vector<Piece> pieces = label_box(image, c.ink[0], c.ink[1], c.ink[2], c.ink[3], retry_row(t, 5, false));
  if (pieces.empty()) return false;
  int attempts = retry_row(t, 10, false);
  if ((c.kind & 0xFC) == 0xA0) {
    const uint8_t* record = ccb_class_record(&c);
    if (record != nullptr && (record[2] & 0x80) != 0) attempts += retry_row(t, 11, false);
  }
  const int nw = c.size_width != 0 ? c.size_width : retry_row(t, 0, true);
  const int nh = c.size_height != 0 ? c.size_height : retry_row(t, 1, true);
  const int area = retry_row(t, 2, true);
  const size_t stride = static_cast<size_t>(side) / 8;
  std::vector<uint16_t> work(stride / 2 * static_cast<size_t>(side));
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const size_t before = pieces.size();
    if (attempt == 0) {
      // A piece longer than a speck that the pixel count alone takes is a
      // short stroke (ﾐ is three of them): when every piece would go and one
      // is such a stroke, they are the character itself, which stays as read.
      // Print has no pen's scratches, so in a printed field such a stroke is
      // always the character's own (the tick of ｿ, the dots of ﾎ, the ticks
      // of ﾂ): taken away, the rest reads confidently as another character
      // (ｿ as ﾉ) and a doubtful position would come back as read.
      const bool printed = (c.kind & 0xFC) == 0x60;
      auto speck = [&](const Piece& p) { return p.x1 - p.x0 + 1 <= nw && p.y1 - p.y0 + 1 <= nh; };
      auto taken = [&](const Piece& p) {
        return speck(p) ||
               (!printed && p.x1 - p.x0 + 1 <= area && p.y1 - p.y0 + 1 <= area && p.pixels <= area);
      };
      if (std::all_of(pieces.begin(), pieces.end(), taken) && !std::all_of(pieces.begin(), pieces.end(), speck))
        return false;
      std::erase_if(pieces, taken);
      if (pieces.size() == before) continue;  // passed over
    } else {
      if (pieces.size() <= 1) return false;
      auto largest = std::max_element(pieces.begin(), pieces.end(),
                                       [](const Piece& a, const Piece& b) { return a.pixels < b.pixels; });
      pieces.erase(largest);
    }
    std::fill(work.begin(), work.end(), 0);
    int x0 = side, y0 = side, x1 = -1, y1 = -1;
    for (const Piece& p : pieces)
      for (auto [px, py] : p.at) {
        plat::bits::set_w(reinterpret_cast<uint8_t*>(work.data()), stride, px, py, true);
        x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
      }
    if (x1 < 0) {
      c.image_state |= kPosBlank;
      c.state = static_cast<uint16_t>((c.state & ~kCcbRejected) | kCcbDecided);
      return true;
    }
    IMGDESC w{};
    w.x_resolution = image.x_resolution;
    w.y_resolution = image.y_resolution;
    w.width = w.height = static_cast<uint16_t>(side);
    w.row_bytes = static_cast<uint16_t>(stride);
    w.bits = work.data();
    auto copy = std::make_unique<CCB>(c);
    const uint16_t box[4] = {static_cast<uint16_t>(x0), static_cast<uint16_t>(y0),
                             static_cast<uint16_t>(x1 - x0 + 1), static_cast<uint16_t>(y1 - y0 + 1)};
    std::memcpy(copy->cell, box, sizeof box);
    std::memcpy(copy->ink, box, sizeof box);
    // Its image is cut again from the work image: no held form, not ready.
    copy->image_state &= static_cast<uint16_t>(~0x000E);
    Moji1_CCB_Recog(copy.get(), 1, c.dic, &w);
    if ((copy->state & (kCcbRejected | kCcbError)) == 0 && (copy->state & kCcbDecided) != 0) {
      const uint16_t kept = static_cast<uint16_t>(c.state & 0x1B00);
      const int ox = c.ink[0], oy = c.ink[1];
      const CCB& r = *copy;
      c.state = static_cast<uint16_t>((r.state & ~0x1B00) | kept);
      c.image_state = r.image_state;
      for (int k = 0; k < 4; ++k) c.ink[k] = r.ink[k];
      c.ink[0] = static_cast<uint16_t>(c.ink[0] + ox);
      c.ink[1] = static_cast<uint16_t>(c.ink[1] + oy);
      std::memcpy(c.decided, r.decided, sizeof c.decided + sizeof c.alternatives);
      c.decided_count = r.decided_count;
      c.alt_count = r.alt_count;
      c.output_count = r.output_count;
      c.raw = r.raw;
      c.feature_length = r.feature_length;
      std::memcpy(c.features, r.features, sizeof c.features);
      std::memcpy(c.image, r.image, sizeof c.image);
      return true;
    }
  }
  return false;
}

}  // namespace

uint32_t field_retry(CCB* ccbs, const IMGDESC* image) {
  ocr_log(7, kLogRetry, 0, 0);
  if (ccbs == nullptr || image == nullptr || image->bits == nullptr) return 0;
  std::array<uint8_t, 288> t = fld_retry_paratbl_data;
  init_paratbl(t.data(), static_cast<uint32_t>(t.size()), image->x_resolution, image->y_resolution);
  const int side = (std::max<int>({retry_row(t, 3, true), retry_row(t, 4, true), 16}) + 15) / 16 * 16;
  int replaced = 0;
  for (CCB* c = ccbs;; ++c) {
    if (retry_qualifies(*c, t, side) && retry_one(*c, *image, t, side)) ++replaced;
    if ((c->state & (kCcbLastOfField | kCcbLastOfCall)) != 0) break;
  }
  ocr_log(7, kLogRetry, 0x80, replaced);
  return 0;
}

bool mixed_class_close(const CCB& c) {
  if (c.raw.count < 2 || c.class_table == nullptr) return false;
  const float margin = c.margin != 0.0f ? c.margin : c.class_table[c.raw.cand[0].row].margin;
  return tag_rjcchk(c.kind, c.raw.count, 0, 0.0f, margin, c.raw.cand, c.class_table) != 0;
}

uint32_t mixed_field_read(FLDFMT* field, CCB* ccbs, const IMGDESC* image, uint16_t option) {
  if (field == nullptr || ccbs == nullptr || (field->cut_flags & 0x0020) == 0) return 0;
  ocr_log(7, kLogMixed, 0, field->field_no);
  const bool classify = (field->cut_flags & 0x0001) != 0;
  // Size limits: the field's, or the defaults where it gives none.
  uint16_t max_w = field->mixed_width, max_h = field->mixed_height;
  if (!classify) {
    if (max_w == 0) max_w = ccb_convert_dots('X', le16(fld_paratbl_data.data() + 5 * kParamRowSize + 16), image);
    if (max_h == 0) max_h = ccb_convert_dots('Y', le16(fld_paratbl_data.data() + 6 * kParamRowSize + 16), image);
  }
  for (CCB* c = ccbs;; ++c) {
    const bool last = (c->state & (kCcbLastOfField | kCcbLastOfCall)) != 0;
    const bool skip = (c->state & kCcbNotClassified) != 0 || (c->char_flags & 0x0002) != 0 ||
                      (c->image_state & (kPosBlank | kPosNominal)) != 0;
    if (!skip) {
      bool read = true;
      if ((option & 1) != 0) c->state |= kCcbRejected;
      else if ((max_w != 0 && c->ink[2] > max_w) || (max_h != 0 && c->ink[3] > max_h)) read = false;
      if (read) {
        c->cut_work1 |= 0x0004;
        if ((c->state & kCcbRejected) != 0) c->cut_work2 |= 0x0001;
        // On a position read both ways, state bit 0 speaks only of the
        // printed copy (the result editor forces a reject on it); the mark
        // the classifier leaves on every character it decided would force
        // every such position.
        c->state &= static_cast<uint16_t>(~0x0001);
        // The copy: the same character as a printed ANK one.
        auto copy = std::make_unique<CCB>(*c);
        CCB& p = *copy;
        p.state = 0x1004;
        p.mode &= 0x008C;
        p.kind = 0x60;
        p.cut_flags = classify ? 0x1C : 0x03;
        if (classify) p.mode |= kModeDictionary;
        p.threshold = p.margin = 0;
        p.class_word14 = 0;
        p.decided_count = p.alt_count = 0;
        std::memset(p.decided, 0, sizeof p.decided + sizeof p.alternatives);
        uint32_t rc = 0;
        const CCB_CODE* list = p.alternatives;
        uint16_t count = 0;
        if (classify) {
          p.image_state &= static_cast<uint16_t>(~0x000E);
          rc = tagen_rcg(&p, image);
          list = p.decided;
          count = p.decided_count;
        } else {
          rc = typank_ctl(nullptr, &p, const_cast<IMGDESC*>(image), nullptr, 0, p.cell[0],
                          p.cell[0] + p.cell[2] - 1, p.cell[1] + p.cell[3] / 2, option, 1);
          count = p.alt_count;
        }
        if (rc != 0) return rc;
        count = std::min<uint16_t>(count, 4);
        c->alt_count = count;
        for (uint16_t k = 0; k < count; ++k) c->alternatives[k] = list[k];
        if (count == 0 || (p.state & kCcbRejected) != 0) c->state |= kCcbExtraPosition;
        // A classified copy whose first class lies too close to the next
        // class tells the kind decision that its printed reading is weak.
        if (classify && count != 0 && mixed_class_close(p)) c->state |= 0x0001;
      }
    }
    if (last) break;
  }
  return 0;
}

}  // namespace glyphcore
