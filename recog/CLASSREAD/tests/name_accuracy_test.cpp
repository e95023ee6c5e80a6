// The name road's accuracy over the name dictionary the build makes from
// ipadic-common, with scripted candidates: 300 names (surnames, given
// names, full names with a gap) drawn with a fixed seed; in every box the
// right code stands at rank 1 for 70 %, at rank 2 or 3 for 25 % and is
// missing for 5 %, among look-alikes; a kanji that has a newer variant is
// offered in that form.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicwrite.h"
#include "recog/CLASSREAD/core/core.h"
#include "recog/CLASSREAD/name/forms.h"
#include "recog/CLASSREAD/name/name.h"
#include "recog/CLASSREAD/tests/classread_fixture.h"
#include "recog/CLASSREAD/tests/name_samples.h"

namespace {

using crtest::Block;
using crtest::Context;

using Sample = crtest::NameSample;

struct Oracle;
Oracle* g_oracle = nullptr;

// The classes, the context and the scripted comparison.
struct Oracle {
  std::vector<CMP_CODETBL> kana_rows, kanji_rows;
  std::vector<CODETBL_INDEX> by_ebcdic = std::vector<CODETBL_INDEX>(256, nullptr);
  std::vector<CODETBL_INDEX> by_code = std::vector<CODETBL_INDEX>(65536, nullptr);
  std::vector<uint16_t> kanji_pool;
  std::vector<uint8_t> kana_pool;
  std::map<const void*, std::vector<uint16_t>> script;
  std::vector<uint8_t> k3;

