// rrtool: how a person inspects a recognition result.
//
//   rrtool [-q] [-p] [-o OUT] FILE
//
// Parses FILE (a recognition result text, Shift-JIS). On success it prints
// the result tree on standard output (in UTF-8; -q leaves it out) and, with
// -o, writes the result back to OUT: as result text, or with -p in the
// packed form ("-" writes to standard output). On a parse error it prints
// the code, line and column and the library's message on standard error and
// exits with 1. Exit 2: bad arguments or a file that cannot be read or
// written.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "RcgResult.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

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
  std::printf("      CHAR L=%d R=%d U=%d D=%d status=%u code=%s cat=0x%lx", xy.l, xy.r, xy.u, xy.d, ch.GetStatus(),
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
  std::printf("    FIELD \"%s\" SEQ=%d type=%s status=%u box=(%d,%d)-(%d,%d) count=%ld text=\"%s\"\n",
              utf8(f.GetName()).c_str(), f.GetSeq(),
              keyword(f.GetType2(), {{1, "RECOG"}, {2, "MARK"}, {4, "IMAGE"}}), f.GetStatus(), xy.l, xy.u, xy.r,
              xy.d, f.GetCount(), plat::sjis_to_utf8(static_cast<const char*>(text)).c_str());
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
    std::printf("      MARK L=%d R=%d U=%d D=%d status=%u \"%s\"%s\n", mxy.l, mxy.r, mxy.u, mxy.d, m->GetStatus(),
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

int usage() {
  std::fprintf(stderr, "usage: rrtool [-q] [-p] [-o OUT] FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool quiet = false, packed = false;
  const char* out_path = nullptr;
  const char* in_path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-q") == 0) {
      quiet = true;
    } else if (std::strcmp(argv[i], "-p") == 0) {
      packed = true;
    } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      out_path = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1] != 0) {
      return usage();
    } else if (in_path == nullptr) {
      in_path = argv[i];
    } else {
      return usage();
    }
  }
  if (in_path == nullptr) return usage();

  std::vector<uint8_t> bytes;
  if (const uint32_t err = plat::read_file(in_path, bytes); err != 0) {
    std::fprintf(stderr, "rrtool: cannot read %s (error %u)\n", in_path, err);
    return 2;
  }
  const std::string text(bytes.begin(), bytes.end());  // the parser stops at a zero byte
  CRcgResult result;
  short line = 0, column = 0;
  const long code = result.Analyze(text.c_str(), &line, &column);
  if (code != 0) {
    std::fprintf(stderr, "%s:%d:%d: error %ld\n", in_path, line, column, code);
    plat::console_attach();
    RRLIB_MessageBox(code, line, column);
    plat::console_detach();
    return 1;
  }
  if (!quiet) print_tree(result);
  if (out_path == nullptr) return 0;

  std::string out;
  if (packed) {
    Bstring b;
    result.WriteStream(&b);
    out.assign(reinterpret_cast<const char*>(b.GetString()), b.GetLength());
  } else {
    String s;
    result.WriteString(&s);
    out.assign(static_cast<const char*>(s), s.GetLength());
  }
  if (std::strcmp(out_path, "-") == 0) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
  }
  if (const uint32_t err = plat::write_file_atomic(out_path, out.data(), out.size(), false); err != 0) {
    std::fprintf(stderr, "rrtool: cannot write %s (error %u)\n", out_path, err);
    return 2;
  }
  return 0;
}
