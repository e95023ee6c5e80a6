// Reject cuts that hold for a font the templates never saw. The readings
// come from training each printed template without one training font and
// reading that font's characters against the rest; a class's threshold
// and margin are then tightened until the wrong readings among them are
// rejected, at a price in right readings rejected that a weight sets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace dicbuild {

// The font of readings against the whole set: the training fonts' own,
// which the cuts are fitted on too but never validated by.
inline constexpr int kSeenFont = -2;

// One character of a training font read against templates trained
// without that font (or, under kSeenFont, against every template).
struct UnseenReading {
  int font = 0;          // the font left out, or kSeenFont
  size_t row = 0;        // class-table row of the first candidate
  uint32_t kind = 0;     // kind bits of the character's own class
  float distance = 0;    // the first candidate's distance
  float gap = std::numeric_limits<float>::infinity();  // to the first candidate of another class
  bool wrong = false;    // the first candidate is another class
};

// A class-table row's reject cut as the reject test reads it: rejected
// when the first distance is above `threshold` or another class's first
// candidate is less than `margin` further (0: no such test).
struct RejectCut {
  float threshold = 0.0f;
  float margin = 0.0f;
};

bool rejected_by(const RejectCut& cut, const UnseenReading& r);

struct RejectTally {
  size_t right = 0, right_rejected = 0;
  size_t wrong = 0, wrong_accepted = 0;
};

// The readings' tally under the rows' cuts; with `font` >= 0 only that
// font's readings, with `kind` != 0 only readings of classes sharing a kind bit.
RejectTally tally_cuts(const std::vector<UnseenReading>& readings, const std::vector<RejectCut>& cuts, int font = -1,
                       uint32_t kind = 0);

// One margin for every row of a kind of character (the rows its readings'
// first candidates fall on, by the readings' kind bits): a class has too
// few wrong readings of its own to say where its look-alikes lie, the
// pooled readings of its kind do. Each kind's margin is the one, among the
// gaps just above its wrong readings', at the least `weight` × wrong
// readings accepted + right readings rejected under the rows' cuts; a
// row's margin only widens. Readings of `skip_font` are left out.
std::vector<RejectCut> widen_kind_margins(const std::vector<UnseenReading>& readings, std::vector<RejectCut> cuts,
                                          double weight, int skip_font = -1);

// Each row's cut tightened (a lower threshold, a wider margin, never the
// other way) to the least `weight` × wrong readings accepted + right
// readings rejected over the readings whose first candidate is the row;
// among equal costs the cut that rejects least. Readings of font
// `skip_font` are left out (-1: none), for validation on that font.
std::vector<RejectCut> tighten_cuts(const std::vector<UnseenReading>& readings, std::vector<RejectCut> cuts,
                                    double weight, int skip_font = -1);

}  // namespace dicbuild
