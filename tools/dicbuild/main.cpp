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
//     --unseen-weight W how many right printed readings rejected an accepted
//                       wrong one of an unseen font is worth (default: chosen
//                       by left-out validation; -1: no unseen-font cuts)
//     --per-class N     samples per class, source and resolution
//     --members LIST    members to train, e.g. A3,T1 (default A3,T1,K1,TB,F2,F1)
//                       (TB: the printed pattern dictionaries TB and TM;
//                       F2: the word list, the lexicon F5 and F4's entries
//                       3 and 4; F1, with F2: the word templates and F3)
//     --zipcode FILE    the postal data (default: skkdic-extra's SKK-JISYO.zipcode)
//     --names FILE      the name entries (default: ipadic-common's Noun.name.dic)
//     --pattern-dpi N   resolution of the pattern dictionaries (default 240)
//     --no-sheets       no contact sheets
//
//   quorrel-dicbuild --inkkanji <file> [--digits] [--threads N] [--per-class N]
//     trains the printed-kanji stand-in's member alone (JIS X 0208 level 1,
//     kana, digits, capitals and form symbols; --digits: the digits only)
//
//   quorrel-dicbuild --install <set folder> <install folder>
//     installs a written set into the registry store of the environment
//     (QUORREL_REGISTRY) and opens a recognition context on it
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "Moji_Recog/src/diclist.h"
#include "outside/INKKANJI/inkkanji.h"
#include "tools/dicbuild/train/builder.h"
#include "tools/dicbuild/train/inkmember.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: quorrel-dicbuild [--work DIR] [--digits|--full] [--threads N] [--mnist DIR]\n"
               "                        [--reject-rate R] [--unseen-weight W] [--per-class N]\n"
               "                        [--members A3,T1,K1,TB,F2,F1]\n"
               "                        [--zipcode FILE] [--names FILE]\n"
               "                        [--pattern-dpi N]\n"
               "                        [--no-sheets] <output folder>\n"
               "       quorrel-dicbuild --inkkanji FILE [--digits] [--threads N] [--per-class N]\n");
  return 2;
}

bool number(const char* text, double lo, double hi, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && out >= lo && out <= hi;
}

}  // namespace

// Installs a set and opens a context on it: 0, or 1 with the status code.
int install(const char* set, const char* folder) {
  // The printed-kanji stand-in's member goes along, when the set has one.
  const uint32_t rc = Vesk_MojiRecog_Install(set, folder, inkkanji::kInstallFiles, 'C', 0);
  if (rc != 0) {
    // The code says what went wrong; with a set of some twenty files, only
    // the file it went wrong on says what to mend.
    char failed[4096];
    if (Vesk_MojiRecog_GetFailedDictionary(failed, sizeof failed))
      std::fprintf(stderr, "quorrel-dicbuild: installing %s into %s failed on %s (0x%08X)\n", set, folder,
                   failed, rc);
    else
      std::fprintf(stderr, "quorrel-dicbuild: installing %s into %s failed (0x%08X)\n", set, folder, rc);
    return 1;
  }
  DIC_LIST* ctx = Vesk_MojiRecog_Get_Area_of_DIC_LIST();
  const uint32_t open = ctx == nullptr ? 8 : Vesk_MojiRecog_Open(ctx);
  if (open == 0) Vesk_MojiRecog_Close(ctx);
  Vesk_MojiRecog_Free_Area_of_DIC_LIST(ctx);
  if (open != 0) {
    std::fprintf(stderr, "quorrel-dicbuild: the set installed into %s does not open (0x%08X)\n", folder, open);
    return 1;
  }
  std::printf("installed %s into %s; a recognition context opens on it\n", set, folder);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--install") return install(argv[2], argv[3]);
  dicbuild::BuildSettings s;
  std::string ink;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    double v = 0;
    if (a == "--work" && has_value) s.work = argv[++i];
    else if (a == "--inkkanji" && has_value) ink = argv[++i];
    else if (a == "--digits") s.scope = dicbuild::Scope::kDigits;
    else if (a == "--full") s.scope = dicbuild::Scope::kFull;
    else if (a == "--threads" && has_value && number(argv[++i], 1, 64, v)) s.threads = static_cast<int>(v);
    else if (a == "--mnist" && has_value) s.mnist = argv[++i];
    else if (a == "--reject-rate" && has_value && number(argv[++i], 0, 0.5, v)) s.reject_rate = v;
    else if (a == "--unseen-weight" && has_value && number(argv[++i], -1, 1000, v)) s.unseen_weight = v;
    else if (a == "--per-class" && has_value && number(argv[++i], 1, 1000, v)) s.per_class = static_cast<int>(v);
    else if (a == "--members" && has_value) {
      const std::string list = argv[++i];
      s.a3 = list.find("A3") != std::string::npos;
      s.t1 = list.find("T1") != std::string::npos;
      s.k1 = list.find("K1") != std::string::npos;
      s.patterns = list.find("TB") != std::string::npos;
      s.words = list.find("F2") != std::string::npos;
      s.word_templates = list.find("F1") != std::string::npos;
    } else if (a == "--pattern-dpi" && has_value && number(argv[++i], 100, 600, v)) {
      s.pattern_dpi = static_cast<int>(v);
    } else if (a == "--zipcode" && has_value) {
      s.zipcode = argv[++i];
    } else if (a == "--names" && has_value) {
      s.names = argv[++i];
    } else if (a == "--no-sheets") s.sheets = false;
    else if (!a.empty() && a[0] != '-' && s.out.empty()) s.out = a;
    else return usage();
  }
  if (!ink.empty()) {
    if (!s.out.empty()) return usage();
    dicbuild::InkMemberSettings m;
    m.out = ink;
    m.scope = s.scope == dicbuild::Scope::kDigits ? dicbuild::Scope::kDigits : dicbuild::Scope::kFull;
    m.threads = s.threads;
    if (s.per_class != dicbuild::BuildSettings{}.per_class) m.per_class = s.per_class;
    try {
      return dicbuild::build_ink_member(m);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "quorrel-dicbuild: %s\n", e.what());
      return 1;
    }
  }
  if (s.out.empty()) return usage();
  if (s.work.empty()) s.work = s.out + ".work";
  // The installs of the builder's checks go into a scratch registry store
  // and state folder, never the user's.
  setenv("QUORREL_REGISTRY", (s.work + "/registry").c_str(), 1);
  setenv("QUORREL_STATE", (s.work + "/state").c_str(), 1);
  // A damaged data file stops the build with a message naming it.
  try {
    return dicbuild::build(s);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorrel-dicbuild: %s\n", e.what());
    return 1;
  }
}
