// The view's state and operations, apart from any widget.
//
// `CSheetwrightView` owns the image control, the five frame lists, the view
// settings and the start-up state. The Qt scroll area that shows it
// (Sheetwright/widgets) paints from it and passes input on; what the view
// asks of the screen goes through `ViewHost` (repaints, the status bar, the
// wait dialog, the scroll sizes), so tests drive the view without a display.
//
// The frame engine's operations are members too; they live in LINK/:
// MF_Rect.cpp (geometry tests), MF_Frame.cpp (records and lists) and
// MF_Zahyocnv.cpp (millimetres, skew and the status-bar coordinates).
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Rulegrid/rulegrid.h"
#include "Sheetwright/FieldPropSheet.h"
#include "Sheetwright/ImageControl.h"
#include "Sheetwright/LINK/MF_Default.h"
#include "Sheetwright/Knowledge.h"
#include "Sheetwright/LINK/MF_Field.h"
#include "Sheetwright/LINK/MF_Frame.h"
#include "Sheetwright/LINK/MF_Pointer.h"
#include "Sheetwright/LINK/MF_Prop.h"
#include "Sheetwright/Positioning.h"
#include "Sheetwright/SheetwrightApp.h"
#include "pagematch/trw.h"
#include "templex/tbformat.h"

namespace sheetwright {

// What the view asks of its window.
class ViewHost {
 public:
  virtual ~ViewHost() = default;
  virtual void ShowWaitDialog() {}
  // The wait dialog of the region extraction.
  virtual void ShowExtractWaitDialog() { ShowWaitDialog(); }
  virtual void CloseWaitDialog() {}
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
  virtual void SetScrollSizes(CSize) {}
  // Repaints a region in display pixels (the whole view for an empty one).
  virtual void Repaint(const CRect&) {}
  // Text of a status-bar pane.
  virtual void SetPaneText(int, const std::string&) {}
  // The window handle the outside libraries are given.
  virtual void* WindowHandle() { return nullptr; }
  // The scroll position, top-left, in display pixels.
  virtual CPoint GetScrollPosition() { return CPoint{}; }
  virtual void ScrollToPosition(CPoint) {}
};

// The settings of the region extraction (`AutoFrame` values of `Make Field`).
struct AutoFrameSettings {
  double whMax = 10.0, whMin = 3.0, htMax = 10.0, htMin = 4.0;
  uint32_t setSize = 0, setAuto = 0, setFld = 0;
  uint16_t oneChk = 15;
  uint32_t fieldCnct = 1;
  double cnctWidth = 0.0;
  uint32_t freeCheck = 1;
  double freeWidth = 0.0;
  uint32_t setRect = 0, oneAtr = 0, blkAtr = 0, allAtr = 0;
  uint32_t markFld = 1, jyoint = 1;
  double markWh = 0.0;
};

// The default field settings (`Default` values of `Make Field`).
struct DefaultFieldSettings {
  uint32_t handCat = 31;
  uint16_t handCuttype = 1;
  std::string strHJisyu;
  uint32_t typeCat = 5;
  uint16_t typeAttr = 32, typeCuttype = 256, typeWtafont = 6;
  std::string strTJisyu;
  uint32_t jpnCat = 32768, jpnInt = 0;
  uint16_t jpnCuttype = 16;
  uint32_t markReject = 0, imgPre = 0;
  uint32_t typeJpnCat = 0xFE000000u, typeJpnUserDic = 1, typeJpnLang = 1;
  uint16_t typeJpnLineForm = 0;
};

// The values of the definition's extraction record the view reads.
struct ExtractionValues {
  int16_t sx = 0, sy = 0, skew = 8192;
};

// One thing the view paints, in display pixels. The widget paints a list of
// them in order over the image; nothing is ever drawn over old pixels, so
// the picture always equals what the model gives.
struct PaintItem {
  enum Kind : uint8_t {
    kImage,    // the display bitmap
    kOutline,  // a 2-pixel solid closed outline in `colour`
    kRubber,   // the 1-pixel dashed band, not-source-xor-destination
    kText,     // `text` (Shift-JIS) at (x, y) in the label font
  };
  Kind kind = kImage;
  CRect rect;
  RGB3 colour{0, 0, 0};
  int32_t x = 0, y = 0;
  std::string text;
  int font_height = 0, font_width = 0;
};
using PaintList = std::vector<PaintItem>;

// A position in a frame list.
struct POSITION {
  std::list<std::unique_ptr<CFrameRec>>::iterator it;
  bool valid = false;
  explicit operator bool() const { return valid; }
};

class CSheetwrightView {
 public:
  using FrameList = std::list<std::unique_ptr<CFrameRec>>;

