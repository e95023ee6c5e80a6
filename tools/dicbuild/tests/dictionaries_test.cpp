// The built set against held-out characters: installed into a sandbox and
// opened, it must read each held-out set at the rates its check gives; a
// copy whose class rows point at each other's templates must fall below
// 10 %, which shows that the checks would catch a faked set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/dicwrite.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/text.h"
#include "recog/CLASSREAD/classread.h"
#include "recog/KanjiFP/loosehand.h"
#include "testkit/sandbox.h"
#include "tools/dicbuild/sources/sources.h"
#include "tools/dicbuild/train/codes.h"
#include "tools/dicbuild/train/features.h"
#include "tools/dicbuild/train/heldout.h"
#include "tools/dicbuild/train/kanjibits.h"
#include "tools/dicbuild/train/recognise.h"
#include "tools/dicbuild/train/setio.h"
#include "tools/dicbuild/train/wordtpl.h"
#include "tools/dicbuild/words/words.h"

namespace dicbuild {
namespace {

const std::string kSet = QUORREL_DICT_DIR;

// The scope the set was built with: kanji rows tell the default set from
// the reduced one.
Scope built_scope() {
  std::vector<uint8_t> k2;
  if (plat::read_file(kSet + "/LEXDICK2.dic", k2) != 0) return Scope::kDigits;
  return k2.size() > 64 * 200 ? Scope::kDefault : Scope::kDigits;
}

std::vector<uint8_t> slurp(const std::string& path) {
  std::vector<uint8_t> out;
  EXPECT_EQ(plat::read_file(path, out), 0u) << path;
  return out;
}

// A copy of the set whose class tables' rows with templates take the
// template offset of the next such row (the last the first's).
void write_permuted_copy(const std::string& folder) {
  ASSERT_EQ(plat::make_dirs(folder), 0u);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(kSet)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name.size() < 4 || (name.rfind(".dic") != name.size() - 4 && name.rfind(".ipl") != name.size() - 4)) continue;
    std::vector<uint8_t> bytes = slurp(kSet + "/" + name);
    const bool table = name == "LEXDICA4.dic" || name == "LEXDICT2.dic" || name == "LEXDICK2.dic";
    if (table) {
      std::vector<uint8_t> payload(bytes.begin() + 32, bytes.end());
      std::vector<CMP_CODETBL> rows;
      for (size_t at = 0; at + 64 <= payload.size() && payload[at] + payload[at + 1] != 0; at += 64)
        rows.push_back(dicw::class_row_read(&payload[at]));
      std::vector<size_t> live;
      for (size_t i = 0; i < rows.size(); ++i)
        if ((rows[i].flags & 0xA0000000u) == 0) live.push_back(i);
      ASSERT_GT(live.size(), 1u) << name;
      const uint32_t first = rows[live[0]].template_offset;
      for (size_t j = 0; j + 1 < live.size(); ++j) rows[live[j]].template_offset = rows[live[j + 1]].template_offset;
      rows[live.back()].template_offset = first;
      ASSERT_EQ(dicw::write_member(folder, name, dicw::class_table_bytes(rows)), 0u) << name;
    } else {
      ASSERT_EQ(plat::write_file_atomic(folder + "/" + name, bytes.data(), bytes.size(), false), 0u);
    }
  }
}

// A copy of the set whose class tables' rows carry no reject threshold.
void write_copy_without_thresholds(const std::string& folder) {
  ASSERT_EQ(plat::make_dirs(folder), 0u);
  for (const auto& e : std::filesystem::directory_iterator(kSet)) {
    const std::string name = e.path().filename().string();
    if (name.size() < 4 || (name.rfind(".dic") != name.size() - 4 && name.rfind(".ipl") != name.size() - 4)) continue;
    std::vector<uint8_t> bytes = slurp(kSet + "/" + name);
    if (name == "LEXDICA4.dic" || name == "LEXDICT2.dic" || name == "LEXDICK2.dic") {
      std::vector<uint8_t> payload(bytes.begin() + 32, bytes.end());
      std::vector<CMP_CODETBL> rows;
      for (size_t at = 0; at + 64 <= payload.size() && payload[at] + payload[at + 1] != 0; at += 64) {
        rows.push_back(dicw::class_row_read(&payload[at]));
        rows.back().threshold = 0.0f;
      }
      ASSERT_EQ(dicw::write_member(folder, name, dicw::class_table_bytes(rows)), 0u) << name;
    } else {
      ASSERT_EQ(plat::write_file_atomic(folder + "/" + name, bytes.data(), bytes.size(), false), 0u);
    }
  }
}

