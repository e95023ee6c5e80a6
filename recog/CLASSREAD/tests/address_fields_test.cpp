// Boxed addresses read end to end: 100 generated addresses of the postal
// data, among those whose characters the built set has classes for (the
// test measures the road from the boxes to the results, not how many kanji
// the default set carries), drawn as a writer fills them in (kanji and kana
// in fonts-kiloji, postal digits in a handwriting font), each part of the
// address a field of its own chained to the next with the postal-code field
// linked, the prefecture boxed, left out, or printed as an overmark group
// of 都 道 府 県 that the mark library reads, read by the field driver over
// the built dictionary set with the shipped CLASSREAD, QUAYSIDE and
// TITLEREAD, and read again without CLASSREAD for the classifier's own
// figure. Without the built set or the postal data the test skips.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/fieldrcg.h"
#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/tests/fieldpage.h"
#include "Moji_Recog/src/tests/overmarkpage.h"
#include "Moji_Recog/src/tests/setcontext.h"
#include "platform/jiscode.h"
#include "platform/registry.h"
#include "recog/CLASSREAD/tests/address_sources.h"
#include "testkit/bitdraw.h"
#include "testkit/boxaddress.h"
#include "testkit/glyph.h"
#include "testkit/testenv.h"

namespace {

// Kanji, kana, digits and symbols: the classes a handwritten-Japanese box
// may be read as.
constexpr uint16_t kJapanese = 0x8036;
constexpr uint32_t kParts[4] = {testkit::kBoxPrefecture, testkit::kBoxMunicipality, testkit::kBoxBlock,
                                testkit::kBoxRest};

// One drawn address on a page: a field for each row of boxes, chained in
// reading order, and the postal-code field linked to the first; each unit
// of an overmark group is a one-box field of the group, read by the mark
// library on the page's byte-order view. `boxes` gives each main box's
// field and position.
struct AddressPage {
  std::unique_ptr<gctest::FieldPage> page;
  std::vector<std::pair<size_t, size_t>> boxes;
  size_t postal = 0;
  gctest::OvermarkGroup marks;
};

FLDFMT_POINT point(int x, int y) { return {static_cast<uint16_t>(x), static_cast<uint16_t>(y)}; }
void corners(gctest::FieldRecordSpec& s, const testkit::InkBox& b) {
  s.corners[0] = point(b.x, b.y);
  s.corners[1] = point(b.x, b.y + b.height - 1);
  s.corners[2] = point(b.x + b.width - 1, b.y);
  s.corners[3] = point(b.x + b.width - 1, b.y + b.height - 1);
}

bool address_page(const testkit::BoxedAddress& a, const testkit::AddressDrawing& d, AddressPage& out,
                  std::string& why) {
  std::vector<gctest::FieldRecordSpec> specs;
  std::vector<size_t> units;  // the fields of the overmark group's units, in order
  std::vector<uint16_t> printed;  // and the code each prints
  out.boxes.assign(a.boxes.size(), {0, 0});
  for (size_t part = 0; part < 4; ++part) {
    // A run of boxes of the part outside any overmark group makes one
    // field; each unit of a group a field of its own.
    size_t first = a.boxes.size(), count = 0;
    const auto close = [&] {
      if (count == 0) return;
      const testkit::InkBox& b = d.boxes[first];
      gctest::FieldRecordSpec s;
      s.attribute = "HAND_JPN";
      s.rect_type = "FIX_HAND_JPN";
      s.columns = static_cast<int>(count);
      s.category = static_cast<uint16_t>(kJapanese | (kParts[part] & 0xFFFF));
      s.category2 = static_cast<uint16_t>(kParts[part] >> 16);
      s.out_code = 'J';
      s.threshold = 0;
      corners(s, testkit::InkBox{b.x, b.y, static_cast<int>(count) * b.width, b.height});
      size_t column = 0;
      for (size_t i = first; column < count; ++i)
        if (a.boxes[i].category == kParts[part]) out.boxes[i] = {specs.size(), column++};
      specs.push_back(s);
      count = 0;
    };
    for (size_t i = 0; i < a.boxes.size(); ++i) {
      if (a.boxes[i].category != kParts[part]) continue;
      if (a.boxes[i].group != 0) {
        close();
        first = i;
        count = 1;
        units.push_back(specs.size());
        printed.push_back(plat::sjis_to_internal(a.boxes[i].code));
        close();
        continue;
      }
      if (count == 0) first = i;
      ++count;
    }
    close();
  }
  // The postal boxes with the printed hyphen's cell between them.
  gctest::FieldRecordSpec z;
  z.attribute = "HAND_ANK";
  z.rect_type = "FIX_HAND_ANK";
  z.columns = 8;
  z.category = 0x04;
  z.out_code = 'A';
  z.threshold = 0;
  corners(z, testkit::InkBox{d.postal[0].x, d.postal[0].y, 8 * testkit::AddressDrawing::kBoxSize,
                             testkit::AddressDrawing::kBoxSize});
  out.postal = specs.size();
  specs.push_back(z);
  if (!gctest::page_from_image(d.image, testkit::AddressDrawing::kDpi, specs, out.page, why)) return false;
  // The address's fields chained as the page API chains them.
  std::vector<std::unique_ptr<FLDFMT>>& r = out.page->records;
  r[0]->chain_flags = 1;
  for (size_t k = 0; k + 1 < out.postal; ++k) r[k]->next = r[k + 1].get();
  r[0]->postal = r[out.postal].get();
  // The overmark group: the printed unit each box expects, one mark at
  // most, read on the page's own image.
  gctest::attach_overmark_group(*out.page, units, printed, out.marks);
  return true;
}

uint32_t read_page(gctest::FieldPage& page, DIC_LIST* dic) {
  return field_rcg_cntl(page.list.data(), dic, page.ccbs.get(), page.results(), page.result_bytes, nullptr);
}

// The first candidate of a main box as the result gives it (0: none).
uint16_t result_code(const gctest::FieldPage& page, const std::pair<size_t, size_t>& at) {
  const gctest::FieldReading r = page.read(at.first);
  if (at.second >= r.positions.size()) return 0;
  const gctest::ReadPosition& p = r.positions[at.second];
  return p.rejected || p.candidates.empty() ? 0 : p.candidates[0].code;
}

// Whether the set has a handwritten-kanji class for a Shift-JIS code.
bool has_class(const DIC_LIST& dic, uint16_t sjis) {
  return dic.k2_index != nullptr && Lookup_Convert_Codetbl(dic.k2_index, plat::sjis_to_internal(sjis)) != nullptr;
}

struct Tally {
  int fields = 0, place_right = 0, chars = 0, chars_right = 0, base_chars = 0, base_right = 0, block_chars = 0,
      block_right = 0, rest_chars = 0, rest_right = 0, disagree = 0;
  int decided = 0, decided_right = 0;  // boxes the restricted recogniser decided
  int prefectures = 0, prefecture_right = 0;
  int groups = 0, groups_right = 0;  // overmark groups, and those whose every unit holds what it should
  // Per prefecture form (boxed, left out, overmark): fields, and those
  // read right from the prefecture to the town by the restricted
  // recogniser (it decided their boxes).
  int form_fields[3] = {}, form_read[3] = {};
  void add(const testkit::BoxedAddress& a, const AddressPage& p) {
    ++fields;
    bool place = true, prefecture = true, boxed = false, grouped = false, group_right = true,
         base_decided = false;
    for (size_t i = 0; i < a.boxes.size(); ++i) {
      const testkit::AddressBox& b = a.boxes[i];
      // An overmark unit is right holding its code when the writer marked
      // it, and nothing when not.
      const uint16_t want = b.group != 0 && !b.marked ? 0 : plat::sjis_to_internal(b.code);
      const bool right = result_code(*p.page, p.boxes[i]) == want;
      if (b.group != 0) {
        group_right = group_right && right;
        grouped = true;
      }
      ++chars;
      chars_right += right;
      if (b.category == testkit::kBoxBlock) {
        ++block_chars;
        block_right += right;
      } else if (b.category == testkit::kBoxRest) {
        ++rest_chars;
        rest_right += right;
      } else {
        ++base_chars;
        base_right += right;
        place = place && right;
        if (b.category == testkit::kBoxPrefecture) {
          boxed = true;
          prefecture = prefecture && right;
        }
      }
      // The result holds what the box's record holds.
      const FLDFMT& f = *p.page->records[p.boxes[i].first];
      const CCB& c = f.first_ccb[p.boxes[i].second];
      const uint16_t held = c.decided_count != 0 && (c.state & 0x8000) == 0 ? c.decided[0].code : 0;
      disagree += held != result_code(*p.page, p.boxes[i]);
      if ((c.cut_work1 & 0x0008) != 0) {
        ++decided;
        decided_right += right;
        base_decided = base_decided || (b.group == 0 && b.category != testkit::kBoxBlock &&
                                        b.category != testkit::kBoxRest);
      }
    }
    place_right += place;
    ++form_fields[static_cast<int>(a.form)];
    form_read[static_cast<int>(a.form)] += place && base_decided;
    groups += grouped;
    groups_right += grouped && group_right;
    prefectures += boxed;
    prefecture_right += boxed && prefecture;
  }
  void print(const char* what) const {
    std::printf("%s: the prefecture right in %.1f %% of %d fields with prefecture boxes; prefecture to town right "
                "in %.1f %% of %d fields; characters right %.1f %% (base %.1f %%, block %.1f %%, rest %.1f %%)\n",
                what, 100.0 * prefecture_right / prefectures, prefectures, 100.0 * place_right / fields, fields,
                100.0 * chars_right / chars,
                100.0 * base_right / base_chars, 100.0 * block_right / block_chars, 100.0 * rest_right / rest_chars);
    std::printf("  overmark groups read right: %d of %d\n", groups_right, groups);
    std::printf(
        "  prefecture to town read right by the restricted recogniser: boxed prefecture %d of %d, "
        "left out %d of %d, overmark group %d of %d\n",
        form_read[0], form_fields[0], form_read[1], form_fields[1], form_read[2], form_fields[2]);
    if (decided != 0)
      std::printf("  %d boxes decided by the restricted recogniser, %.1f %% of them right\n", decided,
                  100.0 * decided_right / decided);
  }
};

TEST(AddressFields, RenderedBoxedAddressesAreReadThroughTheFieldDriver) {
  if (!std::filesystem::exists(std::string(QUORREL_DICT_DIR) + "/LEXDICP1.ipl") ||
      !std::filesystem::exists(QUORREL_BUILT_INI))
    GTEST_SKIP() << "the built dictionary set or the address dictionaries are missing";
  for (testkit::Font f : {testkit::Font::Kiloji, testkit::Font::HumorSans})
    if (testkit::font_path(f).empty()) GTEST_SKIP() << "a font of the drawing is not installed";
  std::vector<skkzip::ZipEntry> zip;
  if (skkzip::read_zipcodes(QUORREL_SKK_ZIPCODE, zip) != 0) GTEST_SKIP() << "the postal data is not installed";

  gctest::SetContext set(QUORREL_DICT_DIR);
  ASSERT_TRUE(set.ok()) << set.error();
  // A word the classifier cannot offer cannot be matched: the addresses are
  // those whose every character the set has a class for.
  const std::vector<testkit::AddressSource> sources =
      crtest::address_sources(zip, 100, [&](const std::string& a) {
        for (size_t i = 0; i + 1 < a.size(); i += 2)
          if (!has_class(*set.dic(), static_cast<uint16_t>((static_cast<uint8_t>(a[i]) << 8) |
                                                             static_cast<uint8_t>(a[i + 1]))))
            return false;
        return true;
      });
  ASSERT_EQ(sources.size(), 100u);
  // The address and postal-code dictionaries, named as the build names
  // them, open with the context.
  std::filesystem::copy_file(QUORREL_BUILT_INI, plat::registry_folder() + "/Opalith.ini");
  ASSERT_EQ(Vesk_MojiRecog_Close(set.dic()), 0u);
  ASSERT_EQ(Vesk_MojiRecog_Open(set.dic()), 0u);
  ASSERT_NE(set.dic()->dynamic[1], nullptr);
  // The classifier's own figure: the same libraries but CLASSREAD (the
  // mark library still reads the overmark groups).
  const std::string alone = set.root() + "/no-classread";
  std::filesystem::create_directories(alone);
  std::filesystem::create_symlink(std::string(CLASSREAD_LIB_DIR) + "/libmarksense.so", alone + "/libmarksense.so");

  Tally with, without;
  for (size_t n = 0; n < sources.size(); ++n) {
    SCOPED_TRACE(n);
    // Boxed prefectures, none, or the overmark group.
    const auto seed = static_cast<uint32_t>(n);
    const testkit::BoxedAddress a = testkit::boxed_address(sources[n], static_cast<int>(n % 3), seed);
    const testkit::AddressDrawing d = testkit::draw_boxed_address(a, (n % 4) < 2, seed);
    for (int pass = 0; pass < 2; ++pass) {
      testkit::Env dir("QUORREL_LIB_DIR", pass == 0 ? std::string(CLASSREAD_LIB_DIR) : alone);
      AddressPage p;
      std::string why;
      ASSERT_TRUE(address_page(a, d, p, why)) << why;
      read_page(*p.page, set.dic());
      (pass == 0 ? with : without).add(a, p);
      if (pass == 0 && n < 4) p.page->write_png(::testing::TempDir() + "address_fields_" + std::to_string(n) + ".png");
    }
  }
  with.print("with CLASSREAD");
  without.print("the classifier alone");
  // The restricted recogniser reached the fields, read the prefecture to
  // the town right on most, and what it decided is what the boxes' records
  // and the result hold.
  EXPECT_GT(with.decided, 0);
  EXPECT_GE(with.place_right, 70);
  EXPECT_GT(with.place_right, without.place_right);
  // Whatever the form does with the prefecture: a field that leaves it out
  // starts from every prefecture's municipalities and every designated
  // city's wards, and must still come to its own address.
  for (int form = 0; form < 3; ++form) {
    SCOPED_TRACE(form);
    EXPECT_GE(with.form_read[form], 0.7 * with.form_fields[form]);
  }
  EXPECT_EQ(without.decided, 0);
  EXPECT_EQ(with.disagree, 0);
  EXPECT_EQ(without.disagree, 0);
  // Every overmark group holds the writer's mark, with CLASSREAD too.
  EXPECT_EQ(with.groups_right, with.groups);
  EXPECT_EQ(without.groups_right, without.groups);

  // A writer who marks a unit the address does not have: the mark library
  // reads the unit marked, and CLASSREAD moves the decision within the
  // group to the unit of the prefecture it read.
  for (size_t n = 2; n < 8; n += 3) {
    SCOPED_TRACE(n);
    const auto seed = static_cast<uint32_t>(n);
    testkit::BoxedAddress a = testkit::boxed_address(sources[n], static_cast<int>(testkit::PrefectureForm::Overmark),
                                                     seed);
    std::vector<size_t> units;
    size_t right = 0;
    for (size_t i = 0; i < a.boxes.size(); ++i)
      if (a.boxes[i].group != 0) {
        if (a.boxes[i].marked) right = units.size();
        units.push_back(i);
      }
    ASSERT_EQ(units.size(), 4u);
    const size_t wrong = (right + 1 + n % 3) % 4;
    a.boxes[units[right]].marked = false;
    a.boxes[units[wrong]].marked = true;
    const testkit::AddressDrawing d = testkit::draw_boxed_address(a, true, seed);
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      testkit::Env dir("QUORREL_LIB_DIR", pass == 0 ? std::string(CLASSREAD_LIB_DIR) : alone);
      AddressPage p;
      std::string why;
      ASSERT_TRUE(address_page(a, d, p, why)) << why;
      read_page(*p.page, set.dic());
      const size_t holds = pass == 0 ? right : wrong;
      for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const uint16_t want = k == holds ? plat::sjis_to_internal(a.boxes[units[k]].code) : 0;
        EXPECT_EQ(result_code(*p.page, p.boxes[units[k]]), want);
      }
    }
  }
}

}  // namespace
