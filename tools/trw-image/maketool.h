// The dictionary-making views of trw-image.
//
//   features FORM.pbm OUT.png            the feature pass: its code, an
//                                        overlay of cell classes, candidate
//                                        cells and the chosen windows
//   makedict FORM.pbm FIELDS.txt OUT     a positioning dictionary file
//
// FIELDS.txt holds one field a line, "x1 y1 x2 y2 kind" (form pixels,
// inclusive; kind 0-255 as the field list's kind byte), and optionally one
// line "marks W H X Y DX DY S1 S2" with the reference-mark words (six whole
// numbers, two slopes). Empty lines and lines starting with '#' are skipped.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pagematch/trw.h"

namespace trwimage {

struct FieldFile {
  std::vector<TRW_FLDRECT> fields;
  bool has_marks = false;
  TRW_REFMARKS marks{};
};
// Parses a field file's text. False with the line and what is wrong in
// `error`.
bool parse_fields(const std::string& text, FieldFile& out, std::string& error);

int show_features(const std::string& form, const std::string& png, int32_t dpi, std::string& out, std::string& err);
int make_dictionary(const std::string& form, const std::string& fields, const std::string& dict, int32_t dpi,
                    std::string& out, std::string& err);

}  // namespace trwimage
