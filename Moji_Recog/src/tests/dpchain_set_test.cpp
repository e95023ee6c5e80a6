// The DP chain through the whole classifier: the held-out digits of the
// built set read as the set is (its class records skip the DP step), and
// with class records that send digits to the contour matcher with the
// builder's models and parameters.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/dicwrite.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "Moji_Recog/src/tests/ruletest.h"
#include "platform/bytes.h"
#include "testkit/sandbox.h"
#include "tools/dicbuild/train/classes.h"
#include "tools/dicbuild/train/features.h"
#include "tools/dicbuild/train/heldout.h"
#include "tools/dicbuild/train/setio.h"

namespace {

using namespace glyphcore;

constexpr uint16_t kDigitKey = 0x04;
// Class-record member layout: header flags, the record and DP row counts,
// the records, the DP rows.
constexpr size_t kRecordsAt = 16, kRecordSize = 48, kDpRowsAt = 2320;
constexpr uint16_t kNoDpStep = 0x0010, kRejectTestOnly = 0x0004;
constexpr uint16_t kRecordDpChain = 0x0020, kRecordConfirm = 0x0002;
// The DP row: promote the matcher's answer within the first eight and
// accept it; the image in its plain form, as the builder drew its models.
constexpr uint8_t kRowPromote = 0x10, kRowPlainForm = 0x08;

// The matcher's parameters the builder chose, from its report.
bool builder_params(std::array<uint8_t, 8>* out) {
  std::ifstream in(std::string(QUORREL_DICT_DIR) + "/report.tsv");
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find("P0-P7 = ");
    if (line.rfind("# A6", 0) != 0 || at == std::string::npos) continue;
    unsigned p[8];
    if (std::sscanf(line.c_str() + at + 8, "%u %u %u %u %u %u %u %u", &p[0], &p[1], &p[2], &p[3], &p[4], &p[5],
                    &p[6], &p[7]) != 8)
      return false;
    for (int i = 0; i < 8; ++i) (*out)[i] = static_cast<uint8_t>(p[i]);
    return true;
  }
  return false;
}

// The built class-record payload with the DP step on and the digits'
// records given `record_flags`, and one DP row for the digits.
std::vector<uint8_t> with_dp_chain(const DIC_LIST& dic, uint16_t record_flags, const std::array<uint8_t, 8>& p) {
  std::vector<uint8_t> a5(dic.a5, dic.a5 + (dic.map[5].size - kDicHeaderSize));
  if (a5.size() < kDpRowsAt + 16) return {};
  plat::put_le16(a5.data(), static_cast<uint16_t>(plat::get_le16(a5.data()) & ~(kNoDpStep | kRejectTestOnly)));
  const uint16_t records = plat::get_le16(a5.data() + 2);
  for (uint16_t i = 0; i < records && kRecordsAt + (i + 1) * kRecordSize <= kDpRowsAt; ++i) {
    uint8_t* r = a5.data() + kRecordsAt + i * kRecordSize;
    if (plat::get_le16(r) == kDigitKey) plat::put_le16(r + 2, static_cast<uint16_t>(plat::get_le16(r + 2) | record_flags));
  }
  dicw::DpRow row;
  row.key = kDigitKey;
  row.flags = kRowPromote | kRowPlainForm;
  row.params = p;
  row.promotion = 8;
  dicw::dp_row_write(row, a5.data() + kDpRowsAt);
  plat::put_le16(a5.data() + 4, 1);
  return a5;
}

struct Tally {
  size_t samples = 0, correct = 0, substituted = 0, rejected = 0;
  size_t matched = 0;   // the matcher was asked (history 0x0800)
  size_t promoted = 0;  // its code answered and the character accepted with it first
  double pct(size_t n) const { return samples == 0 ? 0.0 : 100.0 * static_cast<double>(n) / samples; }
};

