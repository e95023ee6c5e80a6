// trw-image features / makedict: the feature pass shown over the form, and
// a positioning dictionary made from a form and its field list.
#include "tools/trw-image/maketool.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "pagematch/reform/ftrpass.h"
#include "pagematch/reform/mkstage.h"
#include "platform/bitimage.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "testkit/bitdraw.h"
#include "tools/trw-image/inspect.h"
#include "tools/trw-image/pbm.h"

namespace trwimage {

namespace {


// Holds one block handed out by the matcher's calls and passes it to vm_free when the holder
// leaves scope, so the early returns below need no release of their own.
struct Block {
  void* p = nullptr;
  ~Block() { vm_free(p); }
};

// Accepts only a base-10 integer that uses up the whole string and lies in [lo, hi]. For example,
// "-5" with the ±1000000 bounds gives -5, while "12x", "" and "2000000" are refused.
bool whole(const std::string& s, int64_t lo, int64_t hi, int64_t& v) {
  char* end = nullptr;
  // strtoll sets errno only on a range error, so it is cleared first; a stale value left from
  // earlier would otherwise reject a good number.
  errno = 0;
  const long long n = std::strtoll(s.c_str(), &end, 10);
  if (s.empty() || end != s.c_str() + s.size() || errno != 0 || n < lo || n > hi) return false;
  v = n;
  return true;
}

// The whole string must be a finite float, so "nan", "inf" and values that overflow to infinity
// are refused, as is trailing text.
bool real(const std::string& s, float& v) {
  char* end = nullptr;
  const float f = std::strtof(s.c_str(), &end);
  if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(f)) return false;
  v = f;
  return true;
}

}  // namespace

// out is reset first, so after a failure it holds only what the lines before the bad one added.
// number counts every line, skipped ones included, so messages give the file's own line numbers.
bool parse_fields(const std::string& text, FieldFile& out, std::string& error) {
  out = FieldFile{};
  std::istringstream in(text);
  std::string line;
  int number = 0;
  constexpr int64_t kMin = -1000000, kMax = 1000000;
  while (std::getline(in, line)) {
    ++number;
    // Drops a trailing CR so files with CRLF line ends split into the same words.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    // The >> split never yields an empty word, so w[0][0] exists. Blank lines, lines of only
    // spaces, and lines whose first word starts with '#' (even after leading spaces) are skipped.
    if (w.empty() || w[0][0] == '#') continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    // Exactly nine words: six whole numbers within ±1000000, then two finite slopes. A later marks
    // line overwrites an earlier one.
    if (w[0] == "marks") {
      // The comma expression stores the message and then returns false.
      if (w.size() != 9) return error = where + "marks needs W H X Y DX DY S1 S2", false;
      int64_t v[6];
      for (int i = 0; i < 6; ++i)
        if (!whole(w[static_cast<size_t>(i) + 1], kMin, kMax, v[i])) return error = where + "bad number " + w[static_cast<size_t>(i) + 1], false;
      float s1, s2;
      if (!real(w[7], s1) || !real(w[8], s2)) return error = where + "bad slope", false;
      // The trailing {} value-initialises the rest of TRW_REFMARKS.
      out.marks = TRW_REFMARKS{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
                               static_cast<int32_t>(v[3]), static_cast<int32_t>(v[4]), static_cast<int32_t>(v[5]),
                               s1, s2, {}};
      out.has_marks = true;
      continue;
    }
    // Any other line is a field of exactly five words.
    if (w.size() != 5) return error = where + "a field is x1 y1 x2 y2 kind", false;
    int64_t v[5];
    for (int i = 0; i < 4; ++i)
      if (!whole(w[static_cast<size_t>(i)], kMin, kMax, v[i])) return error = where + "bad number " + w[static_cast<size_t>(i)], false;
    // The kind is limited to 0..255 so the uint8_t cast below keeps it unchanged.
    if (!whole(w[4], 0, 255, v[4])) return error = where + "kind " + w[4] + " (0 to 255)", false;
    // At most 100000 fields are accepted; the line carrying the 100001st fails.
    if (out.fields.size() >= 100000) return error = where + "too many fields", false;
    out.fields.push_back(TRW_FLDRECT{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
                                     static_cast<int32_t>(v[3]), static_cast<uint8_t>(v[4]), {0, 0, 0}});
  }
  // An input with no fields and no marks line still succeeds, leaving an empty FieldFile.
  return true;
}

