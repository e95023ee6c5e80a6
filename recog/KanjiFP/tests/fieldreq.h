// Test support: the records the control will build for line extraction,
// from label sets written in a test or from a generated free-pitch field
// labelled by freeknj_label.
//
//   loosehand::test::Field f;
//   f.writing(0, 0, 400, 100);             // a rectangular writing area
//   f.label(10, 10, 40, 40);               // label 1, field coordinates
//   int r = f.extract();                   // Seg_remake_main, or f.extract_only()
//   f.lines();                             // the set's lines, as plain boxes
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "recog/KanjiFP/exs/exs.h"
#include "testkit/freefield.h"

namespace loosehand::test {

// Fixed line-extraction parameters that the step-by-step cases are written
// against (the dictionary's own values may be tuned apart from them).
EXS_PARAM default_param();
EXS_PARAM to_param(const glyphcore::DicExsParam& v);
// The values the dictionary builder writes into entry 1 (its committed text).
EXS_PARAM committed_param();

struct LineView {
  int x0, y0, x1, y1;
  int region;
  std::vector<uint16_t> labels;  // piece label numbers in piece order
};

class Field {
 public:
  Field();
  ~Field();
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  uint16_t origin_x = 0, origin_y = 0;
  uint16_t x_resolution = 240, y_resolution = 240;
  EXS_PARAM param = default_param();
  uint32_t enable = 1;

  // Labels numbered 1, 2, ... in the order added; boxes relative to the origin.
  uint16_t label(int x0, int y0, int x1, int y1);
  // Regions in page coordinates.
  void region(int tlx, int tly, int blx, int bly, int trx, int try_, int brx, int bry, uint16_t kind);
  void writing(int x0, int y0, int x1, int y1, uint16_t kind = 1) { region(x0, y0, x0, y1, x1, y0, x1, y1, kind); }
  void marks(int x0, int y0, int x1, int y1) { region(x0, y0, x0, y1, x1, y0, x1, y1, kRegionMarks); }
  void excluded(int x0, int y0, int x1, int y1) { region(x0, y0, x0, y1, x1, y0, x1, y1, kRegionExcluded); }
  void group(std::vector<uint16_t> codes, int left, int top, int right, int bottom);

  int extract();       // Seg_remake_main
  int extract_only();  // exs_extstr alone
  // The request built afresh (a set made before is freed).
  EXS_REQUEST& request();
  HKANJI_STRSET* result() const { return request_.result; }

  std::vector<LineView> lines() const;
  std::vector<uint16_t> positions() const;
  std::vector<uint32_t> trace() const;  // codes recorded in the ring
  const std::vector<HKANJI_LABEL>& labels() const { return labels_; }
  std::vector<HKANJI_LABEL>& labels() { return labels_; }

  // A generated field, labelled: labels, label image, regions and groups as
  // the control builds them.
  void take(const testkit::FreeField& generated);
  const std::vector<uint16_t>& label_image() const { return image_cells_; }

 private:
  std::vector<HKANJI_LABEL> labels_;
  std::vector<HKANJI_REGION> regions_;
  std::vector<HKANJI_MARKGROUP> groups_;
  std::vector<uint16_t> image_cells_;
  uint16_t image_width_ = 0, image_height_ = 0;
  std::vector<uint8_t> trace_;
  HKANJI_RING ring_{};
  EXS_IMAGE image_{};
  EXS_FIELD field_{};
  EXS_REQUEST request_{};
};

}  // namespace loosehand::test