  CSheetwrightView(CSheetwrightApp& app, ViewHost& host, ImageLibs& libs = SystemImageLibs());
  ~CSheetwrightView();
  CSheetwrightView(const CSheetwrightView&) = delete;
  CSheetwrightView& operator=(const CSheetwrightView&) = delete;

  // Start-up.
  void LoadViewSettings();
  void SaveViewSettings();
  void ResetScrollState();
  void OnInitialUpdate();
  void LoadFormAtStart();
  void ApplyBackOut();
  void SetModified();
  int CheckNoField();
  // The view's end: the certification library is released.
  void Shutdown();

  // Painting (LINK/MF_Draw.cpp). The Draw operations append to a paint
  // list; they forward to the picture (LINK/MF_Picture.h), which builds it
  // from the model. The Erase and Redraw operations ask the window to
  // repaint the regions they name, which the window then paints from
  // OnDraw's list.
  PaintList OnDraw();
  RGB3 FrameTypeColour(uint32_t type) const;
  RGB3 ColourEntry(const char* name) const;
  int DrawFrameList(PaintList& dc, int list);
  int DrawSelectedFrames(PaintList& dc, int list);
  int DrawFieldLabel(PaintList& dc, const CFrameRec& frame);
  int DrawFieldLabels(PaintList& dc);
  int DrawSheetFrame(PaintList& dc);
  int DrawSheetFrame();
  int EraseFrameOutline(const CRect& rect);
  int EraseFrameArea(const CRect& rect);
  int EraseSheetFrame();
  int RedrawFreeAreasIn(const CRect& rect);
  int RedrawFieldAreasIn(const CRect& rect);
  int RedrawPosAreasIn(const CRect& rect);
  int RedrawFieldFramesIn(const CRect& rect);
  int RedrawPosFramesIn(const CRect& rect);
  int RedrawExtractRegionsIn(const CRect& rect);
  int IsViewRectFree(const CRect& view) const;
  // The extraction regions.
  void DeleteExtractRegions();
  int SelectExtractRegion(const CRect& rect);
  int EraseExtractRegions();
  int DeleteSelectedExtractRegions();
  int SelectExtractRegionsInBand(const CRect& band);
  uint32_t m_bShowSheetFrame = 1;
  uint32_t m_bAddToSelection = 0;

  // Zooming and scrolling (LINK/MF_Scroll.cpp). Zoom answers 1 when the
  // step changed.
  int ZoomIn();
  int ZoomOut();

  // Commands (ViewCommands.cpp): the display switches and the definition
  // list viewer (1 started; 0 after its message).
  void ToggleShowReadArea();
  void ToggleShowFieldFrame();
  void ToggleShowFieldInfo();
  int RunListViewer();

  // Sheet edges at save (SheetEdges.cpp): 1 done or nothing to do, 0 after
  // the failure was reported.
  int DetectSheetEdges();
  // The reference marks the last base-mark search found (zero width: none),
  // and the three mark boxes behind them.
  TRW_REFMARKS m_RefMarks{};
  CRect m_RefMarkBoxes[3];

  // The positioning features and dictionary (PositioningDict.cpp).
  void LoadPositioningFeatures();
  void RestorePositioningDictionary();
  int WritePositioningDictionary(const std::string& path);
  TRW_PARAM m_TrwParam{};
  void* m_pFeatures = nullptr;  // the view's block, released at its end
  // The matcher and the file steps; tests put doubles here.
  PositioningMatcher* m_pMatcher = &SystemMatcher();
  FileSteps* m_pFileSteps = &SystemFileSteps();

  // Saving (SaveDefinition.cpp). SaveDefinition answers 1 when the three
  // files were saved, 0 when declined or after a reported failure; `direct`
  // 1 skips the confirmation. OnFileSave is the save commands' operation.
  int SaveDefinition(int direct);
  int OnFileSave(int direct);
  int CheckAndWriteDefinition(const std::string& temp, const std::string& error_file);
  int AddExclusionRects();
  int RemoveExclusionRects();
  int CheckExclusionAreas() const;
  int RectsOverlapInset(const CRect& r, const CRect& s) const;
  // The write code of a file whose final or temporary name is also another
  // one of the six names of a save; 0 when all six differ.
  uint32_t TemporaryNamesMeet() const;

