// quorrel-classify: reads character images against recognition dictionaries
// and prints what the classifier makes of each, for a person checking the
// dictionaries on characters of their own, or comparing with other
// recognisers on the same images.
//
//   quorrel-classify [--set FOLDER] [--kind printed|hand|kanji] [--category HEX]
//                    [--dpi N] [--height MM] [--strictness N] [--candidates N]
//                    (--idx IMAGES LABELS [--held-out] [--limit N] | [--expect TEXT] FILE...)
//
// --set installs the set whose install list is in FOLDER into a scratch
// registry, state folder and install folder (removed at the end) and reads
// with it; without it the sets installed in the registry are opened, and a
// store with none installed is said and exits 1.
// FILE: a PNG or Netpbm image of one character, drawn at --height mm (the
// image's full height) and --dpi. --expect gives the right character of
// each file in order; --idx reads an MNIST image file with its labels
// (--held-out: only the images the dictionary builder holds back from its
// training, every tenth of each digit).
// Each image prints one line: its name, "reject" or the decided character,
// then the first candidates with their distances. With labels the end
// prints the correct, substitution and reject rates, the substitution when
// the 5 % of readings with the smallest margin between the first two classes
// are rejected, and the time per character.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <cstdlib>
#include <string>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tools/classify/classify.h"
#include "tools/dicdata/idx.h"
#include "tools/dicdata/strokes.h"
#include "tools/dicdata/toolcontext.h"

