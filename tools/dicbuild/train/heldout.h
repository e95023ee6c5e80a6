// The held-out checks: for each member, the held-out characters that the
// report and the test of the set read, the field category they are read
// in, and the rates of correct first candidates the set must reach.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "tools/dicbuild/sources/sample.h"
#include "tools/dicbuild/train/classes.h"
#include "tools/dicbuild/train/report.h"

namespace dicbuild {

struct HeldOutCheck {
  std::string member;     // A3, T1, K1
  std::string set;        // what is read, e.g. "kiloji digits"
  SampleKind kind;
  std::vector<uint16_t> classes;  // Shift-JIS codes read
  uint16_t category = 0;  // field category (CCB +34); 0: the kind's default
  double min_correct = 0; // percent of first candidates right
  double min_top10 = 0;   // percent right within the first ten
  std::string mnist;      // the real digits' folder: their held-out part is read
};

// The checks of the members a scope trains; the real digits' check when
// `mnist` (a folder) holds them.
std::vector<HeldOutCheck> held_out_checks(Scope scope, const std::string& mnist);

// The held-out samples of a check (drawn; the same every time).
std::vector<Sample> held_out_samples(const HeldOutCheck& check);

// The code a candidate of the right class carries: the one-byte code for
// ANK, JIS + 0x8080 for kanji.
uint16_t expected_code(SampleKind kind, uint16_t sjis);
// Whether a first candidate `got` reads a sample whose code is `want`: the
// same code, or for printed ANK the other form of a small and large kana
// pair. A cut character is scaled to one size, so the two forms are one
// shape to the classifier; the field tells them apart by size and place.
bool read_right(SampleKind kind, uint16_t got, uint16_t want);
// For printed ANK, the other form of a small or large kana `code` (ｱ for
// ｧ, ｧ for ｱ); 0 for any other code or kind.
uint8_t size_partner(SampleKind kind, uint16_t code);

// Reads the samples through tagen_rcg against an open set in fields of the
// check's category: the check's report line.
ReportLine measure(DIC_LIST* context, const HeldOutCheck& check, const std::vector<Sample>& samples);

}  // namespace dicbuild
