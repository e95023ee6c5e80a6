// The rules of the main window that need no window: the placement kept in
// the profile (`CSubFrame`), the close decision (`OnClose`), the tool bar's
// entries, and where the wait dialog goes (`CWaitDlg`).
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "Sheetwright/LINK/MF_Frame.h"

namespace sheetwright {

class CSheetwrightApp;
class CSheetwrightView;

// ---------------------------------------------------------------------------
// Placement (profile section `Window size`).

enum class ShowState { Normal, Minimized, Maximized };

struct WindowPlacement {
  CRect normal{10, 10, 500, 400};  // the normal-position rectangle
  ShowState show = ShowState::Normal;
  // Minimised windows: whether they would be restored maximised.
  bool restoreToMaximized = false;
};

// The placement's profile values and the window's first activation.
class CSubFrame {
 public:
  CSubFrame() = default;
  // Reads the stored placement at the first activation only; later calls
  // answer nothing (false).
  bool ActivateFrame(WindowPlacement& out);
  // Writes `Rect`, `icon` and `max` for the window's placement, and the tool
  // bar's state (the toolkit's own bytes) when given.
  static void SaveWindowPlacement(const WindowPlacement& placement, const std::vector<uint8_t>* bar_state);
  // The stored tool-bar state, if any.
  static bool LoadBarState(std::vector<uint8_t>& out);
  // The placement the profile gives (the default rectangle for an empty or
  // too short `Rect`; `max` defaults to 1).
  static WindowPlacement LoadWindowPlacement();

 private:
  uint32_t m_bFirstActivate = 1;
};

// "%04d %04d %04d %04d" of a rectangle, and its reading at positions 0, 5,
// 10 and 15 (false for a text too short).
std::string FormatPlacementRect(const CRect& r);
bool ParsePlacementRect(const std::string& text, CRect& out);

// ---------------------------------------------------------------------------
// Closing the main window.

// The answers and the save OnClose needs; the view's save goes in `save`
// (1 when the definition was saved).
struct CloseHooks {
  std::function<int()> save;
};
// True when the window closes. Writes trace location 1700 first.
bool OnCloseDecision(CSheetwrightApp& app, CSheetwrightView& view, const CloseHooks& hooks);

// ---------------------------------------------------------------------------
// The tool bar: command ids in order, 0 for a gap.

std::span<const uint32_t> ToolBarEntries();
// The tool bar's window title "標準".
const char* ToolBarTitle();

// The application title "書式定義", and the texts of the menu entries the
// window holds so far (Shift-JIS; the widgets compile without the Shift-JIS
// literals, as the toolkit's headers hold characters it cannot take).
const char* AppTitle();
const char* HelpMenuTitle();
const char* CommandMenuText(uint32_t id);  // empty for an id without one
const char* AboutVersionText();

// Help commands the framework routes.
inline constexpr uint32_t ID_HELP_FINDER = 57667;
inline constexpr uint32_t ID_HELP = 57670;

// ---------------------------------------------------------------------------
// The wait dialog's texts and placement.

inline constexpr int kWaitLoading = 175;  // centred on the screen, caption "書式定義"
inline constexpr int kWaitSaving = 177;
inline constexpr int kWaitExtracting = 174;
const char* WaitDialogText(int templ);
const char* WaitDialogCaption(int templ);  // empty for none

// Where a w x h dialog goes: centred on the screen, or on a parent whose
// window rectangle is `parent`.
CPoint CenterOnScreen(int screen_w, int screen_h, int w, int h);
CPoint CenterOnParent(const CRect& parent, int w, int h);

}  // namespace sheetwright
