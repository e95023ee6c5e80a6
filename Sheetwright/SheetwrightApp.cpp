// The application object: settings block, command line, settings, exit code.
//
// Index
//   life and the live object     CSheetwrightApp(), ~CSheetwrightApp, Current, InitSettings
//   command line                 ReadCommandLine, SetImageBaseName, ReadScannerValues
//   settings                     LoadSettings, SaveSettings, the colour tables
//   exit code                    GetExitCode
//   message box and utilities    DoMessageBox, HelpTopicOf, IsNumericText, SortByKey
#include "Sheetwright/SheetwrightApp.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"
#include "Sheetwright/profile.h"
#include "common/VeskShare/basekit.h"
#include "platform/paths.h"

namespace sheetwright {

namespace {

// The live object that Current answers: each constructor sets it, and a destructor clears it only
// while it still names that object, so destroying an older object leaves a newer one current.
CSheetwrightApp* g_app = nullptr;

// One frame-colour kind: `name` is the prefix of its three value names (" Red", " Green", " Blue"
// appended) in the "Frame Colors" profile section, and `rgb` is the value used when the profile
// lacks one.
struct ColourRow {
  const char* name;
  RGB3 rgb;
};
// Indexed like `m_rgbFrame`, and LoadSettings and SaveSettings walk both in the same order.
constexpr ColourRow kColours[kFrameColourCount] = {
    {"HandAnks Field", {0, 255, 255}}, {"TypeAnks Field", {0, 255, 255}}, {"Japan Field", {0, 255, 255}},
    {"Mark Field", {0, 255, 255}},     {"Image Field", {255, 0, 255}},    {"ReadArea Frame", {0, 255, 0}},
    {"Active Frame", {255, 0, 0}},     {"PrePrt Frame", {0, 0, 255}},     {"Ichi Frame", {0, 0, 255}},
    {"Mukou Frame", {0, 0, 255}},      {"Recog Frame", {128, 0, 128}},    {"BaseM Frame", {0, 0, 255}},
    {"Sheet Frame", {255, 255, 0}},    {"Part Frame", {0, 128, 0}},       {"Rubber Frame", {255, 0, 255}},
    {"TypeJapan Field", {0, 255, 255}}, {"InfoDef Field", {0, 0, 0}},     {"FreeKey Field", {0, 0, 255}},
    {"Code Field", {0, 255, 0}},
};

// Flag value names in the same section, default 0; this table holds one entry fewer than the
// colour table, and `m_bColorDefault` is indexed by it.
constexpr const char* kColourDefaults[kColourDefaultCount] = {
    "HandAnks Color Default", "TypeAnks Color Default", "Japan Color Default",  "Mark Color Default",
    "Image Color Default",    "Read Color Default",     "Active Color Default", "PrePrt Color Default",
    "Ichi Color Default",     "Mukou Color Default",    "Recog Color Default",  "BaseM Color Default",
    "Sheet Color Default",    "Part Color Default",     "TypeJapan Color Default", "InfoDef Color Default",
    "FreeKey Color Default",  "Code Color Default",
};

constexpr const char* kColourSection = "Frame Colors";

// A DWORD machine value through the shared registry routine; false when the
// read fails.
bool read_machine_dword(const std::string& key, const char* value, uint32_t& out) {
  // `size` is the DWORD's byte count; the final 1 is the mode these helpers use for reads (3 for
  // writes), and `out` is left untouched on failure so callers can set their own default.
  uint32_t v = 0, size = 4;
  if (SetRegistory(HKEY_LOCAL_MACHINE, key.c_str(), value, REG_DWORD, &v, &size, 1) != 0) return false;
  out = v;
  return true;
}

// The routine's result is discarded, so a failed write goes unnoticed.
void write_machine_dword(const char* key, const char* value, uint32_t v) {
  uint32_t size = 4;
  (void)SetRegistory(HKEY_LOCAL_MACHINE, key, value, REG_DWORD, &v, &size, 3);
}

// Matches when `word` has at least `min_length` characters and its first strlen(prefix) characters
// equal `prefix` case-insensitively; extra characters are allowed, so "-SCNRX" matches "-scnr",
// while "-fnam" needs six characters, e.g. "-fname".
bool option_is(const std::string& word, const char* prefix, size_t min_length) {
  if (word.size() < min_length) return false;
  const size_t n = std::strlen(prefix);
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(word[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

// The index is not range-checked: callers pass 0 to kFrameColourCount - 1, or 0 to
// kColourDefaultCount - 1 for ColourDefaultName.
const char* FrameColourName(int i) { return kColours[i].name; }
RGB3 FrameColourDefault(int i) { return kColours[i].rgb; }
const char* ColourDefaultName(int i) { return kColourDefaults[i]; }

// Settings start from InitSettings' zero values; LoadSettings is not called here, while the
// destructor always calls SaveSettings.
CSheetwrightApp::CSheetwrightApp() {
  InitSettings();
  g_ErrBlock = ERR_BLOCK{};
  g_app = this;
}

CSheetwrightApp::~CSheetwrightApp() {
  SaveSettings();
  if (g_app == this) g_app = nullptr;
}

CSheetwrightApp* CSheetwrightApp::Current() { return g_app; }

// `m_bNotSaved` starts at 1, so GetExitCode answers 1 until something clears it.
void CSheetwrightApp::InitSettings() {
  m_bExisting = 0;
  m_pszScanner.clear();
  m_pszImageName.clear();
  m_pszDefName.clear();
  m_pszDictName.clear();
  m_pszImageTemp.clear();
  m_pszDefTemp.clear();
  m_pszDictTemp.clear();
  m_pszErrorFile.clear();
  m_pszFileNameOpt.clear();
  m_bFileNameOpt = 0;
  m_bNotSaved = 1;
  m_pszImageBase.clear();
  m_bModified = 0;
  m_bCmdLineRead = 0;
  std::memset(m_rgbFrame, 0, sizeof m_rgbFrame);
  std::memset(m_bColorDefault, 0, sizeof m_bColorDefault);
  m_nTanksFontEdit = m_nJapanID = m_nFreeMargin = 0;
  m_strTextEditor.clear();
  m_nBlackout = m_nLytFileCheck = m_nVersion = 0;
  m_strRosterPath.clear();
  m_nDrawMode = m_nBlackFrame = 0;
  std::memset(m_nDisableLines, 0, sizeof m_nDisableLines);
  m_nExitCode = 0;
}

// ---------------------------------------------------------------------------
// Command line

int CSheetwrightApp::SetImageBaseName(const std::string& name) {
  try {
    // Keeps the part after the last path separator and cuts at its last dot: "C:\forms\a.b.tif"
    // gives "a.b"; a name with no dot stays whole.
    std::string part = plat::name_after_any_separator(name);
    const size_t dot = part.rfind('.');
    if (dot != std::string::npos) part.resize(dot);
    m_pszImageBase = std::move(part);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 0;
}

int CSheetwrightApp::ReadCommandLine(const std::vector<std::string>& args) {
  // A definition is taken as existing unless the exact word "-new" (any case) appears.
  m_bExisting = 1;
  bool scanner_pending = false, fname_pending = false;
  int names = 0;
  // `failing_subcode` and `failing_length` follow the copy in progress so an out-of-memory report
  // names it: 3 scanner, 4 file-name option, 5 a name, 6 the base name.
  uint16_t failing_subcode = 5;
  size_t failing_length = 0;
  try {
    for (const std::string& word : args) {
      if (names == 3) break;
      // Any word starting with '-' counts as an option; unknown options are skipped, and no option
      // word can fill a pending scanner or file-name slot.
      if (!word.empty() && word[0] == '-') {
        if (word.size() == 4 && option_is(word, "-new", 4))
          m_bExisting = 0;
        else if (option_is(word, "-scnr", 5))
          scanner_pending = true;
        else if (option_is(word, "-fnam", 6))
          fname_pending = true;
        continue;
      }
      failing_length = word.size();
      if (scanner_pending) {
        failing_subcode = 3;
        m_pszScanner = word;
        scanner_pending = false;
        continue;
      }
      if (fname_pending) {
        failing_subcode = 4;
        m_pszFileNameOpt = word;
        m_bFileNameOpt = 1;
        fname_pending = false;
        continue;
      }
      // An empty name has no temporary twin or error file: it counts as a
      // missing name.
      if (word.empty()) break;
      failing_subcode = 5;
      std::string temp = word;
      // The temporary twin replaces the last character with '$': "FORM.lyt" gives "FORM.ly$"; the
      // empty-word break above keeps back() valid.
      temp.back() = '$';
      if (names == 0) {
        m_pszImageName = word;
        m_pszImageTemp = std::move(temp);
        if (SetImageBaseName(word) != 0) {
          failing_subcode = 6;
          throw std::bad_alloc();
        }
      } else if (names == 1) {
        m_pszDefName = word;
        m_pszDefTemp = std::move(temp);
        // FORM.lyt gives FORM.err; a shorter name gets the suffix added.
        m_pszErrorFile = word.size() >= 3 ? word.substr(0, word.size() - 3) + "err" : word + ".err";
      } else {
        m_pszDictName = word;
        m_pszDictTemp = std::move(temp);
      }
      ++names;
    }
  } catch (const std::bad_alloc&) {
    // The length of the word being copied goes into detail offset 0.
    g_ErrBlock.code = kErrNoMemory;
    g_ErrBlock.subcode = failing_subcode;
    PutErrDetail32(g_ErrBlock, 0, static_cast<uint32_t>(failing_length));
    ReportError(kErrNoMemory, kLocCommandLine, &g_ErrBlock, 24);
    return 0;
  }
  // Fewer than three names: the arguments, joined with spaces, go into the report; the joining
  // stops once the text reaches 32 characters, and the detail call gets a limit of 32.
  if (names < 3) {
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) {
      if (i) line += ' ';
      line += args[i];
      if (line.size() >= 32) break;
    }
    g_ErrBlock.code = kErrCommandLine;
    g_ErrBlock.subcode = 2;
    PutErrDetailText(g_ErrBlock, 0, line.c_str(), 32);
    ReportError(kErrCommandLine, kLocCommandLine, &g_ErrBlock, 40);
    return 0;
  }
  // Set only on success; LoadFormAtStart checks it so a read command line is not read again.
  // Scanner values need `m_pszScanner`, so they come after.
  m_bCmdLineRead = 1;
  ReadScannerValues();
  return 1;
}

void CSheetwrightApp::ReadScannerValues() {
  // With a scanner name, its subkey under the scanner key is tried first; without one, both reads
  // below use the same key.
  const std::string own = m_pszScanner.empty() ? std::string(kScannerKey)
                                               : std::string(kScannerKey) + "\\" + m_pszScanner;
  struct Entry {
    const char* name;
    uint32_t* target;
  };
  // Disable-line indices follow the header order top, bottom, left, right.
  const Entry entries[] = {{"RightDisableLines", &m_nDisableLines[3]},
                           {"LeftDisableLines", &m_nDisableLines[2]},
                           {"bottomDisableLines", &m_nDisableLines[1]},
                           {"TopDisableLines", &m_nDisableLines[0]},
                           {"BlackFrame", &m_nBlackFrame}};
  for (const Entry& e : entries) {
    uint32_t v = 0;
    // Own key first, then the shared scanner key, then 0.
    if (!read_machine_dword(own, e.name, v) && !read_machine_dword(kScannerKey, e.name, v)) v = 0;
    *e.target = v;
  }
}

// ---------------------------------------------------------------------------
// Settings

void CSheetwrightApp::LoadSettings() {
  for (int i = 0; i < kFrameColourCount; ++i) {
    const std::string base = kColours[i].name;
    // The cast keeps the low byte: a stored 300 becomes 44.
    m_rgbFrame[i].red = static_cast<uint8_t>(GetProfileInt(kColourSection, (base + " Red").c_str(), kColours[i].rgb.red));
    m_rgbFrame[i].green =
        static_cast<uint8_t>(GetProfileInt(kColourSection, (base + " Green").c_str(), kColours[i].rgb.green));
    m_rgbFrame[i].blue =
        static_cast<uint8_t>(GetProfileInt(kColourSection, (base + " Blue").c_str(), kColours[i].rgb.blue));
  }
  for (int i = 0; i < kColourDefaultCount; ++i) m_bColorDefault[i] = GetProfileInt(kColourSection, kColourDefaults[i], 0);
  m_nTanksFontEdit = GetProfileInt("Field Edit", "Tanks Font Edit", 0);
  m_nJapanID = GetProfileInt("Field Edit", "Japan ID", 0);
  // Free Margin, Blackout and lyt FileCheck come from machine keys with their own defaults;
  // Blackout is read from the OUTPUT key and SaveSettings never writes it.
  if (!read_machine_dword(kMachineKey, "Free Margin", m_nFreeMargin)) m_nFreeMargin = 10;
  m_nDrawMode = GetProfileInt("Env", "Draw Mode", 0);
  m_strTextEditor = GetProfileString("Etc", "Text Editor", "notepad.exe");
  if (!read_machine_dword(kOutputKey, "Blackout", m_nBlackout)) m_nBlackout = 0;
  if (!read_machine_dword(kMachineKey, "lyt FileCheck", m_nLytFileCheck)) m_nLytFileCheck = 0;
  // The routine is given 260 bytes, leaving the last byte zero; strnlen bounds the copy even if
  // the value fills the buffer.
  char roster[261] = {};
  uint32_t size = sizeof roster - 1;
  if (SetRegistory(HKEY_LOCAL_MACHINE, kMachineKey, "SHEETROSTER", REG_SZ, roster, &size, 1) == 0)
    m_strRosterPath.assign(roster, strnlen(roster, sizeof roster - 1));
  else
    m_strRosterPath = "SHEETROSTER.exe";
  // Fixed on load and written by SaveSettings; never read from the registry.
  m_nVersion = 768;
}

// Mirrors LoadSettings and ignores every write's result.
void CSheetwrightApp::SaveSettings() {
  for (int i = 0; i < kFrameColourCount; ++i) {
    const std::string base = kColours[i].name;
    WriteProfileInt(kColourSection, (base + " Red").c_str(), m_rgbFrame[i].red);
    WriteProfileInt(kColourSection, (base + " Green").c_str(), m_rgbFrame[i].green);
    WriteProfileInt(kColourSection, (base + " Blue").c_str(), m_rgbFrame[i].blue);
  }
  for (int i = 0; i < kColourDefaultCount; ++i) WriteProfileInt(kColourSection, kColourDefaults[i], m_bColorDefault[i]);
  WriteProfileInt("Field Edit", "Tanks Font Edit", m_nTanksFontEdit);
  WriteProfileInt("Field Edit", "Japan ID", m_nJapanID);
  write_machine_dword(kMachineKey, "Free Margin", m_nFreeMargin);
  WriteProfileInt("Env", "Draw Mode", m_nDrawMode);
  WriteProfileString("Etc", "Text Editor", m_strTextEditor);
  write_machine_dword(kMachineKey, "lyt FileCheck", m_nLytFileCheck);
  write_machine_dword(kMachineKey, "Version", m_nVersion);
  std::string roster = m_strRosterPath;
  // The size includes the terminating zero.
  uint32_t size = static_cast<uint32_t>(roster.size() + 1);
  (void)SetRegistory(HKEY_LOCAL_MACHINE, kMachineKey, "SHEETROSTER", REG_SZ, roster.data(), &size, 3);
}

uint32_t CSheetwrightApp::GetExitCode() const {
  // A stored exit code wins; otherwise 1 while `m_bNotSaved` is 1, else 0.
  if (m_nExitCode != 0) return m_nExitCode;
  return m_bNotSaved == 1 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Message box and utilities

uint32_t HelpTopicOf(uint32_t id_prompt) {
  // Unsigned arithmetic wraps, so an id_prompt of 26101 minus 0x30000 (as u32) gives topic 26101;
  // other values give 0.
  const uint32_t help = id_prompt + 0x30000u;
  if ((help >= 26101 && help <= 26999) || (help >= 49001 && help <= 49129)) return help;
  return 0;
}

int DoMessageBox(const std::string& prompt, uint32_t type, uint32_t id_prompt) {
  MessageBoxRequest r;
  r.text = prompt;
  // MB_HELP is always added, even when the topic is 0.
  r.type = type | MB_HELP;
  r.help = HelpTopicOf(id_prompt);
  return ShowMessageBox(r);
}

int IsNumericText(const std::string& text, int allow_point) {
  for (char c : text) {
    if (c >= '0' && c <= '9') continue;
    // Only `allow_point` exactly 1 lets dots through, and any number of them: "1.2.3" passes.
    // Signs and spaces fail.
    if (c == '.' && allow_point == 1) continue;
    return 0;
  }
  return 1;
}

void SortByKey(int first, int last, SortRec* records) {
  // Partitions around the middle record's key, recurses on the left part [first, j] and loops on
  // the right part [i, last]; a range with first >= last returns at once.
  while (first < last) {
    const uint32_t pivot = records[(first + last) / 2].key;
    int i = first, j = last;
    while (i <= j) {
      while (records[i].key < pivot) ++i;
      while (records[j].key > pivot) --j;
      if (i <= j) {
        std::swap(records[i], records[j]);
        ++i;
        --j;
      }
    }
    if (first < j) SortByKey(first, j, records);
    first = i;
  }
}

}  // namespace sheetwright
