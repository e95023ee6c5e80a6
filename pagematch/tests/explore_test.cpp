/*
 * Exploratory tests that build dictionaries and frame lists from drawn forms and print what they
 * find, asserting little beyond the feature work existing. A MadeDict is made from a canvas,
 * make_features produces the FTR_WORK grid of cell classes, and mkdic_extract_frames turns that
 * grid plus the image into a FRAME_LIST of lines and runs, which must be released with
 * frame_list_free. The erase test then runs mkdic_erase_lines over the list and prints a character
 * map. The A4 tests print one band of lines and classes, and A4b calls frame_extract_entry
 * directly with a parameter block built by frame_prm_build.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "platform/bitimage.h"
#include "pagematch/tests/mkfixture.h"
#include "pagematch/reform/framext.h"
#include "pagematch/reform/mkstage.h"
#include "pagematch/reform/trwdict.h"

TEST(Explore, AppForm) {
  pmtest::MadeDict d(pmtest::app_form(200).canvas, pmtest::app_form(200).fields);
  printf("ftr %08x\n", d.make_features());
  const FTR_WORK* w = d.features.ftr();
  ASSERT_NE(w, nullptr);
  int cls[6] = {};
  // Counts grid cells by class value for the summary line.
  for (int i = 0; i < w->cols * w->rows; ++i) cls[w->classes[i].cls]++;
  printf("cols %d rows %d classes %d %d %d %d %d %d patches %u\n", w->cols, w->rows, cls[0], cls[1], cls[2], cls[3], cls[4], cls[5], w->patch_bytes / 32);
  FRAME_LIST fl{};
  TRW_PARAM p = d.param;
  printf("frames %08x\n", trw::mkdic_extract_frames(&d.img.rec, w->classes, w->cols, w->rows, &fl, &p));
  // The found line count is printed beside the number of lines the canvas drew, for comparison by
  // eye.
  printf("lines %u runs %u %u truth %zu\n", fl.line_count, fl.count_a, fl.count_b, pmtest::app_form(200).canvas.lines().size());
  // Printing stops after 400 lines.
  for (uint32_t i = 0; i < fl.line_count && i < 400; ++i) {
    const FRAME_LINE& l = fl.lines[i];
    printf(" L%u d%d (%d,%d)-(%d,%d) w%d runs %d\n", i, l.direction, l.x1, l.y1, l.x2, l.y2, l.width, l.run_count);
  }
  for (const auto& t : pmtest::app_form(200).canvas.lines()) printf(" T k%d (%d,%d)-(%d,%d) w%d dash%d\n", t.kind, t.x1, t.y1, t.x2, t.y2, t.thickness, t.dashed);
  trw::frame_list_free(&fl);
  printf("dict %08x size %u\n", d.make_dict(), d.blob_size());
}
#include "pagematch/reform/lineerase.h"
TEST(Explore, Erase) {
  testkit::FormCanvas c(120, 90, 200);
  c.grid(10, 10, {30, 30, 30}, {15, 15, 15}, 2);
  c.hline(10, 70, 90, 3);
  c.caption(18, 23.8, U"川", 8);
  const int sx = c.px(22), sy = c.px(25);
  c.stroke(c.px(60) - 6, c.px(70) - 16, c.px(60) + 6, c.px(70) + 18, 2);
  pmtest::MadeDict d(c, {});
  d.make_features();
  const FTR_WORK* w = d.features.ftr();
  FRAME_LIST fl{};
  trw::mkdic_extract_frames(&d.img.rec, w->classes, w->cols, w->rows, &fl, &d.param);
  for (uint32_t i = 0; i < fl.line_count; ++i) {
    const FRAME_LINE& l = fl.lines[i];
    printf(" L%u d%d (%d,%d)-(%d,%d) w%d runs %d:", i, l.direction, l.x1, l.y1, l.x2, l.y2, l.width, l.run_count);
    // A line's runs sit in runs_b when its direction is nonzero and in runs_a otherwise, starting
    // at first_run; only the low 14 bits of each run's position are printed.
    const LINE_RUN* r = (l.direction ? fl.runs_b : fl.runs_a) + l.first_run;
    for (int k = 0; k < l.run_count; ++k) printf(" [%d %d @%d]", r[k].start, r[k].end, r[k].position & 0x3fff);
    printf("\n");
  }
  // Erasing fills fl.erased, which the map below reads: a pixel prints '#' when black and kept,
  // 'x' when black and also marked erased, and '.' when white.
  trw::mkdic_erase_lines(&fl, &d.img.rec, &d.param, true);
  for (int y = sy - 18; y < sy + 20; ++y) {
    for (int x = sx - 20; x < sx + 20; ++x) {
      bool f = plat::bits::get_b(d.img.rec.bits, d.img.rec.bytes, x, y), e = plat::bits::get_b(fl.erased.bits, fl.erased.bytes, x, y);
      putchar(f ? (e ? 'x' : '#') : '.');
    }
    putchar('\n');
  }
  trw::frame_list_free(&fl);
}
TEST(Explore, A4) {
  testkit::FormCanvas c = testkit::a4_form(200);
  pmtest::MadeDict d(c, {});
  d.make_features();
  const FTR_WORK* w = d.features.ftr();
  FRAME_LIST fl{};
  trw::mkdic_extract_frames(&d.img.rec, w->classes, w->cols, w->rows, &fl, &d.param);
  for (uint32_t i = 0; i < fl.line_count; ++i) {
    const FRAME_LINE& l = fl.lines[i];
    // Only lines with nonzero direction whose y1 lies strictly between 900 and 1100 are printed,
    // so one band of the page can be inspected.
    if (l.direction && l.y1 > 900 && l.y1 < 1100) printf(" L%u d%d (%d,%d)-(%d,%d) w%d runs %d\n", i, l.direction, l.x1, l.y1, l.x2, l.y2, l.width, l.run_count);
  }
  // Prints one class digit per cell for grid rows 118–133 and columns 10–119.
  for (int r = 118; r < 134; ++r) {
    for (int q = 10; q < 120; ++q) putchar('0' + w->classes[r * w->cols + q].cls);
    putchar('\n');
  }
  trw::frame_list_free(&fl);
}
TEST(Explore, A4b) {
  testkit::FormCanvas c = testkit::a4_form(200);
  pmtest::MadeDict d(c, {});
  TRW_PARAM p = d.param;
  FRAME_PRM prm;
  trw::frame_prm_build(&prm, &p, 200);
  FRAME_OUT out;
  // The same extraction runs with b46 set to 1 and then to 0, printing the same band each time so
  // the two line sets can be compared; out is freed before it is reused.
  prm.b46 = 1;
  trw::frame_extract_entry(&d.img.rec, nullptr, &out, &prm);
  for (uint32_t i = 0; i < out.count; ++i) {
    const FRAME_LINE& l = out.lines[i];
    if (l.direction && l.y1 > 900 && l.y1 < 1100) printf(" E%u d%d (%d,%d)-(%d,%d) w%d runs %d\n", i, l.direction, l.x1, l.y1, l.x2, l.y2, l.width, l.run_count);
  }
  printf("count %u\n", out.count);
  trw::frame_out_free(&out);
  prm.b46 = 0;
  trw::frame_extract_entry(&d.img.rec, nullptr, &out, &prm);
  for (uint32_t i = 0; i < out.count; ++i) {
    const FRAME_LINE& l = out.lines[i];
    if (l.direction && l.y1 > 900 && l.y1 < 1100) printf(" F%u d%d (%d,%d)-(%d,%d) w%d runs %d\n", i, l.direction, l.x1, l.y1, l.x2, l.y2, l.width, l.run_count);
  }
  printf("count %u\n", out.count);
  trw::frame_out_free(&out);
}
