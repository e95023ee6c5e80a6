// rrtool: how a person inspects a recognition result.
//
//   rrtool [-q] [-p] [-o OUT] FILE
//   rrtool check [-q] [-p] [-o OUT] FILE
//   rrtool ai [-q] [-p] [-o OUT] FILE
//   rrtool csv [-s SEP] [-Q QUOTE] [-t TERM] FILE
//
// Parses FILE (a recognition result text, Shift-JIS). On success it prints
// the result tree on standard output (in UTF-8; -q leaves it out) and, with
// -o, writes the result back to OUT: as result text, or with -p in the
// packed form ("-" writes to standard output). On a parse error it prints
// the code, line and column (counted in full, however long the text) and
// the library's message on standard error and exits with 1. Exit 2: bad
// arguments, a file that cannot be read or written, an output that is the
// input, or a file in the packed form (which is only written, never read).
//
// check runs the logical check of every field that has a POST check (the
// logical-check library's reports go to standard error), prints one line per
// checked field (page, name, status) and then goes on as above with the
// checked result. A check that cannot run (the library cannot be loaded)
// exits with 3 after writing.
//
// ai runs the knowledge processing of every page (the name, address and
// personal-data groups of its AI records, through the knowledge libraries),
// prints one line per page with its result word, and then goes on as
// above with the corrected result. A page whose processing fails exits
// with 3 after writing.
//
// csv writes each page's field values as one delimited record on standard
// output, in Shift-JIS. SEP and QUOTE are one byte each ("tab" for a tab,
// "none" for no quote); TERM is "crlf" (the default), "lf", "none" or a text
// of its own. Defaults: ',' and '"'. A page whose record cannot be written
// exits with 1.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "OCX/RRLIB/RcgResult.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tools/toolkit/toolkit.h"

