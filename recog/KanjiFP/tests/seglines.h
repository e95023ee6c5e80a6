// Test support for segmentation: a label image with lines of pieces drawn
// into it (solid boxes or shapes written as rows of '#'), the line set over
// it, a request with four parameter sets, and the results read back as
// plain vectors.
//
//   SegLines s(400, 100);
//   int l = s.add_line();
//   s.box(l, 10, 10, 40, 40);
//   s.param.recognise = 0;
//   auto lines = s.segment(kind);     // per line: its best paths
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "recog/KanjiFP/seg/seg.h"

namespace loosehand::test {

// Values the step-by-step cases are written against.
SEG_PARAM seg_test_param();
// The four sets the dictionary builder writes (its committed text).
bool committed_seg_params(SEG_PARAM (&out)[kSegParamSets]);
// The sets a measuring run reads with: the committed ones, or, when
// choosing values, those of the text LOOSEHAND_SEG_PARAMS names.
bool measured_seg_params(SEG_PARAM (&out)[kSegParamSets]);

struct Path {
  std::vector<std::vector<int>> characters;  // piece numbers
  float score = 0;
  int split = 0;
};

class SegLines {
 public:
  SegLines(int width, int height, int dpi = 240);
  ~SegLines();
  SegLines(const SegLines&) = delete;
  SegLines& operator=(const SegLines&) = delete;

  SEG_PARAM param = seg_test_param();
  HKANJI_SEGPARAM segparam{1, 1, 1, 0, 1, 0x7FFF};

  int add_line();  // 0-based
  // A solid box of a new label as a new piece of the line; its label.
  uint16_t box(int line, int x0, int y0, int x1, int y1);
  // A shape of a new label, top-left at x, y.
  uint16_t shape(int line, int x, int y, const std::vector<std::string>& rows);
  // Ink of an existing label (joins pieces' pixels without a new piece).
  void ink(uint16_t label, int x0, int y0, int x1, int y1);

  // The line set (made once, on first use).
  HKANJI_STRHEAD* lines();
  HKANJI_STAGE& stage();
  SEG_WORK& work();  // over the current param and segparam
  EXS_IMAGE& image() { return image_; }

  SEG_NBEST** run();              // Seg_multi_segment
  SEG_LATTICE** run_lattice();    // Seg_multi_segment_lattice
  // Each line's paths, from a result of run().
  static std::vector<std::vector<Path>> paths(SEG_NBEST** result);
  std::vector<uint32_t> trace() const;

  // Contexts over every line, with units made (Seg_make_table).
  std::vector<SEG_LINECTX>& contexts();
  void free_contexts();

 private:
  void build();
  int width_, height_;
  std::vector<uint16_t> cells_;
  EXS_IMAGE image_{};
  struct Piece {
    uint16_t label;
    int x0, y0, x1, y1;
  };
  std::vector<std::vector<Piece>> pieces_;
  uint16_t next_label_ = 1;
  HKANJI_STRSET* set_ = nullptr;
  std::vector<uint8_t> entry_;
  std::vector<uint8_t> trace_buf_ = std::vector<uint8_t>(256);
  HKANJI_RING ring_{};
  HKANJI_STAGE stage_{};
  SEG_WORK work_{};
  std::vector<SEG_LINECTX> contexts_;
};

}  // namespace loosehand::test
