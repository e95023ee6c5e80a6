// Test support for dictionary sets: the tests' own small set (digits,
// capital letters, the katakana a .. ko and a few kanji, with a code table
// and class records), written by the dictionary writer's library into a
// sandbox's source folder beside an install folder, and small file helpers.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicwrite.h"
#include "Moji_Recog/src/diclist.h"
#include "platform/files.h"
#include "testkit/sandbox.h"

namespace gctest {

inline std::vector<uint8_t> slurp(const std::string& path) {
  std::vector<uint8_t> out;
  EXPECT_EQ(plat::read_file(path, out), 0u) << path;
  return out;
}
inline void spit(const std::string& path, const std::vector<uint8_t>& bytes) {
  ASSERT_EQ(plat::write_file_atomic(path, bytes.data(), bytes.size(), false), 0u) << path;
}
inline void spit(const std::string& path, const std::string& text) {
  spit(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The Config key of the dictionary sets, and a set's key.
inline std::string config_key() { return "SOFTWARE\\Korvant\\Quorrel\\MojiRecog\\V3.2\\Config"; }
inline std::string set_key(const std::string& key) { return config_key() + "\\" + key; }

// A context that is freed (and closed) at the end of the scope.
struct ContextDeleter {
  void operator()(DIC_LIST* d) const { Vesk_MojiRecog_Free_Area_of_DIC_LIST(d); }
};
using Context = std::unique_ptr<DIC_LIST, ContextDeleter>;
inline Context make_context() { return Context(Vesk_MojiRecog_Get_Area_of_DIC_LIST()); }

// What varies between the tests' sets.
struct SetOptions {
  std::string key = "Sample";
  std::string title = "Sample dictionaries";
  long open_flag = 1;
  // JIS codes of the kanji class tables (K2, N2): one, middle, mountain,
  // river, rice field.
  std::vector<uint16_t> kanji = {0x306C, 0x4366, 0x3B33, 0x406E, 0x4544};
};
// The set's class tables.
std::vector<CMP_CODETBL> set_ank_rows();
std::vector<CMP_CODETBL> set_kanji_rows(const std::vector<uint16_t>& jis_codes);
// Writes the install list and the members B1, A3, A4, A5, T1, T2, K1, K2,
// K3 and N2 (dicwrite's sample_set_members) into the folder; 0 or the writer's
// error.
uint32_t write_set_files(const std::string& folder, const SetOptions& options = {});

// A set written into `<sandbox>/<name>/src`, to be installed into
// `<sandbox>/<name>/inst`.
struct SampleSet {
  std::string src;
  std::string inst;
};
inline SampleSet write_set(const testkit::Sandbox& sb, const std::string& name,
                           const SetOptions& options = {}) {
  SampleSet s{sb.make_dir(name) + "/src", sb.root() + "/" + name + "/inst"};
  EXPECT_EQ(write_set_files(s.src, options), 0u);
  return s;
}
inline uint32_t install(const SampleSet& s) {
  return Vesk_MojiRecog_Install(s.src.c_str(), s.inst.c_str(), nullptr, 'C', 0);
}

}  // namespace gctest
