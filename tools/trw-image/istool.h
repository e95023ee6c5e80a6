// The image-search views of trw-image: how a person sees what the image
// search chose and found.
//
//   describe_isearch     the anchors (corner, blank mark, state, flags) and
//                        the triangles of a restored dictionary, as lines
//   anchor_overlay       the quarter image with the anchors' boxes (marks
//                        in blue, others in red) and the triangles (green)
//   isearch DICT PAGE.pbm OVERLAY.png
//                        searches the page by image search alone, prints the
//                        status and the pairs, and draws the found patterns
//                        (orange) and the accepted triangle (green) on it
#pragma once
#include <cstdint>
#include <string>

#include "pagematch/trw.h"

namespace trwimage {

void describe_isearch(const TrwDictView& v, std::string& out);
// False with a reason when the PNG cannot be written; a section the search
// would refuse draws nothing.
bool anchor_overlay(const TrwDictView& v, const std::string& png, std::string& err);
// 0 done, 2 file error, 3 a dictionary refused or a search that failed.
int show_isearch(const std::string& dict, const std::string& page, const std::string& png, int32_t dpi,
                 std::string& out, std::string& err);

}  // namespace trwimage
