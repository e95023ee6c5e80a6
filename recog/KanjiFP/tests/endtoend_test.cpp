// Free-pitch fields read through the recognition library's field driver
// with the real LOOSEHAND, the real CLASSREAD and the TITLEREAD stand-in
// loaded by name from one library folder, over the built dictionary set:
// the library as the driver loads it, and a
// plain and a name field written in a handwriting font, read to their
// field results. The character accuracy of each kind is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/fieldrcg.h"
#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/handoff.h"
#include "Moji_Recog/src/tests/fieldpage.h"
#include "recog/KanjiFP/tests/driverpage.h"
#include "Moji_Recog/src/tests/setcontext.h"
#include "Moji_Recog/src/tests/setsuite.h"
#include "platform/module.h"
#include "platform/text.h"
#include "testkit/boxaddress.h"
#include "testkit/glyph.h"
#include "testkit/testenv.h"
#include "tools/dicbuild/addrdic/addrdic.h"
#include "tools/skkzip/skkzip.h"

namespace {

using testkit::Env;
using loosehand::test::free_page;
using loosehand::test::free_page_with_group;
using loosehand::test::FreeGroupPage;
using loosehand::test::free_page_lines;
using loosehand::test::k2_drawable;
using loosehand::test::k2_kanji;

std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// A library folder with the real recognisers, the analyser stand-in and
// the mark library that reads overmark groups.
std::string library_folder() {
  const std::string dir = ::testing::TempDir() + "loosehand_e2e_" + test_name();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const char* lib : {"libloosehand.so", "libclassread.so", "libtitleread.so", "libmarksense.so"})
    std::filesystem::create_symlink(std::string(QUORREL_LIB_FOLDER) + "/" + lib, dir + "/" + lib);
  return dir;
}

// The recognition library's error records of the call: each status with
// the first code of the trace ring it carries.
std::vector<std::pair<uint32_t, uint32_t>> error_records() {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  uint32_t end = 0;
  std::memcpy(&end, logging_buffer + 16, 4);
  const uint8_t* ring = logging_buffer + 49184;
  for (uint32_t at = 0; at + 32 <= end && at < 0x4000;) {
    uint32_t size = 0, status = 0, first = 0;
    std::memcpy(&size, ring + at, 4);
    std::memcpy(&status, ring + at + 8, 4);
    if (size < 32) break;
    if (size >= 40) std::memcpy(&first, ring + at + 36, 4);
    out.emplace_back(status, first);
    at += size;
  }
  return out;
}

class FreePitchThroughTheDriver : public gctest::SetSuite {};

// The library as the driver loads it by name: its parameter word starts
// at 1 and its size export answers 4; a work area below the least refuses
// the request with its one trace entry.
TEST_F(FreePitchThroughTheDriver, TheLibraryLoadsByNameWithItsParameterWord) {
  Env dir("QUORREL_LIB_DIR", library_folder());
  plat::Module m = plat::load_library(kLoosehandLibrary);
  ASSERT_NE(m, nullptr);
  const auto* value = static_cast<const uint32_t*>(plat::get_proc(m, "Vesk_HKanji_Free_RegPara"));
  const auto size = reinterpret_cast<uint32_t (*)()>(plat::get_proc(m, "Vesk_HKanji_Free_SizeRegPara"));
  const auto entry = reinterpret_cast<HKanjiFreeFn>(plat::get_proc(m, kLoosehandEntry));
  ASSERT_TRUE(value != nullptr && size != nullptr && entry != nullptr);
  EXPECT_EQ(*value, 1u);
  EXPECT_EQ(size(), 4u);
  std::vector<uint8_t> work(888463), trace(kHKanjiTraceSize);
  HKANJI_DYNAMIC_BLOCK dyn{};
  HKANJI_FREE_BLOCK block{};
  block.dynamic = &dyn;
  block.work = work.data();
  block.work_size = static_cast<uint32_t>(work.size());
  block.trace = trace.data();
  block.trace_size = kHKanjiTraceSize;
  EXPECT_EQ(entry(&block), -1);
  uint32_t code = 0, next = 0;
  std::memcpy(&code, trace.data() + 4, 4);
  std::memcpy(&next, trace.data() + 12, 4);
  EXPECT_EQ(code, 0xA8002024u);
  EXPECT_EQ(next, 0u);
  plat::free_library(m);
}