namespace {

// The text's numbers are 0 to 65535; the tree keeps them in 16-bit words.
unsigned u16(short v) { return static_cast<uint16_t>(v); }

std::string utf8(const String* s) { return s ? plat::sjis_to_utf8(static_cast<const char*>(*s)) : std::string(); }

const char* keyword(unsigned value, std::initializer_list<std::pair<unsigned, const char*>> names) {
  for (const auto& [v, name] : names) {
    if (v == value) return name;
  }
  return "?";
}

void print_char(const CRRChar& ch) {
  XY2 xy;
  ch.GetXy2(&xy);
  std::printf("      CHAR L=%u R=%u U=%u D=%u status=%u code=%s cat=0x%lx", u16(xy.l), u16(xy.r), u16(xy.u), u16(xy.d),
              ch.GetStatus(),
              ch.GetCode() == 1 ? "JIS8" : "S_JIS", ch.GetCatFlag());
  if (ch.GetCatStr()->GetLength() != 0) std::printf("[%s]", utf8(ch.GetCatStr()).c_str());
  std::printf(" candidates:");
  for (int i = 0; i < ch.GetCandCount(); ++i) {
    const unsigned short code = ch.GetCandAt(i);
    std::string bytes;
    if (code >= 0x100) bytes += static_cast<char>(code >> 8);
    bytes += static_cast<char>(code & 0xFF);
    std::printf(" %s(%04X)/%u", plat::sjis_to_utf8(bytes).c_str(), code, static_cast<unsigned short>(ch.GetDiffAt(i)));
  }
  std::printf("\n");
}

void print_field(CRRField& f) {
  XY2 xy;
  f.GetXy2(&xy);
  String text;
  f.GetText(&text);
  std::printf("    FIELD \"%s\" SEQ=%u type=%s status=%u box=(%u,%u)-(%u,%u) count=%ld text=\"%s\"\n",
              utf8(f.GetName()).c_str(), u16(f.GetSeq()),
              keyword(f.GetType2(), {{1, "RECOG"}, {2, "MARK"}, {4, "IMAGE"}}), f.GetStatus(), u16(xy.l), u16(xy.u),
              u16(xy.r), u16(xy.d), f.GetCount(), plat::sjis_to_utf8(static_cast<const char*>(text)).c_str());
  if (f.GetType1() & 0x80) std::printf("      sheet-identifier field\n");
  if (f.GetType2() == 2) std::printf("      mark type %u, mark count %u\n", f.GetMarkType(), f.GetMarkCount());
  if (f.GetOption()->GetLength() != 0) std::printf("      OPT %s\n", utf8(f.GetOption()).c_str());
  if (f.GetImagePath()->GetLength() != 0) std::printf("      SRC \"%s\"\n", utf8(f.GetImagePath()).c_str());
  if (f.GetPost()->GetSw() != 0 || f.GetPost()->GetScript()->GetLength() != 0) {
    std::printf("      POST \"%s\" MUKO=%s\n", utf8(f.GetPost()->GetScript()).c_str(),
                f.GetPost()->GetSw() == -1 ? "TRUE" : "FALSE");
  }
  for (int i = 0; i <= f.GetChars()->GetTail(); ++i) {
    if (const CRRChar* ch = f.GetChars()->GetAt(i)) print_char(*ch);
  }
  for (int i = 0; i <= f.GetMarks()->GetTail(); ++i) {
    const CRRMark* m = f.GetMarks()->GetAt(i);
    if (m == nullptr) continue;
    XY2 mxy;
    m->GetXy2(&mxy);
    std::printf("      MARK L=%u R=%u U=%u D=%u status=%u \"%s\"%s\n", u16(mxy.l), u16(mxy.r), u16(mxy.u), u16(mxy.d),
                m->GetStatus(),
                utf8(m->GetMarkStr()).c_str(), m->GetCheck() ? " CHECKED" : "");
  }
}

void print_tree(CRcgResult& result) {
  const unsigned spec = result.m_document.GetSpec();
  std::printf("DOCUMENT OPALITH-PAGE SPEC=%02u.%02u pages=%d\n", spec >> 8, spec & 0xFF, result.m_pages.GetTail() + 1);
  for (int p = 0; p <= result.m_pages.GetTail(); ++p) {
    CRRPage* page = result.m_pages.GetAt(p);
    if (page == nullptr) continue;
    std::printf("PAGE %d numbering=\"%s\" status=%u\n", p + 1, utf8(page->GetNumbering()).c_str(), page->GetStatus());
    std::printf("  CLASS label=\"%s\" sid=\"%s\"%s\n", utf8(page->m_class.GetLabel()).c_str(),
                utf8(page->m_class.GetSid()).c_str(), page->m_class.GetAssumed() ? " (form assumed)" : "");
    for (int i = 0; i <= page->m_ais.GetTail(); ++i) {
      const CRRAi* ai = page->m_ais.GetAt(i);
      if (ai == nullptr) continue;
      std::printf("  AI \"%s\" type=%s dict=\"%s\" zip=\"%s\" yomi=\"%s\" kanji=\"%s\"\n", utf8(ai->GetName()).c_str(),
                  keyword(ai->GetType(), {{0x10, "ADDRESS"}, {0x2, "NAME"}, {0x20, "PERSONAL"}}),
                  utf8(ai->GetDict()).c_str(), utf8(ai->GetZip()).c_str(), utf8(ai->GetYomi()).c_str(),
                  utf8(ai->GetKanji()).c_str());
    }
    for (int i = 0; i <= page->m_fields.GetTail(); ++i) {
      if (CRRField* f = page->m_fields.GetAt(i)) print_field(*f);
    }
  }
}

constexpr const char* kTool = "rrtool";
constexpr const char* kUsage =
    "usage: rrtool [check|ai] [-q] [-p] [-o OUT] FILE | rrtool csv [-s SEP] [-Q QUOTE] [-t TERM] FILE";

// Whether the bytes are the packed form (its leading words), which is only
// written: no reader of it exists.
bool packed_form(const std::vector<uint8_t>& bytes) {
  size_t i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
  const auto starts = [&](const char* word) {
    const size_t n = std::strlen(word);
    return bytes.size() - i >= n && std::memcmp(bytes.data() + i, word, n) == 0;
  };
  return starts("OPALITH") || starts("PACKEDRR");
}

struct Stop {
  long code = 0;
  short line = 0;
  short column = 0;
};

Stop parse(const uint8_t* text) {
  CRcgResult result;
  Stop s;
  s.code = result.Analyze(reinterpret_cast<const char*>(text), &s.line, &s.column);
  return s;
}

// The library keeps positions in 16-bit words, which wrap in a long text.
// The byte where reading stopped is the first one at which a text cut there
// stops at the same position (a shorter text stops earlier); from it the
// line is counted in full, and the column is the library's own, taken past
// its wrap to the one nearest the bytes since the line began (tabs count 4,
// as the library counts them). `text` ends in a zero byte.
tk::Position full_position(std::vector<uint8_t>& text, const Stop& stop) {
  const size_t size = text.size() - 1;
  size_t lo = 0, hi = size;  // the answer lies in [lo, hi]
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const uint8_t kept = text[mid];
    text[mid] = 0;
    const Stop cut = parse(text.data());
    text[mid] = kept;
    if (cut.line == stop.line && cut.column == stop.column) hi = mid;
    else lo = mid + 1;
  }
  tk::Position p = tk::position_at(reinterpret_cast<const char*>(text.data()), size, lo);
  if (static_cast<uint16_t>(p.line) != static_cast<uint16_t>(stop.line)) {
    // Not found (a text the cut reads differently): the library's own numbers.
    p.line = static_cast<uint16_t>(stop.line);
    p.column = static_cast<uint16_t>(stop.column);
    return p;
  }
  uint64_t width = 1;
  for (size_t i = lo; i > 0 && text[i - 1] != '\n'; --i) width += text[i - 1] == '\t' ? 4 : 1;
  const uint64_t col16 = static_cast<uint16_t>(stop.column);
  const uint64_t wraps = width > col16 ? (width - col16 + 32768) / 65536 : 0;
  p.column = col16 + wraps * 65536;
  return p;
}

