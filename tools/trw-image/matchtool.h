// The matching views of trw-image: how a person checks a match.
//
//   match DICT PAGE.pbm DROPOUT.pbm OVERLAY.png
//       matches the page against the positioning dictionary file, prints
//       the status, the turn and the grid's size, writes the dropout image
//       and draws the (upright) page, the pixels the dropout passes erased
//       grey, with the dictionary's fields carried onto it through the grid
//   imcan DICT PAGE.pbm X1 Y1 X2 Y2 OUT.pbm
//       matches, then cuts the form rectangle out of the page upright
//   deskew DEGREES IN.pbm OUT.pbm
//       straightens the page by the angle (positive undoes a clockwise skew)
//
// Pages are read at --dpi (200). Results: 0 done, 2 file error, 3 the
// operation failed (its code and text on standard error).
#pragma once
#include <cstdint>
#include <string>

#include "pagematch/trw.h"

namespace trwimage {

int show_match(const std::string& dict, const std::string& page, const std::string& dropout,
               const std::string& png, int32_t dpi, std::string& out, std::string& err);
int cut_out(const std::string& dict, const std::string& page, const TRW_RECT& rect, const std::string& target,
            int32_t dpi, std::string& out, std::string& err);
int deskew_page(double degrees, const std::string& in, const std::string& target, std::string& out,
                std::string& err);

}  // namespace trwimage