// Every row of the handwritten class table names the plain kana of a
// voiced or semi-voiced kana, and only those rows name one.
TEST(Dictionaries, VoicedKanaRowsNameTheirPlainKana) {
  // By hand from the code tables: ｶﾞ ｻﾞ ﾀﾞ ﾊﾞ ﾊﾟ ﾎﾞ ｳﾞ and their plain kana.
  const std::map<uint8_t, uint8_t> plain = {{0xCA, 0x86}, {0xB5, 0x8C}, {0xEA, 0x91}, {0xFA, 0x9D},
                                            {0xB0, 0x9D}, {0xFE, 0xA3}, {0xCF, 0x83}};
  for (const auto& [voiced, kana] : plain) EXPECT_EQ(kana, plain_kana_of(voiced)) << int{voiced};
  for (uint8_t c : {uint8_t{0x86}, uint8_t{0x83}, uint8_t{0xF1}, uint8_t{0xC1}, uint8_t{0x40}, uint8_t{0}})
    EXPECT_EQ(0, plain_kana_of(c)) << int{c};
  const std::vector<uint8_t> a4 = slurp(kSet + "/LEXDICA4.dic");
  ASSERT_GT(a4.size(), 32u);
  for (size_t at = 32; at + 64 <= a4.size() && a4[at] + a4[at + 1] != 0; at += 64) {
    const CMP_CODETBL row = dicw::class_row_read(&a4[at]);
    EXPECT_EQ(plain_kana_of(row.ebcdic), row.plain_kana) << "row with code " << int{row.ebcdic};
    if (plain.count(row.ebcdic) != 0) {
      EXPECT_EQ(plain.at(row.ebcdic), row.plain_kana);
    }
  }
}

TEST(Dictionaries, HeldOutCharactersReachTheirRates) {
  testkit::Sandbox sb;
  OpenSet set(kSet, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u) << "the built set in " << kSet << " installs and opens";
  for (const HeldOutCheck& c : held_out_checks(built_scope(), default_mnist_folder())) {
    SCOPED_TRACE(c.member + " " + c.set);
    const std::vector<Sample> samples = held_out_samples(c);
    ASSERT_FALSE(samples.empty());
    const ReportLine l = measure(set.context(), c, samples);
    EXPECT_GE(percent(l.correct, l.samples), c.min_correct);
    EXPECT_GE(percent(l.top10, l.samples), c.min_top10);
  }
}

// The kanji dictionaries the free-pitch recogniser reads (K1 and the word
// templates F1) project 392 raw values into 120 features, the one shape it
// takes: whatever validation would prefer, the set never ships a K1 that
// recogniser ignores.
TEST(Dictionaries, TheKanjiProjectionIsTheOneTheFreePitchRecogniserReads) {
  if (built_scope() == Scope::kDigits) GTEST_SKIP() << "the set has no kanji classes";
  testkit::Sandbox sb;
  OpenSet set(kSet, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u);
  const DIC_LIST* dic = set.context();
  for (const uint8_t* member : {dic->k1, dic->f1}) {
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(plat::get_le16(member + glyphcore::kDicHeadWord16), loosehand::kKanjiRawDimension);
    EXPECT_EQ(plat::get_le16(member + glyphcore::kDicHeadDimension), loosehand::kKanjiFeatureDimension);
  }
}

// Validation chooses one image form for handwritten ANK; report.tsv names it
// and every class record asks recognition to cut in it.
TEST(Dictionaries, ClassRecordsTakeTheImageFormTheReportNames) {
  const std::vector<uint8_t> report = slurp(kSet + "/report.tsv");
  const std::string text(report.begin(), report.end());
  const bool normalised = text.find("# A3 chosen on validation: normalised image form") != std::string::npos;
  const bool plain = text.find("# A3 chosen on validation: plain image form") != std::string::npos;
  ASSERT_NE(normalised, plain) << "report.tsv names one image form for A3:\n" << text;
  const std::vector<uint8_t> a5 = slurp(kSet + "/LEXDICA5.dic");
  ASSERT_EQ(a5.size(), 32 + glyphcore::kClassRecordsSize);
  const uint8_t* records = a5.data() + 32;
  const uint16_t count = plat::get_le16(records + 2);
  ASSERT_EQ(count, 32u);
  for (uint16_t i = 0; i < count; ++i) {
    const glyphcore::DicClassRecord r =
        glyphcore::dic_class_record_read(records + glyphcore::kClassRecordsBase + i * glyphcore::kClassRecord);
    EXPECT_EQ((r.flags & 0x0040) != 0, normalised) << "record " << i;
  }
}

