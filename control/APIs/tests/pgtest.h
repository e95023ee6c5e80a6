// Test support of the page library: a sandbox holding an installed sample
// dictionary set (as `dicwriter sample` writes it), hand-written form
// definitions, pages drawn with Japanese text and asymmetric marks, and a
// recording double of the recognition library and the sheet matcher.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "control/APIs/pgctx.h"
#include "control/APIs/pgctl.h"
#include "control/moji/fldmojrslt.h"
#include "testkit/bitdraw.h"
#include "testkit/sandbox.h"

namespace pgtest {

// A sandbox with the sample dictionary set installed; `dir` is a folder of
// the test's own files.
struct Env {
  testkit::Sandbox sb;
  std::string dir;
  Env();
  std::string path(const std::string& name) const { return dir + "/" + name; }
};

// A definition's text with its lines ended by CR LF, as definitions are
// stored.
std::string crlf(const std::string& text);

// A definition read from its text (lines ended by LF here), expected to
// hold no fault.
std::unique_ptr<CTBFMT_HEAD> read_definition(const std::string& text);

// `drawing` as a page of the given resolution, left in word order as
// recognition leaves it.
std::unique_ptr<CImage> page_of(const testkit::Bitmap& drawing, int dpi);

// A definition whose first field is its sheet-ID field `sid`, with sheet
// identification and page method given as keywords (PATTERN, EDGE), and a
// second field; `extra` goes into the second field's tag (a bad attribute
// makes the definition faulty).
std::string definition(const std::string& sid, const std::string& id_method, const std::string& page_method,
                       const std::string& extra = "");
void write_text(const std::string& path, const std::string& text);

// Writes the definition texts into the test's folder as form0.def, ... and
// opens a library over them (two or more are read partly); null when the
// library refuses them.
PGCTL_LIBRARY* open_definitions(const Env& env, const std::vector<std::string>& texts);

// Gives the library `image` as its scanned page at `dpi` from the source
// "TESTSCAN", its bits kept in `bits`; answers Q4vaSetPage.
int set_scanned_page(PGCTL_LIBRARY* block, const testkit::Bitmap& image, int dpi, std::vector<uint8_t>& bits);

// A page of `width_mm` x `height_mm` at `dpi`: a table, a row of Japanese
// characters and marks that tell every turn and mirror apart.
testkit::Bitmap drawn_page(int dpi, double width_mm = 80, double height_mm = 60);

// A full A4 form of tables at `dpi` with rows of Japanese text in its cells
// and the same asymmetric marks.
testkit::Bitmap a4_page(int dpi);

// The block's page as a Bitmap (pixels inside the width).
testkit::Bitmap block_page(const PGCTL_LIBRARY& block);

// The page library's last code.
uint32_t code();

// Trace records of area 0 written since clear_trace: module and data words.
struct TraceRecord {
  uint32_t module;
  std::vector<uint32_t> words;
};
void clear_trace();
std::vector<TraceRecord> trace_records();

// Records the calls into the recognition library and the matcher, answering
// what the test sets.
struct RecordingEngines : pgctl::Engines {
  std::vector<std::string> calls;
  uint32_t open_answer = 0;
  TRW_STATUS param_answer = 0;
  DIC_LIST* GetAreaOfDicList() override;
  uint32_t Open(DIC_LIST*) override;
  uint32_t Close(DIC_LIST*) override;
  void FreeAreaOfDicList(DIC_LIST*) override;
  TRW_STATUS LoadParam(TRW_PARAM*) override;
};
// The page library's records and clean-up calls as the character and mark
// parts' tests see them: form points map as a small turn (x' = x + 13 +
// y / 50, y' = y + 7), and each clean-up call is recorded as "fvlcut
// <box>", "smooth <box> mode M block V X Y" or "noisecut <box> size X Y",
// <box> being "left top right bottom". Every view handed to a clean-up
// entry is compared with `drawing` (byte order 1).
struct CleanupRecorder : RecordingEngines {
  testkit::Bitmap drawing;
  bool views_as_drawn = true;
  int fvlcut_answer = 0, smooth_answer = 0, noisecut_answer = 0;
  // The same answer from every clean-up entry.
  void answer_cleanups(int a) { fvlcut_answer = smooth_answer = noisecut_answer = a; }
  // False (and views_as_drawn cleared) unless `v` shows `drawing`.
  bool check(const TRW_IMAGE* v);
  TRW_STATUS GetPos(const TRW_POSGRID* grid, const TRW_POINT* form, TRW_POINT* page) override;
  int ImgFvlcut(TRW_IMAGE* v, IPP_BOX* b) override;
  int ImgSmooth(TRW_IMAGE* v, IPP_BOX* b, IPP_SMOOTH* s) override;
  int ImgNoisecut(TRW_IMAGE* v, IPP_BOX* b, int32_t x, int32_t y) override;
};
// A grid that only the recorder's mapping reads.
inline const TRW_POSGRID* const kGrid = reinterpret_cast<const TRW_POSGRID*>(&kGrid);
// Sets the OUTPUT key's `ImageFilter` in the sandbox.
void set_image_filter(testkit::Sandbox& sb, uint32_t value);

// Puts a double in place for the scope.
struct EnginesScope {
  explicit EnginesScope(pgctl::Engines* e) { pgctl::set_engines_for_test(e); }
  ~EnginesScope() { pgctl::set_engines_for_test(nullptr); }
};

// Templates of all five kinds, all zero, as the registry holds them when
// fldfmt_write wrote empty records.
struct ZeroTemplates {
  std::vector<uint8_t> area[5];
  pgctl::BaseFormats formats;
  ZeroTemplates() {
    for (int k = 0; k < 5; ++k) {
      area[k].resize(kFldfmtStoredSize);
      uint8_t bytes[kFldfmtStoredSize];
      fldfmt_write(FLDFMT{}, bytes);
      std::memcpy(area[k].data(), bytes, kFldfmtStoredSize);
      formats.base[k] = area[k].data();
      formats.count[k] = 1;
    }
  }
};

}  // namespace pgtest
