// Line-list cleaning (ext_form1) and frame building (ext_form2), alone and
// behind the editor's extraction of a rendered table.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>

#include "Rulegrid/tests/line_helpers.h"
#include "testkit/formgen.h"

namespace {

using namespace rulegrid_test;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Sides of the rectangle (10,10)-(92,80).
const char* const kTop = "H(10,10)-(92,10)";
const char* const kBottom = "H(10,80)-(92,80)";
const char* const kLeft = "V(10,10)-(10,80)";
const char* const kRight = "V(92,10)-(92,80)";

TEST(ExtForm1, ClosesCornersThatMissByOneOrTwoPixels) {
  LineList list({H(12, 10, 90, 10), H(12, 80, 90, 80), V(10, 12, 10, 78), V(92, 11, 92, 79)}, 100);
  EXPECT_EQ(ext_form1(list.data(), &list.count, list.room()), 0);
  EXPECT_THAT(texts(list), UnorderedElementsAre(kTop, kBottom, kLeft, kRight));
}

TEST(ExtForm1, CutsCrossingLinesIntoCellSides) {
  // Three horizontal and three vertical lines, all crossing, ends sticking
  // out by 5 pixels.
  LineList list({H(5, 10, 105, 10), H(5, 50, 105, 50), H(5, 90, 105, 90),
                 V(10, 5, 10, 95), V(60, 5, 60, 95), V(100, 5, 100, 95)}, 100);
  ASSERT_EQ(ext_form1(list.data(), &list.count, list.room()), 0);
  EXPECT_THAT(texts(list),
              UnorderedElementsAre("H(10,10)-(60,10)", "H(60,10)-(100,10)", "H(10,50)-(60,50)",
                                   "H(60,50)-(100,50)", "H(10,90)-(60,90)", "H(60,90)-(100,90)",
                                   "V(10,10)-(10,50)", "V(10,50)-(10,90)", "V(60,10)-(60,50)",
                                   "V(60,50)-(60,90)", "V(100,10)-(100,50)", "V(100,50)-(100,90)"));
}

TEST(ExtForm1, BringsAnEndSevenPixelsShortOntoTheLineItMeets) {
  LineList list({H(10, 10, 92, 10), H(10, 80, 92, 80), V(10, 10, 10, 80), V(92, 10, 92, 80),
                 H(17, 45, 92, 45)}, 100);
  ASSERT_EQ(ext_form1(list.data(), &list.count, list.room()), 0);
  EXPECT_THAT(texts(list), UnorderedElementsAre(kTop, kBottom, "H(10,45)-(92,45)", "V(10,10)-(10,45)",
                                                "V(10,45)-(10,80)", "V(92,10)-(92,45)", "V(92,45)-(92,80)"));
}

TEST(ExtForm1, RemovesDanglingLinesAndFusesWhatTheyLeaveBehind) {
  // A stub hanging from the top side, with a second stub hanging from it:
  // both go, and the top side cut at the stub becomes one line again.
  LineList list({H(10, 10, 92, 10), H(10, 80, 92, 80), V(10, 10, 10, 80), V(92, 10, 92, 80),
                 V(50, 10, 50, 30), H(50, 30, 70, 30)}, 100);
  ASSERT_EQ(ext_form1(list.data(), &list.count, list.room()), 0);
  EXPECT_THAT(texts(list), UnorderedElementsAre(kTop, kBottom, kLeft, kRight));
}

TEST(ExtForm1, MovesRowZeroToRowOne) {
  LineList list({H(10, 0, 92, 0), H(10, 80, 92, 80), V(10, 0, 10, 80), V(92, 0, 92, 80)}, 100);
  ASSERT_EQ(ext_form1(list.data(), &list.count, list.room()), 0);
  EXPECT_THAT(texts(list), UnorderedElementsAre("H(10,1)-(92,1)", kBottom, "V(10,1)-(10,80)", "V(92,1)-(92,80)"));
}

TEST(ExtForm1, AppliesTheProcessWideLimits) {
  struct Case {
    int top_width;
    int narrow;  // box width
    size_t lines_left;
  };
  // Each box has a stub hanging from its right side: short chains are only
  // looked for after a line with a free end went.
  const Case cases[] = {
      {16, 82, 4},  // at the widest-line limit: kept
      {17, 82, 0},  // too thick: the top goes, and then everything hangs free
      {2, 9, 0},    // horizontal chains of 10 pixels are shorter than the smallest frame
      {2, 11, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.top_width * 1000 + c.narrow);
    const int r = 10 + c.narrow;
    LineList list({H(10, 10, r, 10, c.top_width), H(10, 80, r, 80), V(10, 10, 10, 80), V(r, 10, r, 80),
                   H(r, 45, r + 30, 45)}, 100);
    ASSERT_EQ(ext_form1(list.data(), &list.count, list.room()), 0);
    EXPECT_EQ(static_cast<size_t>(list.count), c.lines_left);
  }
}

TEST(ExtForm1, SurvivesAShortestLineLimitOfZero) {
  const LimitGuard limit(set_min_line_len, 0);
  LineList list({V(5, 5, 5, 5), H(7, 9, 7, 12), H(10, 10, 92, 10)}, 100);
  EXPECT_EQ(ext_form1(list.data(), &list.count, list.room()), 0);
}

TEST(ExtForm1, AcceptsAnyAngleLimitUpToAndBeyondARightAngle) {
  // Near 90 degrees the tangent outgrows every integer slope: such limits
  // keep every line, steep or level.
  for (int degrees : {89, 90, 270, 1000000}) {
    SCOPED_TRACE(degrees);
    const LimitGuard limit(set_max_line_kakudo, degrees);
    LineList list({H(10, 10, 92, 10), H(10, 80, 92, 80), V(10, 10, 10, 80), V(92, 10, 92, 80)}, 100);
    EXPECT_EQ(ext_form1(list.data(), &list.count, list.room()), 0);
    EXPECT_THAT(texts(list), UnorderedElementsAre(kTop, kBottom, kLeft, kRight));
  }
}

TEST(ExtForm1, CollapsesTheShortPiecesBetweenADoubledLine) {
  // Two verticals 3 pixels apart leave pieces of 4 pixels in the top and
  // bottom sides; each collapses into its midpoint, both verticals move
  // there and become one.
  LineList list({H(10, 10, 92, 10), H(10, 80, 92, 80), V(10, 10, 10, 80), V(92, 10, 92, 80),
                 V(50, 10, 50, 80), V(53, 10, 53, 80)}, 100);
  ASSERT_EQ(ext_form1(list.data(), &list.count, list.room()), 0);
  EXPECT_THAT(texts(list), UnorderedElementsAre("H(10,10)-(52,10)", "H(52,10)-(92,10)", "H(10,80)-(52,80)",
                                                "H(52,80)-(92,80)", kLeft, kRight, "V(52,10)-(52,80)"));
}

TEST(ExtForm1, CountsEveryLineOfALongChain) {
  // The top side is cut into 1,025 pieces of extent 5 by short stubs; the
  // stubs hang free and go, then the chains are measured. The chain from the
  // top-left corner stops after 1,024 lines and is 1 + 1,024 x 5 = 5,121
  // long: it survives a smallest frame width of 5,121 and goes at 5,122.
  struct Case {
    int min_width;
    int lines_left;
  };
  for (const Case& c : {Case{5121, 5}, Case{5122, 0}}) {
    SCOPED_TRACE(c.min_width);
    const LimitGuard limit(set_waku_width_min, c.min_width);
    LineList list({H(10, 10, 1715, 10), H(1715, 10, 3420, 10), H(3420, 10, 5135, 10), H(10, 80, 5135, 80),
                   V(10, 10, 10, 80), V(5135, 10, 5135, 80)}, 20000);
    for (int i = 1; i <= 1024; ++i) list.v[static_cast<size_t>(++list.count)] = V(10 + 5 * i, 5, 10 + 5 * i, 15);
    EXPECT_EQ(ext_form1(list.data(), &list.count, list.room()), 0);
    EXPECT_EQ(list.count, c.lines_left);
  }
}

TEST(ExtForm1, RefusesMoreThan512CutsOnOneLine) {
  for (int verticals : {512, 513}) {
    SCOPED_TRACE(verticals);
    LineList list({H(5, 50, 8000, 50)}, 5000);
    for (int i = 0; i < verticals; ++i) list.v[static_cast<size_t>(++list.count)] = V(10 + 15 * i, 10, 10 + 15 * i, 90);
    EXPECT_EQ(ext_form1(list.data(), &list.count, list.room()), verticals == 512 ? 0 : -1);
    EXPECT_GE(list.count, 0);
    EXPECT_LE(list.count, list.room());
  }
}

TEST(ExtForm1, EmptyListsAndFullListsAreAnswered) {
  LineList empty({}, 10);
  EXPECT_EQ(ext_form1(empty.data(), &empty.count, empty.room()), 0);
  EXPECT_EQ(empty.count, 0);
  // No room behind the lines for the pieces of cut lines.
  LineList full({H(10, 10, 92, 10), H(10, 80, 92, 80), V(10, 10, 10, 80), V(92, 10, 92, 80)});
  EXPECT_EQ(ext_form1(full.data(), &full.count, full.room()), -1);
  EXPECT_GE(full.count, 0);
  EXPECT_LE(full.count, full.room());
  // Ends beyond the index's 8192 columns.
  LineList wide({H(8100, 10, 8300, 10), V(8200, 5, 8200, 40)}, 10);
  EXPECT_EQ(ext_form1(wide.data(), &wide.count, wide.room()), -1);
}

struct Frames {
  std::vector<VEC_FRAME> frames;
  std::vector<int32_t> refs;
  int count = 0;
  int ref_count = 0;
  int rc = 0;
  Frames(LineList& list, int frame_room = -1, int ref_room = -1) {
    if (frame_room < 0) frame_room = list.count + 1;
    if (ref_room < 0) ref_room = 8 * list.count + 1;
    frames.assign(static_cast<size_t>(frame_room) + 1, VEC_FRAME{});
    refs.assign(static_cast<size_t>(ref_room) + 1, 0);
    rc = ext_form2(list.data(), list.count, frames.data(), &count, frame_room, refs.data(), &ref_count, ref_room);
  }
};

TEST(ExtForm2, FindsTheCellOfARectangle) {
  LineList list{H(10, 10, 92, 10), H(10, 80, 92, 80), V(10, 10, 10, 80), V(92, 10, 92, 80)};
  Frames f(list);
  ASSERT_EQ(f.rc, 0);
  ASSERT_EQ(f.count, 1);
  const VEC_FRAME& fr = f.frames[1];
  EXPECT_EQ(fr.first_ref, 1);
  EXPECT_EQ(fr.last_ref, 4);
  // Found from the bottom side walked right (it comes before the left side):
  // up the right side, left along the top, down the left side.
  EXPECT_THAT(std::vector<int32_t>(f.refs.begin() + 1, f.refs.begin() + 5), ElementsAre(4, 1, -3, -2));
  EXPECT_EQ(fr.x_min, 10);
  EXPECT_EQ(fr.y_min, 10);
  EXPECT_EQ(fr.x_max, 92);
  EXPECT_EQ(fr.y_max, 80);
  EXPECT_EQ(fr.center_x, 51);
  EXPECT_EQ(fr.center_y, 45);
  EXPECT_EQ(fr.top_left_x, 10);
  EXPECT_EQ(fr.top_left_y, 10);
  EXPECT_EQ(fr.top_right_x, 92);
  EXPECT_EQ(fr.bottom_left_x, 10);
  EXPECT_EQ(fr.bottom_left_y, 80);
  EXPECT_EQ(fr.bottom_right_x, 92);
  EXPECT_EQ(fr.bottom_right_y, 80);
  EXPECT_EQ(fr.reserved, 0);
}

TEST(ExtForm2, FindsEveryCellOfAGridOnce) {
  LineList list{H(10, 10, 60, 10), H(60, 10, 100, 10), H(10, 50, 60, 50), H(60, 50, 100, 50),
                H(10, 90, 60, 90), H(60, 90, 100, 90), V(10, 10, 10, 50), V(10, 50, 10, 90),
                V(60, 10, 60, 50), V(60, 50, 60, 90), V(100, 10, 100, 50), V(100, 50, 100, 90)};
  Frames f(list);
  ASSERT_EQ(f.rc, 0);
  std::vector<std::string> boxes;
  for (int i = 1; i <= f.count; ++i)
    boxes.push_back(std::to_string(f.frames[i].x_min) + "," + std::to_string(f.frames[i].y_min) + "," +
                    std::to_string(f.frames[i].x_max) + "," + std::to_string(f.frames[i].y_max));
  EXPECT_THAT(boxes, UnorderedElementsAre("10,10,60,50", "60,10,100,50", "10,50,60,90", "60,50,100,90"));
  EXPECT_EQ(f.ref_count, 16);
}

TEST(ExtForm2, NeedsFourLinesAndRoomForEveryFrame) {
  LineList triangle{H(10, 80, 90, 80), V(10, 10, 10, 80), H(10, 10, 90, 80)};
  Frames t(triangle);
  EXPECT_EQ(t.rc, 0);
  EXPECT_EQ(t.count, 0);

  LineList empty{};
  Frames e(empty, 1, 1);
  EXPECT_EQ(e.rc, 0);
  EXPECT_EQ(e.count, 0);

  LineList grid{H(10, 10, 60, 10), H(60, 10, 100, 10), H(10, 50, 60, 50), H(60, 50, 100, 50),
                V(10, 10, 10, 50), V(60, 10, 60, 50), V(100, 10, 100, 50)};
  Frames no_frame_room(grid, 1, 100);
  EXPECT_EQ(no_frame_room.rc, -1);
  EXPECT_EQ(no_frame_room.count, 0);  // a failure leaves no counts behind
  EXPECT_EQ(no_frame_room.ref_count, 0);
  Frames no_ref_room(grid, 10, 6);
  EXPECT_EQ(no_ref_room.rc, -1);
  EXPECT_EQ(no_ref_room.count, 0);
  Frames enough(grid, 2, 8);
  EXPECT_EQ(enough.rc, 0);
  EXPECT_EQ(enough.count, 2);
}

TEST(ExtForm2, FollowsACycleOfAtMostTwentyLines) {
  // A rectangle whose top side is made of k collinear pieces: 3 + k lines.
  for (int k : {17, 18}) {
    SCOPED_TRACE(k);
    LineList list({H(10, 80, 200, 80), V(10, 10, 10, 80), V(200, 10, 200, 80)}, 100);
    for (int i = 0; i < k; ++i)
      list.v[static_cast<size_t>(++list.count)] = H(10 + 190 * i / k, 10, 10 + 190 * (i + 1) / k, 10);
    Frames f(list);
    EXPECT_EQ(f.rc, 0);
    EXPECT_EQ(f.count, k == 17 ? 1 : 0);
    EXPECT_EQ(f.ref_count, k == 17 ? 20 : 0);
  }
}

TEST(ExtForm2, AFrameWithoutTopLinesKeepsTheInitialTopCorners) {
  // The upper side rises from (10,80) to (90,10): its first end lies below
  // the centre, so it counts as a bottom line.
  LineList list{H(10, 90, 90, 90), V(90, 10, 90, 90), H(10, 80, 90, 10), V(10, 80, 10, 90)};
  Frames f(list);
  ASSERT_EQ(f.rc, 0);
  ASSERT_EQ(f.count, 1);
  const VEC_FRAME& fr = f.frames[1];
  EXPECT_EQ(fr.center_y, 50);
  EXPECT_EQ(fr.top_left_x, 32767);
  EXPECT_EQ(fr.top_left_y, 0);
  EXPECT_EQ(fr.top_right_x, 0);
  EXPECT_EQ(fr.top_right_y, 0);
  EXPECT_EQ(fr.bottom_left_x, 10);
  EXPECT_EQ(fr.bottom_right_x, 90);
}

// The editor's road: ami_delete, ext_waku, vec_delshort, ext_form1, ext_form2.
std::vector<VEC_FRAME> editor_frames(testkit::FormCanvas& form) {
  ami_delete(form.bits(), static_cast<int>(form.stride()), form.height());
  LineList list({}, 32000);
  // The editor widens the region's right edge to a whole strip.
  ext_waku(form.bits(), 0, 0, ((form.width() - 1) & ~15) + 15, form.height() - 1, static_cast<int>(form.stride()), list.data() + 1, &list.count, 32000);
  vec_delshort(list.data(), &list.count, 19);  // 2.0 mm at 240 dpi
  EXPECT_EQ(ext_form1(list.data(), &list.count, 32000), 0);
  Frames f(list);
  EXPECT_EQ(f.rc, 0);
  return std::vector<VEC_FRAME>(f.frames.begin() + 1, f.frames.begin() + 1 + f.count);
}

TEST(EditorRoad, FindsTheTwelveCellsOfATableWithBrokenCorners) {
  for (int gap : {1, 2}) {
    SCOPED_TRACE(gap);
    testkit::FormCanvas form(80, 50, 240);
    form.grid(8, 8, {15, 15, 15, 15}, {10, 10, 10}, 2, gap);
    form.text_blobs(10, 42, 10, 7);
    const std::vector<testkit::FormBox> cells = form.last_grid_cells();
    const std::vector<VEC_FRAME> frames = editor_frames(form);
    ASSERT_EQ(frames.size(), 12u);
    std::vector<int> hits(cells.size(), 0);
    for (const VEC_FRAME& f : frames)
      for (size_t i = 0; i < cells.size(); ++i)
        if (std::abs(f.x_min - cells[i].x1) <= 3 && std::abs(f.y_min - cells[i].y1) <= 3 &&
            std::abs(f.x_max - cells[i].x2) <= 3 && std::abs(f.y_max - cells[i].y2) <= 3)
          ++hits[i];
    EXPECT_THAT(hits, ::testing::Each(1));
  }
}

TEST(EditorRoad, FindsNoFrameInATriangle) {
  testkit::FormCanvas form(60, 60, 240);
  form.right_triangle(8, 8, 40, 2);
  EXPECT_TRUE(editor_frames(form).empty());
}

}  // namespace
