// quorrel-dicbuild: trains the recognition dictionaries from rendered and
// real characters and writes an installable set.
//
//   quorrel-dicbuild [options] <output folder>
//     --work DIR        scratch folder (default: <output>.work)
//     --digits          the digit classes only (the reduced run)
//     --full            kanji of JIS X 0208 level 1 (default: ~500 form kanji)
//     --threads N       feature threads (default 2; the result is the same)
//     --mnist DIR       folder of the real digits' idx files
//     --reject-rate R   target reject rate of the thresholds (default 0.05)
//     --per-class N     samples per class, source and resolution
//     --members LIST    members to train, e.g. A3,T1 (default A3,T1,K1)
//     --no-sheets       no contact sheets
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/dicbuild/train/builder.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: quorrel-dicbuild [--work DIR] [--digits|--full] [--threads N] [--mnist DIR]\n"
               "                        [--reject-rate R] [--per-class N] [--members A3,T1,K1]\n"
               "                        [--no-sheets] <output folder>\n");
  return 2;
}

bool number(const char* text, double lo, double hi, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && out >= lo && out <= hi;
}

}  // namespace

int main(int argc, char** argv) {
  dicbuild::BuildSettings s;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    double v = 0;
    if (a == "--work" && has_value) s.work = argv[++i];
    else if (a == "--digits") s.scope = dicbuild::Scope::kDigits;
    else if (a == "--full") s.scope = dicbuild::Scope::kFull;
    else if (a == "--threads" && has_value && number(argv[++i], 1, 64, v)) s.threads = static_cast<int>(v);
    else if (a == "--mnist" && has_value) s.mnist = argv[++i];
    else if (a == "--reject-rate" && has_value && number(argv[++i], 0, 0.5, v)) s.reject_rate = v;
    else if (a == "--per-class" && has_value && number(argv[++i], 1, 1000, v)) s.per_class = static_cast<int>(v);
    else if (a == "--members" && has_value) {
      const std::string list = argv[++i];
      s.a3 = list.find("A3") != std::string::npos;
      s.t1 = list.find("T1") != std::string::npos;
      s.k1 = list.find("K1") != std::string::npos;
    } else if (a == "--no-sheets") s.sheets = false;
    else if (!a.empty() && a[0] != '-' && s.out.empty()) s.out = a;
    else return usage();
  }
  if (s.out.empty()) return usage();
  if (s.work.empty()) s.work = s.out + ".work";
  // The installs of the builder's checks go into a scratch registry store
  // and state folder, never the user's.
  setenv("QUORREL_REGISTRY", (s.work + "/registry").c_str(), 1);
  setenv("QUORREL_STATE", (s.work + "/state").c_str(), 1);
  return dicbuild::build(s);
}
