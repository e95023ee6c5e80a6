// The pointer's drag as one small state machine, apart from the view and
// from any widget.
//
// A press chooses what it starts (drawing a new area, moving, resizing or
// copying a frame, picking one, selecting with a band) from what the view's
// hit tests found under the point; moves track an outline from the last
// accepted point; the release says what the view must carry out; copy
// placement, which the copy command starts, waits for the next click. The
// drag mode changes only in these transitions. The frames themselves, the
// repaints and the status bar are the view's: it asks the machine what to
// do and does it.
//
// Idle: no button, mode 0, no capture. Pressed: the button is down; with a
// mode, the pointer is held (captured) until the release. A press on the
// image's margin or one that chose no mode holds nothing; its release only
// ends it.
#pragma once
#include <cstdint>
#include <optional>

#include "Sheetwright/LINK/MF_Frame.h"

namespace sheetwright {

// What a press starts; one per press, bits so that sets of them can be
// asked for.
enum DragMode : uint32_t {
  DM_NONE = 0,
  DM_NEWAREA = 0x2,
  DM_MOVEAREA = 0x4,
  DM_COPYAREA = 0x8,
  DM_SIZETOP = 0x10,
  DM_SIZEBOTTOM = 0x20,
  DM_SIZELEFT = 0x40,
  DM_SIZERIGHT = 0x80,
  DM_SELECTBAND = 0x100,
  DM_PICKFIELD = 0x200,
  DM_PICKAREA = 0x400,
  DM_MOVEPOS = 0x800,
  DM_PICKAREAINFIELD = 0x1000,
  DM_MOVEFIELD = 0x2000,
  DM_PICKPOS = 0x4000,
  DM_COPYFIELD = 0x8000,
  DM_COPYPOS = 0x10000,
};

// The picks draw no outline and track nothing.
inline constexpr uint32_t kPickModes = DM_PICKFIELD | DM_PICKAREA | DM_PICKAREAINFIELD | DM_PICKPOS;
inline constexpr uint32_t kSizeModes = DM_SIZETOP | DM_SIZEBOTTOM | DM_SIZELEFT | DM_SIZERIGHT;
// The outline is a band from the press point to the pointer.
inline constexpr uint32_t kBandModes = DM_NEWAREA | DM_SELECTBAND;
// The outline is the frame's rectangle carried along.
inline constexpr uint32_t kCarryModes = DM_MOVEAREA | DM_COPYAREA | DM_MOVEPOS | DM_MOVEFIELD | DM_COPYFIELD | DM_COPYPOS;
// The frame dragged leaves the picture while its outline moves (a copy
// leaves the original where it is).
inline constexpr uint32_t kErasingModes = DM_MOVEAREA | kSizeModes | DM_MOVEPOS | DM_MOVEFIELD;

// The five cursors the pointer shows; the widget maps each to its own.
enum class PointerCursor : uint8_t { kSizeNS, kSizeWE, kCross, kArrow, kSizeAll };

// What a press found under the point: the zone of a reading area or an
// extraction region, or a field or positioning frame.
struct PressHit {
  int zone = HT_NONE;
  bool found = false;      // a field or positioning frame
  bool field_hit = false;  // ... and it is a field frame
};

// What else decides the drag a press starts.
struct PressKeys {
  bool ctrl = false;
  bool area_edit = false;      // area editing is on
  bool partial = false;        // a partial extraction is being prepared
  bool area_in_field = false;  // a shift press on a field found an area
};

// The drag a press starts. Empty space starts a new area (a new region in
// a partial extraction) or, with ctrl or outside area editing, a band; a
// frame is picked, or in area editing moved or (with ctrl) copied; a
// reading area's edges resize it.
uint32_t ChooseDragMode(const PressHit& hit, const PressKeys& keys);
// The cursor a press of `mode` shows; none when it keeps the current one.
std::optional<PointerCursor> PressCursor(uint32_t mode);
// The cursor while a drag of `mode` tracks its outline.
std::optional<PointerCursor> TrackCursor(uint32_t mode);

class PointerDrag {
 public:
  // What a release asks of the view.
  enum class Release : uint8_t {
    kNone,     // no press was under way
    kOutside,  // the press lay on the margin: nothing to carry out
    kCopy,     // the click of a copy placement: place the copies
    kDrag,     // carry out `mode()`
  };

