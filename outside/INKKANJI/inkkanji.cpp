// The control entry: finds the member, cuts each printed-kanji field into
// characters and reads them (see inkkanji.h).
#include "outside/INKKANJI/inkkanji.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <type_traits>

#include "Moji_Recog/src/fieldrcg.h"
#include "Moji_Recog/src/handoff.h"
#include "Moji_Recog/src/dicfile.h"
#include "platform/bitimage.h"
#include "platform/files.h"
#include "platform/jiscode.h"
#include "platform/registry.h"

namespace inkkanji {
namespace {

using namespace glyphcore;

constexpr uint32_t kWanted = 20;
// The printed-Japanese categories of a field (IKJ, INM, ILA, ISA, IKT, IHR,
// ISM).
constexpr uint32_t kCatKanji = 0x80000000u, kCatDigit = 0x40000000u, kCatLatin = 0x20000000u,
                   kCatSymbol = 0x10000000u, kCatKatakana = 0x08000000u, kCatHiragana = 0x04000000u,
                   kCatDash = 0x02000000u;
constexpr uint32_t kCatPrinted = 0xFE000000u;
// A free field's character is at most this many line heights wide.
constexpr double kWidestCell = 1.25;

// ------------------------------------------------------------------ member

// The member of the first open set that has one, kept while its file stays
// the same (path, size and time).
struct Cached {
  std::string path;
  uint64_t size = 0;
  std::filesystem::file_time_type time{};
  Member member;
};
std::mutex g_lock;
std::optional<Cached> g_cached;

std::optional<std::string> member_path() {
  HKEY root = Vesk_MojiRecog_hKey;
  char config[512];
  if (Vesk_MojiRecog_GetRegPath_Dictionaries(&root, config, sizeof config) == 0) return std::nullopt;
  std::vector<std::string> sets;
  if (plat::reg_list_keys(root, config, sets) != 0) return std::nullopt;
  for (const std::string& set : sets) {
    const std::string key = std::string(config) + "\\" + set;
    if (plat::reg_get_dword(root, key.c_str(), "Open Flag", 0) != 1) continue;
    const std::string install = plat::reg_get_string(root, key.c_str(), "Install Path", "");
    if (install.empty()) continue;
    std::string resolved;
    if (plat::resolve_path(install + "\\" + kMemberName, resolved) != 0) continue;
    if (plat::file_exists(resolved)) return resolved;
  }
  return std::nullopt;
}

// The member, or null; the lock is held by the caller for as long as it
// reads the member.
const Member* member_locked() {
  const std::optional<std::string> path = member_path();
  if (!path) return nullptr;
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(*path, ec);
  if (ec) return nullptr;
  const auto time = std::filesystem::last_write_time(*path, ec);
  if (ec) return nullptr;
  if (g_cached && g_cached->path == *path && g_cached->size == size && g_cached->time == time)
    return &g_cached->member;
  g_cached.reset();
  std::vector<uint8_t> bytes;
  if (plat::read_file(*path, bytes) != 0) return nullptr;
  Cached c;
  if (member_open(std::move(bytes), c.member) != 0) return nullptr;
  c.path = *path;
  c.size = size;
  c.time = time;
  g_cached = std::move(c);
  return &g_cached->member;
}

// ------------------------------------------------------------------ image

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  int right() const { return x + w - 1; }
  int bottom() const { return y + h - 1; }
};

// The field's part of the page, copied into word order (the order the
// library's normaliser reads) whichever order the page has.
class Page {
 public:
  Page(const IMGDESC& page, const Box& area)
      : origin_x_(area.x), origin_y_(area.y), w_(area.w), h_(area.h),
        stride_(plat::bits::word_order_stride(area.w)), bits_(stride_ * static_cast<size_t>(area.h) + 2, 0) {
    const auto* src = static_cast<const uint8_t*>(page.page_bits);
    const bool bytes = (page.flags & 0x0100) != 0;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const int px = x + area.x, py = y + area.y;
        const bool b = bytes ? plat::bits::get_b(src, page.page_row_bytes, px, py)
                             : plat::bits::get_w(src, page.page_row_bytes, px, py);
        if (b) plat::bits::set_w(bits_.data(), stride_, x, y, true);
      }
    view_.x_resolution = page.x_resolution;
    view_.y_resolution = page.y_resolution;
    view_.width = static_cast<uint16_t>(w_);
    view_.height = static_cast<uint16_t>(h_);
    view_.row_bytes = static_cast<uint16_t>(stride_);
    view_.bits = reinterpret_cast<uint16_t*>(bits_.data());
    view_.page_width = view_.width;
    view_.page_height = view_.height;
    view_.page_row_bytes = view_.row_bytes;
    view_.page_bits = bits_.data();
  }
  bool black(int x, int y) const { return plat::bits::get_w(bits_.data(), stride_, x, y); }
  int width() const { return w_; }
  int height() const { return h_; }
  int origin_x() const { return origin_x_; }
  int origin_y() const { return origin_y_; }
  const IMGDESC& view() const { return view_; }
  // The box of the ink inside `area`; width 0 when there is none.
  Box ink(const Box& area) const {
    int x0 = area.right() + 1, y0 = area.bottom() + 1, x1 = -1, y1 = -1;
    for (int y = area.y; y <= area.bottom(); ++y)
      for (int x = area.x; x <= area.right(); ++x)
        if (black(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    if (x1 < 0) return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }

 private:
  int origin_x_, origin_y_, w_, h_;
  size_t stride_;
  std::vector<uint8_t> bits_;
  IMGDESC view_{};
};

// The field's box on the page from its corners, or nullopt when the page is
// missing or the box leaves it.
std::optional<Box> field_box(const FLDFMT& f) {
  const IMGDESC* page = f.image;
  if (page == nullptr || page->page_bits == nullptr || page->page_width == 0 || page->page_height == 0)
    return std::nullopt;
  const size_t need = (page->flags & 0x0100) != 0 ? (page->page_width + 7u) / 8u
                                                  : plat::bits::word_order_stride(page->page_width);
  if (page->page_row_bytes < need) return std::nullopt;
  int x0 = std::numeric_limits<int>::max(), y0 = x0, x1 = -1, y1 = -1;
  for (const FLDFMT_POINT& p : f.corners) {
    x0 = std::min<int>(x0, p.x), y0 = std::min<int>(y0, p.y);
    x1 = std::max<int>(x1, p.x), y1 = std::max<int>(y1, p.y);
  }
  if (x1 <= x0 || y1 <= y0 || x1 >= page->page_width || y1 >= page->page_height) return std::nullopt;
  return Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// ------------------------------------------------------------------ reading

// The printed-Japanese kind of a class by its JIS code, as the field
// categories IKJ ... ISM name them: kanji (with the iteration and closing
// marks that stand in for kanji), full-width digits, Latin letters,
// katakana, hiragana, the long-vowel and dash marks, and other symbols.
uint32_t printed_kind(uint16_t sjis) {
  const uint16_t jis = plat::sjis_to_jis(sjis);
  const unsigned row = jis >> 8, cell = jis & 0xFF;
  if (row >= 0x30 || (row == 0x21 && cell >= 0x38 && cell <= 0x3B)) return kCatKanji;
  if (row == 0x23 && cell >= 0x30 && cell <= 0x39) return kCatDigit;
  if (row == 0x23) return kCatLatin;
  if (row == 0x25) return kCatKatakana;
  if (row == 0x24) return kCatHiragana;
  // ー is written in katakana words as well as for a dash.
  if (row == 0x21 && cell == 0x3C) return kCatDash | kCatKatakana;
  // ― ‐ －: the dashes and the minus.
  if (row == 0x21 && (cell == 0x3D || cell == 0x3E || cell == 0x5D)) return kCatDash;
  return kCatSymbol;
}

// A field's category word is 32 bits: the printed kinds sit in its high
// word, the classes' own category bits (0x8000 every class) in its low
// word. A field naming printed kinds reads only classes of those kinds.
bool row_in_category(const CMP_CODETBL& row, uint32_t category) {
  if ((category & kCatPrinted) != 0 && (printed_kind(row.sjis) & category) != 0) return true;
  return (row.category & category & 0xFFFFu) != 0;
}

// One character's reading: raw candidates as rows of the member's table.
struct Reading {
  uint32_t count = 0;
  CCB_CAND cand[kWanted]{};
  float first() const { return count != 0 ? cand[0].distance : std::numeric_limits<float>::max(); }
};

class Reader {
 public:
  Reader(const Member& m, const IMGDESC& image, const CCB& model, uint32_t category)
      : m_(m), image_(image), model_(model) {
    for (uint32_t i = 0; i < m.rows; ++i) {
      const CMP_CODETBL& row = m.holder.class_table[i];
      if ((row.flags & (kRowExcluded | kRowNeverCandidate)) != 0) continue;
      if (!row_in_category(row, category)) continue;
      list_.push_back(&row);
    }
    list_.push_back(nullptr);
  }

  // Normalises, measures and compares the ink in `ink` as a kanji.
  Reading read(const Box& ink) {
    Reading r;
    if (ink.w <= 0 || list_.size() < 2) return r;
    work_ = model_;
    CCB& c = work_;
    c.ink[0] = static_cast<uint16_t>(ink.x);
    c.ink[1] = static_cast<uint16_t>(ink.y);
    c.ink[2] = static_cast<uint16_t>(ink.w);
    c.ink[3] = static_cast<uint16_t>(ink.h);
    c.image_state &= static_cast<uint16_t>(~0x000F);
    // Measured as the library measures a kanji: its kind's normaliser and
    // its 64-dot square image.
    c.kind = static_cast<uint16_t>((c.kind & ~0xFCu) | 0x90u);
    c.engine = kKanjiEngine;
    if (tagen_img_cut(&c, 4, &image_) != 0 || (c.image_state & kPosBlank) != 0) return r;
    float features[kBayesKanjiMaxDimension] = {};
    FTR_REQ q{};
    q.x = c.norm_box[0];
    q.y = c.norm_box[1];
    q.width = c.norm_box[2];
    q.height = c.norm_box[3];
    q.image = c.image;
    q.row_bytes = c.image_row_bytes;
    q.output = features;
    q.matrix = m_.projection;
    q.raw_dimension = 392;
    q.out_dimension = m_.dimension;
    if (get_ftr_hkanji(&q) != 0) return r;
    CCB_CAND out[kWanted];
    const uint32_t n = Vesk_MjRcg_HFreeKanji_Compare(features, list_.data(), &m_.holder, kWanted, out);
    for (uint32_t i = 0; i < n && i < kWanted; ++i) {
      if (out[i].row >= list_.size() - 1) break;
      r.cand[r.count++] = {static_cast<uint32_t>(list_[out[i].row] - m_.holder.class_table), out[i].distance};
    }
    return r;
  }

 private:
  static constexpr int kBayesKanjiMaxDimension = 120;
  static constexpr uint16_t kKanjiEngine = 0x40;
  const Member& m_;
  const IMGDESC& image_;
  const CCB& model_;
  CCB work_{};
  std::vector<const CMP_CODETBL*> list_;
};

// A free field's characters: the text line's band, the inked column runs
// within it, and the joining of runs into characters that the dictionary
// reads best.
std::vector<Box> cut_free(const Page& page, const Box& field, Reader& reader, float offset,
                          std::vector<Reading>& readings) {
  const Box line = page.ink(field);
  if (line.w == 0) return {};
  std::vector<std::pair<int, int>> runs;
  for (int x = line.x; x <= line.right();) {
    auto inked = [&](int cx) {
      for (int y = line.y; y <= line.bottom(); ++y)
        if (page.black(cx, y)) return true;
      return false;
    };
    if (!inked(x)) {
      ++x;
      continue;
    }
    const int start = x;
    while (x <= line.right() && inked(x)) ++x;
    runs.emplace_back(start, x - 1);
  }
  const size_t n = runs.size();
  const int widest = std::max(1, static_cast<int>(kWidestCell * line.h));
  // best[j]: the cheapest joining of runs 0 .. j-1; from[j] its last start.
  std::vector<double> best(n + 1, std::numeric_limits<double>::infinity());
  std::vector<size_t> from(n + 1, 0);
  std::map<std::pair<size_t, size_t>, Reading> read;
  std::map<std::pair<size_t, size_t>, Box> boxes;
  best[0] = 0;
  for (size_t j = 1; j <= n; ++j) {
    for (size_t i = j; i-- > 0;) {
      const int width = runs[j - 1].second - runs[i].first + 1;
      if (width > widest && i + 1 < j) break;
      if (!std::isfinite(best[i])) continue;
      const Box ink = page.ink({runs[i].first, line.y, width, line.h});
      Reading r = reader.read(ink);
      const double cost = r.count != 0 ? static_cast<double>(r.first()) - offset : 1.0e6;
      if (best[i] + cost < best[j]) best[j] = best[i] + cost, from[j] = i;
      read[{i, j}] = r;
      boxes[{i, j}] = ink;
    }
  }
  std::vector<Box> cells;
  std::vector<Reading> chosen;
  for (size_t j = n; j > 0; j = from[j]) {
    cells.push_back(boxes[{from[j], j}]);
    chosen.push_back(read[{from[j], j}]);
  }
  std::reverse(cells.begin(), cells.end());
  std::reverse(chosen.begin(), chosen.end());
  readings = std::move(chosen);
  return cells;
}

// The part of a cell inside its printed box lines: rows near the top and
// bottom and columns near the left and right that are mostly ink are the
// lines of a black box, never part of a character.
Box inside_lines(const Page& page, const Box& cell) {
  // A line is one run of ink across nearly the whole cell (rows) or the
  // whole height between the row lines (columns); strokes of a character
  // printed inside a box stop well short of that.
  auto longest = [&](int from, int to, auto black) {
    int best = 0, run = 0;
    for (int k = from; k <= to; ++k) {
      run = black(k) ? run + 1 : 0;
      best = std::max(best, run);
    }
    return best;
  };
  auto row_line = [&](int y) {
    return longest(cell.x, cell.right(), [&](int x) { return page.black(x, y); }) * 100 >= cell.w * 85;
  };
  // The ragged edge of a line on a turned page: a few dots more.
  const int edge = std::max(1, cell.w / 25);
  int top = cell.y, bottom = cell.bottom();
  for (int y = cell.y; y < cell.y + cell.h / 3; ++y)
    if (row_line(y)) top = y + 1 + edge;
  for (int y = cell.bottom(); y > cell.bottom() - cell.h / 3; --y)
    if (row_line(y)) bottom = y - 1 - edge;
  if (bottom < top) return {cell.x, cell.y, 0, 0};
  auto column_line = [&](int x) {
    return longest(top, bottom, [&](int y) { return page.black(x, y); }) * 100 >= (bottom - top + 1) * 90;
  };
  int left = cell.x, right = cell.right();
  for (int x = cell.x; x < cell.x + cell.w / 3; ++x)
    if (column_line(x)) left = x + 1 + edge;
  for (int x = cell.right(); x > cell.right() - cell.w / 3; --x)
    if (column_line(x)) right = x - 1 - edge;
  if (right < left) return {cell.x, cell.y, 0, 0};
  return {left, top, right - left + 1, bottom - top + 1};
}

void clear_candidates(CCB& c) {
  c.raw.count = 0;
  c.raw.cand[0] = {kNoCandidateRow, 0.0f};
  c.decided_count = 0;
  std::memset(c.decided, 0, sizeof c.decided);
}

// A position without a character.
void set_blank(CCB& c) {
  clear_candidates(c);
  c.image_state |= kPosBlank;
  c.state = static_cast<uint16_t>((c.state & ~kCcbRejected) | kCcbDecided);
}

// A character's reading into its CCB, decided by the library's plain
// decision as it decides a kanji (its reject rule and two-byte codes).
void set_reading(CCB& c, const Box& ink, const Page& page, const Reading& r, const Member& m, uint8_t out_code) {
  clear_candidates(c);
  c.origin_x = static_cast<uint16_t>(page.origin_x());
  c.origin_y = static_cast<uint16_t>(page.origin_y());
  c.ink[0] = static_cast<uint16_t>(ink.x);
  c.ink[1] = static_cast<uint16_t>(ink.y);
  c.ink[2] = static_cast<uint16_t>(ink.w);
  c.ink[3] = static_cast<uint16_t>(ink.h);
  c.image_state &= static_cast<uint16_t>(~kPosBlank);
  c.class_table = m.holder.class_table;
  c.raw.count = r.count;
  for (uint32_t i = 0; i < r.count; ++i) c.raw.cand[i] = r.cand[i];
  if (r.count < kWanted) c.raw.cand[r.count] = {kNoCandidateRow, 0.0f};
  c.state = static_cast<uint16_t>((c.state & ~kCcbRejected) | kCcbCompared);
  const uint16_t kind = c.kind;
  c.kind = static_cast<uint16_t>((kind & ~0xFCu) | 0x90u);
  tagen_ccb_decide(&c);
  c.kind = kind;
  // The result edit passes a printed-kanji field's codes through as they
  // are when it writes Shift-JIS, and converts the internal codes for any
  // other output code: a field of output code 'S' gets Shift-JIS codes.
  if (out_code == 'S') {
    auto* area = reinterpret_cast<uint8_t*>(&c) + offsetof(CCB, decided);
    for (uint32_t i = 0; i < c.decided_count && i < c.raw.count; ++i) {
      const uint16_t sjis = m.holder.class_table[c.raw.cand[i].row].sjis;
      std::memcpy(area + i * sizeof(CCB_CODE) + offsetof(CCB_CODE, code), &sjis, sizeof sjis);
    }
  }
}

uint32_t read_field(FLDFMT& f, const Member& m) {
  if (f.first_ccb == nullptr) return kInkBadField;
  const std::optional<Box> area = field_box(f);
  if (!area) return kInkBadField;
  const Page page(*f.image, *area);
  const Box box{0, 0, area->w, area->h};
  CCB* ccbs = f.first_ccb;
  const uint32_t whole = f.category | (uint32_t{f.category2} << 16);
  const uint32_t category = whole != 0 ? whole : 0x8000;
  Reader reader(m, page.view(), ccbs[0], category);
  std::vector<Box> cells;
  std::vector<Reading> readings;
  if ((f.cut_flags & 0x0004) != 0) {
    cells = cut_free(page, box, reader, m.cell_offset, readings);
  } else {
    // Character boxes: the positions' equal cells, each read by its ink.
    for (int i = 0; i < f.positions; ++i) {
      const int x0 = box.w * i / f.positions, x1 = box.w * (i + 1) / f.positions - 1;
      Box cell{x0, 0, x1 - x0 + 1, box.h};
      // Boxes printed in black (the record's black-frame bit): the ink
      // inside their lines.
      if ((f.kind & 0x02) != 0) cell = inside_lines(page, cell);
      const Box ink = cell.w != 0 ? page.ink(cell) : cell;
      cells.push_back(ink);
      readings.push_back(ink.w != 0 ? reader.read(ink) : Reading{});
    }
  }
  // Boxed fields keep each cell at its position; a free field's
  // characters fill the positions from the first, the rest are blank.
  for (int i = 0; i < f.positions; ++i) {
    CCB& c = ccbs[i];
    const size_t at = static_cast<size_t>(i);
    if (at >= cells.size() || cells[at].w == 0) {
      set_blank(c);
    } else if (readings[at].count == 0) {
      // Ink the dictionary cannot read: a rejected character.
      clear_candidates(c);
      c.state = static_cast<uint16_t>(c.state | kCcbRejected | kCcbDecided);
    } else {
      set_reading(c, cells[at], page, readings[at], m, f.out_code);
    }
  }
  return 0;
}

}  // namespace
}  // namespace inkkanji

// The recognition library binds the entry by name as its hand-off declares
// it: the two must stay one type.
static_assert(std::is_same_v<decltype(&Vesk_InkKanji_Main), InkKanjiMainFn>);

extern "C" INKKANJI_API uint32_t Vesk_InkKanji_Main(FLDFMT** list) {
  using namespace inkkanji;
  if (list == nullptr) return kInkBadField;
  std::lock_guard<std::mutex> hold(g_lock);
  const Member* m = member_locked();
  if (m == nullptr) return kInkNoMember;
  for (FLDFMT** p = list; *p != nullptr; ++p) {
    FLDFMT& f = **p;
    if (judge_typeknj_field(&f, 1) == 0) continue;
    if (const uint32_t e = read_field(f, *m)) return e;
  }
  return 0;
}