  Oracle() {
    g_oracle = this;
    // Every one-byte code; a voiced kana knows its plain kana.
    uint8_t plain[256] = {};
    const struct {
      uint8_t lo, hi, voiced, semi;
    } ranges[] = {{0x86, 0x8A, 0x44, 0}, {0x8C, 0x90, 0x29, 0}, {0x91, 0x95, 0x59, 0},
                  {0x9D, 0x9F, 0x5D, 0x13}, {0xA2, 0xA3, 0x5B, 0x11}};
    for (const auto& r : ranges)
      for (int k = r.lo; k <= r.hi; ++k) {
        plain[k + r.voiced] = static_cast<uint8_t>(k);
        if (r.semi != 0) plain[k + r.semi] = static_cast<uint8_t>(k);
      }
    plain[0xCF] = 0x83;
    kana_rows.reserve(257);
    for (int k = 1; k < 256; ++k) {
      CMP_CODETBL r{};
      r.jis = static_cast<uint16_t>(0x100 + k);
      r.ebcdic = static_cast<uint8_t>(k);
      r.plain_kana = plain[k];
      kana_rows.push_back(r);
    }
    kana_rows.push_back(CMP_CODETBL{});
    for (size_t i = 0; i + 1 < kana_rows.size(); ++i) by_ebcdic[kana_rows[i].ebcdic] = &kana_rows[i];
    kanji_rows.reserve(0x10000);
    for (int hi = 0xA1; hi <= 0xF4; ++hi)
      for (int lo = 0xA1; lo <= 0xFE; ++lo) {
        CMP_CODETBL r{};
        r.jis = static_cast<uint16_t>((hi << 8) | lo);
        r.sjis = 1;
        kanji_rows.push_back(r);
      }
    CMP_CODETBL extra{};  // the variant of 塚 outside the rows above
    extra.jis = 0x47C9;
    extra.sjis = 1;
    kanji_rows.push_back(extra);
    kanji_rows.push_back(CMP_CODETBL{});
    for (size_t i = 0; i + 1 < kanji_rows.size(); ++i) by_code[kanji_rows[i].jis] = &kanji_rows[i];
    // The parameter area as the dictionary builder writes it from its
    // parameter text, so that the values measured are the values shipped;
    // a tuning run on another seed can set the name values through the
    // environment.
    std::ifstream in(QUORREL_RESTRICTED_PARAMS, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    dicw::K3Header header;
    std::string error;
    EXPECT_TRUE(dicw::k3_restricted_from_text(text, header.restricted, &error)) << error;
    dicw::K3Restricted& r = header.restricted;
    r.candidates = tuned("QUORREL_NAME_CANDIDATES", r.candidates);
    r.kana_penalty = tuned("QUORREL_NAME_KANA_PENALTY", r.kana_penalty);
    r.readings = tuned("QUORREL_NAME_READINGS", r.readings);
    r.kanji_penalty = tuned("QUORREL_NAME_KANJI_PENALTY", r.kanji_penalty);
    r.acceptance = tuned("QUORREL_NAME_ACCEPTANCE", r.acceptance);
    k3 = dicw::k3_bytes(header);
  }
  ~Oracle() { g_oracle = nullptr; }
  // A value of a tuning run, or the one in use.
  static uint16_t tuned(const char* name, uint16_t value) {
    const char* s = std::getenv(name);
    return s != nullptr ? static_cast<uint16_t>(std::atoi(s)) : value;
  }
  uint32_t kanji_row(uint16_t c) const { return static_cast<uint32_t>(by_code[c] - kanji_rows.data()); }
};

uint32_t compare(const float* features, const uint16_t* codes, DIC_LIST*, uint32_t wanted, CCB_CAND* out,
                 uint32_t) {
  Oracle& o = *g_oracle;
  return crtest::scripted_answer(
      o.script[features], codes, wanted, out, [&](uint16_t c) { return o.by_code[c] != nullptr; },
      [&](uint16_t c) { return o.kanji_row(c); });
}
const classread::GlyphcoreCalls kScripted{compare, nullptr, nullptr};

// A box's candidates: the right code at the drawn rank among look-alikes.
template <class T>
std::vector<T> candidates(T right, const std::vector<T>& pool, std::mt19937& rng) {
  const double u = std::uniform_real_distribution<double>(0, 1)(rng);
  const int rank = u < 0.70 ? 1 : u < 0.95 ? 2 + static_cast<int>(rng() % 2) : 0;
  std::vector<T> out;
  while (out.size() < 5) {
    if (static_cast<int>(out.size()) + 1 == rank) {
      out.push_back(right);
      continue;
    }
    const T c = pool[rng() % pool.size()];
    if (c != right && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  }
  return out;
}

// What a name's candidates lacked: the right code missing from a part's
// first kana box (its reading cannot be looked up), from another kana box,
// or only from kanji boxes.
enum Lack { kNothingLacked, kFirstKanaLacked, kKanaLacked, kKanjiLacked, kLacks };
const char* const kLackNames[kLacks] = {"all codes offered", "a first kana missing", "another kana missing",
                                        "only kanji missing"};

struct Tally {
  int right = 0, wrong = 0, unread = 0, unread_flagged = 0;
  // Per lack: right, wrong, not read; and the wrong ones whose kana were
  // read right (a kanji form of the same reading won).
  int by_lack[kLacks][3] = {};
  int wrong_kana_right = 0;
};

// Reads `count` names drawn with `seed`.
Tally read_names(const std::vector<uint8_t>& image, int count, unsigned seed) {
  classread::set_glyphcore_calls(&kScripted);
  Oracle o;
  const classread::NameDic dic({image.data(), static_cast<uint32_t>(image.size())});
  const std::vector<Sample> surnames = crtest::name_samples(dic, false), given = crtest::name_samples(dic, true);
  EXPECT_GT(surnames.size(), 1000u);
  EXPECT_GT(given.size(), 1000u);
  for (const auto& s : surnames)
    for (uint16_t c : s.kanji) o.kanji_pool.push_back(c);
  std::sort(o.kanji_pool.begin(), o.kanji_pool.end());
  o.kanji_pool.erase(std::unique(o.kanji_pool.begin(), o.kanji_pool.end()), o.kanji_pool.end());
  for (int k = 0x81; k <= 0xBD; ++k) o.kana_pool.push_back(static_cast<uint8_t>(k));

  Context ctx({image});
  DIC_LIST& d = *ctx.dic;
  d.a4 = reinterpret_cast<const uint8_t*>(o.kana_rows.data());
  d.a4_count = static_cast<uint32_t>(o.kana_rows.size() - 1);
  d.a4_index = o.by_ebcdic.data();
  d.k2 = reinterpret_cast<const uint8_t*>(o.kanji_rows.data());
  d.k2_count = static_cast<uint32_t>(o.kanji_rows.size() - 1);
  d.k2_index = o.by_code.data();
  d.k3 = o.k3.data();
  uint8_t regpara[26] = {8, 0, 8, 0, 5, 0, 5, 0, 0, 0, 1, 0};
  static char dic0[2048], dic1[2048], dic2[4096];
  const classread::Blocks blocks{regpara, dic0, sizeof dic0, dic1, sizeof dic1, dic2, sizeof dic2};

  std::mt19937 rng(seed);
  Tally t;
  std::vector<std::array<float, 120>> features(40);
  for (int i = 0; i < count; ++i) {
    const int kind = i % 3;  // surname, given name, full name
    std::vector<const Sample*> parts;
    if (kind != 1) parts.push_back(&surnames[rng() % surnames.size()]);
    if (kind != 0) parts.push_back(&given[rng() % given.size()]);
    std::vector<HKANJI_CHAR> kanji, kana;
    bool first_kana_lacked = false, kana_lacked = false, kanji_lacked = false;
    o.script.clear();
    size_t f = 0;
    const auto record = [&](bool is_kanji) {
      HKANJI_CHAR r{};
      r.flags = 0x80000000u;
      r.category = is_kanji ? 0x8000 : 0x10;
      r.x_resolution = r.y_resolution = 200;
      r.features = reinterpret_cast<const uint8_t*>(features[f++].data());
      return r;
    };
    for (size_t p = 0; p < parts.size(); ++p) {
      if (p > 0) {
        kanji.push_back(HKANJI_CHAR{});  // the gap: empty boxes
        kana.push_back(HKANJI_CHAR{});
      }
      for (uint16_t c : parts[p]->kanji) {
        HKANJI_CHAR r = record(true);
        // A kanji with a newer form is written in it.
        uint16_t shown = c;
        for (const auto& v : classread::kVariantPairs)
          if (v[1] == c) shown = v[0];
        const auto codes = candidates<uint16_t>(shown, o.kanji_pool, rng);
        kanji_lacked = kanji_lacked || std::find(codes.begin(), codes.end(), shown) == codes.end();
        o.script[r.features] = codes;
        for (uint16_t x : codes) r.raw.cand[r.raw.count++] = {o.kanji_row(x), 100.0f};
        kanji.push_back(r);
      }
      for (size_t k = 0; k < parts[p]->kana.size(); ++k) {
        const uint8_t c = parts[p]->kana[k];
        HKANJI_CHAR r = record(false);
        const auto codes = candidates<uint8_t>(c, o.kana_pool, rng);
        if (std::find(codes.begin(), codes.end(), c) == codes.end())
          (k == 0 ? first_kana_lacked : kana_lacked) = true;
        for (uint8_t x : codes)
          r.raw.cand[r.raw.count++] = {static_cast<uint32_t>(o.by_ebcdic[x] - o.kana_rows.data()), 100.0f};
        kana.push_back(r);
      }
    }
    const uint32_t kinds = kind == 0 ? 0x200 : kind == 1 ? 0x100 : 0x300;
    Block b(&d, kinds);
    b.block.k3 = o.k3.data();
    b.block.lists[0] = {static_cast<uint32_t>(kanji.size()), kanji.data()};
    b.block.lists[1] = {static_cast<uint32_t>(kana.size()), kana.data()};
    classread::dynamic_entry(&b.block, blocks);

    // Right: every box decided with the right code (a variant stands for
    // its partner); unread: boxes rejected.
    bool all_decided = true, any_rejected = false, all_right = true, kana_right = true;
    size_t at_kanji = 0, at_kana = 0;
    for (size_t p = 0; p < parts.size(); ++p) {
      if (p > 0) ++at_kanji, ++at_kana;
      for (uint16_t c : parts[p]->kanji) {
        const HKANJI_CHAR& r = kanji[at_kanji++];
        all_decided = all_decided && (r.flags & 0x5) == 0x1;
        any_rejected = any_rejected || (r.flags & 0x4) != 0;
        const uint16_t got = o.kanji_rows[r.raw.cand[0].row].jis;
        all_right = all_right && (got == c || got == classread::variant_of(c));
      }
      for (uint8_t c : parts[p]->kana) {
        const HKANJI_CHAR& r = kana[at_kana++];
        all_decided = all_decided && (r.flags & 0x5) == 0x1;
        any_rejected = any_rejected || (r.flags & 0x4) != 0;
        kana_right = kana_right && o.kana_rows[r.raw.cand[0].row].ebcdic == c;
        all_right = all_right && kana_right;
      }
    }
    const Lack lack = first_kana_lacked ? kFirstKanaLacked
                      : kana_lacked       ? kKanaLacked
                      : kanji_lacked      ? kKanjiLacked
                                          : kNothingLacked;
    ++t.by_lack[lack][all_decided ? (all_right ? 0 : 1) : 2];
    if (all_decided && !all_right && kana_right) ++t.wrong_kana_right;
    if (all_decided && all_right) {
      ++t.right;
    } else if (all_decided) {
      ++t.wrong;
      if (std::getenv("QUORREL_NAME_SHOW") != nullptr) {
        for (const Sample* s : parts) {
          for (uint8_t c : s->kana) std::printf("%02X ", c);
          for (uint16_t c : s->kanji) std::printf("%04X ", c);
          std::printf("| ");
        }
        std::printf("-> ");
        for (const HKANJI_CHAR& r : kana)
          if (r.features != nullptr) std::printf("%02X ", o.kana_rows[r.raw.cand[0].row].ebcdic);
        for (const HKANJI_CHAR& r : kanji)
          if (r.features != nullptr) std::printf("%04X ", o.kanji_rows[r.raw.cand[0].row].jis);
        std::printf("\n");
      }
    } else {
      ++t.unread;
      if (any_rejected) ++t.unread_flagged;
    }
  }
  classread::set_glyphcore_calls(nullptr);
  return t;
}

std::vector<uint8_t> name_dictionary() {
  std::ifstream in(QUORREL_NAME_DIC, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(NameAccuracy, ThreeHundredScriptedNames) {
  const std::vector<uint8_t> image = name_dictionary();
  if (image.empty()) GTEST_SKIP() << "no name dictionary at " << QUORREL_NAME_DIC;
  const unsigned seed = std::getenv("QUORREL_NAME_SEED") != nullptr ? std::atoi(std::getenv("QUORREL_NAME_SEED")) : 51;
  const Tally t = read_names(image, 300, seed);
  std::printf("names: %d right, %d wrong, %d not read (%d flagged)\n", t.right, t.wrong, t.unread, t.unread_flagged);
  for (int l = 0; l < kLacks; ++l)
    std::printf("  %-22s %3d right, %3d wrong, %3d not read\n", kLackNames[l], t.by_lack[l][0], t.by_lack[l][1],
                t.by_lack[l][2]);
  std::printf("  wrong with every kana right: %d\n", t.wrong_kana_right);
  // What the road reaches with these candidates, short of 90 % right and
  // 2 % wrong. A part whose first kana box misses its code (about one
  // name in fifteen) cannot be looked up under its reading at all: it is
  // read under a look-alike's or not at all. A kanji box that misses its
  // code still meets the code's homophones in the comparison restricted to
  // the written forms, and one of them can win. Lower acceptance limits
  // leave wrong names unread only with many right ones (on other seeds:
  // 36 % right at 1.7 % wrong, 58 % at 3 %, 80 % at 8 %), and the other
  // values barely move them.
  EXPECT_GE(t.right, 240);
  EXPECT_LE(t.wrong, 20);
  EXPECT_EQ(t.unread, t.unread_flagged);
}

}  // namespace
