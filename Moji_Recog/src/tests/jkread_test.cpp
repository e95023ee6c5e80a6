// Jikan fields read end to end: generated amounts and codes on a page of
// their own, each a printed ANK field of the printed pattern set (font
// bits 0x1C) cut by its spacing, through the field driver and the
// dictionary builder's set. A character is right, rejected, or wrong
// (read as another); the shares are reported, and each field not read
// entirely right is printed. Clean fields and fields with the faults of
// printed forms (touching digits, a second text line, specks) are measured
// apart.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/fieldrcg.h"
#include "Moji_Recog/src/tests/fieldpage.h"
#include "Moji_Recog/src/tests/installedset.h"
#include "testkit/jikanfield.h"
#include "testkit/printfield.h"

namespace {

using testkit::Font;
using testkit::JikanPlan;

// FLDFMT +18 bit 2: the field is cut by its spacing.
constexpr uint16_t kJikanField = 0x0004;

struct Tally {
  int characters = 0, right = 0, wrong = 0, fields = 0, fields_right = 0;
  double share(int n) const { return characters == 0 ? 0.0 : 100.0 * n / characters; }
  // Position by position: a rejected position reads '?'.
  void add(const std::u32string& want, const std::string& got) {
    ++fields;
    bool all = got.size() == want.size();
    for (size_t i = 0; i < want.size(); ++i) {
      ++characters;
      const char c = i < got.size() ? got[i] : '?';
      if (c == static_cast<char>(want[i])) {
        ++right;
      } else {
        all = false;
        if (c != '?') ++wrong;
      }
    }
    fields_right += all ? 1 : 0;
  }
};

// A field's text: digits, or an amount or code with its separators.
std::u32string text_of(testkit::XorShift& r, bool separators) {
  auto digits = [&r](int n) {
    std::u32string d;
    for (int i = 0; i < n; ++i) d += static_cast<char32_t>(U'0' + r.below(10));
    return d;
  };
  if (!separators) return digits(4 + r.below(13));
  switch (r.below(3)) {
    case 0: {
      std::u32string t = digits(1 + r.below(3));
      for (int g = 1 + r.below(3); g > 0; --g) t += U"," + digits(3);
      return t;
    }
    case 1:
      return digits(1 + r.below(5)) + U"." + digits(1 + r.below(3));
    default:
      return U"0" + digits(1 + r.below(2)) + U"-" + digits(4) + U"-" + digits(4);
  }
}

// One of the faults a printed field shows, or none: two neighbouring
// digits kerned until they touch, a second text line inside the field's
// window, or specks beside the text.
void add_fault(testkit::XorShift& r, JikanPlan& p) {
  switch (r.below(4)) {
    case 1: {
      auto digit = [&p](size_t k) { return p.text[k] >= U'0' && p.text[k] <= U'9'; };
      std::vector<int> pairs;
      for (size_t k = 0; k + 1 < p.text.size(); ++k)
        if (digit(k) && digit(k + 1)) pairs.push_back(static_cast<int>(k));
      if (!pairs.empty()) p.touch.push_back(pairs[static_cast<size_t>(r.below(static_cast<int>(pairs.size())))]);
      break;
    }
    case 2:
      p.other_line = U"1234 5678 9012";
      p.other_offset = r.below(2) == 0 ? -0.32 : 0.32;
      p.field_height = 4.4;
      break;
    case 3:
      p.specks = 4;
      break;
    default:
      break;
  }
}

class JikanRead : public gctest::InstalledSetTest {
 protected:
  // Reads one generated field through the driver; the text it gave.
  std::string read(const testkit::JikanField& f, int dpi, uint16_t categories) {
    gctest::FieldRecordSpec spec;
    spec.attribute = "PRINT_ANK_O";
    spec.rect_type = "FREE_PRINT_ANK";
    spec.columns = static_cast<int>(f.glyphs.size()) + 2;
    spec.category = categories;
    const int top = f.centre - f.height / 2, bottom = top + f.height - 1;
    spec.corners[0] = {static_cast<uint16_t>(f.left), static_cast<uint16_t>(top)};
    spec.corners[1] = {static_cast<uint16_t>(f.left), static_cast<uint16_t>(bottom)};
    spec.corners[2] = {static_cast<uint16_t>(f.right), static_cast<uint16_t>(top)};
    spec.corners[3] = {static_cast<uint16_t>(f.right), static_cast<uint16_t>(bottom)};
    std::unique_ptr<gctest::FieldPage> page;
    std::string why;
    EXPECT_TRUE(gctest::page_from_image(f.image, dpi, {spec}, page, why)) << why;
    if (page == nullptr) return {};
    page->records[0]->rcg_flags |= kJikanField;
    page->made[0].rcg_flags |= kJikanField;
    EXPECT_EQ(field_rcg_cntl(page->list.data(), dic(), page->ccbs.get(), page->results(), page->result_bytes,
                             nullptr),
              0u);
    return page->read(0).text;
  }
};

TEST_F(JikanRead, GeneratedFieldsAreReadThroughTheDriver) {
  struct Kind {
    const char* name;
    bool separators;
    bool faults;
    uint16_t categories;
    // Fixed seeds of the fields' texts and looks: enough fields that the
    // shares hold beyond the few hundred characters one seed draws.
    uint32_t seeds[8];
  };
  const Kind kinds[] = {
      {"digits", false, false, 0x04, {1203, 17, 271, 4099, 5501, 6007, 7919, 8191}},
      {"amounts and codes", true, false, 0x07, {3407, 29, 331, 4111, 5519, 6029, 7927, 8209}},
      {"digits with faults", false, true, 0x04, {1301, 37, 409, 4201, 5623, 6101, 7001, 8311}},
      {"amounts and codes with faults", true, true, 0x07, {3511, 41, 419, 4219, 5639, 6113, 7013, 8317}},
  };
  struct Face {
    Font font;
    const char* name;
  };
  const Face faces[] = {{Font::OcrB, "OCR-B"},
                        {Font::DejaVuSans, "DejaVu Sans"},
                        {Font::LiberationSans, "Liberation Sans"},
                        {Font::DejaVuSansMono, "DejaVu Sans Mono"},
                        {Font::LiberationMono, "Liberation Mono"}};
  for (const Kind& k : kinds) {
    Tally t;
    for (size_t s = 0; s < std::size(k.seeds); ++s) {
      testkit::XorShift r{k.seeds[s]};
      for (int i = 0; i < 60; ++i) {
        JikanPlan p;
        p.text = text_of(r, k.separators);
        const Face& face = faces[i % 5];
        p.font = face.font;
        p.dpi = r.below(2) == 0 ? 200 : 240;
        p.points = 9.0 + r.below(4);
        p.gap_jitter = 0.05 * r.below(7);
        p.skew_degrees = (r.below(11) - 5) * 0.1;
        p.seed = static_cast<uint32_t>(1000 * s + i + 1);
        if (k.faults) add_fault(r, p);
        const testkit::JikanField f = testkit::draw_jikan_field(p);
        const std::string got = read(f, p.dpi, k.categories);
        const int before = t.fields_right;
        t.add(p.text, got);
        if (t.fields_right == before || std::getenv("JIKAN_READ_TRACE") != nullptr) {
          std::string want;
          for (char32_t c : p.text) want += static_cast<char>(c);
          std::printf("  %s %s, %d dpi, %.0f pt (seed %u, field %d): %s -> %s\n",
                      t.fields_right == before ? "miss" : "read", face.name, p.dpi, p.points, k.seeds[s], i,
                      want.c_str(), got.c_str());
        }
      }
    }
    std::printf("jikan %s: %d fields, %d characters; right %.2f %%, wrong %.2f %%, fields right %d\n", k.name,
                t.fields, t.characters, t.share(t.right), t.share(t.wrong), t.fields_right);
    // Separators are told from their look-alikes (raised dot, apostrophe,
    // overline, underscore) by where they stand on the line.
    EXPECT_GE(t.share(t.right), 98.0) << k.name;
    EXPECT_LE(t.share(t.wrong), 0.3) << k.name;
  }
}

}  // namespace
