// Error reporting: the three message tables and the reporting routine.
#include "Sheetwright/errreport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Sheetwright/SheetwrightApp.h"
#include "Sheetwright/msgbox.h"
#include "common/VeskShare/basekit.h"
#include "platform/bytes.h"
#include "templex/tbformat.h"

namespace sheetwright {

// ReportModelError fills it; ReportError then zeroes the prefix it traced.
ERR_BLOCK g_ErrBlock;

// Writes each field at its fixed offset in little-endian order, so the bytes match the stored
// layout whatever the host's byte order or padding; all 40 bytes are produced.
std::array<uint8_t, kErrBlockSize> SerializeErrBlock(const ERR_BLOCK& b) {
  std::array<uint8_t, kErrBlockSize> out{};
  plat::put_le32(out.data() + 0, b.code);
  plat::put_le16(out.data() + 4, b.subcode);
  out[6] = b.table;
  out[7] = b.spare;
  std::memcpy(out.data() + 8, b.details, sizeof b.details);
  return out;
}

void PutErrDetail32(ERR_BLOCK& b, size_t offset, uint32_t value) {
  // Writes only when all four bytes fit: offset 28 fills the last four, and offset 29 or more is
  // ignored.
  if (offset + 4 <= sizeof b.details) plat::put_le32(b.details + offset, value);
}

// Copies min(room, bytes left, strlen) bytes with no terminator: offset 24, room 16 and a 10-byte
// text copy 8 bytes. Null text or an offset of 32 or more does nothing.
void PutErrDetailText(ERR_BLOCK& b, size_t offset, const char* text, size_t room) {
  if (!text || offset >= sizeof b.details) return;
  room = std::min(room, sizeof b.details - offset);
  const size_t n = std::min(room, std::strlen(text));
  std::memcpy(b.details + offset, text, n);
}

namespace {

constexpr const char* kTxtNoMemory = "ﾒﾓﾘが不足しているため処理を行なうことができません。";
constexpr const char* kTxtWrite = "ﾌｧｲﾙの書き込みに失敗しました。";
constexpr const char* kTxtRead = "ﾌｧｲﾙの読み込みに失敗しました。";
constexpr const char* kTxtFault = "ﾌﾟﾛｸﾞﾗﾑが誤動作しました。";

// The first row whose code matches wins and the code-0 end row catches the rest; an empty text
// gives an empty message unless the caller passes its own.
constexpr MSG_ENTRY kEditorTable[] = {
    {0xC0000008u, kTxtNoMemory, 0x11, 0, 26304},
    {0xC0000070u, kTxtWrite, 0x11, 0, 26303},
    {0xE0002C00u, kTxtRead, 1, 0, 26302},
    {0xE0002C01u, kTxtRead, 1, 0, 26302},
    {0xE0002C02u, kTxtRead, 1, 0, 26302},
    {0xE0002C03u, kTxtWrite, 1, 0, 26303},
    {0xE0002C04u, kTxtWrite, 1, 0, 26303},
    {0xE0002C05u, kTxtWrite, 1, 0, 26303},
    {0xE0002C06u, kTxtRead, 1, 0, 26302},
    {0xE0002C08u, "書式定義情報のﾌｨｰﾙﾄﾞ枠がｲﾒｰｼﾞからはみ出しました。\n書式定義情報の展開に失敗しました。", 0, 0, 26501},
    {0xE0002C09u, "幅または高さが128ﾋﾟｸｾﾙ未満、もしくは8192ﾋﾟｸｾﾙを超える帳票ｲﾒｰｼﾞは扱えません。", 0, 0, 26502},
    {0xE0002C0Au, "2値以外の帳票ｲﾒｰｼﾞは扱えません。", 0, 0, 26503},
    {0xE0002C0Bu,
     "帳票の端の部分が安定していないため(曲がっている、切れている等)、帳票の位置検出に失敗しました。\n"
     "帳票を確認して、帳票ｲﾒｰｼﾞを取り直してみてください。\n"
     "結果が変わらない場合は、基準ﾏｰｸを印刷して定義してみてください。",
     0, 0, 26504},
    {0xE0002C0Eu,
     "指定された範囲内に基準ﾏｰｸに該当するものがない、基準ﾏｰｸの印刷状態が良くない(かすれている等)、"
     "もしくは、ﾏｰｸのｻｲｽﾞが仕様外のため、帳票の位置検出に失敗しました。\n"
     "基準ﾏｰｸに指定した枠の位置を確認してください。\n"
     "指定した位置に問題がなければ、印刷されている基準ﾏｰｸを確認して、帳票ｲﾒｰｼﾞを取り直してみてください。",
     0, 0, 26506},
    {0xE0002C0Fu, "基準ﾏｰｸは3個所指定してください。", 0, 0, 26507},
    {0xE0002C0Cu,
     "ﾌｨｰﾙﾄﾞ、または、位置決め領域が帳票端からはみ出しています。\n"
     "基準ﾏｰｸがある場合は基準ﾏｰｸの内側、基準ﾏｰｸがない場合は黒背景の内側にﾌｨｰﾙﾄﾞ、位置決め領域を指定してください。",
     0, 0, 26505},
    {0xE0002C0Du,
     "ﾃﾞｰﾀﾁｪｯｸに誤りがあります。以下の情報を参考に、ﾃﾞｰﾀﾁｪｯｸを設定しているﾌｨｰﾙﾄﾞを見直してください。", 0, 0,
     26919},
    {0xE0002CA0u, kTxtFault, 1, 0, 26301},
    {0xE0002CA1u, kTxtFault, 1, 0, 26301},
    {0xE0002CA2u, kTxtFault, 1, 0, 26301},
    {0xE0002CA3u, kTxtFault, 1, 0, 26301},
    {0xE0002CA4u, kTxtFault, 1, 0, 26301},
    {0xE0002CD0u, kTxtFault, 1, 0, 26301},
    {0xE0002CD1u, kTxtFault, 1, 0, 26301},
    {0xE0002CD2u, kTxtFault, 1, 0, 26301},
    {0xE0002CD3u, kTxtFault, 1, 0, 26301},
    {0xA0002580u, "", 0, 0, 26601},
    {0xA0002581u, "", 0, 0, 26602},
    {0xA0002582u, "", 0, 0, 26701},
    {0xE0002421u, "", 0, 0, 26702},
    {0xE0002422u, "", 0, 0, 26703},
    {0xE0002420u, "", 0, 0, 26704},
    {0xE0002E01u, "", 0, 0, 26913},
    {0xE0002E02u, "", 0, 0, 26914},
    {0xE0002E03u, "", 0, 0, 26915},
    {0xE0002E04u, "", 0, 0, 26916},
    {0xE0002E05u, "", 0, 0, 26917},
    {0, kTxtFault, 0x11, 0, 0},
};
// Pins the row count, so adding or dropping a row fails to compile until the count is updated.
static_assert(std::size(kEditorTable) == 38);

// Most rows carry no text because ReportModelError passes the model's own; a help id of 0 gives no
// prompt.
constexpr MSG_ENTRY kModelTable[] = {
    {0xC0000008u, kTxtNoMemory, 0x11, 0, 26304},
    {0xC0000070u, kTxtWrite, 0x11, 0, 26303},
    {0x80001048u, "", 0, 0, 26401}, {0x80005018u, "", 0, 0, 26403}, {0x8000503Bu, "", 0, 0, 26404},
    {0x8000504Bu, "", 0, 0, 26405}, {0x8000505Bu, "", 0, 0, 26407}, {0x80005078u, "", 0, 0, 26409},
    {0x800050E2u, "", 0, 0, 26410}, {0x80006018u, "", 0, 0, 26411}, {0x80006029u, "", 0, 0, 26412},
    {0x8000602Bu, "", 0, 0, 26413}, {0x80006048u, "", 0, 0, 26414}, {0x800060B8u, "", 0, 0, 26417},
    {0x800060E1u, "", 0, 0, 26418}, {0x800060E2u, "", 0, 0, 26419}, {0x800060E4u, "", 0, 0, 26420},
    {0x800070A8u, "", 0, 0, 26421}, {0x800070A9u, "", 0, 0, 26422}, {0x80008010u, "", 0, 0, 26415},
    {0x8000801Cu, "", 0, 0, 26416}, {0x80009000u, "", 0, 0, 26415}, {0x80009004u, "", 0, 0, 26416},
    {0x80001118u, "", 0, 0, 26423}, {0x80001259u, "", 0, 0, 26424}, {0x800012E4u, "", 0, 0, 26425},
    {0x80001534u, "", 0, 0, 26426}, {0x8000153Cu, "", 0, 0, 26426}, {0x80001544u, "", 0, 0, 26427},
    {0x8000154Cu, "", 0, 0, 26428}, {0x80001554u, "", 0, 0, 26429}, {0x8000155Cu, "", 0, 0, 26430},
    {0x80001564u, "", 0, 0, 0},     {0x8000156Cu, "", 0, 0, 0},     {0x800050E7u, "", 0, 0, 26433},
    {0x800060A8u, "", 0, 0, 26434}, {0x800060E6u, "", 0, 0, 26435}, {0x800060E9u, "", 0, 0, 26436},
    {0x800060EAu, "", 0, 0, 0},     {0x80006118u, "", 0, 0, 26438}, {0x80006119u, "", 0, 0, 26439},
    {0x8000611Au, "", 0, 0, 26441}, {0x8000611Bu, "", 0, 0, 26442}, {0x8000611Cu, "", 0, 0, 26443},
    {0x8000611Du, "", 0, 0, 26444}, {0x8000611Eu, "", 0, 0, 26445}, {0x800061E1u, "", 0, 0, 26446},
    {0x800070C8u, "", 0, 0, 26440}, {0x8000505Du, "", 0, 0, 26121}, {0x80001618u, "", 0, 0, 0},
    {0x8000161Au, "", 0, 0, 0},     {0x80007A18u, "", 0, 0, 0},     {0x8000621Au, "", 0, 0, 0},
    {0x80006229u, "", 0, 0, 0},     {0x8000622Au, "", 0, 0, 0},     {0x80005028u, "", 0, 0, 26447},
    {0x8000611Fu, "", 0, 0, 26448},
    {0, kTxtFault, 0x11, 0, 0},
};
static_assert(std::size(kModelTable) == 58);

constexpr MSG_ENTRY kCertTable[] = {
    {0x90000001u, "", 0, 0, 26901}, {0x90000002u, "", 0, 0, 26902}, {0x90000003u, "", 0, 0, 26903},
    {0x90000004u, "", 0, 0, 26904}, {0x90000005u, "", 0, 0, 26905}, {0x90000006u, "", 0, 0, 26906},
    {0x90000007u, "", 0, 0, 26907}, {0x90000008u, "", 0, 0, 26908}, {0x90000009u, "", 0, 0, 26909},
    {0xA000000Au, "", 0, 0, 26910}, {0x9000000Bu, "", 0, 0, 26920}, {0x9000000Fu, "", 0, 0, 26911},
    {0x90000010u, "", 0, 0, 26912},
    {0, kTxtFault, 0x11, 0, 0},
};
static_assert(std::size(kCertTable) == 14);

// Bits 27-16, where the location is stamped; FindMessage masks them off, so a stamped code still
// finds its row.
constexpr uint32_t kModuleMask = 0x0FFF0000u;

// Function-local static, so the hook exists on first use whatever the static initialisation order.
CloseRequestHandler& close_handler() {
  static CloseRequestHandler h;
  return h;
}

// Flushes only when GetVeskTLS gives storage with a log attached.
void flush_log() {
  tagVESKTLS* tls = GetVeskTLS();
  if (tls && tls->log) tls->log->WriteAllLogAreas();
}

}  // namespace

std::span<const MSG_ENTRY> EditorMsgTable() { return kEditorTable; }
std::span<const MSG_ENTRY> ModelMsgTable() { return kModelTable; }
std::span<const MSG_ENTRY> CertMsgTable() { return kCertTable; }

// Bit 0 is tested first, so table 3 picks the model table. Code 0xE7932C00 gives key 0xE0002C00; a
// code-0 row ends the scan, so rows after it are never reached.
const MSG_ENTRY& FindMessage(uint32_t code, uint32_t table) {
  std::span<const MSG_ENTRY> rows = (table & 1) ? ModelMsgTable() : (table & 2) ? CertMsgTable() : EditorMsgTable();
  const uint32_t key = code & ~kModuleMask;
  for (const MSG_ENTRY& row : rows)
    if (row.code == 0 || row.code == key) return row;
  return rows.back();
}

uint16_t GetMessageFlags(uint32_t code, uint32_t table) { return FindMessage(code, table).flags; }

// Order: default details, stamp and set the thread's code, trace, optional box, log flush, then
// clear the traced bytes.
uint32_t ReportErrorRaw(uint32_t code, uint32_t location, void* details, uint32_t length, const char* text,
                        int show, int* result, int question, uint32_t table) {
  uint8_t local[8] = {};
  // The default trace is 8 bytes: the code as passed, before stamping, then zeros.
  if (!details) {
    plat::put_le32(local, code);
    details = local;
    length = 8;
  }
  if (code != 0) {
    // Stamps the location's low 12 bits into bits 27-16 unless they are already set: location 1939
    // (0x793) turns 0xE0002C00 into 0xE7932C00. A zero code is left alone.
    if ((code & kModuleMask) == 0) code += (location & 0xFFF) << 16;
    Q4vaSetError(code);
  }
  // The trace length is 16 bits; larger lengths keep only their low 16 bits, and that count is
  // cleared below.
  const uint16_t n = static_cast<uint16_t>(length);
  common_log((location & 0xFFF) << 16, details, n, 1);
  if (show == 1) {
    const MSG_ENTRY& row = FindMessage(code, table);
    // The hex code appended is the stamped one.
    std::string message = text ? text : row.text;
    if (row.flags & kMsgShowCode) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(code));
      message += "\n\n 詳細コード : ";
      message += hex;
    }
    // Any question value but 1 gives an OK box.
    const uint32_t type = question == 1 ? (MB_YESNO | MB_ICONQUESTION) : (MB_OK | MB_ICONSTOP);
    // The framework adds its prompt base back to the help argument.
    const uint32_t id_prompt = row.help ? row.help - 0x30000u : 0;
    const int answer = DoMessageBox(message, type, id_prompt);
    if (result) *result = answer;
  }
  flush_log();
  std::memset(details, 0, n);
  return code;
}

