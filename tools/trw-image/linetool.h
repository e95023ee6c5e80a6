// The line views of trw-image: what line matching finds, for a person to see.
//
//   lines FORM.pbm OUT.png             the form's line dictionary
//   linematch FORM.pbm PAGE.pbm OUT.png  the pairs of a page against it
#pragma once
#include <cstdint>
#include <string>

namespace trwimage {

// Makes the line dictionary of the form (its x resolution `dpi`), prints its
// lines and labels into `out` and writes an overlay: the form in grey, each
// label's lines in a colour of their own (half-resolution lines drawn at
// full size). Returns 0; 2 for a file error; 3 when the dictionary is
// refused (its code and text in `err`).
int show_lines(const std::string& form, const std::string& png, int32_t dpi, std::string& out, std::string& err);

// Makes the form's line dictionary, matches the page against it and prints
// the status and the pairs; the overlay shows the page in grey, each pair's
// page point in red and where its form point would lie unmoved in blue.
// Returns 0; 2 for a file error; 3 when the dictionary or the match fails.
int show_linematch(const std::string& form, const std::string& page, const std::string& png, int32_t dpi,
                   std::string& out, std::string& err);

}  // namespace trwimage