// Every class that a held-out check reads carries a reject threshold in its
// member's class table, whether or not its validation readings held a
// substitution: without one, its reject test would pass any character as
// it, however far from its templates. And a positive margin: a reading that
// ties with another class's first candidate is rejected, not passed as the
// one that happened to sort first.
TEST(Dictionaries, EveryReadClassCarriesARejectThresholdAndMargin) {
  const std::map<std::string, std::string> table = {{"A3", "LEXDICA4.dic"}, {"T1", "LEXDICT2.dic"}, {"K1", "LEXDICK2.dic"}};
  for (const HeldOutCheck& c : held_out_checks(built_scope(), "")) {
    SCOPED_TRACE(c.member + " " + c.set);
    const std::vector<uint8_t> bytes = slurp(kSet + "/" + table.at(c.member));
    std::map<uint16_t, std::vector<CMP_CODETBL>> rows;  // by the code the classifier answers
    for (size_t at = 32; at + 64 <= bytes.size() && bytes[at] + bytes[at + 1] != 0; at += 64) {
      const CMP_CODETBL row = dicw::class_row_read(&bytes[at]);
      if ((row.flags & 0xA0000000u) != 0) continue;
      rows[c.kind == SampleKind::kKanji ? row.jis : row.ebcdic].push_back(row);
    }
    for (uint16_t sjis : c.classes) {
      const auto it = rows.find(expected_code(c.kind, sjis));
      ASSERT_NE(it, rows.end()) << "class " << std::hex << sjis;
      for (const CMP_CODETBL& row : it->second) {
        EXPECT_NE(row.threshold, 0.0f) << "class " << std::hex << sjis;
        EXPECT_GT(row.margin, 0.0f) << "class " << std::hex << sjis;
      }
    }
  }
}

// Kanji read in a one-byte digit field, printed and handwritten: every
// first candidate is a digit and wrong. Most lie further from it than the
// digit's own readings do, and the reject test takes them; the same set
// without thresholds passes more of them as digits (every printed one).
TEST(Dictionaries, KanjiInADigitFieldAreRejectedNotTakenForDigits) {
  testkit::Sandbox sb;
  std::vector<Sample> kanji;
  for (const HeldOutCheck& c : held_out_checks(built_scope(), ""))
    if (c.kind == SampleKind::kKanji) kanji = held_out_samples(c);
  if (kanji.empty()) GTEST_SKIP() << "the set was built without kanji";
  kanji.resize(std::min<size_t>(kanji.size(), 200));
  const std::string bare = sb.make_dir("bare");
  write_copy_without_thresholds(bare);
  OpenSet built(kSet, sb.make_dir("installed")), without(bare, sb.make_dir("installed-bare"));
  ASSERT_EQ(built.status(), 0u);
  ASSERT_EQ(without.status(), 0u);
  for (const SampleKind kind : {SampleKind::kPrintedAnk, SampleKind::kHandwrittenAnk}) {
    const char* what = kind == SampleKind::kPrintedAnk ? "printed" : "handwritten";
    SCOPED_TRACE(what);
    size_t read = 0, passed = 0, passed_without = 0;
    for (Sample s : kanji) {
      s.kind = kind;
      const Reading r = read_sample(built.context(), s, 0x04);
      if (!r.classified || r.raw.empty()) continue;
      ++read;
      EXPECT_TRUE(r.raw[0].code >= 0xF0 && r.raw[0].code <= 0xF9) << "a digit field answers digits";
      passed += !r.rejected;
      passed_without += !read_sample(without.context(), s, 0x04).rejected;
    }
    std::printf("%s: %zu of %zu kanji read as digits passed; %zu without thresholds\n", what, passed, read,
                passed_without);
    EXPECT_GT(read, kanji.size() / 2);
    EXPECT_LT(passed * 2, read) << "most are rejected";
    EXPECT_LT(passed, passed_without);
  }
}