// Traces at most 40 bytes, taken from the serialized layout rather than the struct's memory.
uint32_t ReportError(uint32_t code, uint32_t location, ERR_BLOCK* details, uint32_t length, const char* text,
                     int show, int* result, int question, uint32_t table) {
  if (!details) return ReportErrorRaw(code, location, nullptr, 0, text, show, result, question, table);
  // The block reaches the trace in its stored layout.
  const uint32_t n = std::min<uint32_t>(length & 0xFFFF, kErrBlockSize);
  std::array<uint8_t, kErrBlockSize> bytes = SerializeErrBlock(*details);
  // ReportErrorRaw cleared only the serialized copy, so the block itself is cleared here.
  const uint32_t stamped = ReportErrorRaw(code, location, bytes.data(), n, text, show, result, question, table);
  // Clear the block's first n stored bytes, field by field.
  if (n >= 4) details->code = 0;
  if (n >= 6) details->subcode = 0;
  if (n >= 7) details->table = 0;
  if (n >= 8) details->spare = 0;
  if (n > 8) std::memset(details->details, 0, n - 8);
  return stamped;
}

// Table 1 in the block and as the selector sends the lookup to the model table; the text is
// whatever head_Get_errmsg gives for the code.
void ReportModelError(int32_t code, uint16_t subcode, uint32_t location, uint32_t length) {
  const uint32_t c = static_cast<uint32_t>(code);
  g_ErrBlock.code = c;
  g_ErrBlock.subcode = subcode;
  g_ErrBlock.table = 1;
  ReportError(c, location, &g_ErrBlock, length, CTBFMT_HEAD::head_Get_errmsg(code), 1, nullptr, 0, 1);
}

