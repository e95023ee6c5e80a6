#include <gtest/gtest.h>
#include <cstdio>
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
  for (int i = 0; i < w->cols * w->rows; ++i) cls[w->classes[i].cls]++;
  printf("cols %d rows %d classes %d %d %d %d %d %d patches %u\n", w->cols, w->rows, cls[0], cls[1], cls[2], cls[3], cls[4], cls[5], w->patch_bytes / 32);
  FRAME_LIST fl{};
  TRW_PARAM p = d.param;
  printf("frames %08x\n", trw::mkdic_extract_frames(&d.img.rec, w->classes, w->cols, w->rows, &fl, &p));
  printf("lines %u runs %u %u truth %zu\n", fl.line_count, fl.count_a, fl.count_b, pmtest::app_form(200).canvas.lines().size());
  for (uint32_t i = 0; i < fl.line_count && i < 400; ++i) {
    const FRAME_LINE& l = fl.lines[i];
    printf(" L%u d%d (%d,%d)-(%d,%d) w%d runs %d\n", i, l.direction, l.x1, l.y1, l.x2, l.y2, l.width, l.run_count);
  }
  for (const auto& t : pmtest::app_form(200).canvas.lines()) printf(" T k%d (%d,%d)-(%d,%d) w%d dash%d\n", t.kind, t.x1, t.y1, t.x2, t.y2, t.thickness, t.dashed);
  trw::frame_list_free(&fl);
  printf("dict %08x size %u\n", d.make_dict(), d.blob_size());
}