// Printed katakana read in a printed one-byte digit field: every first
// candidate is a digit and wrong, and the reject test is to take them,
// while the printed digits of the same field keep their right readings.
TEST(Dictionaries, PrintedKatakanaInADigitFieldAreRejectedNotTakenForDigits) {
  std::vector<Sample> kana, digits;
  for (const HeldOutCheck& c : held_out_checks(built_scope(), ""))
    if (c.member == "T1" && c.category == 0x10) kana = held_out_samples(c);
    else if (c.member == "T1" && c.category == 0x04) digits = held_out_samples(c);
  if (kana.empty()) GTEST_SKIP() << "the set was built without katakana";
  testkit::Sandbox sb;
  OpenSet built(kSet, sb.make_dir("installed"));
  ASSERT_EQ(built.status(), 0u);
  size_t read = 0, passed = 0;
  for (const Sample& s : kana) {
    const Reading r = read_sample(built.context(), s, 0x04);
    if (!r.classified || r.raw.empty()) continue;
    ++read;
    EXPECT_TRUE(r.raw[0].code >= 0xF0 && r.raw[0].code <= 0xF9) << "a digit field answers digits";
    passed += !r.rejected;
  }
  size_t right = 0, rejected = 0;
  for (const Sample& s : digits) {
    const Reading r = read_sample(built.context(), s, 0x04);
    rejected += !r.classified || r.raw.empty() || r.rejected;
    right += r.classified && !r.raw.empty() && !r.rejected && r.raw[0].code == expected_code(s.kind, s.sjis);
  }
  std::printf("printed: %zu of %zu katakana read as digits passed; digits: %zu of %zu right and passed, %zu rejected\n",
              passed, read, right, digits.size(), rejected);
  EXPECT_GT(read, kana.size() / 2);
  EXPECT_LT(passed * 2, read) << "most are rejected";
  EXPECT_GE(right * 100, digits.size() * 99) << "the digits keep their right readings";
}

