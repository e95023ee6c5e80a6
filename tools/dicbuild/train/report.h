// What the builder reports beside the set: report.tsv (one line per member
// and held-out set), the same lines on standard output, and the contact
// sheets <member>-NN.png (one row per class: training samples, then the
// held-out ones).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "tools/dicbuild/sources/sample.h"

namespace dicbuild {

struct ReportLine {
  std::string member;    // A3, T1, K1
  std::string held_out;  // the held-out set (its source)
  size_t classes = 0, samples = 0;
  size_t correct = 0;      // first candidate right
  size_t substituted = 0;  // accepted and wrong
  size_t rejected = 0;     // rejected at the fitted thresholds
  size_t top10 = 0;        // right within the first ten candidates
};

// The header line and one line per entry, then the notes as comment lines
// ("# ..."); `synthetic` adds one saying that no real digits were given.
// False when it cannot be written.
bool write_report(const std::string& path, const std::vector<ReportLine>& lines, bool synthetic,
                  const std::vector<std::string>& notes);
void print_report(const std::vector<ReportLine>& lines);
// Percentages of a line, as the report writes them.
double percent(size_t part, size_t whole);

// Contact sheets of a member: `<folder>/<member>-NN.png`, NN from 01.
void write_contact_sheets(const std::string& folder, const std::string& member,
                          const std::vector<uint16_t>& classes, const std::vector<Sample>& samples);

}  // namespace dicbuild
