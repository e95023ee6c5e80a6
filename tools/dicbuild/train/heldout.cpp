// Held-out checks.
#include "tools/dicbuild/train/heldout.h"

#include <set>

#include "Moji_Recog/src/tagen/tagen.h"
#include "tools/dicbuild/train/codes.h"
#include "tools/dicbuild/train/recognise.h"
#include "tools/dicbuild/sources/sources.h"
#include "tools/dicdata/idx.h"

namespace dicbuild {
namespace {

// Every code from first to last inclusive that small_kana rejects, in ascending order.
std::vector<uint16_t> range(uint16_t first, uint16_t last) {
  std::vector<uint16_t> v;
  for (uint16_t c = first; c <= last; ++c)
    if (!small_kana(c)) v.push_back(c);
  return v;
}

}  // namespace

// The three digit checks come first and are the whole list for the digits scope. The real-digits
// check is added only when a folder is named, and it reads that folder instead of drawn samples.
// Every other scope also gets capitals, two katakana checks and one kanji check.
std::vector<HeldOutCheck> held_out_checks(Scope scope, const std::string& mnist) {
  std::vector<HeldOutCheck> out;
  const std::vector<uint16_t> digits = range('0', '9');
  out.push_back({"T1", "liberation digits", SampleKind::kPrintedAnk, digits, 0x04, 99, 0, ""});
  out.push_back({"A3", "kiloji digits", SampleKind::kHandwrittenAnk, digits, 0x04, 85, 0, ""});
  if (!mnist.empty())
    out.push_back({"A3", "real digits", SampleKind::kHandwrittenAnk, digits, 0x04, 95, 0, mnist});
  if (scope == Scope::kDigits) return out;
  out.push_back({"T1", "liberation capitals", SampleKind::kPrintedAnk, range('A', 'Z'), 0x08, 97, 0, ""});
  out.push_back({"T1", "vlgothic katakana", SampleKind::kPrintedAnk, range(0xA6, 0xDD), 0x10, 95, 0, ""});
  out.push_back({"A3", "kiloji katakana", SampleKind::kHandwrittenAnk, range(0xA6, 0xDD), 0x10, 75, 0, ""});
  std::vector<uint16_t> kanji;
  // Codes below 0x889F are dropped from the scope's kanji classes, so the kanji check reads only
  // the classes from that code up.
  for (uint16_t c : kanji_classes(scope))
    if (c >= 0x889F) kanji.push_back(c);
  // This is the only check with a top-ten bar, and the only one with category 0, which per the
  // header reads every class of the whole-table comparison.
  out.push_back({"K1", "kiloji kanji", SampleKind::kKanji, kanji, 0, 70, 90, ""});
  return out;
}

// The fixed seed 97 and fixed resolutions make the draw repeat exactly. Kanji take one sample per
// class and the others take four. Of everything drawn, only the held-out split is kept.
std::vector<Sample> held_out_samples(const HeldOutCheck& check) {
  SampleRequest r;
  r.kind = check.kind;
  r.classes = check.classes;
  r.dpis = {200, 300};
  r.per_class = check.kind == SampleKind::kKanji ? 1 : 4;
  r.seed = 97;
  std::vector<Sample> all = check.mnist.empty() ? heldout_samples(r) : mnist_samples(check.mnist, r);
  std::vector<Sample> out;
  for (Sample& s : all)
    if (s.split == Split::kHeldOut) out.push_back(std::move(s));
  return out;
}

uint16_t expected_code(SampleKind kind, uint16_t sjis) {
  if (kind == SampleKind::kKanji) return static_cast<uint16_t>(sjis_to_jis(sjis) | 0x8080);
  return ebcdic_of(sjis);
}

uint8_t size_partner(SampleKind kind, uint16_t code) {
  return kind == SampleKind::kPrintedAnk ? glyphcore::kana_size_partner(static_cast<uint8_t>(code)) : 0;
}

// The partner is looked up from the code that was read. For printed ANK a small kana read as its
// large form (or the reverse) counts as right; for the other kinds size_partner gives 0, so only
// an exact match counts.
bool read_right(SampleKind kind, uint16_t got, uint16_t want) {
  if (got == want) return true;
  const uint8_t partner = size_partner(kind, got);
  return partner != 0 && want == partner;
}

ReportLine measure(DIC_LIST* context, const HeldOutCheck& check, const std::vector<Sample>& samples) {
  ReportLine l;
  l.member = check.member;
  l.held_out = check.set;
  std::set<uint16_t> classes;
  for (const Sample& s : samples) {
    const Reading r = read_sample(context, s, check.category);
    classes.insert(s.sjis);
    ++l.samples;
    const uint16_t want = expected_code(s.kind, s.sjis);
    // A sample counts as correct only when it was classified and gave at least one candidate whose
    // first code reads right.
    const bool first = r.classified && !r.raw.empty() && read_right(s.kind, r.raw[0].code, want);
    l.correct += first;
    if (r.rejected || !r.classified) ++l.rejected;
    else if (!first) ++l.substituted;
    // A sample adds at most one to top10: the first matching candidate among the first ten ends
    // the scan.
    for (size_t i = 0; i < r.raw.size() && i < 10; ++i)
      if (read_right(s.kind, r.raw[i].code, want)) {
        ++l.top10;
        break;
      }
  }
  l.classes = classes.size();
  return l;
}

}  // namespace dicbuild
