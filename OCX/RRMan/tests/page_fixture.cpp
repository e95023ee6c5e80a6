// The generated page (page_fixture.h).
#include "OCX/RRMan/tests/page_fixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include <tiffio.h>

#include "platform/files.h"
#include "testkit/imagefiles.h"

namespace pagefix {
namespace {

// Formats a box as the result text's position attributes; the name field's box {100, 300, 100,
// 160} becomes "L=100 R=300 U=100 D=160", so l and r are x bounds and u and d are y bounds.
std::string box_attrs(const Box& b) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "L=%d R=%d U=%d D=%d", b.l, b.r, b.u, b.d);
  return buf;
}

// Draws the box's four edges as one-pixel lines, each a fill_rect that is one pixel thick on one
// axis; the corners l,u and r,d are included, matching the inclusive bounds the tests crop with.
void frame(testkit::Bitmap& img, const Box& b) {
  img.fill_rect(b.l, b.u, b.r, b.u);
  img.fill_rect(b.l, b.d, b.r, b.d);
  img.fill_rect(b.l, b.u, b.l, b.d);
  img.fill_rect(b.r, b.u, b.r, b.d);
}

// A glyph-like mass of ink inside a character's box.
void ink(testkit::Bitmap& img, const Box& b, int seed) {
  // For the name field's first character {104, 164, 104, 156} the centre is (134, 130). The 6- and
  // 8-pixel insets keep the ink off the frame lines drawn around the field.
  const int cx = (b.l + b.r) / 2;
  const int cy = (b.u + b.d) / 2;
  // The seed varies the bar's top edge and the small stroke's x position, so neighbouring
  // characters differ. With seed 2 the bar spans rows cy-3..cy+1 and the stroke spans columns
  // l+10..l+12.
  img.fill_rect(b.l + 6, cy - 1 - seed % 3, b.r - 6, cy + 1);
  img.fill_rect(cx - 1, b.u + 6, cx + 1, b.d - 6);
  img.fill_rect(b.l + 8 + seed, b.u + 8, b.l + 10 + seed, b.u + 20);
}

}  // namespace

std::string name_field() { return "氏名"; }
std::string kanji_text() { return "東京都"; }