// The result text, handed to `put` a piece at a time by the writer, so that
// no copy of the whole text is ever held beside the tree.
template <class Put>
uint32_t write_text(CRcgResult& result, Put& put) {
  const long r = result.WriteText(
      [](const char* data, size_t size, void* context) -> long {
        return static_cast<long>((*static_cast<Put*>(context))(data, size));
      },
      &put);
  return static_cast<uint32_t>(r);
}

enum class Command { show, check, ai, csv };

int finish_show(CRcgResult& result, bool quiet, bool packed, const char* out_path);

struct CsvForm {
  char separator = ',';
  char quote = '"';
  std::string terminator = "\r\n";
};

// The logical check of every field with a POST check; 0, or 3 when a check
// could not run.
int check_fields(CRcgResult& result) {
  int rc = 0;
  const bool opened = plat::console_attach();
  for (int p = 0; p <= result.m_pages.GetTail(); ++p) {
    CRRPage* page = result.m_pages.GetAt(p);
    if (page == nullptr) continue;
    for (int i = 0; i <= page->m_fields.GetTail(); ++i) {
      CRRField* f = page->m_fields.GetAt(i);
      if (f == nullptr || (f->GetPost()->GetSw() == 0 && f->GetPost()->GetScript()->GetLength() == 0)) continue;
      long status = 0;
      const unsigned long code = f->LogicalCheck(&status);
      if (code != 0) {
        std::printf("page %d field \"%s\": check not run (error %lu)\n", p + 1, utf8(f->GetName()).c_str(), code);
        rc = 3;
      } else {
        std::printf("page %d field \"%s\": status %ld%s\n", p + 1, utf8(f->GetName()).c_str(), status,
                    (status & RR_STATUS_LOGERR) ? " LOGERR" : "");
      }
    }
  }
  if (opened) plat::console_detach();
  return rc;
}