  // Opening the definition (OpenDefinition.cpp). Each answers 1, or 0 after
  // it reported the failure and asked the program to end.
  int OpenDefinition();
  int TransferModelToFrames();
  void LoadExtractionParameters();
  int MarkKnowledgeFields();

  // Knowledge processing (LINK/MF_Knowledge.cpp): the dialog's requests,
  // each reading and writing the dialog's record.
  // Command 32790: runs `m_KnowledgeDlg`.
  void ShowKnowledgeDialog();
  // Refills the list `dlg.m_nReqId` names.
  void FillKnowledgeList(CKnowledgeDlg& dlg);
  // Loads the named record into the dialog: 1, or 0 after a record naming
  // a missing field was reported and the editor is closing.
  int ShowKnowledgeRecord(CKnowledgeDlg& dlg);
  // 0 registered; -1 refused, the definition as it was and the control to
  // focus stored in the dialog.
  int RegisterKnowledgeRecord(CKnowledgeDlg& dlg);
  // Deletes the named record if there is one and marks the fields again:
  // 0, or -1 after a reported failure that closes the editor.
  int DeleteKnowledgeRecord(const std::string& name);
  // Shows the limit of the kanji field of the slot `dlg.m_nReqId` names.
  void ShowFieldLimit(CKnowledgeDlg& dlg);
  CKnowledgeDlg m_KnowledgeDlg;

  // Command 32814 (EnvSettings.cpp): the environment dialog over a copy of
  // the colours, their flags and the pick mode; OK writes them back and
  // repaints the view.
  void RunEnvSettings();
  // Starts the `Text Editor` setting's program on a file, as its one
  // argument; answers the start's Win32 number (0 started).
  uint32_t StartTextEditor(const std::string& file, bool wait);

  // Geometry tests (display coordinates).
  static int PtNearRect(CPoint p, const CRect& r);
  static int OnTopEdge(CPoint p, const CRect& r);
  static int OnBottomEdge(CPoint p, const CRect& r);
  static int OnLeftEdge(CPoint p, const CRect& r);
  static int OnRightEdge(CPoint p, const CRect& r);
  int FrameHitCode(CPoint p, const CRect& r, int shift) const;
  static int RectInsideBand(const CRect& band, const CRect& r);
  static int RectsNear(const CRect& a, const CRect& b);
  static int RectWithinImage(const CRect& r, const CRect& bounds);

  // Frame records and lists.
  void InitFrameLists();
  CFrameRec* AddFrame(uint32_t no, const std::string& name, uint32_t seq, uint32_t rect_no, uint32_t used_by,
                      int32_t left, int32_t top, int32_t right, int32_t bottom, int list, int in_view,
                      uint32_t key_field, uint32_t ident_field);
  POSITION GetFrameHead(int list);
  int IsFrameListEmpty(int list) const;
  CFrameRec* GetFrameAt(POSITION& pos, int list);
  CFrameRec* GetNextFrame(POSITION& pos, int list);
  int DeleteFrameAt(POSITION& pos, int list);
  int GetFrameCount(int list) const;
  int CountSelectedFrames(int list) const;
  int CountCopyMarks(int list) const;
  CFrameRec* GetSelectedFrame(int list);
  void ClearSelection(int list);
  void ClearCopyMarks(int list);
  int DeselectFrames(int list);
  int DrawFrames(int list);
  int EraseFrames(int list);
  int EraseFrame(const CFrameRec* frame);
  int GetLabelMinWidth() const;
  void DeleteAllFrames(int list);
  int SetCurTypeFromSelection(int list);
  int SetCurTypeFromReadArea();
  int SetCurTypeFromPosFrame();
  void SetViewRects(int list);
  void SetViewFromDots(CFrameRec& frame) const;
  void SetDotsFromView(CFrameRec& frame) const;
  CFrameRec* HitTestFrame(int x, int y, int& hit, int list, uint32_t flags);
  int HitTestFrameCode(int x, int y, int& hit, int list);
  int ShowSelectedCoords(int list);
  int32_t MmToDotsX(double mm) const;
  int32_t MmToDotsY(double mm) const;
  double DotsToMmX(int32_t dots) const;
  double DotsToMmY(int32_t dots) const;

