// readfield-sample-page: draws a page of rendered fields for quorrel-readfield
// to read (printed OCR-B and Liberation Sans digits at 300 dpi, read by the
// handwritten cutter and through TYPECUTR, and a handwriting-style field),
// and writes the page as a PNG and its field list beside it.
//
//   readfield-sample-page PAGE.png FIELDS.txt
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Moji_Recog/src/tests/fieldpage.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: readfield-sample-page PAGE.png FIELDS.txt\n");
    return 2;
  }
  struct Sample {
    const char* attribute;
    const char* type;
    std::u32string text;
    testkit::Font font;
    gctest::Writer writer;
    double skew;
  };
  const Sample samples[] = {
      {"PRINT_ANK_O", "FREE_PRINT_ANK", U"31415926", testkit::Font::OcrB, gctest::Writer::Printed, 0.3},
      {"PRINT_ANK_O", "FREE_PRINT_ANK", U"2718281828", testkit::Font::LiberationSans, gctest::Writer::Printed, -0.4},
      {"PRINT_ANK_W", "FREE_TRUE_ANK", U"16180339", testkit::Font::OcrB, gctest::Writer::Printed, 0.2},
      {"HAND_ANK", "FIX_HAND_ANK", U"0123456789", testkit::Font::HumorSans, gctest::Writer::Handwritten, 0.3},
  };
  std::vector<gctest::PageField> fields;
  for (const Sample& s : samples) {
    gctest::PageField f;
    f.record.attribute = s.attribute;
    f.record.rect_type = s.type;
    f.text = s.text;
    f.font = s.font;
    f.writer = s.writer;
    f.skew_degrees = s.skew;
    f.points = 9;
    f.columns = s.writer == gctest::Writer::Printed ? 12 : 0;
    f.specks = s.writer == gctest::Writer::Printed ? 4 : 0;
    fields.push_back(f);
  }
  // The handwriting-style field is drawn at the same resolution as the page.
  auto page = gctest::make_page(fields, 300);
  if (!page->image.write_png(argv[1])) {
    std::fprintf(stderr, "readfield-sample-page: %s: cannot be written\n", argv[1]);
    return 1;
  }
  std::ofstream list(argv[2]);
  list << "# attribute type corners (top-left bottom-left top-right bottom-right) columns category out expected\n";
  for (size_t i = 0; i < page->records.size(); ++i) {
    const FLDFMT& f = *page->records[i];
    list << samples[i].attribute << ' ' << samples[i].type;
    for (const FLDFMT_POINT& p : f.corners) list << ' ' << p.x << ',' << p.y;
    std::string expected;
    for (char32_t c : page->expected[i]) expected += static_cast<char>(c);
    list << ' ' << f.positions << " 04 A " << expected << '\n';
  }
  if (!list.good()) {
    std::fprintf(stderr, "readfield-sample-page: %s: cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