// The parameter word as stored in the registry reaches the library at
// every pass: the pass binds LOOSEHAND anew and reads its block, so a
// stored 0 (no key sequences with towns or villages) holds for the next
// pass, and a stored 1 brings them back. The test keeps the library
// loaded between passes to see the word the pass left in it.
TEST_F(FreePitchThroughTheDriver, TheStoredParameterWordHoldsFromTheNextPass) {
  ASSERT_TRUE(set_->ok()) << set_->error();
  Env dir("QUORREL_LIB_DIR", library_folder());
  plat::Module m = plat::load_library(kLoosehandLibrary);
  ASSERT_NE(m, nullptr);
  auto* word = static_cast<uint32_t*>(plat::get_proc(m, "Vesk_HKanji_Free_RegPara"));
  ASSERT_NE(word, nullptr);
  HKEY root{};
  char path[520];
  ASSERT_EQ(Vesk_MojiRecog_GetRegPath_Parameters(&root, path, sizeof path), 1);
  const std::vector<uint16_t> kanji = k2_kanji(*set_->dic(), *font_, 5, 11);
  ASSERT_EQ(kanji.size(), 5u);
  for (const uint32_t stored : {0u, 1u, 0u}) {
    uint8_t bytes[4] = {static_cast<uint8_t>(stored), 0, 0, 0};
    uint32_t size = sizeof bytes;
    ASSERT_EQ(Reg_Operate(root, path, "Vesk_HKanji_Free_RegPara", REG_BINARY, bytes, &size, 'W'), 0u);
    *word = 7;  // neither value: the pass must write it
    auto page = free_page(kanji, *font_, 0x8400);
    ASSERT_TRUE(page != nullptr);
    std::memset(logging_buffer, 0, logging_buffer_size);
    EXPECT_EQ(field_rcg_cntl(page->list.data(), set_->dic(), page->ccbs.get(), page->results(), page->result_bytes,
                             nullptr),
              0u)
        << stored;
    EXPECT_EQ(*word, stored);
  }
  plat::free_library(m);
}

// The decided first codes of a reading's positions, in order.
std::vector<uint16_t> decided_codes(const gctest::FieldReading& reading) {
  std::vector<uint16_t> read;
  for (const gctest::ReadPosition& p : reading.positions)
    if (!p.blank && !p.rejected && !p.candidates.empty()) read.push_back(p.candidates[0].code);
  return read;
}

// Drawn characters found in the reading in order: the longest common
// subsequence, so a split or an extra character costs only itself.
size_t in_order(const std::vector<uint16_t>& drawn, const std::vector<uint16_t>& read) {
  std::vector<size_t> row(read.size() + 1, 0), next(read.size() + 1, 0);
  for (uint16_t d : drawn) {
    for (size_t j = 0; j < read.size(); ++j)
      next[j + 1] = d == read[j] ? row[j] + 1 : std::max(next[j], row[j + 1]);
    row.swap(next);
  }
  return row.back();
}