// Returns 2 when the form cannot be read or the PNG cannot be written, 3 when the feature pass
// leaves no record, and 0 otherwise. The status lines go to out even when the pass reports an
// error code.
int show_features(const std::string& form, const std::string& png, int32_t dpi, std::string& out, std::string& err) {
  Pbm pbm;
  if (!read_pbm(form, pbm, err)) {
    err += "\n";
    return 2;
  }
  TRW_PARAM param{};
  trw_loadparam(&param);
  TRW_IMAGE img{pbm.bits.data(), pbm.width, pbm.height, pbm.bytes, static_cast<uint32_t>(dpi), static_cast<uint32_t>(dpi)};
  Block block;
  // Success is judged by whether a record came back, not by st, so a warning status still gives an
  // overlay.
  const TRW_STATUS st = trw_makeftr(&img, &block.p, &param);
  out += "features " + code_text(st) + "\n";
  const FTR_WORK* w = trw::ftr_block_record(block.p);
  if (w == nullptr) {
    err = "feature pass of " + form + ": " + code_text(st) + "\n";
    return 3;
  }
  // Each feature cell covers 8 x 8 form pixels and is painted before the ink, so the ink drawn
  // afterwards lies on top.
  testkit::RgbImage rgb(pbm.width, pbm.height);
  // Cell classes as tints, the ink in grey over them.
  static const uint8_t kTint[6][3] = {{255, 255, 255}, {255, 230, 150}, {255, 200, 120},
                                      {200, 200, 255}, {220, 220, 255}, {255, 255, 255}};
  int counts[6] = {}, candidates = 0;
  for (int r = 0; r < w->rows; ++r)
    for (int c = 0; c < w->cols; ++c) {
      const CELL_CLASS& k = w->classes[r * w->cols + c];
      const uint16_t f = w->cells[r * w->cols + c].flags;
      // A class of 6 or above is counted and tinted as class 0; for example, cls 9 adds to
      // counts[0].
      const int cls = k.cls < 6 ? k.cls : 0;
      ++counts[cls];
      // A candidate has the top flag bit clear, at least one bit of 0x0C00 set and one of 0x0300
      // set. For example, 0x0500 qualifies, while 0x8500 and 0x0400 do not. Candidates are painted
      // green instead of their class tint.
      const bool cand = f < 0x8000 && (f & 0x0C00) && (f & 0x0300);
      candidates += cand;
      for (int y = 8 * r; y < 8 * r + 8; ++y)
        for (int x = 8 * c; x < 8 * c + 8; ++x) {
          if (cand)
            rgb.set(x, y, 190, 255, 190);
          else
            rgb.set(x, y, kTint[cls][0], kTint[cls][1], kTint[cls][2]);
        }
    }
  for (int y = 0; y < pbm.height; ++y)
    for (int x = 0; x < pbm.width; ++x)
      if (plat::bits::get_b(pbm.bits.data(), static_cast<size_t>(pbm.bytes), x, y)) rgb.set(x, y, 90, 90, 90);
  // A line longer than 160 bytes is truncated by snprintf.
  char line[160];
  std::snprintf(line, sizeof line, "cells %d x %d: print %d, halftone %d + %d, solid %d + %d, blank %d; candidates %d\n",
                w->cols, w->rows, counts[0], counts[1], counts[2], counts[3], counts[4], counts[5], candidates);
  out += line;
  TRW_WINLIST* windows = nullptr;
  // Window selection gets an empty field list, so it works from the features alone.
  const TRW_FLDRECT_LIST none{0, nullptr};
  // The callee allocates the window list; it is released with std::free below.
  const uint32_t ws = trw::mkdic_select_windows(w, &none, &param, &windows);
  if (windows != nullptr) {
    std::snprintf(line, sizeof line, "windows %u\n", windows->count);
    out += line;
    for (uint32_t i = 0; i < windows->count; ++i) {
      const TRW_WINDOW& win = windows->win[i];
      std::snprintf(line, sizeof line, "window %u: %d %d score %d flags %d\n", i, win.x, win.y, win.score, win.flags);
      out += line;
      // Window positions are in units of 4 pixels, and each window is drawn as a 128-pixel square.
      // For example, win.x = 10 gives x0 = 40 and x1 = 167.
      const int x0 = 4 * win.x, y0 = 4 * win.y, x1 = x0 + 127, y1 = y0 + 127;
      // A window with flag bit 0 set is framed orange (220,120,0); the others are framed red.
      const bool amb = win.flags & 1;
      // A border two pixels thick: rows y0, y0+1, y1-1 and y1, with the same columns below.
      for (int t = 0; t < 2; ++t)
        for (int k = x0; k <= x1; ++k) {
          rgb.set(k, y0 + t, 220, amb ? 120 : 0, 0);
          rgb.set(k, y1 - t, 220, amb ? 120 : 0, 0);
        }
      for (int t = 0; t < 2; ++t)
        for (int k = y0; k <= y1; ++k) {
          rgb.set(x0 + t, k, 220, amb ? 120 : 0, 0);
          rgb.set(x1 - t, k, 220, amb ? 120 : 0, 0);
        }
    }
    std::free(windows);
  } else {
    // With no list, the selection's own code is printed instead.
    out += "windows none: " + code_text(ws) + "\n";
  }
  if (!rgb.write_png(png)) {
    err = "cannot write " + png + "\n";
    return 2;
  }
  return 0;
}

