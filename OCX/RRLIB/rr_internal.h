// Internal helpers of VERDICTLIB shared by the parser, the writers and the
// editing members: the keyword tables of the result text, the check that a
// value can be written as a quoted value, the one-byte to two-byte character
// conversion and element allocation that never throws.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "OCX/RRLIB/RcgResult.h"
#include "platform/module.h"

namespace rrlib {

// Keyword tables (prefix comparison, rows in order, ended by {nullptr, 0}).
extern const STRSET kTopTags[];
extern const STRSET kPageTags[];
extern const STRSET kFieldTags[];
extern const STRSET kPackedMarker[];
extern const STRSET kDocType[];
extern const STRSET kAiType[];
extern const STRSET kFieldType[];
extern const STRSET kImgType[];
extern const STRSET kMarkType[];
extern const STRSET kIdType[];
extern const STRSET kStatus[];
extern const STRSET kCodeSet[];
extern const STRSET kCategory[];
extern const STRSET kMuko[];
extern const STRSET kMarkContent[];
extern const STRSET kIdSystem[];

// Tag values (also the record kinds of the packed form).
inline constexpr uint32_t kTagDocument = 1;
inline constexpr uint32_t kTagPage = 2;
inline constexpr uint32_t kTagAi = 0x11;
inline constexpr uint32_t kTagClass = 0x12;
inline constexpr uint32_t kTagField = 0x14;
inline constexpr uint32_t kTagChar = 0x21;
inline constexpr uint32_t kTagMark = 0x22;
inline constexpr uint32_t kTagPost = 0x24;

inline constexpr uint16_t kCodeJis8 = 1;
inline constexpr uint16_t kCodeSjis = 0x20;

// Image types.
inline constexpr uint16_t kImgXy2 = 1;
inline constexpr uint16_t kImgXy4 = 2;
inline constexpr uint16_t kImgBmp = 4;
inline constexpr uint16_t kImgTiff = 8;

// The keyword written for `value`: the first row whose value shares a bit
// with it; null when none does (a value of 0 writes nothing).
const STRSET* keyword_for(const STRSET* set, uint32_t value);
// The value of that keyword, 0 when none: how the writer, and so every later
// reader, sees a coded value. Keeps the parser's checks and the writer's
// choice of attributes in step.
uint32_t written_value(const STRSET* set, uint32_t value);

// Longest quoted value the text format holds.
inline constexpr unsigned kMaxQuoted = 1023;

// True when `text` can stand between double quotes in a result text: at
// most 1023 bytes, no double quote, no control byte. Null counts as empty.
bool quotable(const char* text);
// True when `text` can stand between the brackets of a CAT value: at most
// 1023 bytes, no control byte, no one-byte ']'.
bool bracketable(const char* text);

// A control byte in the sense of the result text (blanks included).
inline bool is_control(uint8_t c) { return c < 0x20 || c == 0x7F; }
inline bool is_blank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the closing tags "</name>" and the control bytes that stop a skip
// (any but tab, line feed and carriage return) stand in a NUL-terminated
// text. SkipUndefTag looks up the closing tag of an element of another kind
// here instead of scanning the rest of the text, which for many such
// elements without a closing tag would take time growing with the square of
// the text. The answers are those of the scan. Built in one pass at the
// first element passed over, so that texts without such elements pay
// nothing; names are told apart by a hash of their bytes and then compared
// byte for byte.
class ClosingTagIndex {
 public:
  explicit ClosingTagIndex(const char* text) : m_text(text) {}
  // True when `p` lies in the text and the index could be built (without
  // memory for it, callers scan as before).
  bool ready(const char* p) const;
  // The first "</" name ">" that starts at or after `from`; null when none.
  const char* find(const char* from, const char* name, size_t length) const;
  // The first control byte other than tab, LF and CR at or after `from`;
  // null when none.
  const char* first_stop(const char* from) const;

 private:
  struct Closer {
    size_t offset;  // of the '<'
    size_t length;  // of the name
  };
  static uint64_t hash_step(uint64_t hash, uint8_t byte);
  void build() const;
  const char* m_text;
  // Built on first use.
  enum class State { kUnbuilt, kBuilt, kFailed };
  mutable State m_state = State::kUnbuilt;
  mutable const char* m_end = nullptr;  // the terminating NUL
  mutable std::unordered_map<uint64_t, std::vector<Closer>> m_closers;  // by name hash, by offset
  mutable std::vector<size_t> m_stops;
};

// new without exceptions: null when the object or anything its constructor
// allocates cannot be had.
template <class T, class... A>
T* make_element(A&&... args) noexcept {
  try {
    return new (std::nothrow) T(std::forward<A>(args)...);
  } catch (...) {
    return nullptr;
  }
}

// new that fails as a String fails: by throwing the status code 8 as an
// unsigned 32-bit value (for the blocks that hold an element's texts once
// they are set; elements themselves are made by make_element).
template <class T>
T* make_or_throw() {
  try {
    return new T();
  } catch (const std::bad_alloc&) {
    throw static_cast<uint32_t>(8);
  }
}

// The empty text that an element's absent value reads as.
const String& empty_text();

// What a parse running on this thread lends the elements it reads, for the
// length of the call that set it (ReadScope puts back what was there):
//   closers    the closing-tag index of the text CRcgResult::Analyze reads,
//              so that passing over elements of other kinds does not scan
//              the rest of the text each time (null: scan)
//   col0_lines the element being read whose new lines count from column 0
//              and whose carriage returns are not counted (the DOCUMENT and
//              CLASS readers)
struct ReadContext {
  const ClosingTagIndex* closers = nullptr;
  const CRRBase* col0_lines = nullptr;
};
ReadContext& read_context();

class ReadScope {
 public:
  explicit ReadScope(const ReadContext& now) : m_before(read_context()) { read_context() = now; }
  ~ReadScope() { read_context() = m_before; }
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;

