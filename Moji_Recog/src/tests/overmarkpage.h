// Overmark groups on a page of fields: the one-box fields of a printed
// group (都 道 府 県, say), of which the writer marks one, set up as the
// page API sets them up, so that the field driver's overmark pass reads
// them through the mark library, each unit holding its printed code when
// marked and nothing when not.
//
//   auto marks = std::make_unique<gctest::OvermarkGroup>();
//   gctest::attach_overmark_group(*page, {2, 3, 4, 5}, {to, dou, fu, ken}, *marks);
//   field_rcg_cntl(...);      // the group must outlive the call
//
// The mark library reads the page's byte-order view, which the group keeps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Moji_Recog/src/tests/fieldpage.h"
#include "outside/MARKSENSE/marksense.h"

namespace gctest {

// What the records of one group point at; it stays where it was made.
struct OvermarkGroup {
  static constexpr size_t kUnits = 4;
  OvermarkGroup() = default;
  OvermarkGroup(const OvermarkGroup&) = delete;
  OvermarkGroup& operator=(const OvermarkGroup&) = delete;
  testkit::PackedImage bytes;
  TRW_IMAGE view{};
  TRW_OVMKBLK blocks[kUnits]{};
  uint16_t printed[kUnits] = {};
};

// Makes the page's records `units` (in the group's order, at most four) the
// members of overmark group 1, unit k printing `printed[k]` (internal code),
// one mark at most, read on the page's own image. The fields keep their
// chaining; the caller chains them as the form does.
void attach_overmark_group(FieldPage& page, const std::vector<size_t>& units, const std::vector<uint16_t>& printed,
                           OvermarkGroup& out);

}  // namespace gctest