  // Fields from reading areas (LINK/MF_Field.cpp). Each answers as its
  // comment says; a fatal inconsistency has been reported and the program
  // asked to end (`RequestExit`) when it returns.
  //
  // MakeFieldsFromAreas makes fields of `kind` from the selected reading
  // areas (an image field per area, else one field of all of them, in
  // reading order): 0 done, with the last field's number, name, output
  // place and key and ident flags; 1 after a reported failure, and then no
  // field of the call is left in the model and its areas are free again.
  int MakeFieldsFromAreas(uint32_t kind, uint16_t chars, uint32_t free_entry, uint32_t& no, std::string& name,
                          uint32_t& seq, uint32_t& key, uint32_t& ident);
  // The field command with no field frame selected: a field of `m_nCurType`
  // and its frame from the selected reading areas.
  void CreateField();
  // Fields from the region settings' proposals, in order: each takes the
  // free areas of its cells and gets its frame at the proposal's rectangle.
  // A failure stops the remaining proposals, whose areas become free.
  void CreateAutoFields(const AUTO_FIELD_REC* fields, int field_count, const AUTO_CELL_REC* cells, int cell_count);
  // The kind a proposal's kind value gives under the `AutoFrame` settings.
  uint32_t AutoFieldKind(uint32_t value) const;
  // Puts records into reading order by the centres of their `rect`: rows by
  // centre height, within 2 mm (divided by the zoom divisor when `in_view`
  // is 1) by left side. Instantiated for AREA_ENTRY and AUTO_FIELD_REC.
  template <class Rec>
  void SortAreasReadingOrder(Rec* entries, int count, int in_view);
  // The same order for cell records, whose tolerance stays 2 mm in dots
  // whatever the records hold. Instantiated for AUTO_CELL_REC.
  template <class Rec>
  void SortCellsReadingOrder(Rec* cells, int count);
  // Deletes the selected fields from the model (the frames stay; callers
  // remove them): 0 done; 1 refused, declined or after a reported failure.
  // `ask` 1 asks first when other fields' data checks name one of them.
  int DeleteSelectedFields(int ask);
  int DeleteSelectedFieldsAsk() { return DeleteSelectedFields(1); }
  // Removes the selected field frames and frees their areas: 0 for an empty
  // list, else 1.
  int DeleteSelectedFieldFrames();
  // Deletes every field and its frame: 1 done (also with no fields), 0 when
  // the deletion was refused or declined.
  int DeleteAllFieldsForRegion();
  void SelectAllFieldFrames();
  // Writes the areas of the selected fields back into their rectangles: 0.
  int UpdateFieldRects();
  std::string MakeDefaultFieldName(uint32_t kind);
  void ResetNameCounters();
  static uint32_t FieldKindOf(const CTBFMT_FIELD& field);
  // The `Default` settings for a new field of `kind`: 0, or 1 after the
  // category step reported its refusal.
  int ApplyRecognitionDefaults(uint32_t kind, CTBFMT_FIELD& field);
  // Applies category bits to a field, or to one rectangle of it: `set` the
  // bits to turn on, `keep` those each record keeps, `limit` the limit text
  // (null leaves the limit characters), `attr` and `type` the new attribute
  // and rectangle type (0 leaves them), `font` and `kept_font` the font bits
  // of printed rectangles. 0 done; 1 or 2 a category or limit refusal; 3 the
  // attribute, 4 the type, 5 the font bits refused. Refusals are reported;
  // the caller rolls its apply back.
  int ApplyCategories(CTBFMT_FIELD& field, CTBFMT_RECT* rect, uint32_t set, uint32_t keep, const char* limit,
                      uint16_t attr, uint16_t type, uint16_t font, uint16_t kept_font);
  // One category set: 0 done, 1 the flags refused, 2 the limit text refused
  // (a character without a single-byte form gets the editor's own message).
  int ApplyCategory(CTBFMT_FIELD& field, CTBFMT_CAT& cat, uint32_t set, uint32_t keep, const char* limit);
  // Every field frame takes its field's output place; a frame whose field
  // the model no longer holds is skipped.
  void RefreshFrameOrder();
  // The field command with field frames selected: each selected field not of
  // `m_nCurType` (and not an image field) becomes a field of that kind with
  // its name, output place, rectangle numbers, places and character counts.
  // 0 done or nothing to do; 1 refused, declined or after a reported
  // failure, and then each field not yet changed is as it was.
  int ChangeFieldKind();
  // Copies a field's settings onto another of the same kind (the printed
  // ANKS attributes count as one): 0, or 1 refused or failed; the target's
  // key and ident flags out.
  int CopyFieldSettings(uint32_t source, uint32_t target, uint32_t& key, uint32_t& ident);
  // The copy behind a kind change: also the name, ID flags and data check;
  // silent on a kind mismatch (1).
  int CopyFieldForKindChange(CTBFMT_FIELD& source, CTBFMT_FIELD& target);
  // Characters of one rectangle onto another: 0, or -1 after a reported
  // failure.
  int CopyRectChars(const CTBFMT_RECT& source, CTBFMT_RECT& target, CTBFMT_FIELD& field);
  uint32_t m_nNameCounter[kNameCounters] = {};
  uint32_t m_nKeepSeq = 0;

