// The result document's shared lines (see resultdoc.h).
#include "common/resultdoc/resultdoc.h"

#include <cstdio>

namespace resultdoc {
namespace {

// The CODE attribute also writes the '>' that closes the opening tag, so nothing can follow it
// inside the tag.
void code(std::string& out, bool jis8) { out += jis8 ? " CODE=JIS8>" : " CODE=S_JIS>"; }

}  // namespace

void document_line(std::string& out, unsigned major, unsigned minor) {
  char buf[64];
  // %02u pads to two digits but does not cut off: (1, 5) gives "SPEC=01.05", and 100 prints all
  // three digits.
  std::snprintf(buf, sizeof buf, "<DOCUMENT TYPE=OPALITH-PAGE SPEC=%02u.%02u>\n", major, minor);
  out += buf;
}

void class_line(std::string& out, const char* label, const char* sid, bool assumed) {
  out += "<CLASS";
  if (label != nullptr) quoted(out, " LABEL=", label);
  if (sid != nullptr) quoted(out, " SID=", sid);
  // The attribute order is fixed as LABEL, SID, IDSYSTEM, whichever of them are present.
  if (assumed) out += " IDSYSTEM=ASSUMED";
  out += ">\n";
}

void quoted(std::string& out, std::string_view attribute, std::string_view value) {
  out += attribute;
  out += '"';
  out += value;
  out += '"';
}

void number(std::string& out, std::string_view attribute, int64_t value) {
  out += attribute;
  // Negative values are written with a leading '-', for example " L=-5".
  out += std::to_string(value);
}

void box(std::string& out, int64_t left, int64_t right, int64_t top, int64_t bottom) {
  number(out, " L=", left);
  number(out, " R=", right);
  number(out, " U=", top);
  number(out, " D=", bottom);
}

void corners(std::string& out, const int64_t (&x)[4], const int64_t (&y)[4]) {
  static constexpr const char* kX[4] = {" X1=", " X2=", " X3=", " X4="};
  static constexpr const char* kY[4] = {" Y1=", " Y2=", " Y3=", " Y4="};
  // The X and Y of each corner are written together: X1 Y1 X2 Y2 and so on, not all X values
  // first.
  for (int i = 0; i < 4; ++i) {
    number(out, kX[i], x[i]);
    number(out, kY[i], y[i]);
  }
}

void status(std::string& out, std::string_view keyword) {
  out += " STATUS=";
  out += keyword;
}

void field_open(std::string& out, std::string_view name, int64_t seq) {
  quoted(out, "<FIELD NAME=", name);
  number(out, " SEQ=", seq);
}

void post_line(std::string& out, std::string_view script, bool switched_off, std::string_view line_end) {
  quoted(out, "<POST CHK=", script);
  // MUKO=TRUE is written when switched_off, and the empty POST element is closed on the same line.
  out += switched_off ? " MUKO=TRUE></POST>" : " MUKO=FALSE></POST>";
  out += line_end;
}

void char_open(std::string& out, int64_t left, int64_t right, int64_t top, int64_t bottom, const char* state,
               const char* category, bool jis8) {
  out += "<CHAR";
  box(out, left, right, top, bottom);
  if (state != nullptr) status(out, state);
  if (category != nullptr) {
    // Only a null category leaves out the attribute; an empty one still writes "CAT=".
    out += " CAT=";
    out += category;
  }
  code(out, jis8);
}

void candidate(std::string& out, uint16_t value, bool one_byte, uint32_t score) {
  out += '[';
  // The high byte comes first: 0x1234 is written as the bytes 0x12 then 0x34. With one_byte set,
  // only 0x34 is written.
  if (!one_byte) out += static_cast<char>(value >> 8);
  out += static_cast<char>(value & 0xFF);
  out += ']';
  // The score follows the bracket directly in decimal, with no separator before the next
  // candidate.
  out += std::to_string(score);
}

void mark_line(std::string& out, const Mark& mark) {
  out += "<MARK";
  box(out, mark.left, mark.right, mark.top, mark.bottom);
  if (mark.status != nullptr) status(out, mark.status);
  code(out, mark.jis8);
  // An empty attribute name puts the quoted text straight after the '>' written by code().
  quoted(out, "", mark.text);
  // CHECKED comes after the quoted text, before the closing tag.
  if (mark.checked) out += " CHECKED";
  out += "</MARK>\n";
}

}  // namespace resultdoc
