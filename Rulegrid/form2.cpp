// Frame building (ext_form2).
//
// A frame is a closed cycle of lines around one cell, found by walking along
// the lines and turning left at every corner (y grows downward). Each line
// is walked at most once in each direction, so every cell is found once,
// from its left side walked down or its bottom side walked right; the outer
// border would need right turns and never closes.
//
//   walk          one walk from the second end of a line
//   fill_frame    bounding box, centre and corners of a frame
//   ext_form2     the driver
#include <algorithm>
#include <new>
#include <vector>

#include "Rulegrid/rulegrid_internal.h"

namespace rulegrid {
namespace {

constexpr int kMaxWalk = 20;
// Directions: 0 down, 1 up, 2 right, 3 left. Arrival -> preferred departure.
constexpr int kLeftTurn[4] = {2, 3, 1, 0};

struct Step {
  int line;
  bool forward;  // walked from its first to its second end
};

int direction(const VEC_LINE& l, bool forward) { return (is_horizontal(l) ? 2 : 0) + (forward ? 0 : 1); }

// Walks from the second end of line s; true with the cycle's steps (ending
// with s) when the walk closes into a frame of at least 4 lines.
bool walk(const VEC_LINE* lines, const EndpointIndex& idx, int s, std::vector<Step>& steps) {
  steps.clear();
  int cur = s;
  bool cur_fwd = true;
  int arrival = direction(lines[s], true);
  int px = lines[s].x2, py = lines[s].y2;
  int walked = 1;
  while (true) {
    const int turn = kLeftTurn[arrival];
    int chosen = 0;
    bool chosen_fwd = false;
    int chosen_dir = -1;
    idx.at(px, py, [&](int m, bool first) {
      if (m == cur) return;
      const int dir = direction(lines[m], first);
      if (dir != turn && !(dir == arrival && chosen_dir != turn)) return;
      if (chosen != 0 && dir == chosen_dir) {
        // Same direction: keep the sharper left turn.
        const VEC_LINE& B = lines[chosen];
        const VEC_LINE& G = lines[m];
        const long long bx = (chosen_fwd ? B.x2 : B.x1) - px, by = (chosen_fwd ? B.y2 : B.y1) - py;
        const long long gx = (first ? G.x2 : G.x1) - px, gy = (first ? G.y2 : G.y1) - py;
        if (by * gx - gy * bx <= 0) return;
      }
      chosen = m;
      chosen_fwd = first;
      chosen_dir = dir;
    });
    if (chosen == 0) return false;
    if (chosen == s && chosen_fwd) {
      if (walked < 4) return false;
      steps.push_back({s, true});
      return true;
    }
    if (++walked > kMaxWalk) return false;
    steps.push_back({chosen, chosen_fwd});
    cur = chosen;
    cur_fwd = chosen_fwd;
    arrival = chosen_dir;
    const VEC_LINE& c = lines[chosen];
    px = cur_fwd ? c.x2 : c.x1;
    py = cur_fwd ? c.y2 : c.y1;
  }
}

void fill_frame(const VEC_LINE* lines, const std::vector<Step>& steps, VEC_FRAME& f) {
  f.x_min = f.y_min = 32767;
  f.x_max = f.y_max = -32768;
  for (const Step& st : steps) {
    const VEC_LINE& l = lines[st.line];
    f.x_min = std::min({f.x_min, static_cast<int32_t>(l.x1), static_cast<int32_t>(l.x2)});
    f.y_min = std::min({f.y_min, static_cast<int32_t>(l.y1), static_cast<int32_t>(l.y2)});
    f.x_max = std::max({f.x_max, static_cast<int32_t>(l.x1), static_cast<int32_t>(l.x2)});
    f.y_max = std::max({f.y_max, static_cast<int32_t>(l.y1), static_cast<int32_t>(l.y2)});
  }
  f.center_x = (f.x_min + f.x_max + 1) / 2;
  f.center_y = (f.y_min + f.y_max + 1) / 2;
  f.top_left_x = 32767; f.top_left_y = 0;
  f.bottom_left_x = 32767; f.bottom_left_y = 0;
  f.bottom_right_x = 0; f.bottom_right_y = 0;
  f.top_right_x = 0; f.top_right_y = 0;
  for (const Step& st : steps) {
    const VEC_LINE& l = lines[st.line];
    if (!is_horizontal(l)) continue;
    const bool bottom = l.y1 >= f.center_y;
    for (int e = 0; e < 2; ++e) {
      const int x = e == 0 ? l.x1 : l.x2;
      const int y = e == 0 ? l.y1 : l.y2;
      int32_t& lx = bottom ? f.bottom_left_x : f.top_left_x;
      int32_t& ly = bottom ? f.bottom_left_y : f.top_left_y;
      int32_t& rx = bottom ? f.bottom_right_x : f.top_right_x;
      int32_t& ry = bottom ? f.bottom_right_y : f.top_right_y;
      if (x < lx) { lx = x; ly = y; }
      if (x > rx) { rx = x; ry = y; }
    }
  }
}

int build_frames(VEC_LINE* lines, int count, VEC_FRAME* frames, int* frame_count, int frame_room,
                 int32_t* refs, int* ref_count, int ref_room) {
  EndpointIndex idx;
  if (!idx.allocate() || !idx.build(lines, count)) return -1;
  for (int k = 1; k <= count; ++k) lines[k].mark = 0;
  std::vector<Step> steps;
  for (int s = 1; s <= count; ++s) {
    if (lines[s].mark & 1) continue;
    if (!walk(lines, idx, s, steps)) continue;
    const int nf = *frame_count + 1;
    const int first_ref = *ref_count + 1;
    const int last_ref = *ref_count + static_cast<int>(steps.size());
    if (nf > frame_room || last_ref > ref_room) return -1;
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& st = steps[i];
      refs[first_ref + static_cast<int>(i)] = st.forward ? -st.line : st.line;
      lines[st.line].mark |= st.forward ? 1 : 2;
    }
    VEC_FRAME& f = frames[nf];
    f.first_ref = first_ref;
    f.last_ref = last_ref;
    fill_frame(lines, steps, f);
    *frame_count = nf;
    *ref_count = last_ref;
  }
  return 0;
}

}  // namespace
}  // namespace rulegrid

extern "C" int ext_form2(VEC_LINE* lines, int count, VEC_FRAME* frames, int* frame_count,
                         int frame_room, int32_t* refs, int* ref_count, int ref_room) {
  if (frame_count) *frame_count = 0;
  if (ref_count) *ref_count = 0;
  if (count <= 0) return 0;
  if (lines == nullptr || frames == nullptr || frame_count == nullptr || refs == nullptr ||
      ref_count == nullptr)
    return -1;
  int rc;
  try {
    rc = rulegrid::build_frames(lines, count, frames, frame_count, frame_room, refs, ref_count, ref_room);
  } catch (const std::bad_alloc&) {
    rc = -1;
  }
  // A failed call leaves no counts that a caller could trust.
  if (rc != 0) {
    *frame_count = 0;
    *ref_count = 0;
  }
  return rc;
}