  // Reading-area operations (LINK/MF_Work.cpp).
  // 0 selected (or an empty list), 1 no area has that display rectangle or
  // reading areas are hidden.
  int SelectReadAreaByRect(const CRect& view);
  // 0 for an empty list, else 1.
  int DeleteSelectedReadAreas();
  int IsReadAreaSelectionFree() const;
  int ReleaseFieldAreas(uint32_t field, int select);
  int MoveFieldAreas(uint32_t field, int32_t dx, int32_t dy);
  // Before a whole region setting: deletes every used area and every free
  // area that no positioning frame covers exactly (in dots).
  void ClearReadAreasForExtraction();
  // New free areas at the areas of `field` shifted by (dx, dy) display
  // pixels, appended selected: 1.
  int CopyFieldAreas(uint32_t field, int32_t dx, int32_t dy);
  // The areas a positioning frame was made from follow its drag
  // (`m_rcOrig` to `m_rcTrack`): 1.
  int MoveAreasWithPosFrame();
  // Leaves the areas of `field` out of the picture while the press that
  // called it lasts: until `m_bButtonDown` is 0 again, or the release moves
  // or draws them (`MoveFieldAreas`, `DrawFieldAreas`). 0 for an empty
  // list, else 1.
  int HighlightFieldAreas(uint32_t field);
  // Asks for the repaint of the areas of `field` (and ends their hiding):
  // 0 for an empty list, else 1.
  int DrawFieldAreas(uint32_t field);
  // Extracted cells become reading areas used by their proposal numbers,
  // copied in order to `out`: 0 when `count` is 0, else 1.
  int AddCellAreas(const AUTO_CELL_REC* source, AUTO_CELL_REC* out, int count);
  // Proposed fields copied in order to `out_fields`, each followed by its
  // cells (copied to `out_cells` and made reading areas used by it); cells
  // of no field are dropped. The field count, or -1 when both counts are 0.
  int AddFieldCellAreas(const AUTO_FIELD_REC* fields, AUTO_FIELD_REC* out_fields, const AUTO_CELL_REC* cells,
                        AUTO_CELL_REC* out_cells, int field_count, int cell_count);
  // The owner of the reading-area selection: 0 free areas, else the field
  // whose areas are selected.
  uint32_t m_nSelOwner = 0;
  // The pointer's drag between a press and its release (LINK/MF_Pointer.h):
  // it owns the drag's state, and its transitions alone change the drag
  // mode. The view's members of the drag below are names for the machine's
  // state, under which the frame operations read it (the mode read-only).
  PointerDrag m_Pointer;
  CFrameRec*& m_pHitFrame = m_Pointer.m_pHitFrame;
  const uint32_t& m_nDragMode = m_Pointer.mode();
  uint32_t& m_bButtonDown = m_Pointer.m_bButtonDown;
  uint32_t& m_bPosFrameHit = m_Pointer.m_bPosFrameHit;
  uint32_t& m_bPressOutside = m_Pointer.m_bPressOutside;
  uint32_t& m_bCopyPending = m_Pointer.m_bCopyPending;
  uint32_t& m_nCopyList = m_Pointer.m_nCopyList;
  CPoint& m_ptDragOrg = m_Pointer.m_ptDragOrg;
  CPoint& m_ptCopyTarget = m_Pointer.m_ptCopyTarget;
  CRect& m_rcTrack = m_Pointer.m_rcTrack;
  CRect& m_rcOrig = m_Pointer.m_rcOrig;
  CRect& m_rcCopy = m_Pointer.m_rcCopy;
  using Cursor = PointerCursor;
  Cursor m_hCurSizeNS = Cursor::kArrow, m_hCurSizeWE = Cursor::kArrow, m_hCurCross = Cursor::kArrow,
         m_hCurArrow = Cursor::kArrow, m_hCurSizeAll = Cursor::kArrow;

