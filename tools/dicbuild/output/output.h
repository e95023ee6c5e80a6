// The dictionary builder's output layer: gives a trained set its stored
// form through the dictionary writer's library (members B1, A3, A4, A5, T1,
// T2, K1, K2, K3, BR, F4, F2, F5 and the install list LEXDICP1.ipl), checks the
// written set as the library will (dicw::check_set) and by the builder's
// own rules, then installs it into a scratch registry and opens it, so that
// a set that leaves the builder is known to open.
//
// Index
//   checks    check_trained_set, check_written_set
//   writing   member_payloads, write_trained_set, OutputResult
//   opening   install_and_open
//   tables    nw7_patterns
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/dicbuild/output/trained_set.h"

namespace dicbuild {

// The highest pre-classification count the classifier's group comparison
// holds in a character's buffer: records and K3 keep to it.
inline constexpr uint16_t kMaxPreCount = 30;

// The builder's own rules on the trained contents, before anything is
// written: every one-byte code that the library's code table gives a
// handwritten kind has an A4 row and every one with a printed kind a T2
// row; no row has code 0 (it would end its table); template indexes lie in
// their member's list; pre counts are at most 30; Bayes dimensions and
// vectors agree. One line per finding; empty when the set may be written.
std::vector<std::string> check_trained_set(const TrainedSet& set);

// The rules on the written folder: what dicw::check_set finds (every member
// of its form, every template inside its dictionary) and that every A5
// record holds the same Bayes parameters with a pre count of at most 30.
std::vector<std::string> check_written_set(const std::string& folder);

// The members' payloads in install-list order, named; a member whose part
// of the set is empty is left out (the library opens a set without it).
struct NamedPayload {
  std::string name;
  std::vector<uint8_t> payload;
  std::string comment;
};
// Empty with `findings` filled when a member cannot be given its form.
std::vector<NamedPayload> member_payloads(const TrainedSet& set, std::vector<std::string>* findings);

// Installs the folder's set with Vesk_MojiRecog_Install into
// `<scratch>/install`, with a registry store and state folder of its own
// under `scratch` (the process's own are restored afterwards), opens it
// with Vesk_MojiRecog_Open and checks that every listed member is mapped.
// 0 or the library's code, with what failed in `what`.
uint32_t install_and_open(const std::string& folder, const std::string& scratch, std::string* what);

struct OutputResult {
  uint32_t status = 0;                 // 0, or the first failure's code
  std::vector<std::string> findings;   // what failed, one line each
  std::vector<std::pair<std::string, size_t>> sizes;  // member file, bytes
};
// All of it: the builder's checks, the members and the install list into
// `folder`, the written set's checks, install and open under `scratch`.
// Nothing is written when the trained set fails its checks.
OutputResult write_trained_set(const TrainedSet& set, const std::string& folder,
                               const std::string& scratch);

// The standard NW-7 (Codabar) patterns: the one-byte code of each of the 20
// characters' 7-element patterns.
std::array<uint8_t, 128> nw7_patterns();

}  // namespace dicbuild
