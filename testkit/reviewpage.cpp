// The review pages (reviewpage.h).
#include "testkit/reviewpage.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/files.h"
#include "testkit/glyph.h"
#include "testkit/imagefiles.h"

namespace testkit::review {
namespace {

// Gives the box as L, R, U, D attributes for the result text.
std::string box_attrs(const Box& b) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "L=%d R=%d U=%d D=%d", b.l, b.r, b.u, b.d);
  return buf;
}

// Four one-pixel lines along the edges of the inclusive box.
void frame(Bitmap& img, const Box& b) {
  img.fill_rect(b.l, b.u, b.r, b.u);
  img.fill_rect(b.l, b.d, b.r, b.d);
  img.fill_rect(b.l, b.u, b.l, b.d);
  img.fill_rect(b.r, b.u, b.r, b.d);
}

// The glyph of `code` centred in `b`, at a size that leaves it a margin.
void ink(Bitmap& img, const GlyphRenderer& font, const Box& b, char32_t code) {
  const int h = b.d - b.u;
  // At 200 dpi this size makes the em about 55 % of the box height in pixels: a 52-px-high box
  // gives 28.6.
  const Glyph g = font.render(code, h * 0.55 * 72.0 / 200.0, 200);
  const int x0 = (b.l + b.r) / 2 - g.bitmap.width() / 2;
  const int y0 = (b.u + b.d) / 2 - g.bitmap.height() / 2;
  for (int y = 0; y < g.bitmap.height(); ++y) {
    for (int x = 0; x < g.bitmap.width(); ++x) {
      // Ink is kept strictly inside the frame, so the frame lines are never overdrawn.
      if (g.bitmap.get(x, y) && img.in(x0 + x, y0 + y) && x0 + x > b.l && x0 + x < b.r && y0 + y > b.u &&
          y0 + y < b.d) {
        img.set(x0 + x, y0 + y);
      }
    }
  }
}

// One character of a RECOG field: what is drawn, and its CHAR line's status
// and candidate list.
struct Char {
  char32_t drawn;  // 0 draws nothing
  const char* status;
  std::string candidates;  // " [c]score[c]score..."
};

// SEQ is the field count after add has pushed this field, so the first field gets SEQ=1.
void recog_field(Page& page, const GlyphRenderer& font, const FieldInfo& f, const char* status, const char* post,
                 const char* extra, const std::vector<Char>& chars) {
  std::string& t = page.result;
  t += "<FIELD NAME=\"" + f.name + "\" SEQ=" + std::to_string(page.fields.size()) + " TYPE=RECOG STATUS=" + status +
       " " + box_attrs(f.box) + ">\n";
  t += post;
  for (size_t i = 0; i < chars.size(); ++i) {
    const Char& c = chars[i];
    // The Char list and parts share indexes; each drawn code is inked into its own part.
    if (c.drawn != 0) ink(page.image, font, f.parts[i], c.drawn);
    t += "<CHAR " + box_attrs(f.parts[i]) + " STATUS=" + c.status + extra + " CODE=S_JIS>" + c.candidates +
         "</CHAR>\n";
  }
  t += "</FIELD>\n";
}

void mark_field(Page& page, const GlyphRenderer& font, const FieldInfo& f, const char* status,
                const std::vector<std::pair<const char*, bool>>& marks) {
  std::string& t = page.result;
  t += "<FIELD NAME=\"" + f.name + "\" SEQ=" + std::to_string(page.fields.size()) +
       " TYPE=MARK MARK_TYPE=CHECK MARK_COUNT=" + std::to_string(marks.size()) + " STATUS=" + status + " " +
       box_attrs(f.box) + ">\n";
  // Five labels, so a mark field here has at most five marks.
  static const char* const labels[] = {"１", "２", "３", "４", "５"};
  for (size_t i = 0; i < marks.size(); ++i) {
    frame(page.image, f.parts[i]);
    // Only checked marks get the check glyph; each one is framed either way.
    if (marks[i].second) ink(page.image, font, f.parts[i], U'レ');
    t += "<MARK " + box_attrs(f.parts[i]) + " STATUS=" + marks[i].first + " CODE=S_JIS>\"" + labels[i] + "\"" +
         (marks[i].second ? " CHECKED" : "") + "</MARK>\n";
  }
  t += "</FIELD>\n";
}

// Character boxes in a row inside `b`, `w` wide with a gap of 6.
std::vector<Box> row_of(const Box& b, int n, int w) {
  std::vector<Box> out;
  // Boxes start 4 px inside: for l = 100 and w = 60 they span 104–164, 170–230 and 236–296.
  for (int i = 0; i < n; ++i) out.push_back({b.l + 4 + i * (w + 6), b.l + 4 + i * (w + 6) + w, b.u + 4, b.d - 4});
  return out;
}

}  // namespace

std::string name_field() { return "氏名"; }
std::string kanji_text() { return "東京都"; }

