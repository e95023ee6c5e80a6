// Report lines and contact sheets.
#include "tools/dicbuild/train/report.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/files.h"

namespace dicbuild {
namespace {

// Tab-separated in kHeader's column order; each rate is a percentage of the line's own sample
// count.
std::string line_text(const ReportLine& l) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s\t%s\t%zu\t%zu\t%.2f\t%.2f\t%.2f\t%.2f", l.member.c_str(), l.held_out.c_str(),
                l.classes, l.samples, percent(l.correct, l.samples), percent(l.substituted, l.samples),
                percent(l.rejected, l.samples), percent(l.top10, l.samples));
  return buf;
}

constexpr const char* kHeader =
    "member\theld-out set\tclasses\tsamples\tcorrect %\tsubstitution %\treject %\tcorrect in 10 %";

// The bitmap scaled (nearest pixel, aspect kept) into a cell, centred.
void place(testkit::Bitmap& sheet, const testkit::Bitmap& b, int x0, int y0, int cell) {
  // An empty bitmap draws nothing.
  if (b.width() == 0 || b.height() == 0) return;
  const int inner = cell - 4;
  // Scaling only shrinks. Example: a 64 × 40 bitmap in a 36-pixel cell (inner 32) gets f = 0.5 and
  // is drawn 32 × 20; smaller bitmaps keep their size.
  const double f = std::min(1.0, static_cast<double>(inner) / std::max(b.width(), b.height()));
  const int w = std::max(1, static_cast<int>(b.width() * f)), h = std::max(1, static_cast<int>(b.height() * f));
  const int ox = x0 + (cell - w) / 2, oy = y0 + (cell - h) / 2;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Each sheet pixel samples source pixel x / f, clamped to the last column and row.
      const int sx = std::min(b.width() - 1, static_cast<int>(x / f));
      const int sy = std::min(b.height() - 1, static_cast<int>(y / f));
      // Only black pixels are set, and any falling off the sheet are clipped.
      if (b.get(sx, sy) && sheet.in(ox + x, oy + y)) sheet.set(ox + x, oy + y);
    }
}

}  // namespace

// Zero samples give 0 instead of a division by zero.
double percent(size_t part, size_t whole) {
  return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

bool write_report(const std::string& path, const std::vector<ReportLine>& lines, bool synthetic,
                  const std::vector<std::string>& notes) {
  std::string text = std::string(kHeader) + "\n";
  for (const ReportLine& l : lines) text += line_text(l) + "\n";
  for (const std::string& n : notes) text += "# " + n + "\n";
  if (synthetic) text += "# no real digits were given: the handwritten digits are synthetic only\n";
  // Returns true only when the atomic write reports 0.
  return plat::write_file_atomic(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(), false) == 0;
}

void print_report(const std::vector<ReportLine>& lines) {
  std::printf("%s\n", kHeader);
  for (const ReportLine& l : lines) std::printf("%s\n", line_text(l).c_str());
  std::fflush(stdout);
}

void write_contact_sheets(const std::string& folder, const std::string& member,
                          const std::vector<uint16_t>& classes, const std::vector<Sample>& samples) {
  constexpr int kCell = 36, kTrain = 10, kHeld = 6, kRows = 40;
  std::map<uint16_t, std::pair<std::vector<const Sample*>, std::vector<const Sample*>>> by_class;
  for (const Sample& s : samples) {
    // Classes are keyed by sjis; a sample in neither split still creates its class entry with
    // empty lists.
    auto& [train, held] = by_class[s.sjis];
    if (s.split == Split::kTrain) train.push_back(&s);
    if (s.split == Split::kHeldOut) held.push_back(&s);
  }
  // Samples spread evenly over each list, so that every source shows.
  const auto spread = [](std::vector<const Sample*>& v, size_t n) {
    if (v.size() <= n) return;
    std::vector<const Sample*> out;
    // Picks are evenly spaced: 25 samples into 10 takes indices 0, 2, 5, 7, 10, 12, 15, 17, 20,
    // 22.
    for (size_t i = 0; i < n; ++i) out.push_back(v[i * v.size() / n]);
    v = std::move(out);
  };
  for (auto& [code, lists] : by_class) {
    spread(lists.first, kTrain);
    spread(lists.second, kHeld);
  }
  std::vector<uint16_t> drawn;
  // Rows follow the order of `classes` and keep only the codes that have samples.
  for (uint16_t c : classes)
    if (by_class.count(c) != 0) drawn.push_back(c);
  // Up to 40 classes per sheet, with sheets numbered from 1.
  for (size_t first = 0, sheet_no = 1; first < drawn.size(); first += kRows, ++sheet_no) {
    const size_t rows = std::min<size_t>(kRows, drawn.size() - first);
    // 16 cells wide plus half a cell for the gap that holds the rule.
    testkit::Bitmap sheet((kTrain + kHeld) * kCell + kCell / 2, static_cast<int>(rows) * kCell);
    for (size_t r = 0; r < rows; ++r) {
      const auto& [train, held] = by_class[drawn[first + r]];
      const int y = static_cast<int>(r) * kCell;
      for (size_t i = 0; i < train.size(); ++i) place(sheet, train[i]->image, static_cast<int>(i) * kCell, y, kCell);
      // A rule between the training and the held-out samples.
      for (int yy = y; yy < y + kCell; ++yy) sheet.set(kTrain * kCell + kCell / 4, yy);
      // Held-out samples start after the half-cell gap.
      for (size_t i = 0; i < held.size(); ++i)
        place(sheet, held[i]->image, (kTrain + static_cast<int>(i)) * kCell + kCell / 2, y, kCell);
    }
    char name[64];
    // Sheets are named by member and two-digit sheet number, such as "-01.png" after the member
    // name.
    std::snprintf(name, sizeof name, "/%s-%02zu.png", member.c_str(), sheet_no);
    sheet.write_png(folder + name);
  }
}

}  // namespace dicbuild
