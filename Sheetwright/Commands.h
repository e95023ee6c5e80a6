// The command table: every menu, key and tool-bar command of the editor,
// with its menu text, key, trace location and enable rule, and the menus
// that group them.
//
// The window keeps one QAction per row, by command id, and asks
// `GetCommandState` for its enable and check state whenever a menu opens or
// the view changes. A command whose operation this build does not carry yet
// stays disabled whatever its rule says (`IsCommandWired`).
#pragma once
#include <cstdint>
#include <span>

namespace sheetwright {

class CSheetwrightView;

// The menus of the menu bar, in order.
enum class CommandMenu : uint8_t { kFile, kEdit, kView, kForm, kField, kOptions, kHelp, kNone };
const char* CommandMenuTitle(CommandMenu menu);  // Shift-JIS

struct CommandRow {
  uint32_t id;
  const char* menu_text;  // Shift-JIS with its key hint after a tab; "" for none
  const char* key;        // the key as a key-sequence text ("Ctrl+S"); "" for none
  uint32_t location;      // the trace location written first; 0 for none
  CommandMenu menu;
  bool separator_before;  // a separator above the entry in its menu
};

// Every row, in menu order.
std::span<const CommandRow> CommandTable();
const CommandRow* FindCommand(uint32_t id);

struct CommandState {
  bool enabled = false;
  bool checkable = false;
  bool checked = false;
};

// The enable rule of a command as the view's state gives it (and its check
// mark), whether or not this build carries its operation.
CommandState CommandRuleState(const CSheetwrightView& view, uint32_t id);
// Whether this build carries the command's operation.
bool IsCommandWired(uint32_t id);
// The state the window shows: the rule's, and disabled when not wired.
CommandState GetCommandState(const CSheetwrightView& view, uint32_t id);
// The view's context menu in order, 0 for a separator.
std::span<const uint32_t> ContextMenuCommands();

// Command ids the view serves.
inline constexpr uint32_t ID_FILE_SAVE = 32818;
inline constexpr uint32_t ID_FILE_SAVE_ASK = 32771;
inline constexpr uint32_t ID_FILE_LIST = 32828;
inline constexpr uint32_t ID_APP_EXIT = 57665;
inline constexpr uint32_t ID_VIEW_TOOLBAR = 59392;
inline constexpr uint32_t ID_VIEW_STATUS_BAR = 59393;
inline constexpr uint32_t ID_VIEW_AREA_EDIT = 32782;
inline constexpr uint32_t ID_VIEW_READ_AREA = 32783;
inline constexpr uint32_t ID_VIEW_FIELD_FRAME = 32784;
inline constexpr uint32_t ID_VIEW_FIELD_INFO = 32785;
inline constexpr uint32_t ID_VIEW_ZOOM_IN = 32786;
inline constexpr uint32_t ID_VIEW_ZOOM_OUT = 32787;
inline constexpr uint32_t ID_EDIT_UNDO = 57643;
inline constexpr uint32_t ID_EDIT_COPY = 32772;
inline constexpr uint32_t ID_EDIT_DELETE = 32773;
inline constexpr uint32_t ID_FORM_INFO = 32816;
// The five field commands, kinds 1 to 5 in this order.
inline constexpr uint32_t ID_FIELD_HANK = 32803;
inline constexpr uint32_t ID_FIELD_TANK = 32804;
inline constexpr uint32_t ID_FIELD_HJPN = 32805;
inline constexpr uint32_t ID_FIELD_MARK = 32806;
inline constexpr uint32_t ID_FIELD_IMAG = 32807;
inline constexpr uint32_t ID_FIELD_EXCLUDE = 32825;
inline constexpr uint32_t ID_POS_REGISTER = 32809;
inline constexpr uint32_t ID_POS_INFO = 32815;
inline constexpr uint32_t ID_FIELD_INFO = 32789;
inline constexpr uint32_t ID_KNOWLEDGE_INFO = 32790;
inline constexpr uint32_t ID_ENV_SETTINGS = 32814;
inline constexpr uint32_t ID_FORM_AREASET = 32791;
inline constexpr uint32_t ID_OPTIONS_DEFAULT = 32817;
inline constexpr uint32_t ID_FORM_EXTRACT_START = 32819;
inline constexpr uint32_t ID_FORM_EXTRACT_CANCEL = 32820;
// The commands the view runs through `DoCommand`.
inline constexpr uint32_t kViewCommands[] = {ID_EDIT_UNDO, ID_EDIT_DELETE, ID_VIEW_AREA_EDIT, ID_FORM_INFO, ID_FIELD_HANK,
                                             ID_FIELD_TANK, ID_FIELD_HJPN, ID_FIELD_MARK, ID_FIELD_IMAG, ID_FIELD_EXCLUDE,
                                             ID_POS_REGISTER, ID_POS_INFO, ID_FIELD_INFO,
                                             ID_OPTIONS_DEFAULT, ID_KNOWLEDGE_INFO, ID_ENV_SETTINGS};

}  // namespace sheetwright