// Reads the form, reads the field file, parses it, runs the feature pass, makes the dictionary,
// then writes it. Returns 2 for file errors, 1 for a bad field file and 3 when a matcher step
// gives no block.
int make_dictionary(const std::string& form, const std::string& fields, const std::string& dict, int32_t dpi,
                    std::string& out, std::string& err) {
  Pbm pbm;
  if (!read_pbm(form, pbm, err)) {
    err += "\n";
    return 2;
  }
  std::vector<uint8_t> bytes;
  // The field file is capped at 16u << 20 = 16777216 bytes.
  if (plat::read_file(fields, bytes, 16u << 20) != 0) {
    err = "cannot read " + fields + "\n";
    return 2;
  }
  const std::string text(bytes.begin(), bytes.end());
  FieldFile ff;
  if (!parse_fields(text, ff, err)) {
    // The parser's "line N: ..." message is prefixed with the field file's name.
    err = fields + ": " + err + "\n";
    return 1;
  }
  TRW_PARAM param{};
  trw_loadparam(&param);
  TRW_IMAGE img{pbm.bits.data(), pbm.width, pbm.height, pbm.bytes, static_cast<uint32_t>(dpi), static_cast<uint32_t>(dpi)};
  Block features, blob;
  const TRW_STATUS fs = trw_makeftr(&img, &features.p, &param);
  out += "features " + code_text(fs) + "\n";
  // As in show_features, the returned block decides success, not the status.
  if (features.p == nullptr) {
    err = "feature pass of " + form + ": " + code_text(fs) + "\n";
    return 3;
  }
  // An empty field vector is passed as count 0 with a null pointer.
  TRW_FLDRECT_LIST list{static_cast<uint32_t>(ff.fields.size()), ff.fields.empty() ? nullptr : ff.fields.data()};
  // Reference marks are passed only when the field file had a marks line.
  const TRW_STATUS ds = trw_makedict2(&img, features.p, &list, ff.has_marks ? &ff.marks : nullptr, &blob.p, &param);
  out += "dictionary " + code_text(ds) + "\n";
  if (blob.p == nullptr) {
    err = "dictionary of " + form + ": " + code_text(ds) + "\n";
    return 3;
  }
  // The blob's length word at byte 12 (little-endian) excludes its 16-byte header. For example, a
  // length word of 3392 writes 3408 bytes.
  const uint32_t size = plat::get_le32(static_cast<const uint8_t*>(blob.p) + 12) + 16;
  if (plat::write_file_atomic(dict, blob.p, size) != 0) {
    err = "cannot write " + dict + "\n";
    return 2;
  }
  out += "written " + std::to_string(size) + " bytes\n";
  return 0;
}

}  // namespace trwimage