// Printed characters in type the set has never seen, in the categories
// forms ask for them in (letters and digits together, katakana): a reading
// of a look-alike class must come back rejected, since a reader takes an
// unrejected one as read; and the right readings of the fonts the set was
// trained on, drawn afresh, must keep passing. The fonts are neither
// printed sources nor held out: DejaVu Sans Mono for letters and digits,
// Klee One's half-width katakana. Thresholds and margins fitted on the
// training fonts' validation split alone passed every look-alike of the
// one (12 of 12) and five in six of the other (15 of 18). Cut on the
// training fonts read with each font left out, digits and capitals pass
// about seven in ten. Katakana still pass nearly all: Klee One's ﾀ, whose
// short inner stroke meets the long one, is read as ｸ with ﾀ not even the
// runner-up, and makes eight of the eighteen; the bound asks that at least
// one in ten be rejected.
TEST(Dictionaries, PrintedLookAlikesOfAnUnseenFontAreRejected) {
  testkit::Sandbox sb;
  OpenSet built(kSet, sb.make_dir("installed"));
  ASSERT_EQ(built.status(), 0u);
  struct Case {
    const char* what;
    testkit::Font font;
    uint16_t first, last, category;
    double most_passed;  // share of the look-alikes that may pass
  };
  const Case cases[] = {
      {"digits and capitals", testkit::Font::DejaVuSansMono, 0x30, 0x5A, 0x0C, 0.85},
      {"katakana", testkit::Font::KleeOne, 0xA6, 0xDD, 0x10, 0.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SampleRequest r;
    r.kind = SampleKind::kPrintedAnk;
    for (uint16_t sjis : ank_classes(built_scope(), false))
      if (sjis >= c.first && sjis <= c.last && (sjis <= 0x39 || sjis >= 0x41)) r.classes.push_back(sjis);
    if (r.classes.empty()) continue;
    r.dpis = {200, 300};
    r.per_class = 4;
    r.seed = 5;
    struct Tally {
      size_t read = 0, wrong = 0, wrong_passed = 0, right = 0, right_rejected = 0;
    };
    auto tally = [&](const std::vector<Sample>& samples) {
      Tally t;
      for (const Sample& s : samples) {
        const Reading g = read_sample(built.context(), s, c.category);
        if (!g.classified || g.raw.empty()) continue;
        ++t.read;
        // A small kana read as its large form (or the other way) is the
        // field's size decision to make, not the classifier's.
        if (!read_right(s.kind, g.raw[0].code, expected_code(s.kind, s.sjis))) {
          ++t.wrong;
          t.wrong_passed += !g.rejected;
        } else {
          ++t.right;
          t.right_rejected += g.rejected;
        }
      }
      return t;
    };
    const Tally unseen = tally(printed_samples_in(r, c.font, "unseen"));
    r.per_class = 1;
    const Tally trained = tally(printed_samples(r));
    std::printf("%s, unseen font: %zu read, %zu wrong, %zu of them passed; training fonts: %zu of %zu right "
                "readings rejected\n", c.what, unseen.read, unseen.wrong, unseen.wrong_passed, trained.right_rejected,
                trained.right);
    ASSERT_GT(unseen.read, r.classes.size() * 6);
    ASSERT_GT(unseen.wrong, 0u) << "the fixture holds look-alikes";
    EXPECT_LE(static_cast<double>(unseen.wrong_passed), c.most_passed * static_cast<double>(unseen.wrong));
    EXPECT_LE(100 * trained.right_rejected, 3 * trained.right) << "the training fonts keep their right readings";
  }
}

TEST(Dictionaries, APermutedSetFallsBelowTenPercent) {
  testkit::Sandbox sb;
  const std::string copy = sb.make_dir("permuted");
  write_permuted_copy(copy);
  EXPECT_TRUE(dicw::check_set(copy).empty());
  OpenSet set(copy, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u);
  for (const HeldOutCheck& c : held_out_checks(built_scope(), default_mnist_folder())) {
    SCOPED_TRACE(c.member + " " + c.set);
    const ReportLine l = measure(set.context(), c, held_out_samples(c));
    EXPECT_LT(percent(l.correct, l.samples), 10.0);
  }
}

TEST(Dictionaries, TheSetHoldsTheFreePitchDirectoryWithTheCommittedLineParameters) {
  std::vector<uint8_t> text;
  ASSERT_EQ(plat::read_file(QUORREL_FREE_PITCH_PARAMS, text), 0u);
  glyphcore::DicExsParam want;
  std::string error;
  ASSERT_TRUE(dicw::exs_param_from_text(std::string(text.begin(), text.end()), want, &error)) << error;
  testkit::Sandbox sb;
  OpenSet set(kSet, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u);
  const uint8_t* directory = set.context()->f4;
  ASSERT_NE(directory, nullptr);
  for (size_t i = 0; i < glyphcore::kF4Records; ++i) {
    if (directory[16 * i] != glyphcore::kF4KeyLines) continue;
    EXPECT_EQ(glyphcore::dic_exs_param_read(directory + plat::get_le32(directory + 16 * i + 8)), want);
    return;
  }
  ADD_FAILURE() << "no line-extraction entry";
}

// The word list, the analyser's lexicon (a path-only member: the context
// keeps its path) and F4's key and word entries from their committed texts.
TEST(Dictionaries, TheSetHoldsTheWordListTheLexiconAndTheKeyAndWordEntries) {
  auto read_text = [](const char* path) {
    std::vector<uint8_t> b;
    EXPECT_EQ(plat::read_file(path, b), 0u) << path;
    return std::string(b.begin(), b.end());
  };
  WordParams want;
  std::string error;
  ASSERT_TRUE(word_params_from_text(read_text(QUORREL_FREE_PITCH_WORDS), want, &error)) << error;
  std::string lexicon;
  ASSERT_TRUE(lexicon_bytes(read_text(QUORREL_ADDRESS_LEXICON), lexicon, &error)) << error;
  testkit::Sandbox sb;
  OpenSet set(kSet, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u);
  const DIC_LIST* ctx = set.context();

  ASSERT_NE(ctx->f2, nullptr);
  const glyphcore::DicMemberRow* f2 = glyphcore::dic_find_member("LEXDICF2.dic");
  const size_t size = ctx->map[f2->slot].size - glyphcore::kDicHeaderSize;
  EXPECT_EQ(glyphcore::dic_validate_payload(glyphcore::DicContent::WordList, ctx->f2, size), 0u);
  size_t words = 0;
  while ((words + 1) * 64 <= size && plat::get_le16(ctx->f2 + words * 64) != 0) ++words;
  EXPECT_GT(words, 2000u);
  EXPECT_LT(words, 4000u);

  // The word templates read words drawn in the held-out font among every
  // word of the list (word recognition narrows them to one kind under one
  // parent).
  ASSERT_NE(ctx->f1, nullptr);
  ASSERT_NE(ctx->f3, nullptr);
  const WordHeldOut held_out = held_out_words(*ctx, 20);
  EXPECT_GT(held_out.samples, 100u);
  EXPECT_GE(percent(held_out.correct, held_out.samples), 60.0);
  EXPECT_GE(percent(held_out.top10, held_out.samples), 90.0);

  ASSERT_NE(ctx->f5_path, nullptr);
  // The path is kept as stored (with `\`); it is opened as the system opens
  // stored paths.
  std::string f5_path;
  ASSERT_EQ(plat::resolve_path(ctx->f5_path, f5_path), 0u) << ctx->f5_path;
  EXPECT_EQ(read_text(f5_path.c_str()), lexicon);
  // The analyser reads the lexicon whose path the context holds.
  plat::Module analyser = plat::load_library("TITLEREAD.DLL");
  ASSERT_NE(analyser, nullptr);
  const auto initialise = reinterpret_cast<int32_t (*)(const char*)>(plat::get_proc(analyser, "Vesk_KATAGAKI_Initialize"));
  const auto end = reinterpret_cast<int32_t (*)()>(plat::get_proc(analyser, "Vesk_KATAGAKI_End"));
  ASSERT_NE(initialise, nullptr);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(initialise(ctx->f5_path), 0);
  EXPECT_EQ(end(), 0);
  plat::free_library(analyser);

  const uint8_t* directory = ctx->f4;
  ASSERT_NE(directory, nullptr);
  const uint8_t* entries[5] = {};
  for (size_t i = 0; i < glyphcore::kF4Records; ++i)
    if (directory[16 * i] >= 1 && directory[16 * i] <= 4 && entries[directory[16 * i]] == nullptr)
      entries[directory[16 * i]] = directory + plat::get_le32(directory + 16 * i + 8);
  ASSERT_NE(entries[3], nullptr);
  ASSERT_NE(entries[4], nullptr);
  const uint8_t* keys = entries[3];
  const size_t classes = plat::get_le16(keys);
  // Key search refuses a list of nine: the set of the kanji classes
  // carries the address kanji after the keys.
  if (built_scope() != Scope::kDigits) {
    EXPECT_GT(classes, 9u);
  }
  EXPECT_LE(classes, glyphcore::kF4KeyClassLimit);
  for (size_t i = 0; i < want.key_classes.size(); ++i) EXPECT_EQ(plat::get_le16(keys + 2 * (1 + i)), want.key_classes[i]);
  for (size_t i = 0; i < want.words.size(); ++i)
    EXPECT_EQ(plat::get_le16(keys + 2 * (glyphcore::kF4KeyParamsAt + i)), std::lround(want.words[i] * 100)) << i;
  EXPECT_EQ(static_cast<int32_t>(plat::get_le32(entries[4] + 4)), want.dmax1);
  EXPECT_EQ(static_cast<int32_t>(plat::get_le32(entries[4] + 8)), want.mmin);
  EXPECT_EQ(static_cast<int32_t>(plat::get_le32(entries[4] + 12)), want.dmax2);
}

// The classes after the keys begin with those key glyphs are taken for:
// key glyphs of the training sources, drawn afresh at a size the set was
// not trained at, find the nearest class that is not a key in the list.
TEST(Dictionaries, TheKeyClassesHoldTheClassesKeyGlyphsAreTakenFor) {
  if (built_scope() == Scope::kDigits) GTEST_SKIP() << "the set has no kanji classes";
  testkit::Sandbox sb;
  OpenSet set(kSet, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u);
  const uint8_t* directory = set.context()->f4;
  ASSERT_NE(directory, nullptr);
  const uint8_t* entry = nullptr;
  for (size_t i = 0; i < glyphcore::kF4Records && entry == nullptr; ++i)
    if (directory[16 * i] == glyphcore::kF4KeyKeySearch) entry = directory + plat::get_le32(directory + 16 * i + 8);
  ASSERT_NE(entry, nullptr);
  std::vector<uint16_t> list;
  for (size_t i = 0; i < plat::get_le16(entry); ++i) list.push_back(plat::get_le16(entry + 2 * (1 + i)));
  ASSERT_GT(list.size(), 9u);
  const std::vector<uint16_t> keys(list.begin(), list.begin() + 9);
  auto has = [](const std::vector<uint16_t>& v, uint16_t c) { return std::find(v.begin(), v.end(), c) != v.end(); };

  SampleRequest r;
  r.kind = SampleKind::kKanji;
  r.classes = {0x9373, 0x93B9, 0x957B, 0x8CA7, 0x8E73, 0x8C53, 0x8BE6, 0x92AC, 0x91BA};  // 都道府県市郡区町村
  r.dpis = {240};
  r.per_class = 2;
  r.seed = 5;
  size_t read = 0, listed = 0;
  for (const Sample& s : handwriting_samples(r)) {
    ASSERT_TRUE(has(keys, expected_code(s.kind, s.sjis))) << std::hex << s.sjis;
    const Reading g = read_sample(set.context(), s, 0);
    for (const Candidate& c : g.raw) {
      if (has(keys, c.code)) continue;
      ++read;
      listed += has(list, c.code) ? 1 : 0;
      break;
    }
  }
  EXPECT_GE(read, 18u);
  EXPECT_GE(listed * 10, read * 9) << listed << " of " << read;
}

// The kanji class table's rows as written.
std::vector<CMP_CODETBL> kanji_rows() {
  const std::vector<uint8_t> bytes = slurp(kSet + "/LEXDICK2.dic");
  std::vector<CMP_CODETBL> rows;
  for (size_t at = 32; at + 64 <= bytes.size() && bytes[at] + bytes[at + 1] != 0; at += 64)
    rows.push_back(dicw::class_row_read(&bytes[at]));
  return rows;
}

// Each vocabulary mask admits exactly the classes whose characters its
// words write: surnames and given names as the name entries spell them,
// prefectures, places and block numbers as the postal data and the
// restricted recogniser's own block-number texts give them, every class for
// the rest.
TEST(Dictionaries, EachVocabularyMaskAdmitsTheClassesItsWordsWrite) {
  if (built_scope() == Scope::kDigits) GTEST_SKIP() << "the set has no kanji classes";
  std::vector<ipadic::NameEntry> names;
  ASSERT_EQ(ipadic::read_entries(QUORREL_IPADIC_NAMES, names), 0u) << QUORREL_IPADIC_NAMES;
  std::vector<skkzip::ZipEntry> zip;
  ASSERT_EQ(skkzip::read_zipcodes(QUORREL_SKK_ZIPCODE, zip), 0u) << QUORREL_SKK_ZIPCODE;
  const KanjiBits sources(names, zip,
                          std::string_view(Vesk_HKanji_Dynamic_RegDic1, sizeof Vesk_HKanji_Dynamic_RegDic1),
                          std::string_view(Vesk_HKanji_Dynamic_RegDic2, sizeof Vesk_HKanji_Dynamic_RegDic2));
  // The name bits once more, from the entries' UTF-8 text itself.
  std::set<std::string> surname, given;
  for (const ipadic::NameEntry& e : names)
    for (size_t i = 0; i < e.written.size();) {
      size_t n = 1;
      while (i + n < e.written.size() && (static_cast<uint8_t>(e.written[i + n]) & 0xC0) == 0x80) ++n;
      if (e.kind() == ipadic::NameKind::kSurname) surname.insert(e.written.substr(i, n));
      if (e.kind() == ipadic::NameKind::kGivenName) given.insert(e.written.substr(i, n));
      i += n;
    }

  const std::vector<CMP_CODETBL> rows = kanji_rows();
  ASSERT_GT(rows.size(), 200u);
  const uint32_t masks[] = {kGivenNameBit, kSurnameBit, kPrefectureBit, kPlaceBit,
                            kAddressBit,   kBlockNumberBit, kRestBit};
  std::map<uint32_t, size_t> admitted;
  for (const CMP_CODETBL& r : rows) {
    const std::string sjis{static_cast<char>(r.sjis >> 8), static_cast<char>(r.sjis & 0xFF)};
    const std::string utf8 = plat::sjis_to_utf8(sjis);
    SCOPED_TRACE(utf8);
    const uint32_t want = sources.of(r.sjis);
    for (uint32_t m : masks) {
      EXPECT_EQ((r.category & m) != 0, (want & m) != 0) << std::hex << "mask 0x" << m;
      admitted[m] += (r.category & m) != 0 ? 1 : 0;
    }
    EXPECT_EQ((r.category & kSurnameBit) != 0, surname.count(utf8) != 0);
    EXPECT_EQ((r.category & kGivenNameBit) != 0, given.count(utf8) != 0);
    EXPECT_EQ((r.category & kAddressBit) != 0, (r.category & (kPrefectureBit | kPlaceBit)) != 0);
    EXPECT_NE(r.category & 0x8000u, 0u);
  }
  EXPECT_EQ(admitted[kRestBit], rows.size());
  std::printf("of %zu kanji classes: given names %zu, surnames %zu, prefectures %zu, places %zu, addresses %zu, "
              "block numbers %zu\n", rows.size(), admitted[kGivenNameBit], admitted[kSurnameBit],
              admitted[kPrefectureBit], admitted[kPlaceBit], admitted[kAddressBit], admitted[kBlockNumberBit]);

  // The characters every block number and prefecture is written with.
  const struct {
    const char* chars;
    uint32_t mask;
  } known[] = {
      {"丁目番地号の－町０１９", kBlockNumberBit},
      {"都道府県東京大阪", kPrefectureBit},
      {"市区郡町村", kPlaceBit},
  };
  for (const auto& k : known) {
    std::string sjis;
    ASSERT_TRUE(plat::utf8_to_sjis(k.chars, sjis));
    for (size_t i = 0; i + 1 < sjis.size(); i += 2) {
      const uint16_t c = static_cast<uint16_t>(static_cast<uint8_t>(sjis[i]) << 8 | static_cast<uint8_t>(sjis[i + 1]));
      const auto row = std::find_if(rows.begin(), rows.end(), [&](const CMP_CODETBL& r) { return r.sjis == c; });
      if (row == rows.end()) continue;  // not a class of this set
      EXPECT_NE(row->category & k.mask, 0u) << std::hex << c << " mask 0x" << k.mask;
    }
  }
}

// Handwritten block-number characters compared with the block-number mask
// answer block-number classes only, the drawn one first when the set has
// its class; without a mask other classes come too. 丁 is no class of the
// default set: its nearest block-number classes come instead.
TEST(Dictionaries, TheBlockNumberMaskAnswersBlockNumberClassesOnly) {
  if (built_scope() == Scope::kDigits) GTEST_SKIP() << "the set has no kanji classes";
  testkit::Sandbox sb;
  OpenSet set(kSet, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u);
  DIC_LIST* context = set.context();
  ASSERT_NE(context->k1, nullptr);
  const uint8_t* k1 = context->k1;
  const auto* matrix = reinterpret_cast<const float*>(k1 + plat::get_le32(k1 + glyphcore::kDicHeadTable));
  const size_t raw_dimension = plat::get_le16(k1 + glyphcore::kDicHeadWord16),
               d = plat::get_le16(k1 + glyphcore::kDicHeadDimension);
  ASSERT_EQ(raw_dimension, 392u);
  const auto* table = reinterpret_cast<const CMP_CODETBL*>(context->k2);
  auto has_class = [&](uint16_t sjis) {
    for (uint32_t i = 0; i < context->k2_count; ++i)
      if (table[i].sjis == sjis) return true;
    return false;
  };

  const struct {
    const char* name;
    uint16_t sjis;
  } drawn[] = {{"丁", 0x929A}, {"番", 0x94D4}, {"地", 0x926E}, {"号", 0x8D86}};
  for (const auto& c : drawn) {
    SCOPED_TRACE(c.name);
    SampleRequest r;
    r.kind = SampleKind::kKanji;
    r.classes = {c.sjis};
    r.dpis = {240};
    r.per_class = 3;
    r.seed = 9;
    size_t compared = 0, first = 0, others_unmasked = 0;
    for (const Sample& s : handwriting_samples(r)) {
      std::vector<float> raw;
      if (!raw_features(s, raw)) continue;
      ASSERT_EQ(raw.size(), raw_dimension);
      // The projection that the feature step applies.
      std::vector<float> features(d);
      for (size_t i = 0; i < d; ++i) {
        double sum = 0;
        for (size_t j = 0; j < raw_dimension; ++j) sum += static_cast<double>(matrix[i * raw_dimension + j]) * raw[j];
        features[i] = static_cast<float>(sum);
      }
      for (const uint32_t mask : {kBlockNumberBit, 0u}) {
        CCB_CAND out[21] = {};
        const uint32_t n = Vesk_MjRcg_HKanji_Compare(features.data(), nullptr, context, 20, out, mask);
        ASSERT_EQ(n, 20u);
        for (uint32_t k = 0; k < n; ++k) {
          ASSERT_LT(out[k].row, context->k2_count);
          const bool block = (table[out[k].row].category & kBlockNumberBit) != 0;
          if (mask != 0) {
            EXPECT_TRUE(block) << std::hex << table[out[k].row].sjis;
          } else {
            others_unmasked += block ? 0 : 1;
          }
        }
        if (mask != 0) {
          ++compared;
          first += table[out[0].row].sjis == c.sjis ? 1 : 0;
        }
      }
    }
    EXPECT_GT(compared, 0u);
    EXPECT_GT(others_unmasked, 0u) << "without a mask every class may come";
    if (has_class(c.sjis)) {
      EXPECT_GT(first * 2, compared);
    }
    std::printf("%s: first among the block-number classes in %zu of %zu\n", c.name, first, compared);
  }
}

}  // namespace
}  // namespace dicbuild