// Fields of kanji of the set, read through the driver: each call answers
// 0, what LOOSEHAND decided reaches the field result, and the positions
// it did not fill come back holding no character. The character accuracy
// of each kind is printed.
TEST_F(FreePitchThroughTheDriver, PlainAndNameFieldsReachTheirResults) {
  ASSERT_TRUE(set_->ok()) << set_->error();
  Env dir("QUORREL_LIB_DIR", library_folder());
  struct Case {
    const char* what;
    const char* property;
    uint32_t category;  // the pass hands categories that meet 0x003F0F00
  } cases[] = {
      {"plain (address and name bits)", "plain_characters_percent", 0x8500},
      {"name", "name_characters_percent", 0x8100},
  };
  constexpr int kFields = 10;
  // Fifty kanji spread over the class table, five to a field.
  const std::vector<uint16_t> all = k2_kanji(*set_->dic(), *font_, 5 * kFields, 7);
  ASSERT_EQ(all.size(), 5u * kFields);
  for (const Case& c : cases) {
    size_t drawn = 0, right = 0, fields_with_reading = 0;
    for (int field = 0; field < kFields; ++field) {
      const std::vector<uint16_t> kanji(all.begin() + 5 * field, all.begin() + 5 * field + 5);
      auto page = free_page(kanji, *font_, c.category);
      ASSERT_TRUE(page != nullptr);
      std::memset(logging_buffer, 0, logging_buffer_size);
      const uint32_t r = field_rcg_cntl(page->list.data(), set_->dic(), page->ccbs.get(), page->results(),
                                        page->result_bytes, nullptr);
      EXPECT_EQ(r, 0u) << c.what << " " << field;
      for (const auto& [status, first] : error_records())
        ADD_FAILURE() << c.what << " " << field << ": error record " << std::hex << status << ", trace " << first;
      const gctest::FieldReading reading = page->read(0);
      ASSERT_TRUE(reading.written) << c.what << " " << field;
      ASSERT_EQ(reading.positions.size(), 2 * kanji.size()) << c.what << " " << field;
      // Decided positions first, then only positions holding no character.
      std::vector<uint16_t> read;
      size_t at = 0;
      for (; at < reading.positions.size() && !reading.positions[at].blank; ++at)
        if (const gctest::ReadPosition& p = reading.positions[at]; !p.rejected && !p.candidates.empty())
          read.push_back(p.candidates[0].code);
      for (; at < reading.positions.size(); ++at)
        EXPECT_TRUE(reading.positions[at].blank) << c.what << " " << field << " position " << at;
      if (!read.empty()) ++fields_with_reading;
      drawn += kanji.size();
      right += in_order(kanji, read);
    }
    // Every field yields characters; how many are right is the recogniser's
    // accuracy, printed for the record.
    EXPECT_EQ(fields_with_reading, static_cast<size_t>(kFields)) << c.what;
    const double accuracy = 100.0 * static_cast<double>(right) / static_cast<double>(drawn);
    std::printf("%s: %zu of %zu characters read right through the driver (%.1f %%)\n", c.what, right, drawn,
                accuracy);
    RecordProperty(c.property, std::to_string(accuracy));
  }
}