 private:
  ReadContext m_before;
};

}  // namespace rrlib

// The steps of the element readers, over the common part of an element
// (`e`, `parent`) or over one kind of element: they keep its line and
// column as the tokenizer does. The elements' private reading steps live
// here rather than in the exported classes, so they stay inside the library.
struct RRRead {
  // The tokenizer's position: taken from the caller's line and column at the
  // start of an element, handed back at its end.
  static void StartPosition(CRRBase& e, const short* line, const short* column);
  static void EndPosition(const CRRBase& e, short* line, short* column);
  // Passes over the byte at the cursor (never the terminating NUL), counting
  // lines and columns; a tab counts `tab_width` columns.
  static void Advance(CRRBase& e, const char** cursor, int tab_width = 4);
  static void SkipBlanks(CRRBase& e, const char** cursor, int tab_width = 4);
  // `key`, blanks, '=' (several with `several`), blanks; kNotThisKey (cursor
  // unchanged) when the input does not start with `key`.
  static long AnalyzeKeyEqual(CRRBase& e, const char** cursor, const char* key, bool several);

  // The document: its elements up to the end of the text, then the check
  // that DOCUMENT and a page were read.
  static long analyze_text(CRcgResult& e, const char** cursor);
  static long check_key(const CRcgResult& e);
  // One child element of a page or of a field, at the cursor behind its '<'.
  static long analyze_tag(CRRPage& e, const char** cursor);
  static long analyze_tag(CRRField& e, const char** cursor);
  // One attribute of the element at the cursor.
  static long check_key(CRRAi& e, const char** cursor);
  static long check_key(CRRField& e, const char** cursor);
  static long check_key(CRRChar& e, const char** cursor);
  static long check_key(CRRMark& e, const char** cursor);
  // A field's OPT list, and the check of its attributes at its '>'.
  static long analyze_option(CRRField& e, const char** cursor);
  static long check_field(const CRRField& e);
  // A character's CAT value, and its candidates up to "</CHAR>".
  static long analyze_category(CRRChar& e, const char** cursor);
  static long analyze_candidates(CRRChar& e, const char** cursor);

  // `text` at the cursor: passed over (true), or the cursor left where it
  // is (false).
  static bool skip_text(CRRBase& e, const char** cursor, const char* text);
  // `key`, '=', then a number below `limit`; one at or above it is -3, with
  // the cursor and the position left at the number.
  static long key_number_below(CRRBase& e, const char** cursor, const char* key, long limit, long* value);
  // A tag name of `set` at the cursor into `value`. An element whose name is
  // not in the set is passed over whole: the result is SkipUndefTag's and
  // `value` stays 0 (no table holds a tag of value 0).
  static long tag(CRRBase& e, const char** cursor, const STRSET* set, long* value);
  // L=, R=, U= or D= at the cursor (its first byte one of those letters)
  // into the matching one of `l`, `r`, `u`, `d`.
  static long side(CRRBase& e, const char** cursor, int16_t* l, int16_t* r, int16_t* u, int16_t* d);
  // The attributes of a start tag up to its '>': `key(cursor)` reads the
  // attribute at the cursor, `close()` checks the element at the '>', and
  // the '>' is consumed when it answers 0. The first failure ends the list.
  // Defined with the readers (rr_parser.cpp), the only place that uses it.
  template <class Key, class Close>
  static long attributes(CRRBase& e, const char** cursor, Key key, Close close);
  // A child element at the cursor, read with its parent's version: it starts
  // at the parent's position, which then moves to where the child stopped.
  // Defined with the readers as well.
  template <class Element>
  static long child(CRRBase& parent, Element* element, const char** cursor);
};