  const uint32_t& mode() const { return m_nDragMode; }
  // A press or a copy placement is under way: commands wait.
  bool Busy() const { return m_bButtonDown == 1 || m_bCopyPending == 1; }
  // The drag follows the pointer now: a press chose a mode that tracks an
  // outline (outside area editing the outline keeps following after the
  // button, as a held capture does).
  bool Tracking(bool area_edit) const;

  // Transitions.
  //
  // The button goes down: false while a copy placement is pending, whose
  // press only waits for its release.
  bool Press();
  // The press lay on the image's margin: it starts nothing.
  void PressOutside() { m_bPressOutside = 1; }
  // The press is about to look for a frame: none taken yet.
  void Aim();
  // The press took `frame` (a positioning frame when `positioning`): the
  // outline starts at it.
  void Take(CFrameRec* frame, bool positioning = false);
  // The outline starts at `rect` (a reading area inside a field) and the
  // field stays the frame taken.
  void TakeRect(const CRect& rect);
  // The release has dealt with the positioning frame the press took.
  void ForgetPositioning() { m_bPosFrameHit = 0; }
  // The press chooses its drag at `at` from what it found: the mode (0 for
  // none). A band starts at the point; any mode holds the pointer.
  uint32_t Start(const PressHit& hit, const PressKeys& keys, CPoint at);
  // The outline a move to `p` would show.
  CRect Proposed(CPoint p) const;
  // The outline `r` was accepted at `p`: the next move is measured from it.
  void Accept(const CRect& r, CPoint p);
  // The button comes up: what the view must carry out. The pointer is free
  // again; the mode stays for the view to carry out until `End`.
  Release Up();
  // The end of every press: the mode and a copy placement are over.
  void End();
  // The copy command: the frames of `list_bit` (1 reading areas, 2 fields,
  // 4 positioning frames, 8 extraction regions) follow the pointer until
  // the next click.
  void StartCopy(uint32_t list_bit);
  // The frames copied begin at `origin` (their first one).
  void CopyFrom(const CRect& origin);
  // The copy outline `r` accepted at `p`.
  void TrackCopy(const CRect& r, CPoint p);
  // The copies go where the outline is.
  void TargetAtTrack();
  // A command ended whatever drag was left: idle, nothing held.
  void Cancel();
  // The state of a new view; the band and the capture stay as they are.
  void Reset();

  // The state, under the names the rest of the editor reads it by.
  uint32_t m_bButtonDown = 0;
  uint32_t m_bPressOutside = 0;
  uint32_t m_bCapture = 0;
  uint32_t m_bPosFrameHit = 0;
  uint32_t m_bCopyPending = 0;
  uint32_t m_nCopyList = 0;  // list bits of the pending copy
  CFrameRec* m_pHitFrame = nullptr;  // the frame the last press took
  CPoint m_ptDragOrg;     // the last accepted pointer position
  CPoint m_ptCopyTarget;  // where copied frames are placed
  CRect m_rcTrack;        // the outline tracked (display)
  CRect m_rcOrig;         // the frame taken, before the drag (display)
  CRect m_rcCopy;         // the outline of the frames being copied
  // The field whose reading areas a field press hides while it lasts (they
  // are dragged with its outline); 0 none. The view's area operations set
  // and clear it.
  uint32_t m_nHiddenField = 0;
  // The band shown over the picture; empty for none.
  CRect m_rcRubber;

 private:
  uint32_t m_nDragMode = 0;
};

}  // namespace sheetwright