// Addresses of the postal data written at free pitch on one to three lines
// (in turn: one line; the prefecture, then the rest; the prefecture, the
// municipality, then the rest), most with a block number and a building
// or care-of part after the place names, read through the driver with the
// real CLASSREAD over the address and postal-code dictionaries that the
// built Opalith.ini names, and the TITLEREAD stand-in. Every other address
// writes its prefecture's name in front of a printed 都 道 府 県 group in
// which the writer rings the prefecture's unit, read by the mark library
// as an overmark group chained to the field. Every call answers 0 without
// an error record, and the prefecture and municipality come back right (a
// group's unit included) for at least 70 % of them. The shares of
// prefectures and municipalities LOOSEHAND committed as whole words (each
// of their characters holding the word's one candidate) and the character
// accuracy are printed and recorded.
TEST(FreePitchAddressesThroughTheDriver, PrefectureAndMunicipalityComeBack) {
  std::vector<skkzip::ZipEntry> zip;
  if (std::string(QUORREL_SKK_ZIPCODE).empty() || skkzip::read_zipcodes(QUORREL_SKK_ZIPCODE, zip) != 0)
    GTEST_SKIP() << "no postal data: skkdic-extra is not installed";
  ASSERT_TRUE(std::filesystem::exists(QUORREL_BUILT_INI)) << "the build writes it (target address_dictionaries)";
  Env dir("QUORREL_LIB_DIR", library_folder());
  gctest::SetContext set(QUORREL_DICT_DIR, QUORREL_BUILT_INI);
  ASSERT_TRUE(set.ok()) << set.error();
  ASSERT_NE(set.dic()->dynamic[1], nullptr) << "the address dictionary did not open";
  const testkit::GlyphRenderer font(testkit::Font::Kiloji);
  const std::vector<uint16_t> k2 = k2_kanji(*set.dic(), font, 100000, 1);
  const std::set<uint16_t> known(k2.begin(), k2.end());
  const std::set<uint16_t> drawable = k2_drawable(*set.dic(), font);
  // Addresses of the set's kanji alone, a prefecture first, fixed order.
  std::vector<std::string> addresses;
  for (const skkzip::ZipEntry& e : zip) {
    if (e.addresses.size() != 1 || testkit::prefecture_length(e.addresses[0]) == 0) continue;
    const addrdic::Word w = addrdic::word_of(e.addresses[0]);
    if (w.size() < 5 || w.size() > 12) continue;
    if (std::all_of(w.begin(), w.end(), [&](uint16_t c) { return known.count(c) != 0; }))
      addresses.push_back(e.addresses[0]);
  }
  std::mt19937 rng(53);
  std::shuffle(addresses.begin(), addresses.end(), rng);
  addresses.resize(std::min<size_t>(addresses.size(), 100));
  ASSERT_GE(addresses.size(), 20u);
  // The municipality ends at its unit; a district's at its town or village.
  const uint16_t city = addrdic::word_of("市")[0], ward = addrdic::word_of("区")[0];
  const uint16_t town = addrdic::word_of("町")[0], village = addrdic::word_of("村")[0];
  const uint16_t district = addrdic::word_of("郡")[0];
  const addrdic::Word units = addrdic::word_of("都道府県");
  struct Tally {
    size_t fields = 0, right = 0, prefecture_words = 0, municipality_words = 0;
  } layouts[3], forms[2];
  size_t right = 0, characters = 0, characters_right = 0, with_block = 0, with_building = 0;
  size_t marks_right = 0;
  for (size_t index = 0; index < addresses.size(); ++index) {
    const std::string& a = addresses[index];
    SCOPED_TRACE(plat::sjis_to_utf8(a));
    addrdic::Word w = addrdic::word_of(a);
    size_t pref = static_cast<size_t>(testkit::prefecture_length(a));
    const bool grouped = index % 2 == 1;
    // The block number and the building or care-of part the boxed-address
    // generator draws for it, each written after the place names when the
    // set has a class for each of its characters and the font draws it
    // (the set has no katakana classes, so some buildings are left out);
    // with a group, the unit it marks.
    const testkit::BoxedAddress boxed = testkit::boxed_address(
        {"0000000", a}, static_cast<int>(grouped ? testkit::PrefectureForm::Overmark : testkit::PrefectureForm::Boxed),
        static_cast<uint32_t>(index) + 1);
    int marked = -1;
    for (size_t i = 0, k = 0; i < boxed.boxes.size(); ++i)
      if (boxed.boxes[i].group != 0) {
        if (boxed.boxes[i].marked) marked = static_cast<int>(k);
        ++k;
      }
    // With a group the prefecture's unit is the ringed one, not written.
    if (grouped) {
      ASSERT_GE(marked, 0);
      ASSERT_EQ(units[static_cast<size_t>(marked)], w[pref - 1]);
      w.erase(w.begin() + static_cast<long>(pref - 1));
      --pref;
    }
    const size_t places = w.size();
    const auto append = [&](const std::string& part, size_t& count) {
      const addrdic::Word p = addrdic::word_of(part);
      if (p.empty() || !std::all_of(p.begin(), p.end(), [&](uint16_t c) { return drawable.count(c) != 0; })) return;
      w.insert(w.end(), p.begin(), p.end());
      ++count;
    };
    append(boxed.block, with_block);
    append(boxed.rest, with_building);
    size_t end = pref;
    bool in_district = false;
    for (; end < places; ++end) {
      if (w[end] == district) in_district = true;
      else if (w[end] == town || w[end] == village || (!in_district && (w[end] == city || w[end] == ward))) break;
    }
    end = std::min(end + 1, places);
    const size_t lines = 1 + index % 3;
    std::vector<std::vector<uint16_t>> written;
    const auto cut = [&](size_t from, size_t to) {
      if (to > from) written.emplace_back(w.begin() + static_cast<long>(from), w.begin() + static_cast<long>(to));
    };
    if (lines == 1) {
      cut(0, w.size());
    } else if (lines == 2) {
      cut(0, pref), cut(pref, w.size());
    } else {
      cut(0, pref), cut(pref, end), cut(end, w.size());
    }
    FreeGroupPage drawn;
    if (grouped) {
      ASSERT_TRUE(free_page_with_group(written, font, 0x8800, pref, units, marked, drawn));
    } else {
      drawn.page = free_page_lines(written, font, 0x8800);
      ASSERT_TRUE(drawn.page != nullptr);
    }
    gctest::FieldPage& page = *drawn.page;
    std::memset(logging_buffer, 0, logging_buffer_size);
    const uint32_t answer =
        field_rcg_cntl(page.list.data(), set.dic(), page.ccbs.get(), page.results(), page.result_bytes, nullptr);
    EXPECT_EQ(answer, 0u);
    for (const auto& [status, first] : error_records())
      ADD_FAILURE() << "error record " << std::hex << status << ", trace " << first;
    const gctest::FieldReading reading = page.read(0);
    const std::vector<uint16_t> read = decided_codes(reading);
    // A group is right holding the prefecture's unit in the ringed unit and
    // nothing in the others.
    bool group_right = true;
    for (size_t k = 0; k < drawn.units.size(); ++k) {
      const std::vector<uint16_t> unit = decided_codes(page.read(drawn.units[k]));
      const bool want = static_cast<int>(k) == marked;
      group_right = group_right && (want ? unit == std::vector<uint16_t>{units[k]} : unit.empty());
    }
    marks_right += grouped && group_right;
    const bool ok = group_right && read.size() >= end &&
                    std::equal(w.begin(), w.begin() + static_cast<long>(end), read.begin());
    ++layouts[lines - 1].fields;
    ++forms[grouped].fields;
    if (ok) ++layouts[lines - 1].right, ++forms[grouped].right, ++right;
    // Committed as a word: its characters read right, each holding the
    // word's one candidate.
    const auto committed = [&](size_t from, size_t to) {
      if (to <= from || read.size() < to || !std::equal(w.begin() + static_cast<long>(from),
                                                         w.begin() + static_cast<long>(to),
                                                         read.begin() + static_cast<long>(from)))
        return false;
      for (size_t i = from; i < to; ++i)
        if (i >= reading.positions.size() || reading.positions[i].candidates.size() != 1) return false;
      return true;
    };
    forms[grouped].prefecture_words += committed(0, pref);
    forms[grouped].municipality_words += committed(pref, end);
    characters += w.size() + (grouped ? 1 : 0);
    characters_right += in_order(w, read) + (grouped && group_right ? 1 : 0);
  }
  const auto share = [](size_t part, size_t whole) {
    return 100.0 * static_cast<double>(part) / static_cast<double>(std::max<size_t>(whole, 1));
  };
  const double place_share = share(right, addresses.size()), chars_share = share(characters_right, characters);
  const double prefecture_words = share(forms[0].prefecture_words + forms[1].prefecture_words, addresses.size());
  const double municipality_words =
      share(forms[0].municipality_words + forms[1].municipality_words, addresses.size());
  std::printf("addresses: prefecture and municipality right for %zu of %zu (%.1f %%); committed as words: "
              "prefectures %.1f %%, municipalities %.1f %%; %zu of %zu characters read right (%.1f %%); %zu with "
              "a block number, %zu with a building\n",
              right, addresses.size(), place_share, prefecture_words, municipality_words, characters_right,
              characters, chars_share, with_block, with_building);
  for (size_t l = 0; l < 3; ++l)
    std::printf("  on %zu line(s): %zu of %zu right\n", l + 1, layouts[l].right, layouts[l].fields);
  for (size_t g = 0; g < 2; ++g)
    std::printf("  %s: %zu of %zu right, %zu prefectures and %zu municipalities committed as words\n",
                g == 0 ? "prefectures written whole" : "prefectures' names before a mark group", forms[g].right,
                forms[g].fields, forms[g].prefecture_words, forms[g].municipality_words);
  std::printf("  mark groups read right: %zu of %zu\n", marks_right, forms[1].fields);
  ::testing::Test::RecordProperty("place_share_percent", std::to_string(place_share));
  ::testing::Test::RecordProperty("prefectures_committed_percent", std::to_string(prefecture_words));
  ::testing::Test::RecordProperty("municipalities_committed_percent", std::to_string(municipality_words));
  ::testing::Test::RecordProperty("address_characters_percent", std::to_string(chars_share));
  EXPECT_GE(10 * right, 7 * addresses.size());
  // The block numbers and buildings are there to be read by the rest
  // stages, so most addresses must carry them; half carry a mark group.
  EXPECT_GE(2 * with_block, addresses.size());
  EXPECT_GE(2 * with_building, addresses.size());
  EXPECT_EQ(forms[1].fields, addresses.size() / 2);
  // The mark library reads every ring, and the name in front of the group
  // is read as a word of the prefectures for nearly all of them: no key
  // character is written there for a key search to find.
  EXPECT_EQ(marks_right, forms[1].fields);
  EXPECT_GE(10 * forms[1].prefecture_words, 9 * forms[1].fields);
}

}  // namespace