// The private steps of field editing (rr_edit.cpp).
struct RREdit {
  // Makes the ring's slots on the first edit (a field that is never edited,
  // as most are, keeps none); false when memory runs out.
  static bool ready(CFieldOpeLogArray& ring);
  // Advances the undo ring (dropping the oldest log when it is full) and
  // stores `log`, which the ring then owns.
  static void push(CFieldOpeLogArray& ring, CFieldOpeLog* log);
  // The count and the character table agree: positions 0 to count - 1 hold
  // characters and nothing lies above them. Editing a field that a caller
  // has given another count would reach empty slots.
  static bool chars_consistent(const CRRField& f);
  // The OR of the status bytes of the field's characters; 0 without any.
  static unsigned short chars_status(const CRRField& f);
  // The field is an image field whose corners are given as XY4.
  static bool is_xy4(const CRRField& f);
  // The steps of ChangeString, in order: the arguments fit the field; the
  // log keeps copies of the characters a replacement overwrites; the new
  // characters are made; the table makes room for them (0, or the
  // change's code); the change is made and the count follows.
  static bool change_fits(const CRRField& f, int position, int length, int n);
  static bool save_replaced(const CRRField& f, CFieldOpeLog& log, int position, int length);
  static bool make_fresh(const CRRField& f, int d, std::vector<std::unique_ptr<CRRChar>>& fresh);
  static long open_room(CRRField& f, int position, int length, int d, std::vector<std::unique_ptr<CRRChar>>& fresh);
  static void apply_change(CRRField& f, CFieldOpeLog& log, int position, int length, const std::vector<uint16_t>& codes,
                           std::vector<std::unique_ptr<CRRChar>>& fresh);
};

namespace rrlib {

// The full-width / half-width table (rr_halfwidth.cpp).
struct HalfWidthPair {
  const char* half;  // one or two bytes
  const char* full;  // one two-byte character
};
inline constexpr int kHalfWidthPairs = 184;
extern const HalfWidthPair kHalfWidthTable[kHalfWidthPairs];
// A row's texts as codes: first byte high, second byte (or 0) low.
uint16_t half_code(const HalfWidthPair& pair);
uint16_t full_code(const HalfWidthPair& pair);

// A message box without owner: there is none on this system, so the title
// and the text go to the trace console and the box answers as dismissed.
void message_box(const char* title, const char* text);

// The page destructor's release of the logical-check library (rr_logcheck.cpp).
void logical_check_page_gone(CRRPage& page);

// ---------------------------------------------------------------------------
// The process-wide state kept for the outside libraries (rr_outside.cpp),
// made when the library is loaded and released when it is unloaded.
//
// The module folder of the outside libraries is the system's library folder
// (plat::library_folder()); they are loaded by name from there, by full
// path, and the process's current folder is never changed.

// One outside library: its handle under its own lock, and how many users
// keep it loaded (pages registered with PROOFRULE, field handles of
// SHOWCORE).
struct OutsideLibrary {
  std::mutex lock;
  plat::Module module = nullptr;
  int users = 0;
};

// Sizes of the knowledge libraries' parameter blocks.
inline constexpr size_t kNameBlockSize = 80;
inline constexpr size_t kAddressBlockSize = 80;
inline constexpr size_t kPersonalBlockSize = 376;

struct OutsideState {
  OutsideLibrary proofrule;   // lock 1
  OutsideLibrary namesage;    // lock 2
  OutsideLibrary addrsage;    // lock 3
  OutsideLibrary personsage;  // lock 4
  OutsideLibrary showcore;    // lock 5
  // The page handed to PROOFRULE's latest PPR_init (under lock 1).
  const CRRPage* proofrule_last = nullptr;
  // The parameter blocks handed to the knowledge libraries on every call.
  uint8_t name_block[kNameBlockSize] = {};
  uint8_t address_block[kAddressBlockSize] = {};
  uint8_t personal_block[kPersonalBlockSize] = {};
};

// The state; null only while the library is being unloaded (or when it
// could not be made at load), and then every user does nothing.
OutsideState* outside();

// Loads `name` into `library` when it is not loaded. Called with the
// library's lock held; false with the thread's last error set on failure.
bool load_locked(OutsideLibrary& library, const char* name);
// The thread's last Windows error, or `fallback` when it is 0.
unsigned long error_or(unsigned long fallback);

// The knowledge libraries' operations (rr_outside.cpp). `mode`: 0, 1, 2
// name (the name mode), 16 address, 32 personal data. Results as
// CRRPage::intelligence reads them: 0, the block's result word on a
// failure, 7 when the library or its entry cannot be found, 6 for another
// mode; process also 2 ("nothing to change") and 0xFFFF0000 | result word
// for an error.
uint32_t sage_open(unsigned mode, const char* dictionary);
uint32_t sage_process(unsigned mode, void* work, const uint8_t* postal, size_t postal_length, void* output);
uint32_t sage_close(unsigned mode);
// The page destructor's release of the three knowledge libraries.
void sage_release();

// The page destructor's release of the display engine, once no field holds
// a handle of it (rr_image.cpp).
void display_engine_release();

}  // namespace rrlib

// Writes `length` bytes into the temporary image file named in `name` (a
// buffer of 260 bytes). An empty name first makes a new file "RRLIB..." in
// the state folder, created exclusively with owner-only permission, and
// writes its path into `name`. 0, or -1 when the file cannot be made or
// written (reported on the trace console).
long RRLIB_WriteTempFile(const void* bytes, unsigned int length, char* name);