Page make_page(Layout layout) {
  const GlyphRenderer font(Font::IpaGothic);
  const bool extended = layout == Layout::Extended;
  Page page;
  // The extended layout needs the taller page for its extra fields.
  page.image = Bitmap(800, extended ? 1000 : 600);
  page.numbering = "ID0001";
  page.result += "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n";
  page.result += "<CLASS LABEL=\"申込書\" SID=\"0001\">\n";
  // Records the field, frames its box on the image, and returns a copy of the stored entry.
  auto add = [&](const std::string& name, const Box& box, std::vector<Box> parts) -> FieldInfo {
    page.fields.push_back({name, box, std::move(parts)});
    frame(page.image, box);
    return page.fields.back();
  };

  const FieldInfo name = add(name_field(), {100, 300, 100, 160}, row_of({100, 300, 100, 160}, 3, 60));
  // The true character first for two, second for the last.
  recog_field(page, font, name, "OK", "<POST CHK=\"\" MUKO=TRUE></POST>\n", "",
              {{U'山', "OK", " [山]10[出]25"}, {U'田', "OK", " [田]10[由]25"}, {U'花', "OK", " [化]10[花]25"}});
  const FieldInfo zip = add("ZIP", {100, 300, 200, 260}, row_of({100, 300, 200, 260}, 3, 60));
  recog_field(page, font, zip, "REJECT", "<POST CHK=\"LEN(ZIP)>5\" MUKO=FALSE></POST>\n", " CAT=NUM",
              {{U'１', "OK", " [１]5[７]40"}, {U'２', "REJECT", " [２]5[７]40"}, {U'３', "OK", " [３]5[７]40"}});
  // Two check boxes, each 36 px square.
  const FieldInfo check = add("CHECK", {400, 600, 100, 140}, {{404, 440, 104, 136}, {500, 536, 104, 136}});
  mark_field(page, font, check, "OK", {{"OK", true}, {"OK", false}});
  // PHOTO has no parts; its FIELD line below is written by hand with SEQ=4, its place in the
  // order.
  add("PHOTO", {400, 700, 300, 500}, {});
  page.image.fill_rect(450, 350, 650, 450);  // the photo's content
  page.result += "<FIELD NAME=\"PHOTO\" SEQ=4 TYPE=IMAGE IMG_TYPE=XY2 STATUS=OK " + box_attrs({400, 700, 300, 500}) +
                 ">\n</FIELD>\n";
  // The basic layout ends after the four fields.
  if (!extended) return page;

  const FieldInfo kana = add("KANA", {100, 300, 300, 360}, row_of({100, 300, 300, 360}, 3, 60));
  recog_field(page, font, kana, "OK", "<POST CHK=\"LEN(KANA)=3\" MUKO=FALSE></POST>\n", "",
              {{U'あ', "OK", " [あ]5[ぁ]9[お]12[ア]14[ァ]16[オ]18[め]20[ぬ]22[ね]24[わ]26[れ]28[ゐ]30"},
               {U'い', "OK", " [い]5[り]30"},
               {U'う', "OK", " [う]5[ら]30"}});
  const FieldInfo blank = add("BLANK", {100, 180, 400, 460}, row_of({100, 180, 400, 460}, 1, 60));
  // The blank field inks nothing; its only candidate is a full-width space with score 0.
  recog_field(page, font, blank, "OK", "", "", {{0, "OK", " [　]0"}});
  std::vector<Box> boxes;
  // Five mark boxes 36 px wide at a 60-px pitch.
  for (int i = 0; i < 5; ++i) boxes.push_back({404 + i * 60, 440 + i * 60, 554, 590});
  const FieldInfo marks = add("MARKS", {400, 720, 550, 594}, boxes);
  mark_field(page, font, marks, "REJECT",
             {{"OK", true}, {"REJECT", false}, {"REJECT", true}, {"OK", false}, {"OK", false}});
  // 4,000 small boxes in rows of 100, without ink: a field at its length
  // limit, not a picture of one.
  std::vector<Box> cells;
  for (int k = 0; k < 4000; ++k) {
    // A 6-px pitch in rows of 100: k = 250 gives l = 400, u = 712.
    const int l = 100 + 6 * (k % 100), u = 700 + 6 * (k / 100);
    cells.push_back({l, l + 5, u, u + 5});
  }
  const FieldInfo longest = add("LONG", {98, 702, 698, 942}, cells);
  // 4000 candidate lines, all without ink.
  recog_field(page, font, longest, "OK", "", "", std::vector<Char>(4000, Char{0, "OK", " [０]5"}));
  return page;
}

namespace {
std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

// The image goes through a uniquely named file in the state folder and is read back, then the file
// is removed; a failure to create or write the file gives empty bytes.
std::vector<uint8_t> tiff_bytes(const Page& page, int compression) {
  std::string name;
  {
    // The inner block ends the fd's lifetime before the file is written by name.
    plat::UniqueFd fd;
    if (plat::create_unique_file(plat::state_folder(), "reviewpage", name, fd) != 0) return {};
  }
  // 200 dpi both ways, and the page's numbering sits behind a fixed prefix.
  TiffPage p{page.image, 200, 200, compression, true, "OPALITH#" + page.numbering};
  std::vector<uint8_t> bytes;
  if (write_tiff_file(name, {p})) bytes = file_bytes(name);
  std::remove(name.c_str());
  return bytes;
}

// The page image as BMP bytes at 200 dpi.
std::vector<uint8_t> bmp_bytes(const Page& page) { return testkit::bmp_bytes(page.image, 200, 200, false); }

}  // namespace testkit::review
