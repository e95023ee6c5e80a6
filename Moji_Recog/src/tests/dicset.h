// Test support for dictionary sets: a sandbox with a source folder written
// by the dictionary writer and an install folder, and small file helpers.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dicwrite.h"
#include "diclist.h"
#include "platform/files.h"
#include "testkit/sandbox.h"

namespace gctest {

inline std::vector<uint8_t> slurp(const std::string& path) {
  std::vector<uint8_t> out;
  plat::read_file(path, out);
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

// A sample set written into `<sandbox>/<name>/src`, to be installed into
// `<sandbox>/<name>/inst`.
struct SampleSet {
  std::string src;
  std::string inst;
};
inline SampleSet write_set(const testkit::Sandbox& sb, const std::string& name,
                           const dicw::SampleOptions& options = {}) {
  SampleSet s{sb.make_dir(name) + "/src", sb.root() + "/" + name + "/inst"};
  EXPECT_EQ(dicw::write_sample_set(s.src, options), 0u);
  return s;
}
inline uint32_t install(const SampleSet& s) {
  return Vesk_MojiRecog_Install(s.src.c_str(), s.inst.c_str(), nullptr, 'C', 0);
}

}  // namespace gctest
