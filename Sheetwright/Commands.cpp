// The command table and its enable rules.
#include "Sheetwright/Commands.h"

#include <iterator>

#include "Sheetwright/SheetwrightView.h"

namespace sheetwright {

namespace {

using M = CommandMenu;

// Rows with kNone have no menu entry; one has no text at all and one carries only a key.
constexpr CommandRow kCommands[] = {
    {32818, "上書き保存(&S)\tCtrl+S", "Ctrl+S", 1840, M::kFile, false},
    {32771, "", "", 1840, M::kNone, false},
    {32828, "一覧表示(&L)", "", 0, M::kFile, true},
    {57665, "閉じる(&X)", "", 0, M::kFile, true},
    {57643, "元に戻す(&U)\tCtrl+Z", "Ctrl+Z", 0, M::kEdit, false},
    {32772, "複写(&Y)\tCtrl+Y", "Ctrl+Y", 1988, M::kEdit, true},
    {32773, "削除(&D)\tDelete", "Delete", 1989, M::kEdit, false},
    {32782, "領域編集(&E)\tCtrl+E", "Ctrl+E", 1990, M::kEdit, true},
    {59392, "ﾂｰﾙﾊﾞｰ表示(&T)", "", 0, M::kView, false},
    {59393, "ｽﾃｰﾀｽﾊﾞｰ表示(&H)", "", 0, M::kView, false},
    {32783, "読取り領域枠表示(&R)", "", 1991, M::kView, true},
    {32784, "ﾌｨｰﾙﾄﾞ 枠/位置決め枠表示(&F)", "", 1992, M::kView, false},
    {32785, "ﾌｨｰﾙﾄﾞ情報表示(&I)", "", 1993, M::kView, false},
    {32786, "拡大(&B)\t+", "+", 1936, M::kView, true},
    {32787, "縮小(&S)\t-", "-", 1937, M::kView, false},
    {32816, "帳票情報(&S)...", "", 0, M::kForm, false},
    {32789, "ﾌｨｰﾙﾄﾞ情報(&F)...", "", 1888, M::kForm, false},
    {32790, "知識処理情報(&L)...", "", 1889, M::kForm, false},
    {32815, "位置決め情報(&C)...", "", 1994, M::kForm, false},
    {32791, "領域設定(&A)...", "", 1995, M::kForm, true},
    {32819, "抽出開始(&G)", "", 0, M::kForm, false},
    {32820, "抽出ｷｬﾝｾﾙ(&R)", "", 0, M::kForm, false},
    {32803, "手書きANKSﾌｨｰﾙﾄﾞ作成(&H)\tCtrl+H", "Ctrl+H", 1996, M::kField, false},
    {32804, "活字ANKSﾌｨｰﾙﾄﾞ作成(&T)\tCtrl+T", "Ctrl+T", 1997, M::kField, false},
    {32805, "手書き日本語ﾌｨｰﾙﾄﾞ作成(&N)\tCtrl+N", "Ctrl+N", 1998, M::kField, false},
    {32806, "ﾏｰｸﾌｨｰﾙﾄﾞ作成(&M)\tCtrl+M", "Ctrl+M", 1999, M::kField, false},
    {32807, "ｲﾒｰｼﾞﾌｨｰﾙﾄﾞ作成(&I)\tCtrl+I", "Ctrl+I", 2000, M::kField, false},
    {32825, "認識対象外領域作成(&O)", "", 2005, M::kField, true},
    {32809, "位置決め登録(&E)...", "", 2001, M::kField, false},
    {32814, "環境設定(&E)...", "", 1842, M::kOptions, false},
    {32817, "ﾃﾞﾌｫﾙﾄ設定(&D)...", "", 0, M::kOptions, false},
    {57667, "ﾄﾋﾟｯｸの検索(&H)", "", 0, M::kHelp, false},
    {57664, "ﾊﾞｰｼﾞｮﾝ情報(&A)...", "", 1568, M::kHelp, true},
    {57670, "", "F1", 0, M::kNone, false},
};

// The commands whose operations this build carries.
constexpr uint32_t kWired[] = {32818, 32771, 32828, 57665, 59392, 59393, 32783, 32784, 32785, 32786, 32787, 57667, 57664, 57670,
                               57643, 32773, 32782, 32816, 32803, 32804, 32805, 32806, 32807, 32825,
                               32809, 32815, 32789,
                               32772, 32791, 32819, 32820,
                               32817, 32790, 32814};

// An empty list answers false.
bool AnySelected(const CSheetwrightView::FrameList& list) {
  for (const auto& f : list)
    if (f->m_bSelected) return true;
  return false;
}

// Entries numbered 0 do not count, so a list holding only those disables saving.
bool HasField(const CSheetwrightView& v) {
  for (const auto& f : v.m_FieldList)
    if (f->m_nNo != 0) return true;
  return false;
}

// Commands 32825 and 32809.
bool AreaCommandEnabled(const CSheetwrightView& v) {
  // Field frames must be shown and at least one selected read area must be unused by any field
  // (m_nUsedBy 0).
  if (v.m_bShowFieldFrame == 0 || v.m_ReadAreaList.empty()) return false;
  for (const auto& f : v.m_ReadAreaList)
    if (f->m_bSelected && f->m_nUsedBy == 0) return true;
  return false;
}

}  // namespace

// kNone, and any value outside the enum, gives an empty title.
const char* CommandMenuTitle(CommandMenu menu) {
  switch (menu) {
    case M::kFile: return "ﾌｧｲﾙ(&F)";
    case M::kEdit: return "編集(&E)";
    case M::kView: return "表示(&V)";
    case M::kForm: return "帳票(&S)";
    case M::kField: return "ﾌｨｰﾙﾄﾞ(&D)";
    case M::kOptions: return "ｵﾌﾟｼｮﾝ(&O)";
    case M::kHelp: return "ﾍﾙﾌﾟ(&H)";
    default: return "";
  }
}

// The span refers to the static table, so it stays valid for the whole program.
std::span<const CommandRow> CommandTable() { return kCommands; }

// A linear search that answers the first row with the id, or null for an id not in the table, such
// as 0.
const CommandRow* FindCommand(uint32_t id) {
  for (const CommandRow& r : kCommands)
    if (r.id == id) return &r;
  return nullptr;
}

CommandState CommandRuleState(const CSheetwrightView& v, uint32_t id) {
  // A partial extraction in progress counts as not idle.
  const bool idle = v.m_bPartialExtract == 0;
  CommandState s;
  switch (id) {
    case 32818:
    case 32771: s.enabled = idle && HasField(v); break;
    case 57665:
    case 32791: s.enabled = idle; break;
    case 32816: s.enabled = v.OnUpdateFormInfo() != 0; break;
    case 32790: s.enabled = v.OnUpdateKnowledgeInfo() != 0; break;
    // The selection rules leave `m_nCurType` at the type of the frame they
    // found, which the commands that follow rely on.
    case 57643: s.enabled = v.OnUpdateUndo() != 0; break;
    // These update members are not const, so the view is cast to non-const to call them.
    case 32772: s.enabled = const_cast<CSheetwrightView&>(v).OnUpdateCopy() != 0; break;
    case 32773: s.enabled = const_cast<CSheetwrightView&>(v).OnUpdateDelete() != 0; break;
    case 32782:
      s.enabled = idle;
      s.checkable = true;
      s.checked = v.m_bAreaEdit == 1;
      break;
    case 59392:
    case 59393:
      // The tool bar and status bar commands always show enabled and checked; the rule does not
      // follow their real visibility.
      s.enabled = s.checkable = s.checked = true;
      break;
    case 32783:
      s.enabled = s.checkable = true;
      s.checked = v.m_bShowReadArea == 1;
      break;
    case 32784:
      s.enabled = s.checkable = true;
      s.checked = v.m_bShowFieldFrame == 1;
      break;
    case 32785:
      s.enabled = s.checkable = true;
      s.checked = v.m_bShowFieldInfo == 1;
      break;
    // Both zoom commands need an image; zoom in is off at step 1 and zoom out at step 8.
    case 32786: s.enabled = v.m_Image.HasImage() && v.m_Image.GetZoomStep() != 1; break;
    case 32787: s.enabled = v.m_Image.HasImage() && v.m_Image.GetZoomStep() != 8; break;
    case 32789: {
      // Field info needs fields and no selected position frame; after that a selected read area
      // used by a field enables it in any mode, while a selected field enables it only when idle.
      if (v.m_FieldList.empty() || AnySelected(v.m_PosFrameList)) break;
      bool field_area = false;
      for (const auto& f : v.m_ReadAreaList)
        if (f->m_bSelected && f->m_nUsedBy != 0) field_area = true;
      s.enabled = field_area || (AnySelected(v.m_FieldList) && idle);
      break;
    }
    case 32815: s.enabled = const_cast<CSheetwrightView&>(v).UpdatePosInfoCommandState() != 0; break;
    // Extraction start follows only the extraction list and ignores partial mode.
    case 32819: s.enabled = !v.m_ExtractList.empty(); break;
    case 32820: s.enabled = !idle; break;
    case 32803:
    case 32804:
    case 32805:
    case 32806:
    // Subtracting 32802 maps the five field commands to kinds 1 to 5: 32805 gives 3.
    case 32807: s.enabled = const_cast<CSheetwrightView&>(v).UpdateFieldCommandState(id - 32802) != 0; break;
    case 32825:
    case 32809: s.enabled = AreaCommandEnabled(v); break;
    case 32828:
    case 32814:
    case 32817:
    case 57667:
    case 57664:
    case 57670: s.enabled = true; break;
    // Ids without a rule get the all-false state, so they show disabled and unchecked.
    default: break;
  }
  return s;
}

bool IsCommandWired(uint32_t id) {
  for (uint32_t w : kWired)
    if (w == id) return true;
  return false;
}

CommandState GetCommandState(const CSheetwrightView& view, uint32_t id) {
  CommandState s = CommandRuleState(view, id);
  // Only `enabled` is overridden, so an unwired command keeps its rule's check mark.
  if (!IsCommandWired(id)) s.enabled = false;
  // While a press or a copy placement lasts, a command could delete, undo
  // or rescale the frames the release is about to write to; only help and
  // the about box stay.
  if (view.m_Pointer.Busy() && id != 57667 && id != 57664 && id != 57670) s.enabled = false;
  return s;
}

// A static array, so the returned span stays valid after the call.
std::span<const uint32_t> ContextMenuCommands() {
  static constexpr uint32_t kRows[] = {32803, 32804, 32805, 32806, 32807, 0,     32772, 32773, 32782, 0,
                                       32789, 32790, 32815, 0,     32791, 32819, 32820, 0,     32825, 32809};
  return kRows;
}

}  // namespace sheetwright