  // The pointer (LINK/MF_Mouse.cpp). Points are display coordinates (the
  // window adds its scroll offsets); flags hold MK_SHIFT and MK_CONTROL.
  void OnLButtonDown(uint32_t flags, CPoint point);
  void OnMouseMove(uint32_t flags, CPoint point);
  void OnLButtonUp(uint32_t flags, CPoint point);
  void OnLButtonDblClk(uint32_t flags, CPoint point);
  // The cursor over `point`: 1 with `m_curPointer` set, 0 when the window's
  // own cursor should show.
  int UpdateFrameCursor(CPoint point);
  // Where the context menu opens, in client coordinates: 0 when it does
  // not open now. `keyboard` 1 for the menu key.
  int OnContextMenu(CPoint point, int keyboard, CPoint& at);
  // Copy placement: the copy command's body, the outline that follows the
  // pointer, and the copies made at the release (0 when the list holds no
  // copy-marked frame).
  void StartCopy();
  void TrackCopyOutline(CPoint point, int list);
  int PasteCopiedFrames(int list);
  // Enter (13) and Escape (27) typed in the view: the partial extraction's
  // start and cancel, whatever the commands' states, and nothing while a
  // press or a copy placement lasts.
  void OnChar(uint32_t ch);
  // Removes the extraction regions and ends a partial extraction.
  void CancelPartialExtraction();
  // The region extraction (RegionExtract.cpp). StartPartialExtraction asks
  // first when a region touches a reading area or a later region.
  void StartPartialExtraction();
  void ExtractRegionLines();
  // The frames inside a region of the work copy, in dots: frame 1 at entry
  // 1; empty when there are none or after a reported failure.
  std::vector<VEC_FRAME> ExtractFrames(const CRect& region, int& count);
  // 1 when a frame was taken (or `count` is 0), else 0.
  int MakeAreasFromFrames(const VEC_FRAME* frames, int count);
  int MakeCharFields();
  int MakeMarkFields();
  // The region settings (AreaSetting.cpp): the dialog until its values
  // pass, then a whole extraction or the start of a partial one; and the
  // detail dialogs of character and mark frames.
  void RunAreaSetting();
  void OpenCharFrameDetails();
  void OpenMarkFrameDetails();
  // The cursor the last handler set; `m_bCursorSet` until the window took it.
  Cursor m_curPointer = Cursor::kArrow;
  uint32_t m_bCursorSet = 0;

  // Selection and command states (LINK/MF_Cmd.cpp).
  // The view's set-up of the field engine: the name counters and `g_pView`.
  void InitFieldModelState();
  // Clears the pointer and selection state and `m_bPartialExtract`;
  // `m_nCurType` 1.
  void InitPointerState();
  // 0 reading areas (or nothing), 2 positioning frames, 1 fields, 3
  // extraction regions while a partial extraction is prepared. Sets
  // `m_nCurType` to the type of the frame it found.
  int GetSelectionClass();
  int OnUpdateCopy();
  int OnUpdateDelete();
  // The field command of `kind` (1-5, 10): 1 enabled, 0 disabled.
  int UpdateFieldCommandState(uint32_t kind);
  int UpdateAreaCommandState();
  int UpdateFieldInfoCommandState();
  // Command 32815: a selected positioning frame that is no non-recognition
  // area, outside a partial extraction. Sets `m_nCurType` to its type.
  int UpdatePosInfoCommandState();
  int OnUpdateKnowledgeInfo() const { return m_bPartialExtract != 1; }
  int OnUpdateFormInfo() const { return m_bPartialExtract != 1; }
  // Empties the coordinate pane of the status bar.
  void ClearCoordPane();
  // 0 something selected, 1 not.
  int SelectFieldByRect(const CRect& view);
  int SelectFramesInBand(const CRect& band);
  // The delete command's body by selection class.
  void DeleteSelection();
  void ToggleAreaEdit();
  // The form information (FormInfo.cpp): runs the "帳票情報" dialog until its
  // values pass or it is cancelled; 1 stored, 0 cancelled. A refusal shows
  // the dialog again and leaves the definition as it was.
  int RunFormInfo();
  // Runs a command of the field engine when its rule, asked now, enables
  // it: 1 run, 0 disabled or not a command of the engine.
  int DoCommand(uint32_t id);

