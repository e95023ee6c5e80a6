// The editor's application object: its settings block, the command line,
// the machine and profile settings, the exit code, and two small utilities
// the dialogs use.
//
// The object is plain C++: the Qt program makes one and keeps it for the
// run; tests make their own. The one live object is reachable through
// `CSheetwrightApp::Current()`, as the reporting routine needs it to store
// the exit code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sheetwright {

struct RGB3 {
  uint8_t red, green, blue;
};

inline constexpr int kFrameColourCount = 19;
inline constexpr int kColourDefaultCount = 18;

class CSheetwrightApp {
 public:
  CSheetwrightApp();
  ~CSheetwrightApp();
  CSheetwrightApp(const CSheetwrightApp&) = delete;
  CSheetwrightApp& operator=(const CSheetwrightApp&) = delete;

  static CSheetwrightApp* Current();

  void InitSettings();
  // Parses the program's arguments (each one word, quotes already removed).
  // 1 on success, 0 after the error was reported.
  int ReadCommandLine(const std::vector<std::string>& args);
  void LoadSettings();
  void SaveSettings();
  uint32_t GetExitCode() const;
  // 0, or -1 when memory ran out.
  int SetImageBaseName(const std::string& name);

  // The settings block. Names are the bytes given; empty means none.
  uint32_t m_bExisting = 0;
  std::string m_pszScanner;
  std::string m_pszImageName;
  std::string m_pszDefName;
  std::string m_pszDictName;
  std::string m_pszImageTemp;
  std::string m_pszDefTemp;
  std::string m_pszDictTemp;
  std::string m_pszErrorFile;
  std::string m_pszFileNameOpt;
  uint32_t m_bFileNameOpt = 0;
  uint32_t m_bNotSaved = 1;
  std::string m_pszImageBase;
  uint32_t m_bModified = 0;
  uint32_t m_bCmdLineRead = 0;
  RGB3 m_rgbFrame[kFrameColourCount] = {};
  uint32_t m_bColorDefault[kColourDefaultCount] = {};
  uint32_t m_nTanksFontEdit = 0;
  uint32_t m_nJapanID = 0;
  uint32_t m_nFreeMargin = 0;
  std::string m_strTextEditor;
  uint32_t m_nBlackout = 0;
  uint32_t m_nLytFileCheck = 0;
  uint32_t m_nVersion = 0;
  std::string m_strRosterPath;
  uint32_t m_nDrawMode = 0;
  uint32_t m_nBlackFrame = 0;
  uint32_t m_nDisableLines[4] = {};  // top, bottom, left, right
  uint32_t m_nExitCode = 0;

  // The program's arguments after its name, read by ReadCommandLine at the
  // view's first update.
  std::vector<std::string> m_CommandArgs;

 private:
  void ReadScannerValues();
};

// The frame-colour kinds (value-name prefixes) and their defaults, in table
// order; and the names of the "Color Default" flags.
const char* FrameColourName(int index);
RGB3 FrameColourDefault(int index);
const char* ColourDefaultName(int index);

// The editor's machine key and its neighbours under HKEY_LOCAL_MACHINE.
inline constexpr const char* kMachineKey = "SOFTWARE\\Korvant\\Quorrel\\Sheetwright";
inline constexpr const char* kScannerKey = "SOFTWARE\\Korvant\\Quorrel\\Scanner";
inline constexpr const char* kOutputKey = "SOFTWARE\\Korvant\\Quorrel\\OUTPUT";

// The message box of the application: `id_prompt` is a help number less the
// framework's prompt base; the box gets a help topic only when the number is
// from 26101 to 26999 or from 49001 to 49129. Answers the box's result.
int DoMessageBox(const std::string& prompt, uint32_t type, uint32_t id_prompt);
// The help topic DoMessageBox gives a box for `id_prompt` (0: none).
uint32_t HelpTopicOf(uint32_t id_prompt);

// 1 when every character is a digit (or '.', with allow_point 1); an empty
// text gives 1.
int IsNumericText(const std::string& text, int allow_point);

// A 12-byte record of three u32, sorted by its second word.
struct SortRec {
  uint32_t a, key, c;
};
// Sorts records[first..last] (inclusive) ascending by `key`, unsigned;
// order among equal keys is not kept.
void SortByKey(int first, int last, SortRec* records);

// The about box's command.
inline constexpr uint32_t ID_APP_ABOUT = 57664;

}  // namespace sheetwright
