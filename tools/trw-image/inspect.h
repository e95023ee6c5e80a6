// trw-image inspect: how a person looks into a positioning dictionary file.
//
// Validates and restores the file as the page API does, then reports its
// header, its directory, the head of every section, the restored counts and
// the field list; with an output folder it also writes the decoded images
// as PBM files: the form, its quarter and 1/64 reductions, the erased frame
// lines, the anchor patterns and the coarse map's two images.
#pragma once
#include <cstdint>
#include <string>

namespace trwimage {

// Exit codes as the tool answers them: 0 done, 2 the file cannot be read or
// an image cannot be written, 3 the dictionary is refused (its status code
// and text in `err`).
int inspect_dictionary(const std::string& path, const std::string& outdir, std::string& out, std::string& err);

// "0xCODE " and the code's message text in UTF-8.
std::string code_text(uint32_t code);

}  // namespace trwimage
