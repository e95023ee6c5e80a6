// Address lines of the postal data, made by the address generator in the
// held-out font: their keys
// found by key search with the template classifier and with the built
// set's class list, parameters and kanji dictionary; their place names,
// with the keys taken from the drawing, and prefecture names in front of a
// mark group, read by the word templates and word list the build trains.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/diclist.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "recog/KanjiFP/common/freeknj.h"
#include "recog/KanjiFP/seg/seg.h"
#include "recog/KanjiFP/tests/drawnline.h"
#include "recog/KanjiFP/tests/installedset.h"
#include "recog/KanjiFP/tests/templatecls.h"
#include "recog/KanjiFP/word/word.h"
#include "testkit/freefield.h"
#include "testkit/sandbox.h"

namespace loosehand::test {
namespace {

struct Entry {
  uint16_t id, kind, parent;
  std::vector<uint16_t> codes;
};

uint16_t suffix_of(const Entry& e) {
  if (e.kind == 0) return e.id == 1 ? kDo : e.id == 13 ? kTo : (e.id == 26 || e.id == 27) ? kFu : kKen;
  const uint16_t suffixes[6] = {0, kShi, kKu, kGun, kMachi, kMura};
  return suffixes[e.kind];
}

double iou(const HKANJI_KEYPART& p, const std::array<int, 4>& b) {
  const int x0 = std::max<int>(p.x0, b[0]), y0 = std::max<int>(p.y0, b[1]);
  const int x1 = std::min<int>(p.x1, b[2]), y1 = std::min<int>(p.y1, b[3]);
  if (x1 < x0 || y1 < y0) return 0;
  const double inter = static_cast<double>(x1 - x0 + 1) * (y1 - y0 + 1);
  const double a = static_cast<double>(p.x1 - p.x0 + 1) * (p.y1 - p.y0 + 1);
  const double c = static_cast<double>(b[2] - b[0] + 1) * (b[3] - b[1] + 1);
  return inter / (a + c - inter);
}

// The built set, installed into a sandbox and opened, with its word list
// read as entries.
class BuiltSet : public ::testing::Test {
 protected:
  void SetUp() override {
    set_seg_classifier(nullptr);
    ASSERT_EQ(set_.open(sb_.make_dir("dict")), "");
    ctx_ = set_.get();
    ASSERT_NE(ctx_->f1, nullptr);
    ASSERT_NE(ctx_->f2, nullptr);
    ASSERT_NE(ctx_->f4, nullptr);
    const size_t bytes = ctx_->map[glyphcore::dic_find_member("LEXDICF2.dic")->slot].size - glyphcore::kDicHeaderSize;
    for (size_t at = 0; at + 64 <= bytes && plat::get_le16(ctx_->f2 + at) != 0; at += 64) {
      Entry e{plat::get_le16(ctx_->f2 + at), plat::get_le16(ctx_->f2 + at + 36), plat::get_le16(ctx_->f2 + at + 38), {}};
      for (size_t k = 0; k < 10 && plat::get_le16(ctx_->f2 + at + 44 + 2 * k) != 0; ++k)
        e.codes.push_back(plat::get_le16(ctx_->f2 + at + 44 + 2 * k));
      list_.push_back(std::move(e));
    }
  }
  void TearDown() override { set_seg_classifier(nullptr); }

  // The word list as the address generator takes it.
  std::vector<testkit::AddressPlace> places() const { return word_list_places(word_list_bytes(*ctx_)); }

  // Address line n of 100, from the generator: every n-th municipality
  // that is nobody's parent, after its parents, the prefecture written on
  // every other line, then a block number and a building, room or care-of
  // part; 200, 240 or 300 dpi.
  std::unique_ptr<DrawnLine> line(size_t n, testkit::Font font = testkit::Font::Kiloji) {
    if (places_.empty()) places_ = places();
    const std::vector<size_t> ends = testkit::address_ends(places_);
    testkit::AddressPlan a;
    a.places = &places_;
    a.end = ends[n * (ends.size() / kLines)];
    a.prefecture = n % 2 == 0;
    a.dpi = std::array<int, 3>{200, 240, 300}[n % 3];
    a.font = font;
    a.seed = static_cast<uint32_t>(n + 1);
    return std::make_unique<DrawnLine>(testkit::draw_address_field(a));
  }

