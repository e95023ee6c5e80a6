// The result document's shared lines: the bytes that the page library's
// writer and the result library's writer put down alike.
//
//   header      document_line, class_line
//   values      quoted, number, box, corners, status
//   fields      field_open, post_line
//   characters  char_open, candidate
//   marks       mark_line
//
// The two writers keep rules of their own around these (which attributes a
// field carries, in which order, and how a line ends); what is here is the
// form of each element they share, so that a reader of one writer's text
// reads the other's.
//
// The text has no escape: a quoted value is written as it is, and a value
// holding '"' cannot be read back. Both writers take their values from
// definitions and readers that refuse such a quote.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace resultdoc {

// "<DOCUMENT TYPE=OPALITH-PAGE SPEC=MM.mm>\n", each part in at least two
// digits.
void document_line(std::string& out, unsigned major, unsigned minor);

// "<CLASS LABEL="label" SID="sid" IDSYSTEM=ASSUMED>\n"; a null label or sid
// is left out, and IDSYSTEM only when `assumed`.
void class_line(std::string& out, const char* label, const char* sid, bool assumed);

// `attribute` followed by the value in double quotes, as it is.
void quoted(std::string& out, std::string_view attribute, std::string_view value);

// `attribute` followed by the value in decimal.
void number(std::string& out, std::string_view attribute, int64_t value);

// " L=left R=right U=top D=bottom".
void box(std::string& out, int64_t left, int64_t right, int64_t top, int64_t bottom);

// " X1=x Y1=y X2=... Y4=y" of four corners in the order given.
void corners(std::string& out, const int64_t (&x)[4], const int64_t (&y)[4]);

// " STATUS=keyword".
void status(std::string& out, std::string_view keyword);

// "<FIELD NAME="name" SEQ=seq"; the field's type and further attributes
// follow, then the writer closes the line.
void field_open(std::string& out, std::string_view name, int64_t seq);

// "<POST CHK="script" MUKO=TRUE|FALSE></POST>" and the line end.
void post_line(std::string& out, std::string_view script, bool switched_off, std::string_view line_end);

// "<CHAR L=.. R=.. U=.. D=..[ STATUS=status][ CAT=category] CODE=JIS8|S_JIS>":
// a null status or category is left out (an empty category is written as
// "CAT="). The candidates follow.
void char_open(std::string& out, int64_t left, int64_t right, int64_t top, int64_t bottom, const char* status,
               const char* category, bool jis8);

// One candidate, "[code]score": the code's low byte alone when `one_byte`,
// else its two bytes, high byte first.
void candidate(std::string& out, uint16_t code, bool one_byte, uint32_t score);

// One mark: "<MARK L=.. R=.. U=.. D=..[ STATUS=status] CODE=JIS8|S_JIS>"text"[ CHECKED]</MARK>\n";
// a null status is left out.
struct Mark {
  int64_t left = 0, right = 0, top = 0, bottom = 0;
  const char* status = nullptr;
  bool jis8 = false;
  std::string_view text;
  bool checked = false;
};
void mark_line(std::string& out, const Mark& mark);

}  // namespace resultdoc