// The image and the result text both come from the same Box values, so every coordinate in the
// text points at ink drawn on the page.
Page make_page() {
  Page page;
  page.image = testkit::Bitmap(800, 600);
  page.numbering = "ID0001";
  const Box name{100, 300, 100, 160};
  const Box zip{100, 300, 200, 260};
  const Box check{400, 600, 100, 140};
  const Box photo{400, 700, 300, 500};
  // Each character box lies 4 pixels inside its field box; for example, ZIP's first character
  // {104, 164, 204, 256} sits inside {100, 300, 200, 260}.
  FieldInfo f1{name_field(), name, {{104, 164, 104, 156}, {170, 230, 104, 156}, {236, 296, 104, 156}}};
  FieldInfo f2{"ZIP", zip, {{104, 164, 204, 256}, {170, 230, 204, 256}, {236, 296, 204, 256}}};
  FieldInfo f3{"CHECK", check, {{404, 440, 104, 136}, {500, 536, 104, 136}}};
  FieldInfo f4{"PHOTO", photo, {}};
  page.fields = {f1, f2, f3, f4};
  // k restarts at 0 for each field, so a character's seed is its index within its own field.
  for (const FieldInfo& f : page.fields) {
    frame(page.image, f.box);
    int k = 0;
    for (const Box& c : f.parts) ink(page.image, c, k++);
  }
  // PHOTO has no parts to ink, so this filled rectangle inside its box {400, 700, 300, 500} gives
  // its cut some pixels.
  page.image.fill_rect(450, 350, 650, 450);  // the photo's content

  std::string t;
  t += "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n";
  t += "<CLASS LABEL=\"申込書\" SID=\"0001\">\n";
  t += "<FIELD NAME=\"氏名\" SEQ=1 TYPE=RECOG STATUS=OK " + box_attrs(name) + ">\n";
  t += "<POST CHK=\"\" MUKO=TRUE></POST>\n";
  // Two candidate characters for each of the three name characters; the loop below chooses which
  // one is written first.
  const char* kanji[3][2] = {{"山", "出"}, {"田", "由"}, {"花", "化"}};
  for (int i = 0; i < 3; ++i) {
    // The true character first for two, second for the last.
    const bool second = i == 2;
    // Each CHAR element carries its own box and two bracketed candidates, each followed by a
    // number.
    t += "<CHAR " + box_attrs(f1.parts[static_cast<size_t>(i)]) + " STATUS=OK CODE=S_JIS> [" +
         kanji[i][second ? 1 : 0] + "]10[" + kanji[i][second ? 0 : 1] + "]25</CHAR>\n";
  }
  t += "</FIELD>\n";
  t += "<FIELD NAME=\"ZIP\" SEQ=2 TYPE=RECOG STATUS=REJECT " + box_attrs(zip) + ">\n";
  t += "<POST CHK=\"LEN(ZIP)>5\" MUKO=FALSE></POST>\n";
  const char* digits[3] = {"１", "２", "３"};
  for (int i = 0; i < 3; ++i) {
    // Only the middle digit (i == 1) is written with STATUS=REJECT. This matches the field's own
    // REJECT status on the line above.
    t += "<CHAR " + box_attrs(f2.parts[static_cast<size_t>(i)]) + (i == 1 ? " STATUS=REJECT" : " STATUS=OK") +
         " CAT=NUM CODE=S_JIS> [" + digits[i] + "]5[７]40</CHAR>\n";
  }
  t += "</FIELD>\n";
  // MARK_COUNT=2 agrees with the two MARK elements that follow; only the first is marked CHECKED.
  t += "<FIELD NAME=\"CHECK\" SEQ=3 TYPE=MARK MARK_TYPE=CHECK MARK_COUNT=2 STATUS=OK " + box_attrs(check) + ">\n";
  t += "<MARK " + box_attrs(f3.parts[0]) + " STATUS=OK CODE=S_JIS>\"１\" CHECKED</MARK>\n";
  t += "<MARK " + box_attrs(f3.parts[1]) + " STATUS=OK CODE=S_JIS>\"２\"</MARK>\n";
  t += "</FIELD>\n";
  // The IMAGE field is written with no CHAR or MARK children, which is why its parts list is
  // empty.
  t += "<FIELD NAME=\"PHOTO\" SEQ=4 TYPE=IMAGE IMG_TYPE=XY2 STATUS=OK " + box_attrs(photo) + ">\n";
  t += "</FIELD>\n";
  page.result = t;
  return page;
}

namespace {
// Reads the whole file as bytes; if the file cannot be opened, the stream yields nothing and the
// vector is empty.
std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

std::vector<uint8_t> tiff_bytes(const Page& page, int compression) {
  std::string name;
  {
    // The unique file is created only to reserve a name. The descriptor closes at the end of this
    // block, before write_tiff_file opens the same path.
    plat::UniqueFd fd;
    if (plat::create_unique_file(plat::state_folder(), "pagefix", name, fd) != 0) return {};
  }
  // The numbering is carried in the description string as "OPALITH#" followed by the page's
  // numbering; with this fixture that is "OPALITH#ID0001".
  testkit::TiffPage p{page.image, 200, 200, compression, true, "OPALITH#" + page.numbering};
  std::vector<uint8_t> bytes;
  // On a failed write the bytes stay empty. In both cases the reserved file is removed, so no file
  // outlives the call.
  if (testkit::write_tiff_file(name, {p})) bytes = file_bytes(name);
  std::remove(name.c_str());
  return bytes;
}

// The same bitmap as a 200 x 200 dpi BMP.
std::vector<uint8_t> bmp_bytes(const Page& page) { return testkit::bmp_bytes(page.image, 200, 200, false); }

}  // namespace pagefix
