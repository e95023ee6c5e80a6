// The files trw-image's tools take for a generated form: its field file
// and, from it and the form's page, its dictionary.
#pragma once
#include <string>

#include "platform/files.h"
#include "testkit/formgen.h"
#include "tools/trw-image/maketool.h"

namespace trwtest {

// The form's fields as the field file gives them: "x1 y1 x2 y2 kind", one
// line a field.
inline std::string field_lines(const testkit::AppForm& form) {
  std::string fields;
  for (const auto& f : form.fields)
    fields += std::to_string(f.box.x1) + " " + std::to_string(f.box.y1) + " " + std::to_string(f.box.x2) + " " +
              std::to_string(f.box.y2) + " " + std::to_string(f.kind) + "\n";
  return fields;
}

// Writes the form's page (form.pbm) and field file (fields.txt) into `dir`
// and makes form.dic from them at 200 dpi: makedict's answer, its report in
// `out` and `err`; -1 when a file cannot be written.
inline int make_form_dictionary(const std::string& dir, const testkit::AppForm& form, std::string& out,
                                std::string& err) {
  if (!form.canvas.write_pbm(dir + "/form.pbm")) return -1;
  const std::string fields = field_lines(form);
  if (plat::write_file_atomic(dir + "/fields.txt", fields.data(), fields.size()) != 0) return -1;
  return trwimage::make_dictionary(dir + "/form.pbm", dir + "/fields.txt", dir + "/form.dic", 200, out, err);
}

}  // namespace trwtest