// The knowledge processing of every page; 0, or 3 when a page's failed.
int process_pages(CRcgResult& result) {
  int rc = 0;
  const bool opened = plat::console_attach();
  for (int p = 0; p <= result.m_pages.GetTail(); ++p) {
    CRRPage* page = result.m_pages.GetAt(p);
    if (page == nullptr) continue;
    const long word = page->intelligence();
    std::printf("page %d: knowledge processing %s (0x%08lx)\n", p + 1, word == 0 ? "done" : "failed",
                static_cast<unsigned long>(word) & 0xFFFFFFFFul);
    if (word != 0) rc = 3;
  }
  if (opened) plat::console_detach();
  return rc;
}

// Every page's delimited record on standard output.
int write_records(CRcgResult& result, const CsvForm& form) {
  for (int p = 0; p <= result.m_pages.GetTail(); ++p) {
    CRRPage* page = result.m_pages.GetAt(p);
    if (page == nullptr) continue;
    const char* term = form.terminator.empty() ? nullptr : form.terminator.c_str();
    const long size = page->OutCSV_Rel00(nullptr, 0, term, form.separator, form.quote);
    std::vector<char> record(static_cast<size_t>(size > 0 ? size : 1));
    const long written = size < 0 ? size : page->OutCSV_Rel00(record.data(), size > 0 ? size : 1, term,
                                                              form.separator, form.quote);
    if (written < 0) {
      tk::say(kTool, "page " + std::to_string(p + 1) + ": its record cannot be written (" +
                         std::to_string(written) + ")");
      return 1;
    }
    std::fwrite(record.data(), 1, static_cast<size_t>(written), stdout);
  }
  return 0;
}

// Carries out the command on a result read; the text read is let go first.
int finish(CRcgResult& result, Command command, const CsvForm& form, bool quiet, bool packed,
           const char* out_path, std::vector<uint8_t> text) {
  text = std::vector<uint8_t>();
  if (command == Command::csv) return write_records(result, form);
  int rc = 0;
  if (command == Command::check) rc = check_fields(result);
  if (command == Command::ai) rc = process_pages(result);
  const int written = finish_show(result, quiet, packed, out_path);
  return written != 0 ? written : rc;
}

// Shows the tree and writes the result back.
int finish_show(CRcgResult& result, bool quiet, bool packed, const char* out_path) {
  if (!quiet) print_tree(result);
  if (out_path == nullptr) return 0;

  const bool to_stdout = std::strcmp(out_path, "-") == 0;
  plat::AtomicFile file;
  if (!to_stdout) {
    if (const uint32_t err = file.open(out_path)) {
      tk::report(kTool, std::string("cannot write ") + out_path, err);
      return 2;
    }
  }
  auto put = [&](const void* data, size_t size) -> uint32_t {
    if (!to_stdout) return file.write(data, size);
    return std::fwrite(data, 1, size, stdout) == size ? 0 : plat::kErrorBrokenPipe;
  };
  uint32_t err = 0;
  try {
    if (packed) {
      // Written from the writer's own buffer: a copy would hold it twice. A
      // record the writer could not append leaves the buffer short: nothing
      // is written then.
      Bstring packed_out;
      if (result.WriteStream(&packed_out) != 0) {
        err = plat::kErrorNotEnoughMemory;
      } else {
        err = put(packed_out.GetString(), packed_out.GetLength());
      }
    } else {
      err = write_text(result, put);
    }
  } catch (const std::bad_alloc&) {  // the writers' memory ran short: nothing replaced
    err = plat::kErrorNotEnoughMemory;
  } catch (uint32_t) {
    err = plat::kErrorNotEnoughMemory;
  }
  if (err == 0 && !to_stdout) err = file.commit(false);
  if (err != 0) {
    tk::report(kTool, std::string("cannot write ") + out_path, err);
    return 2;
  }
  return 0;
}

}  // namespace

// One byte of a csv option: the byte itself, "tab", or "none" (0) where
// allowed; false for anything else.
bool option_byte(const char* text, bool none_allowed, char* out) {
  if (std::strcmp(text, "tab") == 0) {
    *out = '\t';
  } else if (none_allowed && std::strcmp(text, "none") == 0) {
    *out = 0;
  } else if (text[0] != 0 && text[1] == 0) {
    *out = text[0];
  } else {
    return false;
  }
  return true;
}

