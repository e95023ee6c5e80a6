// Dictionary content records for tests, fuzz seeds and the benchmark: every
// array a content record points at, owned here, drawn with testkit's Bitmap
// so the bytes never move with a font package.
#pragma once
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "pagematch/tests/imgtest.h"
#include "pagematch/reform/trwdict.h"
#include "testkit/bitdraw.h"
#include "testkit/formgen.h"

namespace pmtest {

// A content record and everything it points at.
struct DictContent {
  TRW_DICT_CONTENT c{};
  OwnedImage form, quarter, coarse, erased;
  std::vector<OwnedImage> pattern_images;
  std::vector<TRW_IMAGE> patterns;
  std::vector<IS_ANCHOR> anchors;
  std::vector<IS_TRI> tris;
  std::vector<FTR_CELL> cells;
  std::vector<CELL_CLASS> classes;
  std::vector<uint8_t> masks;
  std::vector<EDGE_PATCH> patches;
  std::vector<TRW_FLDRECT> fields;
  std::vector<FRAME_LINE> frame_lines;
  std::vector<LINE_RUN> runs_a, runs_b;
  std::vector<AL_LINE> lines;
  std::vector<AL_LABEL> labels;

  DictContent() = default;
  DictContent(const DictContent&) = delete;
  DictContent& operator=(const DictContent&) = delete;