  // Whether the line's drawn key sequence is among the sequences key search
  // finds, each key's box over its drawn glyph.
  bool drawn_sequence_found(DrawnLine& l, const uint8_t* entry, const uint8_t* body, DIC_LIST* context) {
    HKANJI_KEYPARAM kp{1, 1, 0, 1, 0x7FFF};
    HKANJI_STAGE& ks = l.lines.stage();
    ks.param = &kp;
    ks.entry = entry;
    ks.body = body;
    ks.context = context;
    HKANJI_KEY keys[kKeyResults];
    const int count = K_keymoji(&ks, keys);
    const std::vector<testkit::AddressName>& names = l.field.names;
    for (int s = 0; s < count; ++s) {
      bool same = keys[s].parts == names.size();
      for (size_t j = 0; same && j < names.size(); ++j)
        same = keys[s].part[j].code == names[j].key_code &&
               iou(keys[s].part[j], l.boxes[static_cast<size_t>(names[j].key)]) >= 0.5;
      if (same) return true;
    }
    return false;
  }

  static constexpr size_t kLines = 100;
  testkit::Sandbox sb_;
  InstalledSet set_;
  DIC_LIST* ctx_ = nullptr;
  std::vector<Entry> list_;
  std::vector<testkit::AddressPlace> places_;
};

// Key search with the template classifier.
TEST_F(BuiltSet, KeySearchFindsTheDrawnKeySequence) {
  const std::vector<uint8_t> e3 = key_entry(key_class_list(), drawn_key_params());
  const uint8_t body[4] = {};
  size_t found = 0;
  for (size_t n = 0; n < kLines; ++n) {
    const std::unique_ptr<DrawnLine> l = line(n);
    TemplateClassifier classifier(l->field);
    found += drawn_sequence_found(*l, e3.data(), body, &classifier.context()) ? 1 : 0;
  }
  std::printf("key sequences found: %zu of %zu lines\n", found, kLines);
  EXPECT_GE(found, 95u);
}

// Key search with the built set: its class list and parameters, the
// handwritten-kanji dictionary and its comparison.
TEST_F(BuiltSet, KeySearchWithTheBuiltDictionariesFindsTheDrawnKeySequence) {
  const uint8_t* e3 = freeknj_dic_find(ctx_->f4, glyphcore::kF4KeyKeySearch);
  ASSERT_NE(e3, nullptr);
  ASSERT_NE(ctx_->k1, nullptr);
  size_t found = 0;
  for (size_t n = 0; n < kLines; ++n)
    found += drawn_sequence_found(*line(n), e3, freeknj_dic_body(ctx_->k1), ctx_) ? 1 : 0;
  std::printf("key sequences found with the built set: %zu of %zu lines\n", found, kLines);
  EXPECT_GE(found, 85u);
}

// The built word templates and word list read the place names between the
// drawn keys.
TEST_F(BuiltSet, PlaceNamesBetweenDrawnKeysAreRead) {
  size_t parts = 0, right = 0, wrong = 0;
  for (size_t n = 0; n < kLines; ++n) {
    const std::unique_ptr<DrawnLine> l = line(n);
    const std::vector<testkit::AddressName>& names = l->field.names;
    HKANJI_KEY key{};
    key.parts = static_cast<uint16_t>(names.size());
    for (size_t j = 0; j < names.size(); ++j) {
      // The generator's truth agrees with the list: the place, its
      // parent chain and the suffix its kind gives.
      ASSERT_EQ(names[j].id, list_[names[j].entry].id);
      ASSERT_EQ(names[j].key_code, suffix_of(list_[names[j].entry]));
      if (j > 0) {
        const testkit::AddressName& up = names[j - 1];
        ASSERT_EQ(list_[names[j].entry].parent, list_[up.entry].kind == 0 ? up.id : up.entry + 1);
      }
      const std::array<int, 4>& b = l->boxes[static_cast<size_t>(names[j].key)];
      key.part[j] = HKANJI_KEYPART{names[j].key_code, 1, static_cast<int16_t>(b[0]), static_cast<int16_t>(b[1]),
                                   static_cast<int16_t>(b[2]), static_cast<int16_t>(b[3])};
    }
    HKANJI_WORDPARAM wp{};
    wp.option = 1;
    wp.first_line = wp.last_line = 1;
    wp.end_x = 0x7FFF;
    wp.word_list = ctx_->f2;
    HKANJI_STAGE& ws = l->lines.stage();
    ws.param = &wp;
    ws.entry = freeknj_dic_find(ctx_->f4, glyphcore::kF4KeyWords);
    ws.body = freeknj_dic_body(ctx_->f1);
    ws.context = ctx_;
    HKANJI_WORD word{};
    const int32_t rc = Kf_wordctl(&ws, &key, 1, &word);
    parts += names.size();
    if (rc != 0) continue;
    for (size_t j = 0; j < names.size() && j < word.parts; ++j) {
      if (word.ids[j] == names[j].id) ++right;
      else ++wrong;
    }
  }
  const double right_share = 100.0 * static_cast<double>(right) / static_cast<double>(parts);
  const double wrong_share = 100.0 * static_cast<double>(wrong) / static_cast<double>(parts);
  std::printf("place names read: %zu of %zu right (%.1f %%), %zu wrong (%.1f %%)\n", right, parts, right_share, wrong,
              wrong_share);
  EXPECT_GE(right_share, 60.0);
  EXPECT_LE(wrong_share, 5.0);
}

// Prefecture names written in front of a printed 都 道 府 県 group, the
// group's marks left out of the line as printed ink is: the word in front
// of the group is read against the prefectures.
TEST_F(BuiltSet, PrefectureNamesInFrontOfAMarkGroupAreRead) {
  const uint16_t group[6] = {kTo, kDo, kFu, kKen, 0, 0};
  size_t right = 0, wrong = 0, prefectures = 0;
  if (places_.empty()) places_ = places();
  for (size_t p = 0; p < list_.size() && list_[p].kind == 0; ++p) {
    ++prefectures;
    testkit::AddressPlan a;
    a.places = &places_;
    a.end = p;
    a.form = testkit::AddressForm::MarkGroups;
    a.rest = false;
    a.dpi = std::array<int, 3>{200, 240, 300}[p % 3];
    DrawnLine d(testkit::draw_address_field(a));
    const testkit::AddressName& name = d.field.names.at(0);
    ASSERT_EQ(name.group, 0);
    HKANJI_WORDPARAM wp{};
    wp.option = 1;
    wp.first_line = wp.last_line = 1;
    wp.start_x = 0;
    wp.end_x = static_cast<int16_t>(d.boxes[static_cast<size_t>(name.glyphs.back())][2] + 2);
    wp.word_list = ctx_->f2;
    HKANJI_STAGE& ws = d.lines.stage();
    ws.param = &wp;
    ws.entry = freeknj_dic_find(ctx_->f4, glyphcore::kF4KeyWords);
    ws.body = freeknj_dic_body(ctx_->f1);
    ws.context = ctx_;
    HKANJI_WORD word{};
    if (Kf_wordrcg(&ws, group, &word) != 0 || word.parts != 1) continue;
    if (word.ids[0] == list_[p].id && word.marks[0] == suffix_of(list_[p])) ++right;
    else ++wrong;
  }
  ASSERT_EQ(prefectures, 47u);
  std::printf("prefectures in front of a mark group: %zu of %zu right, %zu wrong\n", right, prefectures, wrong);
  EXPECT_GE(right, 44u);
  EXPECT_LE(wrong, 2u);
}

}  // namespace
}  // namespace loosehand::test