  // The field property sheet (LINK/MF_Prop.cpp).
  //
  // ShowFieldProperties runs the sheet "ﾌｨｰﾙﾄﾞ情報" over the selection: the
  // pages loaded, refused selections answered with their messages, the
  // sheet shown until the apply accepts it or it is cancelled.
  void ShowFieldProperties();
  // The general pages' OK: the active tab becomes the page shown first.
  int OnFieldPageApply(int active_tab);
  // Writes the pages into the model after OK, field by field or reading
  // frame by reading frame (LINK/MF_PropApply.cpp): 0 done (the sheet
  // closes), -1 refused (the sheet is shown again with the control to
  // focus).
  int ApplyFieldPages();
  // Writes the pages of `kind` into one field (`rect` 0) or one reading
  // frame: 0 applied; 1 refused, the field put back as it was and the
  // sheet's focus, selection and page set; -1 an inconsistency was reported
  // and the editor is closing.
  int ApplyToField(int32_t kind, uint32_t field_no, uint32_t rect, uint16_t mode, CFrameRec& frame,
                   CFrameRec& area);
  // Moves a rectangle to the 1-based place `order` of its field's list.
  void MoveRectToOrder(CTBFMT_FIELD& field, CTBFMT_RECT& rect, uint32_t order);
  // Fills the pages of the selection's kind: the kind (0 nothing, 1-6, 9
  // mixed kinds or fields, 10 fields that cannot be edited together) and
  // the mode bits 0, 1, 2, 4 and 6. 0 after a reported failure (then the
  // kind is 0).
  int LoadFieldPages(int32_t& kind, uint16_t& mode);
  static uint32_t GetFieldColumns(const CTBFMT_FIELD& field);
  // 1-based place of rectangle `no` in the field's list; 0 when absent.
  static uint32_t GetRectOrder(const CTBFMT_FIELD& field, uint32_t no);
  // The rectangle at 1-based place `n`; null for 0 or beyond the count.
  static CTBFMT_RECT* GetRectAt(const CTBFMT_FIELD& field, uint32_t n);
  // Whether the selection agrees on a comparison item: within one field's
  // rectangles, across the selected fields, across the selected reading
  // frames. Kept in `m_pfnSameCheck` by selection mode (0 one field or
  // frame, 1 several fields, 2 several frames).
  int IsSameInField(int item, CTBFMT_FIELD* field);
  int IsSameInFields(int item, CTBFMT_FIELD* ignored);
  int IsSameInRects(int item, CTBFMT_FIELD* ignored);
  using SameCheck = int (CSheetwrightView::*)(int, CTBFMT_FIELD*);
  SameCheck m_pfnSameCheck[3] = {};
  // The categories, attributes and rectangle types of the selection, kept
  // while the sheet runs (mode bit 1: reading frames). Save answers 1; the
  // restore answers 1, or 0 after it reported an inconsistency and asked
  // the program to end.
  void SaveCategoryBackup(uint16_t mode);
  int RestoreCategoryBackup(uint16_t mode);
  int RestoreCategoryRec(CTBFMT_FIELD& field, CTBFMT_CAT& cat, uint32_t flags, const uint8_t* table,
                         uint32_t saved_field, uint32_t saved_rect, uint32_t saved_char, const CTBFMT_RECT* rect,
                         const CTBFMT_CHAR* chr);
  int RestoreRectRec(const CAT_BACKUP_RECT& rec, CTBFMT_FIELD& field, CTBFMT_RECT& rect);
  std::unique_ptr<CAT_BACKUP> m_pCatBackup;
  CFieldPropSheet m_PropSheet;

  // The default-settings sheet (LINK/MF_Default.cpp): command 32817 and the
  // frame detail dialogs' button. RunDefaultSheet shows the sheet until its
  // settings pass the check or it is cancelled; LoadDefaultPages copies the
  // default block into the pages; ApplyDefaultPages checks every kind on a
  // throw-away model and then replaces the block: 0, or nonzero (the
  // failure reported, the sheet's page and control set) to show it again.
  void RunDefaultSheet();
  void LoadDefaultPages();
  int ApplyDefaultPages();
  CDefPropSheet m_DefSheet;

  // Positioning frames (LINK/MF_Anchor.cpp). MakePositioningFrames turns
  // each selected reading area into a positioning frame of `m_nCurType`;
  // an anchor pattern is a square of 128 dots centred on its area, which
  // takes the square too. It stops at the 21st anchor pattern with its
  // message, and the areas not reached stay selected.
  void MakePositioningFrames();
  int CountAnchorPatterns() const;
  // Command 32809: the selected reading areas become positioning frames of
  // the type chosen in the "位置決め情報" dialog.
  void RegisterPositioning();
  // Command 32815 and the double click: the selected positioning frames
  // take the type chosen in the dialog. A change that would pass the anchor
  // limit stops with its message and leaves the frames not reached as they
  // were.
  void ShowPositioningInfo();
  // The click on a positioning frame: 0 one with that display rectangle is
  // selected, else 1. Non-recognition areas and the other positioning
  // frames are never selected together (`type` is the hit frame's).
  int SelectPositioningFrame(const CRect& view, uint32_t type);
  // 1 when a selected positioning frame was deleted, else 0.
  int DeleteSelectedPositioningFrames();