namespace {

int usage(const char* why) {
  if (why != nullptr) std::fprintf(stderr, "quorrel-classify: %s\n", why);
  std::fprintf(stderr,
               "usage: quorrel-classify [--set FOLDER] [--kind printed|hand|kanji] [--category HEX]\n"
               "                        [--dpi N] [--height MM] [--strictness N] [--candidates N]\n"
               "                        (--idx IMAGES LABELS [--held-out] [--limit N] | [--expect TEXT] FILE...)\n");
  return 2;
}

struct Item {
  std::string name;
  dicdata::InkImage image;
  std::string expected;  // UTF-8 character, empty when unknown
};

struct Tally {
  size_t labelled = 0, correct = 0, substituted = 0, rejected = 0, top = 0;
};

double percent(size_t n, size_t of) { return of == 0 ? 0.0 : 100.0 * static_cast<double>(n) / static_cast<double>(of); }

// The characters of a UTF-8 text, one string each.
std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    size_t n = dicdata::decode_utf8(std::string_view(text).substr(i), c);
    if (n == 0) n = 1;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// What a one-byte kind answers for a full-width character, and the reverse:
// the expectation is compared in the kind's own width.
std::string in_width(const std::string& utf8, uint8_t kind) {
  std::string sjis;
  if (!plat::utf8_to_sjis(utf8, sjis) || sjis.empty()) return utf8;
  unsigned code = static_cast<uint8_t>(sjis[0]);
  if (sjis.size() == 2) code = code << 8 | static_cast<uint8_t>(sjis[1]);
  const unsigned wanted = kind == classify::kKanji ? plat::mbbtombc(code) : plat::mbctombb(code);
  return classify::code_text(static_cast<uint16_t>(wanted));
}

// A labelled reading ranked for a chosen rejection rate: its first class
// and how far the runner-up class lies behind it.
struct Ranked {
  bool right = false, read = false;
  float margin = 0;
};
Ranked rank(const classify::Reading& r, const std::string& expected) {
  Ranked out;
  if (r.status != 0 || r.candidates.empty()) return out;
  out.read = true;
  out.right = r.candidates[0].text == expected;
  out.margin = std::numeric_limits<float>::max();
  for (const classify::Candidate& c : r.candidates)
    if (c.text != r.candidates[0].text) {
      out.margin = c.distance - r.candidates[0].distance;
      break;
    }
  return out;
}

// Rejects the share `rate` of the readings with the smallest margins
// (unread ones first) and counts what the rest read.
struct AtRejection {
  size_t rejected = 0, correct = 0, substituted = 0;
};
AtRejection at_rejection(std::vector<Ranked> v, double rate) {
  std::stable_sort(v.begin(), v.end(), [](const Ranked& a, const Ranked& b) {
    if (a.read != b.read) return !a.read;
    return a.margin < b.margin;
  });
  AtRejection out;
  out.rejected = static_cast<size_t>(std::ceil(rate * static_cast<double>(v.size())));
  for (size_t i = 0; i < v.size(); ++i) {
    if (i < out.rejected || !v[i].read) continue;
    (v[i].right ? out.correct : out.substituted)++;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  classify::Options o;
  std::string set_folder, idx_images, idx_labels, expect;
  size_t limit = 0;
  bool held_out = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)what;
      return argv[++i];
    };
    const char* v = nullptr;
    if (a == "--set") {
      if ((v = value("folder")) == nullptr) return usage("--set needs a folder");
      set_folder = v;
    } else if (a == "--kind") {
      if ((v = value("kind")) == nullptr) return usage("--kind needs a kind");
      const std::string k = v;
      if (k == "printed") o.kind = classify::kPrintedAnk;
      else if (k == "hand") o.kind = classify::kHandwrittenAnk;
      else if (k == "kanji") o.kind = classify::kKanji;
      else return usage("--kind is printed, hand or kanji");
    } else if (a == "--category") {
      if ((v = value("category")) == nullptr) return usage("--category needs a value");
      const unsigned long c = std::strtoul(v, nullptr, 16);
      if (c == 0 || c > 0xFFFFFFFFul) return usage("--category is a non-zero hexadecimal mask");
      o.category = static_cast<uint16_t>(c & 0xFFFF);
      o.category2 = static_cast<uint16_t>(c >> 16);
    } else if (a == "--dpi") {
      if ((v = value("dpi")) == nullptr || (o.dpi = std::atoi(v)) < 100 || o.dpi > 1200)
        return usage("--dpi is 100 to 1200");
    } else if (a == "--height") {
      if ((v = value("height")) == nullptr || (o.height_mm = std::atof(v)) < 1.0 || o.height_mm > 50.0)
        return usage("--height is 1 to 50 mm");
    } else if (a == "--strictness") {
      if ((v = value("strictness")) == nullptr) return usage("--strictness needs a value");
      o.strictness = static_cast<uint16_t>(std::atoi(v));
    } else if (a == "--candidates") {
      if ((v = value("candidates")) == nullptr || std::atoi(v) < 1 || std::atoi(v) > 20)
        return usage("--candidates is 1 to 20");
      o.candidates = static_cast<size_t>(std::atoi(v));
    } else if (a == "--idx") {
      if (i + 2 >= argc) return usage("--idx needs an image file and a label file");
      idx_images = argv[++i];
      idx_labels = argv[++i];
    } else if (a == "--held-out") {
      held_out = true;
    } else if (a == "--limit") {
      if ((v = value("limit")) == nullptr || std::atoi(v) < 1) return usage("--limit is a count");
      limit = static_cast<size_t>(std::atoi(v));
    } else if (a == "--expect") {
      if ((v = value("expect")) == nullptr) return usage("--expect needs a text");
      expect = v;
    } else if (a == "-h" || a == "--help") {
      return usage(nullptr);
    } else if (!a.empty() && a[0] == '-') {
      return usage(("unknown option " + a).c_str());
    } else {
      files.push_back(a);
    }
  }
  if (idx_images.empty() == files.empty()) return usage("give either --idx or image files");
  if (held_out && idx_images.empty()) return usage("--held-out reads an idx file");

  // The images, read and checked before anything is opened.
  std::vector<Item> items;
  std::string error;
  if (!idx_images.empty()) {
    dicdata::DigitSet digits;
    if (!dicdata::read_digit_files(idx_images, idx_labels, digits, error)) {
      std::fprintf(stderr, "quorrel-classify: %s\n", error.c_str());
      return 1;
    }
    std::array<int, 10> number{};
    for (size_t k = 0; k < digits.size() && (limit == 0 || items.size() < limit); ++k) {
      if (held_out && !dicdata::digit_held_out(number[digits.labels[k]]++)) continue;
      Item it;
      it.name = idx_images + "#" + std::to_string(k);
      it.image.width = static_cast<int>(digits.images.cols);
      it.image.height = static_cast<int>(digits.images.rows);
      const auto px = digits.image(k);
      it.image.ink.assign(px.begin(), px.end());
      it.expected = in_width(std::string(1, static_cast<char>('0' + digits.labels[k])), o.kind);
      items.push_back(std::move(it));
    }
  } else {
    const std::vector<std::string> expected = characters(expect);
    if (!expect.empty() && expected.size() != files.size())
      return usage("--expect needs one character per file");
    for (size_t k = 0; k < files.size(); ++k) {
      Item it;
      it.name = files[k];
      if (!dicdata::read_image(files[k], it.image, error)) {
        std::fprintf(stderr, "quorrel-classify: %s\n", error.c_str());
        return 1;
      }
      if (!expected.empty()) it.expected = in_width(expected[k], o.kind);
      items.push_back(std::move(it));
    }
  }

  dicdata::ToolContext opened("quorrel-classify");
  if (!opened.open(set_folder, error)) {
    std::fprintf(stderr, "quorrel-classify: %s\n", error.c_str());
    return 1;
  }
  DIC_LIST* context = opened.context();
  // A store without an installed set opens an empty context, which would
  // answer every image with a reject.
  if (std::none_of(std::begin(context->map), std::end(context->map), [](const DIC_MAP& m) { return m.view != nullptr; })) {
    std::fprintf(stderr,
                 "quorrel-classify: no recognition dictionaries are installed in the settings store %s: install a set "
                 "with quorrel-dicbuild --install SET FOLDER, or name one with --set FOLDER\n",
                 plat::registry_folder().c_str());
    return 1;
  }

  Tally t;
  std::vector<Ranked> ranked;
  std::chrono::steady_clock::duration spent{};
  int status = 0;
  for (const Item& it : items) {
    const auto start = std::chrono::steady_clock::now();
    const classify::Reading r = classify::read_character(context, it.image, o);
    spent += std::chrono::steady_clock::now() - start;
    std::string line = it.name + "\t";
    if (r.status != 0) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "error 0x%08X", r.status);
      line += buf;
      status = 1;
    } else if (r.empty) {
      line += "empty";
    } else {
      line += r.rejected ? std::string("reject") : r.decided_text;
    }
    for (const classify::Candidate& c : r.candidates) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "\t%s %.4g", c.text.c_str(), static_cast<double>(c.distance));
      line += buf;
    }
    if (!it.expected.empty()) {
      ++t.labelled;
      const bool first_right = !r.candidates.empty() && r.candidates[0].text == it.expected;
      t.top += first_right;
      if (r.rejected || r.status != 0) ++t.rejected;
      else if (r.decided_text == it.expected) ++t.correct;
      else ++t.substituted;
      line += "\texpected " + it.expected;
      ranked.push_back(rank(r, it.expected));
    }
    std::printf("%s\n", line.c_str());
  }

  const double ms = std::chrono::duration<double, std::milli>(spent).count();
  if (t.labelled > 0)
    std::printf("characters %zu\tcorrect %.2f%%\tsubstitution %.2f%%\treject %.2f%%\tfirst candidate right %.2f%%\n",
                t.labelled, percent(t.correct, t.labelled), percent(t.substituted, t.labelled),
                percent(t.rejected, t.labelled), percent(t.top, t.labelled));
  if (!ranked.empty()) {
    const AtRejection a = at_rejection(ranked, 0.05);
    std::printf("at 5%% rejection by margin\trejected %zu\tsubstitution %.2f%%\tcorrect %.2f%%\n", a.rejected,
                percent(a.substituted, ranked.size()), percent(a.correct, ranked.size()));
  }
  if (!items.empty()) std::printf("time per character %.3f ms\n", ms / static_cast<double>(items.size()));
  return status;
}