int main(int argc, char** argv) {
  bool quiet = false, packed = false;
  const char* out_path = nullptr;
  const char* in_path = nullptr;
  Command command = Command::show;
  CsvForm form;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "check") == 0) {
    command = Command::check;
    first = 2;
  } else if (argc > 1 && std::strcmp(argv[1], "ai") == 0) {
    command = Command::ai;
    first = 2;
  } else if (argc > 1 && std::strcmp(argv[1], "csv") == 0) {
    command = Command::csv;
    first = 2;
  }
  for (int i = first; i < argc; ++i) {
    const bool csv_option = command == Command::csv && (std::strcmp(argv[i], "-s") == 0 ||
                                                        std::strcmp(argv[i], "-Q") == 0 ||
                                                        std::strcmp(argv[i], "-t") == 0);
    if (csv_option) {
      if (i + 1 >= argc) return tk::bad_argument(kTool, std::string(argv[i]) + " needs a value", kUsage, 2);
      const char option = argv[i][1];
      const char* value = argv[++i];
      if (option == 't') {
        form.terminator = std::strcmp(value, "crlf") == 0 ? "\r\n"
                          : std::strcmp(value, "lf") == 0 ? "\n"
                          : std::strcmp(value, "none") == 0 ? ""
                                                            : value;
      } else if (!option_byte(value, option == 'Q', option == 's' ? &form.separator : &form.quote)) {
        return tk::bad_argument(kTool, std::string("-") + option + " takes one byte, \"tab\"" +
                                           (option == 'Q' ? " or \"none\"" : ""), kUsage, 2);
      }
    } else if (command == Command::csv && argv[i][0] == '-' && argv[i][1] != 0) {
      return tk::bad_argument(kTool, std::string("unknown option ") + argv[i], kUsage, 2);
    } else if (std::strcmp(argv[i], "-q") == 0) {
      quiet = true;
    } else if (std::strcmp(argv[i], "-p") == 0) {
      packed = true;
    } else if (std::strcmp(argv[i], "-o") == 0) {
      if (i + 1 >= argc) return tk::bad_argument(kTool, "-o needs a file", kUsage, 2);
      out_path = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1] != 0) {
      return tk::bad_argument(kTool, std::string("unknown option ") + argv[i], kUsage, 2);
    } else if (in_path == nullptr) {
      in_path = argv[i];
    } else {
      return tk::bad_argument(kTool, std::string("a second input ") + argv[i], kUsage, 2);
    }
  }
  if (in_path == nullptr) return tk::bad_argument(kTool, "no input file", kUsage, 2);
  if (out_path != nullptr && std::strcmp(out_path, "-") != 0 && tk::output_is_input(kTool, out_path, {in_path}))
    return 2;

  std::vector<uint8_t> bytes;
  if (const uint32_t err = plat::read_file(in_path, bytes); err != 0) {
    tk::report(kTool, std::string("cannot read ") + in_path, err);
    return 2;
  }
  if (packed_form(bytes)) {
    tk::say(kTool, std::string(in_path) +
                       ": the packed form cannot be read (it is only written); give the result text instead");
    return 2;
  }
  bytes.push_back(0);  // the parser stops at a zero byte
  long code = 0;
  {
    CRcgResult result;
    short line = 0, column = 0;
    code = result.Analyze(reinterpret_cast<const char*>(bytes.data()), &line, &column);
    if (code == 0) return finish(result, command, form, quiet, packed, out_path, std::move(bytes));
    const Stop stop{code, line, column};
    result.m_pages.RemoveAll();  // the part read is not needed to find the place
    const tk::Position at = full_position(bytes, stop);
    std::fprintf(stderr, "%s:%llu:%llu: error %ld\n", in_path, static_cast<unsigned long long>(at.line),
                 static_cast<unsigned long long>(at.column), code);
    plat::console_attach();
    RRLIB_MessageBox(code, line, column);
    plat::console_detach();
  }
  return 1;
}
