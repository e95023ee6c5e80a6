// Vesk_Mark_InfMk: each mark rectangle of the model gets the blank form's
// share of black dots in per mille; everything else stays as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "outside/MARKSENSE/marksense.h"
#include "templex/tbformat.h"
#include "testkit/bitdraw.h"
#include "testkit/sandbox.h"

namespace {

// A definition with a mark field of three boxes and a recognition field.
constexpr const char* kDefinition =
    "<FMT_VER VER=3>\r\n<FMT_UNIT X=200 Y=200>\r\n<IMG SRC=\"m.tif\">\r\n<SHEET SRC=\"m.skl\">\r\n"
    "<FMT_BODY TITLE=\"mark\">\r\n"
    "<FIELD NAME=\"A\" SEQ=1 TYPE=MARK MARK_TYPE=CHECK MARK_COUNT=1>\r\n"
    "\t<RECT U=10 D=29 L=10 R=49 TYPE=FIX_HAND_ANK MARK_ON=\"1\" MARK_INF2=17>\r\n\t</RECT>\r\n"
    "\t<RECT U=10 D=29 L=60 R=99 TYPE=FIX_HAND_ANK MARK_ON=\"2\" MARK_INF2=18>\r\n\t</RECT>\r\n"
    "\t<RECT U=40 D=69 L=10 R=40 TYPE=FIX_HAND_ANK MARK_ON=\"3\">\r\n\t</RECT>\r\n"
    "</FIELD>\r\n"
    "<FIELD NAME=\"B\" SEQ=2 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM>\r\n"
    "\t<RECT U=100 D=130 L=10 R=90 TYPE=FIX_HAND_ANK COLS=2>\r\n\t</RECT>\r\n"
    "</FIELD>\r\n";

TEST(MarkInformation, EachMarkBoxGetsItsInkInPerMille) {
  testkit::Sandbox sb;
  CTBFMT_HEAD head;
  ASSERT_EQ(head.head_Text_search(reinterpret_cast<const unsigned char*>(kDefinition),
                                  reinterpret_cast<const unsigned char*>(kDefinition) + std::strlen(kDefinition)),
            0);
  // The blank form: a printed border round the first box, a label in the
  // second, nothing in the third; ink over the recognition field.
  testkit::Bitmap page(203, 150);  // lines end inside a padding byte
  page.fill_rect(10, 10, 49, 10);
  page.fill_rect(10, 29, 49, 29);
  page.fill_rect(10, 10, 10, 29);
  page.fill_rect(49, 10, 49, 29);
  page.fill_rect(70, 15, 78, 24);
  page.fill_rect(10, 100, 90, 130);
  const testkit::PackedImage bytes = page.to_byte_order();
  auto share = [&](int l, int t, int r, int b) {
    int black = 0;
    for (int y = t; y <= b; ++y)
      for (int x = l; x <= r; ++x) black += page.get(x, y) ? 1 : 0;
    return 1000.0 * black / ((r - l + 1) * (b - t + 1));
  };
  head.head_field_searchNO(2)->fld_Get_rectfp()->rect_Put_markinf1(5);
  const MRK_RECT anchor{0, 0, 5, 5};
  Vesk_Mark_InfMk(&head, bytes.bits.data(), static_cast<uint32_t>(bytes.stride), 200, 200, &anchor, 1);

  const CTBFMT_FIELD* mark = head.head_field_searchNO(1);
  ASSERT_NE(mark, nullptr);
  struct Case {
    double share;
    uint32_t inf2;
  } cases[] = {{share(10, 10, 49, 29), 17}, {share(60, 10, 99, 29), 18}, {0.0, 0}};
  const CTBFMT_RECT* r = mark->fld_Get_rectfp();
  for (const Case& c : cases) {
    ASSERT_NE(r, nullptr);
    EXPECT_LE(std::fabs(r->rect_Get_markinf1() - c.share), 1.0) << r->rect_Get_no();
    EXPECT_EQ(r->rect_Get_markinf2(), c.inf2);
    r = r->rect_Get_np();
  }
  EXPECT_GT(cases[0].share, 100.0);
  // A recognition field is not a mark field.
  EXPECT_EQ(head.head_field_searchNO(2)->fld_Get_rectfp()->rect_Get_markinf1(), 5u);
  // Nothing to measure on: nothing changes.
  Vesk_Mark_InfMk(&head, nullptr, 0, 200, 200, nullptr, 0);
  EXPECT_LE(std::fabs(mark->fld_Get_rectfp()->rect_Get_markinf1() - cases[0].share), 1.0);
}

}  // namespace