Tally read_digits(DIC_LIST* dic, const dicbuild::HeldOutCheck& check, const std::vector<dicbuild::Sample>& samples) {
  Tally t;
  for (const dicbuild::Sample& s : samples) {
    ++t.samples;
    dicbuild::SampleField sf;
    if (!dicbuild::sample_field(s, check.category, dic, sf)) {
      ++t.rejected;
      continue;
    }
    EXPECT_EQ(tagen_rcg(sf.ccbs->data(), &sf.image), 0u);
    const CCB& c = sf.ccb();
    const std::vector<uint8_t> codes = gctest::decided_codes(c);
    const bool rejected = (c.state & kCcbRejected) != 0 || codes.empty();
    if (rejected) ++t.rejected;
    else if (codes[0] == dicbuild::expected_code(s.kind, s.sjis)) ++t.correct;
    else ++t.substituted;
    if ((c.history & 0x0800) == 0) continue;
    ++t.matched;
    // A code answered by the matcher and accepted is the first candidate.
    const uint8_t d = c.rule_bytes[2];
    if (d > 2 && !rejected) {
      EXPECT_EQ(codes[0], d) << s.source << " " << s.sjis;
      ++t.promoted;
    }
  }
  return t;
}

TEST(DpChainOnBuiltSet, HeldOutDigitsWithAndWithoutTheMatcher) {
  testkit::Sandbox sb;
  dicbuild::OpenSet set(QUORREL_DICT_DIR, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u);
  DIC_LIST* dic = set.context();
  ASSERT_NE(dic->a6, nullptr) << "the built set carries the digits' contour models";
  std::array<uint8_t, 8> params{};
  ASSERT_TRUE(builder_params(&params)) << "the builder's report names the matcher's parameters";
  // No trained rule program exists: the chain's rule run reads a program
  // that rejects every character, so the matcher alone decides.
  gctest::RuleContext rules("start s\norg 0x3000\ns: leaf 1");
  const DIC_LIST saved = *dic;
  dic->a1 = rules.dic()->a1;
  dic->a2 = rules.dic()->a2;
  dic->map[1] = rules.dic()->map[1];
  dic->map[2] = rules.dic()->map[2];

  struct Case {
    const char* what;
    bool dp;
    uint16_t record_flags;
  };
  const Case cases[] = {
      {"as built", false, 0},
      {"doubtful digits to the matcher", true, kRecordDpChain},
      {"every digit to the matcher", true, kRecordDpChain | kRecordConfirm},
  };
  for (const dicbuild::HeldOutCheck& check : dicbuild::held_out_checks(dicbuild::Scope::kDigits, QUORREL_MNIST_FOLDER)) {
    if (check.member != "A3") continue;
    const std::vector<dicbuild::Sample> samples = dicbuild::held_out_samples(check);
    ASSERT_FALSE(samples.empty());
    Tally built;
    for (const Case& c : cases) {
      SCOPED_TRACE(check.set + ": " + c.what);
      std::vector<uint8_t> a5;
      if (c.dp) {
        a5 = with_dp_chain(saved, c.record_flags, params);
        ASSERT_FALSE(a5.empty());
        dic->a5 = a5.data();
        dic->map[5].size = static_cast<uint32_t>(a5.size() + kDicHeaderSize);
      } else {
        dic->a5 = saved.a5;
        dic->map[5].size = saved.map[5].size;
      }
      const Tally t = read_digits(dic, check, samples);
      std::printf("[ dp chain ] %s, %s: %zu samples, %.2f %% right, %.2f %% substituted, %.2f %% rejected; "
                  "matcher asked %zu, its code promoted %zu\n",
                  check.set.c_str(), c.what, t.samples, t.pct(t.correct), t.pct(t.substituted), t.pct(t.rejected),
                  t.matched, t.promoted);
      if (!c.dp) {
        EXPECT_EQ(t.matched, 0u) << "the built set skips the DP step";
        built = t;
      } else if ((c.record_flags & kRecordConfirm) == 0) {
        // Only characters the reject test doubts are asked, and a code the
        // matcher answers saves them.
        EXPECT_LE(t.matched, built.rejected);
        EXPECT_LE(t.rejected, built.rejected);
        EXPECT_EQ(t.correct + t.substituted + t.rejected, t.samples);
      }
      if ((c.record_flags & kRecordConfirm) != 0) {
        EXPECT_GT(t.promoted, t.samples / 2) << "the matcher decides most digits";
      }
    }
  }
  *dic = saved;
}

}  // namespace
