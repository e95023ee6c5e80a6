// dicbuild-sample-sheet: draws the samples of one source function for a few
// classes into a PNG contact sheet, one row per class, for a person to judge.
//
//   dicbuild-sample-sheet printed|handwriting|heldout|mnist ank|hand|kanji "0123ｱｲ" out.png [per_class] [dpi]
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "platform/text.h"
#include "tools/dicbuild/sources/sources.h"

namespace {

// Prints how to call the tool and returns 2, the status for a bad invocation; main also returns it
// for an unknown source word.
int usage() {
  std::fprintf(stderr,
               "usage: dicbuild-sample-sheet printed|handwriting|heldout|mnist ank|hand|kanji CLASSES OUT.png "
               "[PER_CLASS] [DPI]\n  CLASSES: UTF-8 characters; one-byte kinds take their half-width forms\n");
  return 2;
}

// Converts the UTF-8 argument to Shift-JIS and splits it into class codes: a lead byte with a byte
// after it becomes one two-byte code with the lead in the high byte, and any other byte becomes a
// one-byte code such as 0x00B1 for half-width ｱ. A failed conversion gives no classes at all.
std::vector<uint16_t> classes_of(const std::string& utf8) {
  std::string sjis;
  if (!plat::utf8_to_sjis(utf8, sjis)) return {};
  std::vector<uint16_t> out;
  for (size_t i = 0; i < sjis.size(); ++i) {
    const auto b = static_cast<uint8_t>(sjis[i]);
    if (plat::sjis_lead(b) && i + 1 < sjis.size()) {
      out.push_back(static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(sjis[i + 1])));
      // Skips the trail byte just consumed; a lead byte at the very end has no partner and is kept
      // as a one-byte code.
      ++i;
    } else {
      out.push_back(b);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return usage();
  const std::string what = argv[1], kind = argv[2];
  dicbuild::SampleRequest r;
  // "ank" selects printed one-byte characters and "kanji" two-byte ones; any other word, "hand"
  // included, selects handwritten one-byte characters.
  r.kind = kind == "ank" ? dicbuild::SampleKind::kPrintedAnk
           : kind == "kanji" ? dicbuild::SampleKind::kKanji
                             : dicbuild::SampleKind::kHandwrittenAnk;
  r.classes = classes_of(argv[3]);
  // Without a count each class gets 6 samples; a non-number or zero read by atoi is raised to 1.
  r.per_class = argc > 5 ? std::max(1, std::atoi(argv[5])) : 6;
  // A given resolution replaces the whole default list with that single value.
  if (argc > 6) r.dpis = {std::atoi(argv[6])};
  r.threads = 3;
  std::vector<dicbuild::Sample> samples;
  try {
    if (what == "printed") samples = dicbuild::printed_samples(r);
    else if (what == "handwriting") samples = dicbuild::handwriting_samples(r);
    else if (what == "heldout") samples = dicbuild::heldout_samples(r);
    else if (what == "mnist") samples = dicbuild::mnist_samples(dicbuild::default_mnist_folder(), r);
    else return usage();
  } catch (const dicbuild::SourceError& e) {
    std::fprintf(stderr, "dicbuild-sample-sheet: %s\n", e.what());
    return 1;
  }
  // Rows by class in the order given; at most 40 samples a row.
  std::map<uint16_t, std::vector<const dicbuild::Sample*>> rows;
  // Cells start at 8 x 8 and grow to the largest kept image plus a one-pixel white border on each
  // side, so all cells of the sheet share one size.
  int cell_w = 8, cell_h = 8;
  for (const dicbuild::Sample& s : samples) {
    auto& row = rows[s.sjis];
    // Samples past the fortieth of a class are left off the sheet but still counted in the total
    // printed at the end.
    if (row.size() >= 40) continue;
    row.push_back(&s);
    cell_w = std::max(cell_w, s.image.width() + 2);
    cell_h = std::max(cell_h, s.image.height() + 2);
  }
  size_t columns = 1;
  for (const auto& [c, row] : rows) columns = std::max(columns, row.size());
  // The height counts the distinct classes drawn, with at least one row when nothing was drawn.
  testkit::Bitmap sheet(static_cast<int>(columns) * cell_w, static_cast<int>(std::max<size_t>(1, rows.size())) * cell_h);
  int y = 0;
  // Rows follow the order given on the command line; because each drawn row is erased, a class
  // named twice gets only one row, the second lookup finding nothing.
  for (uint16_t c : r.classes) {
    const auto it = rows.find(c);
    if (it == rows.end()) continue;
    int x = 0;
    for (const dicbuild::Sample* s : it->second) {
      for (int yy = 0; yy < s->image.height(); ++yy)
        for (int xx = 0; xx < s->image.width(); ++xx)
          if (s->image.get(xx, yy)) sheet.set(x + 1 + xx, y + 1 + yy);
      x += cell_w;
    }
    rows.erase(it);
    y += cell_h;
  }
  if (!sheet.write_png(argv[4])) {
    std::fprintf(stderr, "dicbuild-sample-sheet: cannot write %s\n", argv[4]);
    return 1;
  }
  std::printf("%zu samples\n", samples.size());
  return 0;
}