  // Points the record at the arrays (after they are filled).
  void link() {
    FTR_WORK& f = c.ftr;
    f.cells = cells.empty() ? nullptr : cells.data();
    f.classes = classes.empty() ? nullptr : classes.data();
    f.kind_masks = masks.empty() ? nullptr : masks.data();
    f.patch_area = patches.empty() ? nullptr : patches.data();
    f.patch_bytes = static_cast<uint32_t>(patches.size() * sizeof(EDGE_PATCH));
    f.image_a = form.rec;
    c.field_count = static_cast<uint32_t>(fields.size());
    c.fields = fields.empty() ? nullptr : fields.data();
    TRW_ISDIC& is = c.aldic.isdic;
    is.quarter = quarter.rec;
    is.coarse = coarse.rec;
    patterns.clear();
    for (const OwnedImage& p : pattern_images) patterns.push_back(p.rec);
    is.anchor_count = static_cast<int32_t>(anchors.size());
    is.anchors = anchors.empty() ? nullptr : anchors.data();
    is.patterns = patterns.empty() ? nullptr : patterns.data();
    is.tri_count = static_cast<int32_t>(tris.size());
    is.tris = tris.empty() ? nullptr : tris.data();
    TRW_LINEDIC& ld = c.aldic.linedic;
    ld.line_count = static_cast<int32_t>(lines.size());
    ld.lines = lines.empty() ? nullptr : lines.data();
    ld.label_count = static_cast<int32_t>(labels.size());
    ld.labels = labels.empty() ? nullptr : labels.data();
    FRAME_LIST& fl = c.frames;
    fl.lines = frame_lines.empty() ? nullptr : frame_lines.data();
    fl.line_count = static_cast<uint32_t>(frame_lines.size());
    fl.runs_a = runs_a.empty() ? nullptr : runs_a.data();
    fl.count_a = static_cast<uint32_t>(runs_a.size());
    fl.runs_b = runs_b.empty() ? nullptr : runs_b.data();
    fl.count_b = static_cast<uint32_t>(runs_b.size());
    fl.erased = erased.buf.empty() ? TRW_IMAGE{} : erased.rec;
  }
};

// The small record of the golden blob: a 64 x 48 form at 200 dpi with a
// frame, one rule line and specks; an 8 x 6 cell map; a 4 x 3 half-cell
// grid with patches on all four sides; three anchors, two triangles, five
// fields, three frame lines with 2- and 6-byte run items, three lines, two
// labels, three reference-mark areas.
inline void small_content(DictContent& d) {
  using testkit::Bitmap;
  Bitmap form(64, 48);
  form.fill_rect(2, 2, 61, 3);     // top of the frame
  form.fill_rect(2, 44, 61, 45);   // bottom
  form.fill_rect(2, 2, 3, 45);     // left
  form.fill_rect(60, 2, 61, 45);   // right
  form.fill_rect(4, 24, 59, 24);   // a rule line across the middle (erased later)
  form.fill_rect(10, 9, 13, 14);   // specks of print
  form.fill_rect(40, 30, 41, 37);
  form.fill_rect(26, 12, 30, 12);
  for (int x = 44; x < 56; x += 2) form.set(x, 10);
  d.form = OwnedImage::from(form, 0, false, 200);

  // The pixels line erasing took: the middle rule line and the frame's left
  // side.
  Bitmap erased(64, 48);
  erased.fill_rect(4, 24, 59, 24);
  erased.fill_rect(2, 2, 3, 45);
  d.erased = OwnedImage::from(erased, 0, false, 200);

  d.quarter = OwnedImage::from(Bitmap::random(16, 12, 0.3, 11), 0, false, 200);
  d.coarse = OwnedImage::from(Bitmap::random(3, 2, 0.5, 12), 0, false, 200);

  // Cell map 8 x 6: flags with every stored bit, classes 0-5.
  FTR_WORK& f = d.c.ftr;
  f.cols = 8;
  f.rows = 6;
  const uint16_t kOut = FTR_OUTSIDE;
  // Cells inside the fields: a 3 x 2 block top left, an L at the right
  // with a lone cell inside its box, and a lone cell at the bottom.
  const char* inside[6] = {
      "XXX.XXXX",
      "XXX....X",
      ".......X",
      "....X..X",
      ".......X",
      "X.......",
  };
  for (int r = 0; r < 6; ++r)
    for (int col = 0; col < 8; ++col) {
      FTR_CELL cell{};
      const int i = r * 8 + col;
      cell.edge_count = static_cast<uint8_t>(i);
      cell.flags = static_cast<uint16_t>((inside[r][col] == 'X' ? 0 : kOut) | (0x0100u << (i % 4)) | (i & 0x3F));
      if (i % 7 == 3) cell.flags = static_cast<uint16_t>(cell.flags | FTR_EXCLUDED);
      d.cells.push_back(cell);
      CELL_CLASS cls{};
      cls.black = static_cast<uint8_t>(i);
      cls.cls = static_cast<uint8_t>(i % 6);
      d.classes.push_back(cls);
    }
  // The middle rule line's cells hold print that the erased line alone
  // makes: those left white after erasing become blank.
  for (int col = 0; col < 8; ++col) d.classes[3 * 8 + col].cls = CELL_PRINT;

  // Half-cells 4 x 3 with masks of every kind.
  f.half_cols = 4;
  f.half_rows = 3;
  d.masks = {1, 2, 4, 8, 0, 15, 3, 12, 0, 5, 10, 9};
  std::mt19937 rng(7);
  size_t count = 0;
  for (uint8_t m : d.masks) count += static_cast<size_t>(__builtin_popcount(m));
  d.patches.resize(count);
  for (EDGE_PATCH& p : d.patches)
    for (uint8_t& b : p.rows) b = static_cast<uint8_t>(rng() & 0xFF);

  // Three anchors with 32 x 32 patterns.
  d.anchors = {{3, 4, 0, 30000, 0x22}, {12, 2, -1, -1, 0x21}, {7, 9, 0, 20000, 0x38}};
  for (int i = 0; i < 3; ++i) {
    Bitmap p(32, 32);
    p.fill_rect(2 + i, 4, 20 + i, 6);
    p.fill_rect(10, 8 + 3 * i, 12, 28);
    d.pattern_images.push_back(OwnedImage::from(p, 4, false, 50));
  }
  d.tris = {{{0, 1, 2}, 0, {0, 0, 0, 0}}, {{2, 0, 1}, 1, {5, 6, 7, 8}}};
  TRW_ISDIC& is = d.c.aldic.isdic;
  is.crop_w4 = 15;
  is.crop_h4 = 11;
  is.crop_x4 = 1;
  is.crop_y4 = -2;

  // Five fields, one with the exclusion flag.
  d.fields = {{4, 4, 27, 19, 1, {0, 0, 0}},
              {40, 4, 59, 22, 5, {0, 0, 0}},
              {16, 26, 23, 33, 2 | 0x80, {0, 0, 0}},
              {48, 40, 55, 47, 3, {0, 0, 0}},
              {30, 30, 35, 35, 4, {0, 0, 0}}};

  // Frame lines: list A holds the cross-sections of the two vertical lines,
  // list B those of the horizontal one; near items take 2 bytes, jumps 6.
  d.frame_lines = {{2, 2, 2, 45, {0, 0, 0, 0}, 2, 0, 4, 0, 0},
                   {60, 2, 60, 45, {0, 0, 0, 0}, 2, 0, 3, 4, 0},
                   {2, 24, 59, 24, {0, 0, 0, 0}, 1, 1, 3, 0, 0}};
  d.runs_a = {{2, 3, 2}, {2, 3, 3}, {1, 4, static_cast<uint16_t>(10 | LINE_RUN_FLAG)}, {2, 3, 45},
              {60, 61, 2}, {53, 68, 9}, {60, 61, 300}};
  d.runs_b = {{24, 24, 4}, {24, 24, 67}, {25, 23, static_cast<uint16_t>(68 | LINE_RUN_FLAG)}};

  // Line dictionary: three lines (words 4-7 the stored end points).
  auto line = [](int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t kind, int16_t label, int16_t n) {
    AL_LINE l{};
    l.px1 = x1;
    l.py1 = y1;
    l.px2 = x2;
    l.py2 = y2;
    l.kind = kind;
    l.label = label;
    l.above = n;
    l.below = static_cast<int16_t>(n + 1);
    l.left = static_cast<int16_t>(n + 2);
    l.right = static_cast<int16_t>(n + 3);
    l.x1 = 999;  // words the file does not keep
    l.work = -1;
    return l;
  };
  d.lines = {line(1, 1, 1, 22, 0, 0, 1), line(30, 1, 30, 22, 0, 0, -2), line(1, 12, 29, 15, 1, 1, 7)};
  d.labels = {{2, 0, 3, 21, 0}, {1, 1, 0, 28, 2}};
  TRW_LINEDIC& ld = d.c.aldic.linedic;
  ld.reserved = 5;  // neither word 2 nor 3 is stored
  ld.halftone = 1;
  for (int i = 0; i < 6; ++i) ld.words[i] = 100 + i;
  d.c.aldic.kind1 = ALDIC_LINES;
  d.c.aldic.kind2 = ALDIC_ISEARCH;

  // Three reference-mark areas; values past 16 bits keep their low bits.
  REFMARK_REC& m = d.c.refmarks;
  m.count = 3;
  for (int a = 0; a < 3; ++a)
    for (int w = 0; w < 8; ++w) m.slots[a][w] = (a == 1 && w == 0) ? 0x12345 : (w % 2 ? -(a * 10 + w) : a * 100 + w);
  const int32_t r[6] = {24, 24, 100, -120, 1500, 2100};
  for (int i = 0; i < 6; ++i) m.marks[i] = r[i];
  float r6 = 0.01f, r7 = -0.01f;
  std::memcpy(&m.marks[6], &r6, 4);
  std::memcpy(&m.marks[7], &r7, 4);
  d.link();
}

// A record around testkit's A4 form: the form at `dpi`, its reductions,
// cells classed by their black pixels, edge patches where cells hold both
// stroke edges, fields over the tables and the form's lines as frame lines.
inline void a4_content(DictContent& d, int dpi) {
  testkit::FormCanvas page = testkit::a4_form(dpi);
  const int w = page.width(), h = page.height();
  d.form.buf = page.data();
  d.form.buf.push_back(0);
  d.form.rec = TRW_IMAGE{d.form.buf.data(), w, h, static_cast<int32_t>(page.stride()), static_cast<uint32_t>(dpi),
                         static_cast<uint32_t>(dpi)};
  auto reduce = [&](int factor, OwnedImage& out) {
    testkit::Bitmap bm(w / factor, h / factor);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (page.get(x, y) && x / factor < bm.width() && y / factor < bm.height()) bm.set(x / factor, y / factor);
    out = OwnedImage::from(bm, 0, false, static_cast<uint32_t>(dpi));
  };
  reduce(4, d.quarter);
  reduce(64, d.coarse);
  FTR_WORK& f = d.c.ftr;
  f.cols = static_cast<int16_t>(w / 8);
  f.rows = static_cast<int16_t>(h / 8);
  f.half_cols = static_cast<int16_t>(f.cols / 2);
  f.half_rows = static_cast<int16_t>(f.rows / 2);
  for (int r = 0; r < f.rows; ++r)
    for (int c = 0; c < f.cols; ++c) {
      int black = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) black += page.get(8 * c + x, 8 * r + y);
      FTR_CELL cell{};
      CELL_CLASS cls{};
      cls.black = static_cast<uint8_t>(black);
      cls.cls = black >= 60 ? CELL_SOLID : black >= 50 ? CELL_NEARLY_SOLID : black <= 4 ? CELL_BLANK : CELL_PRINT;
      cell.flags = static_cast<uint16_t>(FTR_OUTSIDE | (black > 4 && black < 50 ? FTR_EDGE_LEFT | FTR_EDGE_TOP : 0));
      d.cells.push_back(cell);
      d.classes.push_back(cls);
    }
  std::mt19937 rng(3);
  for (int i = 0; i < f.half_cols * f.half_rows; ++i) {
    const int c = i % f.half_cols, r = i / f.half_cols;
    // The left edges of strokes in the half-cell, as an edge image keeps
    // them; shading (many edges) gets no patches.
    EDGE_PATCH p{};
    int edges = 0;
    for (int y = 0; y < 16; ++y) {
      uint16_t row = 0;
      for (int x = 0; x < 16; ++x) {
        const int px = 16 * c + x, py = 16 * r + y;
        if (page.get(px, py) && (px == 0 || !page.get(px - 1, py))) {
          row = static_cast<uint16_t>(row | (0x8000u >> x));
          ++edges;
        }
      }
      p.rows[2 * y] = static_cast<uint8_t>(row);
      p.rows[2 * y + 1] = static_cast<uint8_t>(row >> 8);
    }
    const uint8_t m = edges > 0 && edges <= 24 ? static_cast<uint8_t>(1 + rng() % 15) : 0;
    d.masks.push_back(m);
    for (int b = 0; b < 4; ++b)
      if (m & (1 << b)) d.patches.push_back(p);
  }
  for (const testkit::FormBox& b : page.last_grid_cells())
    if (d.fields.size() < 40)
      d.fields.push_back(TRW_FLDRECT{b.x1 + 4, b.y1 + 4, b.x2 - 4, b.y2 - 4, 1, {0, 0, 0}});
  // Cells of the fields are inside them.
  for (const TRW_FLDRECT& fr : d.fields)
    for (int r = fr.top / 8; r <= fr.bottom / 8 && r < f.rows; ++r)
      for (int c = fr.left / 8; c <= fr.right / 8 && c < f.cols; ++c)
        d.cells[static_cast<size_t>(r) * f.cols + c].flags &= static_cast<uint16_t>(~FTR_OUTSIDE);
  testkit::Bitmap erased(w, h);
  for (const testkit::FormLine& l : page.lines()) {
    const int16_t first = static_cast<int16_t>(l.kind == 0 ? d.runs_a.size() : d.runs_b.size());
    auto& list = l.kind == 0 ? d.runs_a : d.runs_b;
    const int len = l.kind == 0 ? l.y2 - l.y1 : l.x2 - l.x1;
    for (int k = 0; k <= len; k += 4) {
      const int16_t across = static_cast<int16_t>(l.kind == 0 ? l.x1 : l.y1);
      list.push_back(LINE_RUN{across, static_cast<int16_t>(across + l.thickness - 1), static_cast<uint16_t>(k & 0x3FFF)});
    }
    d.frame_lines.push_back(FRAME_LINE{static_cast<int16_t>(l.x1), static_cast<int16_t>(l.y1), static_cast<int16_t>(l.x2),
                                       static_cast<int16_t>(l.y2), {0, 0, 0, 0}, static_cast<uint8_t>(l.thickness),
                                       static_cast<uint8_t>(l.kind),
                                       static_cast<int16_t>(list.size() - static_cast<size_t>(first)), first, 0});
    if (l.kind == 0)
      erased.fill_rect(l.x1, l.y1, l.x1 + l.thickness - 1, l.y2);
    else
      erased.fill_rect(l.x1, l.y1, l.x2, l.y1 + l.thickness - 1);
  }
  d.erased = OwnedImage::from(erased, 0, false, static_cast<uint32_t>(dpi));
  d.anchors = {{10, 10, 0, 30000, 0x22}, {200, 30, 0, 30000, 0x22}, {90, 300, 0, 30000, 0x22}};
  for (int i = 0; i < 3; ++i) {
    testkit::Bitmap p(32, 32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) p.set(x, y, page.get(4 * d.anchors[i].x + x, 4 * d.anchors[i].y + y));
    d.pattern_images.push_back(OwnedImage::from(p, 4, false, static_cast<uint32_t>(dpi / 4)));
  }
  d.tris = {{{0, 1, 2}, 0, {0, 0, 0, 0}}};
  d.c.aldic.kind1 = ALDIC_ISEARCH;
  d.link();
}

}  // namespace pmtest