  // Undo of reading-area operations (LINK/MF_Undo.cpp).
  void ClearUndo();
  // Records what `op` is about to change (0 delete, 1 move or size of
  // `m_pHitFrame`, 2 copies placed, 3 new area): 1 recorded, 0 left as it
  // was.
  int SaveUndo(uint32_t op);
  void Undo();
  int OnUpdateUndo() const { return m_nUndoCount != 0; }
  void ClearWorkList();
  std::vector<UNDO_REC> m_UndoRec = std::vector<UNDO_REC>(kUndoRecords);
  uint32_t m_nUndoCount = 0;

  // State.
  CSheetwrightApp& m_app;
  ViewHost& m_host;
  // The form-definition model; the whole definition tree hangs from it.
  CTBFMT_HEAD m_Head;
  ImageControl m_Image;
  uint32_t m_bLoading = 0;
  uint32_t m_nGomitori = 0, m_nKatamuki = 1, m_nFrameOverCheck = 255;
  CRect m_rcSheet;
  int16_t m_nSkew = 8192, m_nShiftX = 0, m_nShiftY = 0;
  // The definition's extraction record, when it has one (opened with the
  // definition).
  std::optional<ExtractionValues> m_Extr;
  FrameList m_ReadAreaList, m_FieldList, m_ExtractList, m_PosFrameList, m_WorkList;
  FrameList* m_pFrameList[FL_COUNT] = {};
  uint32_t m_bAreaEdit = 0, m_bShowReadArea = 1, m_bShowFieldFrame = 1, m_bShowFieldInfo = 0;
  uint32_t m_bShiftDown = 0, m_bAreaInField = 0;
  AutoFrameSettings m_AutoFrame;
  uint32_t m_bPartialExtract = 0;
  DefaultFieldSettings m_Default;
  uint32_t m_nCurType = 1;
  CSize m_sizeScroll{1, 1};

 private:
  // The objects that carry out a long operation of the view use its frame
  // helpers.
  friend class FieldMaker;
  friend class FieldKindChange;
  const FrameList* List(int list) const { return list >= 0 && list < FL_COUNT ? m_pFrameList[list] : nullptr; }
  FrameList* List(int list) { return list >= 0 && list < FL_COUNT ? m_pFrameList[list] : nullptr; }
  // One selected reading area becomes a positioning frame of `m_nCurType`;
  // false at the anchor limit (after its message), with the area as it was.
  bool MakePositioningFrame(CFrameRec& area, int anchors_besides);
};

// Every field's data-check state, noted before a question may switch
// checks off, so that a change refused later can put them back.
struct DataCheckStates {
  bool noted = false;
  std::vector<uint32_t> on;  // fields whose check was active

  void note(CTBFMT_HEAD& head);
  void restore(CTBFMT_HEAD& head) const;
};

// Whether two fields are of one kind for a copy of settings.
bool SameFieldKind(const CTBFMT_FIELD& a, const CTBFMT_FIELD& b);

// The editor's one view, set when the view is made.
extern CSheetwrightView* g_pView;

// Whether a frame of `list` has the display rectangle `view`.
bool HoldsViewRect(const CSheetwrightView::FrameList& list, const CRect& view);
// Removes the selected frames of `list`, the picture repaired where each
// was: the count removed.
int RemoveSelectedFrames(CSheetwrightView& view, CSheetwrightView::FrameList& list);
// Asks for the outlines of the shown frames near `rect` again, after an
// erase there may have covered them.
void RedrawAfterErase(CSheetwrightView& view, const CRect& rect);

// Rectangles in dots, inclusive corners: 1 when they share a dot; 1 when
// all four coordinates are equal.
int RectsOverlap(const CRect& a, const CRect& b);
int RectsEqual(const CRect& a, const CRect& b);

// The skew term of a corner: `v` / `d`, truncating toward zero, and 0 when
// the stored skew `d` is 0 (no skew correction).
int32_t SkewTerm(int32_t v, int16_t d);

}  // namespace sheetwright
