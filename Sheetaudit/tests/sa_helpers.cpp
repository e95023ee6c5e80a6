/*
 * Build each checker test's inputs inside a sandbox folder and record what the checker shows.
 * write_definition composes a definition text record by record; write_blank_form draws a table on
 * a FormCanvas and writes it as a one-page G4 TIFF. prepare_hand_set copies the four committed
 * definitions through copy_fixture, then draws blank forms beside two of them. RecordingUi keeps
 * each dialog call as a line in events, and errors() picks the error lines back out.
 * ConsoleCatcher attaches the console and gathers its text until it is destroyed.
 */
#include "Sheetaudit/tests/sa_helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/console.h"
#include "testkit/formgen.h"
#include "testkit/imagefiles.h"

namespace satest {

constexpr int kG4 = 4;   // libtiff's COMPRESSION_CCITTFAX4

std::vector<std::string> RecordingUi::errors() const {
  std::vector<std::string> out;
  for (const std::string& e : events) {
    // rfind at position 0 matches only a leading "error: "; substr(7) drops those seven
    // characters, so "error: bad" gives "bad".
    if (e.rfind("error: ", 0) == 0) out.push_back(e.substr(7));
  }
  return out;
}

ConsoleCatcher::ConsoleCatcher() {
  plat::console_attach();
  // The sink captures this, so the destructor clears it before detaching, and no later console
  // text reaches a destroyed catcher.
  plat::console_set_sink([this](const std::string& t) { text += t; });
}

ConsoleCatcher::~ConsoleCatcher() {
  plat::console_set_sink(nullptr);
  plat::console_detach();
}

std::string write_definition(const std::string& dir, const std::string& name, const char* title,
                             const std::string& sid, int dpi) {
  std::string t = "<FMT_VER VER=3>\r\n<FMT_UNIT X=" + std::to_string(dpi) + " Y=" + std::to_string(dpi) + ">\r\n";
  // The stem runs up to the first dot, so "u.lyt" names "u.tif" and "u.skl"; with no dot, find
  // gives npos and the whole name is kept.
  const std::string stem = name.substr(0, name.find('.'));
  t += "<IMG SRC=\"" + stem + ".tif\">\r\n<SHEET SRC=\"" + stem + ".skl\">\r\n";
  if (title != nullptr) t += std::string("<FMT_BODY TITLE=\"") + title + "\">\r\n";
  // A non-empty sid makes an edge definition with a one-rectangle ID field whose COLS is the sid's
  // length: "0001" gives COLS=4.
  if (!sid.empty()) {
    t += "<FMT_SHT ID_RCG=EDGE PAGE_RCG=EDGE SID=\"" + sid + "\">\r\n";
    t += "<EXTRACT SX=100 SY=100 SKEW=32767 CNV_SX=100 CNV_SY=100 SWDTH=1600 SHIGH=2300>\r\n";
    t += "<FIELD NAME=\"ID\" SEQ=1 TYPE=RECOG RCG_TYPE=PRINT_ANK_B ID=SID CAT=NUM>\r\n";
    t += "\t<RECT U=150 D=200 L=1400 R=1560 TYPE=FIX_PRINT_ANK COLS=" + std::to_string(sid.size()) + ">\r\n";
    t += "\t</RECT>\r\n</FIELD>\r\n";
  } else {
    t += "<FMT_SHT ID_RCG=PATTERN PAGE_RCG=PATTERN>\r\n";
  }
  // NO takes sequence 2 when the ID field holds sequence 1, and 1 otherwise.
  t += std::string("<FIELD NAME=\"NO\" SEQ=") + (sid.empty() ? "1" : "2") + " TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM>\r\n";
  t += "\t<RECT U=300 D=350 L=300 R=500 TYPE=FIX_HAND_ANK COLS=4>\r\n\t</RECT>\r\n</FIELD>\r\n";
  const std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary) << t;
  return path;
}

void write_blank_form(const std::string& path, int dpi, int variant, double shift_mm) {
  testkit::FormCanvas c(90.0, 120.0, dpi);
  const double s = shift_mm;
  // Variant 0 draws a grid and a horizontal rule, any other variant a different grid and a
  // vertical rule; shift_mm is added to every position.
  if (variant == 0) {
    c.grid(10 + s, 10 + s, {20, 20, 30}, {10, 10, 10, 10}, 3);
    c.hline(10 + s, 80 + s, 70, 3);
  } else {
    c.grid(10 + s, 40 + s, {35, 35}, {20, 20, 20}, 3);
    c.vline(45 + s, 5 + s, 30, 3);
  }
  testkit::TiffPage page{testkit::Bitmap::from_byte_order(c.bits(), c.stride(), c.width(), c.height()), dpi, dpi,
                         kG4, true, ""};
  // A fatal assertion in this void helper only returns from it; the calling test goes on.
  ASSERT_TRUE(testkit::write_tiff_file(path, {page})) << path;
}

std::string prepare_hand_set(const std::string& dir) {
  for (const char* name : {"a_nohin.lyt", "b_seikyu.lyt", "c_moushikomi.lyt", "d_todoke.lyt"}) {
    copy_fixture(dir, std::string("hand/") + name);
  }
  // Only c and d get blank forms here, d at 211 dpi with the other table shape.
  write_blank_form(dir + "/c_moushikomi.tif", 200, 0);
  write_blank_form(dir + "/d_todoke.tif", 211, 1);
  return dir;
}

std::string copy_fixture(const std::string& dir, const std::string& rel) {
  std::ifstream in("data/" + rel, std::ios::binary);
  // EXPECT rather than ASSERT: a missing fixture is reported, and an empty copy is still written.
  EXPECT_TRUE(in.good()) << rel;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With no slash, npos + 1 wraps to 0 and rel is kept whole; "hand/a_nohin.lyt" gives
  // "a_nohin.lyt".
  const std::string path = dir + "/" + rel.substr(rel.find_last_of('/') + 1);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

}  // namespace satest
