// Generated forms as a scanner delivers them: the page of a FormCanvas
// turned by a small angle, with ragged stroke edges and salt-and-pepper
// noise, and the form's truth turned alike, so tests of line extraction can
// hold scanned pages to the same ground truth as clean ones.
//
//   testkit::FormCanvas form = testkit::a4_form(200);
//   testkit::ScanDefects d;
//   d.angle_deg = 0.3;        // clockwise on the page (y grows downward)
//   d.noise = 0.002;          // 2 pixels in 1,000 flipped
//   d.roughness = 0.1;        // chance that a pixel on a stroke edge flips
//   d.seed = 7;
//   testkit::ScannedForm s = testkit::scan_form(form, d);
//   s.page.bits()             // the scanned image, the clean page's size
//   s.lines                   // the drawn lines, turned with the page
//
// Every step draws from its own generator seeded from `seed`, so a page is
// the same on every run and a change of one defect leaves the others alone.
#pragma once
#include <cstdint>
#include <vector>

#include "testkit/formgen.h"

namespace testkit {

struct ScanDefects {
  // Turn about the page's centre, in degrees; positive turns clockwise as
  // the page is seen (y grows downward). Each dot takes the clean page's dot
  // nearest to where the turn brings it from; dots from off the page are white.
  double angle_deg = 0;
  // Chance that a dot next to the other colour (4-neighbours) flips: black
  // stroke edges lose dots and gain them from the white around them. Decided
  // on the turned page, before the noise.
  double roughness = 0;
  // Share of the page's dots flipped at random positions (salt and pepper).
  double noise = 0;
  uint32_t seed = 1;
};

struct ScannedForm {
  FormCanvas page;  // the image only; its own lists are empty
  // The clean page's lines with both ends turned alike (rounded to dots). A
  // turned line keeps its kind, thickness and the stretches of its ends that
  // lie inside crossing strokes.
  std::vector<FormLine> lines;
  // The clean page's boxes, each the bounding box of its turned corners.
  std::vector<FormBox> bars;
  std::vector<FormBox> blobs;
  std::vector<FormBox> halftones;
};

ScannedForm scan_form(const FormCanvas& clean, const ScanDefects& defects);

}  // namespace testkit
