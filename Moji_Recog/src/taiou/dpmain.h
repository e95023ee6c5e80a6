// The DP contour matcher (internal): chooses among a handwritten
// character's best candidates by matching the parts of its contours
// against the part models of the A6 member.
//
// Index
//   request     DpRequest, the answers kDpReject .. kDpWorkTooSmall
//   entry       dp_main
//   analysis    DpPoint, DpContour, DpPartRec, DpWork, DpAnalysis,
//               dp_analyse, dp_part_directions
//   features    the end flags, the join state bits, the part classes
//   joining     dp_describe_joined
//   models      dp_describe (the model step writes with this very code)
//
// The work area is the caller's: every stage keeps its state in DpWork,
// placed at the start of the request's work area, and nothing else is
// written.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Moji_Recog/src/dicwrite.h"

namespace glyphcore {

// Answers of dp_main beside a chosen code.
inline constexpr uint8_t kDpReject = 0;
inline constexpr uint8_t kDpCannotJudge = 1;
inline constexpr uint8_t kDpWorkTooSmall = 2;
// The least work size the matcher takes is one above this.
inline constexpr uint32_t kDpLeastWork = 5787;
// The work size the DP chain announces, and the bytes it allocates.
inline constexpr uint32_t kDpWorkAnnounced = 0x3000;
inline constexpr uint32_t kDpWorkAllocated = 0x3010;

// The request flag bits.
inline constexpr uint8_t kDpReqVoiced = 0x01;
inline constexpr uint8_t kDpReqWide = 0x10;

// The DP request, as the DP chain fills it. The image's stride and the
// sizes of the image and the model member are carried beside the pointers,
// so that every read is checked against what the caller owns.
struct DpRequest {
  uint32_t work_size = 0;
  void* work = nullptr;              // aligned for DpWork
  const uint8_t* models = nullptr;   // the A6 payload (after its header)
  uint64_t models_size = 0;
  const uint8_t* image = nullptr;    // word order
  uint32_t row_bytes = 0;
  uint32_t image_size = 0;
  uint8_t codes[8] = {};             // 0 after the last
  uint16_t scores[8] = {};
  uint8_t box[4] = {};               // width, height, x0, y0
  uint16_t extra = 0;
  uint8_t rule_code = 0;
  uint8_t flags = 0;
  // P0 the score ratio (percent); P1, P7 the length limits of marked and
  // unmarked contours; P2 the joining distance of two marked contours; P3
  // the closeness distance; P4 the chord step; P5 the least number of
  // contour points; P6 unused.
  uint8_t params[8] = {};
};

// Chooses the code, or answers kDpReject, kDpCannotJudge or
// kDpWorkTooSmall.
uint8_t dp_main(DpRequest* request);

// ---------------------------------------------------------------------------
// The analysis. Coordinates are the box's, 0 .. 47. Contours are the
// boundaries of black against white, each traced with the white on its
// left: a marked contour is the outer boundary of a piece of ink (the pixel
// diagonally below and right of its start corner is black); an unmarked
// contour is the boundary of a hole. Contours not longer than their length
// limit (P1 or P7) are specks and are dropped.
// ---------------------------------------------------------------------------
inline constexpr int kDpMaxSide = 48;
inline constexpr int kDpMaxPoints = 297;
inline constexpr int kDpPointSlots = 300;
inline constexpr int kDpMaxContours = 32;
inline constexpr int kDpMaxCharParts = 16;
inline constexpr int kDpMaxCharAngles = 79;
inline constexpr int kDpMaxMarked = 2;
inline constexpr int kDpMaxUnmarked = 3;
inline constexpr int kDpMaxFirstParts = 5;
inline constexpr int kDpMaxJoinedParts = 7;
// A turn below this (degrees) is a sharp turn, and cuts a contour.
inline constexpr double kDpSharpTurn = -90.0;
// A part end with a turn below this is the end of a stroke.
inline constexpr double kDpStrokeEnd = -135.0;

struct DpPoint {
  uint8_t x, y;
  uint8_t contour;
  uint8_t mark;   // 1 a sharp turn
  float turn;     // degrees; convex turns of the ink are negative
};

struct DpContour {
  uint16_t first, count;  // its points
  uint8_t marked;         // outer boundary
  uint8_t first_part, parts;
  uint8_t joined;         // 1 when joined to the other marked contour
};

// Part flags.
inline constexpr uint8_t kDpPartClosed = 0x01;   // no cut: the part closes on itself
inline constexpr uint8_t kDpPartCentral = 0x02;  // its middle within 5 pixels of the centre

// The part classes: where a part lies and how it ends, from its points.
inline constexpr uint8_t kDpClassUpper = 0x01;     // its mean row in the upper half
inline constexpr uint8_t kDpClassEndsOpen = 0x02;  // an end of it is a stroke end

struct DpPartRec {
  uint16_t first, last;  // point indexes; last may be below first (wraps)
  uint16_t length;       // points
  uint8_t contour;
  uint8_t prev, next;    // neighbours on the contour
  uint8_t flags;
  uint8_t cls;
  uint8_t mean[2];       // mean position, rounded
  uint8_t middle[2];
  float direction;       // radians, from the centre to the middle point
  float ends;            // degrees, between the first and the last chord
  float end_turn[2];     // the turns at its first and last point
};

// The character's end flags, which the filters read.
inline constexpr uint8_t kDpEndSmallHole = 0x01;  // its hole holds at most a quarter of the contour points
inline constexpr uint8_t kDpEndBigHole = 0x02;    // its hole spans more than half the height

// The join state: two part ends of one contour, not neighbours, closer than
// P3 (upper or lower half), and a hole in the upper half.
inline constexpr uint8_t kDpJoinUpper = 0x01;
inline constexpr uint8_t kDpJoinLower = 0x02;
inline constexpr uint8_t kDpClosedUpper = 0x04;

struct DpAnalysis {
  int points = 0, contours = 0, parts = 0;
  int marked = 0, unmarked = 0;
  int black = 0;
  int centre[2] = {};
  int top = 0, bottom = 0;  // rows reached by the contour points
  bool joined = false;      // the two marked contours were joined
  bool closed = false;      // narrow gaps were closed before the last trace
  uint8_t join_ends[2][2] = {};  // the joined part ends (x, y), one of each piece
  uint8_t end_flags = 0;
  uint8_t join = 0;
};

// The work area. Grid cells: 0 white, 1 black, 2 background, 3 a traced
// hole; bit 0x80 marks ink already traced.
struct DpWork {
  uint8_t grid[(kDpMaxSide + 2) * (kDpMaxSide + 2)];
  DpPoint points[kDpPointSlots];
  DpContour contours[kDpMaxContours];
  DpPartRec parts[kDpMaxCharParts];
  float seq[kDpMaxCharParts][kDpMaxCharAngles];
  uint8_t seq_len[kDpMaxCharParts];
  float best_cost[8];   // lowest cost per candidate, 50000 at first
  DpAnalysis an;
};
static_assert(sizeof(DpWork) <= kDpWorkAnnounced, "the matcher's state fits the work area it is given");

// Traces, cuts and describes the character image `image` (word order,
// `row_bytes` a row) in the box at (x0, y0) of width w and height h, with
// the parameters p. False when the character is rejected.
bool dp_analyse(const uint8_t* image, size_t row_bytes, int x0, int y0, int w, int h, const uint8_t (&p)[8],
                DpWork* work);

// The joined outline of a character whose two pieces were joined: the
// image is analysed once more with a stroke of ink, one pixel wide, between
// the two part ends that joined them, so that the pieces trace as one
// outline and are cut and described as one piece. `work` must hold the
// character's own analysis (dp_analyse, with the same arguments); it then
// holds the joined outline's. False when the character was not joined or
// its joined outline is rejected.
bool dp_describe_joined(const uint8_t* image, size_t row_bytes, int x0, int y0, int w, int h,
                        const uint8_t (&p)[8], DpWork* work);

// The chord directions (radians) of a part, one every `step` points, at
// most `most` of them, into out; answers their number. A model part keeps
// these as its direction angles; a character part's turning angles are
// their differences.
int dp_part_directions(const DpWork& w, const DpPartRec& part, int step, int most, float* out);

// A model of `code` made from an analysed character: its parts' direction
// angles (at most 47), positions, bearings from the centre, its hole count
// and its count of pieces, as the matcher will read them. A model of one
// piece is matched against the joined outline of a character whose two
// pieces were joined.
dicw::DpModel dp_describe(const DpWork& work, uint8_t code, int step);

}  // namespace glyphcore