// Trace only: no stamp, box or flush; without details the record has length 0.
void LogLocation(uint32_t location, void* details, uint32_t length) {
  common_log((location & 0xFFF) << 16, details, static_cast<uint16_t>(details ? length : 0), 1);
  if (details) std::memset(details, 0, static_cast<uint16_t>(length));
}

// Stamps like ReportErrorRaw but only writes to standard error and the trace: location 1939 and
// code 0xE0002C00 end the line with (code e7932c00).
void ReportFileReason(uint32_t code, uint32_t location, const std::string& path, const std::string& reason) {
  if ((code & kModuleMask) == 0) code += (location & 0xFFF) << 16;
  char stamped[16];
  std::snprintf(stamped, sizeof stamped, "%08x", static_cast<unsigned>(code));
  const std::string line = path + ": " + reason + " (code " + stamped + ")";
  // Paths are the bytes the command line gave; the reasons are ASCII.
  std::fprintf(stderr, "sheetwright: %s\n", line.c_str());
  // A writable copy, since LogLocation zeroes the buffer it gets; the cap fits the 16-bit trace
  // length.
  std::vector<char> record(line.begin(), line.end());
  LogLocation(location, record.data(), static_cast<uint32_t>(std::min<size_t>(record.size(), 0xFFFF)));
}

// Checks in order: stat failure (missing for ENOENT or ENOTDIR, else the system's error text),
// folder, read access, zero size.
std::string FileReadReason(const std::string& path, const std::string& otherwise) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? "the file does not exist" : std::string("the file cannot be reached: ") + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "a folder, not a file";
  if (::access(path.c_str(), R_OK) != 0) return "the file may not be read";
  if (st.st_size == 0) return "the file is empty";
  return otherwise;
}

// Either step may be skipped: storing the code needs an application instance, and the close needs
// an installed handler.
void RequestExit(uint32_t code) {
  if (CSheetwrightApp* app = CSheetwrightApp::Current()) app->m_nExitCode = code;
  if (close_handler()) close_handler()();
}

// Returns the old handler so a caller can restore it; null removes the hook.
CloseRequestHandler SetCloseRequestHandler(CloseRequestHandler h) {
  CloseRequestHandler old = std::move(close_handler());
  close_handler() = std::move(h);
  return old;
}

}  // namespace sheetwright
