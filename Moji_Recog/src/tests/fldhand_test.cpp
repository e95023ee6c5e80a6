// Generated handwriting-style digit fields read through field_rcg_cntl
// against the dictionary builder's set, installed in a sandbox: the share
// read right, the same page read by two threads with two contexts, and a
// mixed field of printed digits read both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/tests/fieldpage.h"
#include "platform/bitimage.h"
#include "testkit/handfield.h"
#include "testkit/printfield.h"
#include "testkit/sandbox.h"
#include "tools/dicbuild/train/setio.h"

namespace {

using namespace glyphcore;

// The descriptor of a page image at 240 dpi (its word-order rows).
void describe_page(IMGDESC& desc, const testkit::Bitmap& image, testkit::PackedImage& packed) {
  desc.x_resolution = desc.y_resolution = 240;
  desc.page_width = static_cast<uint16_t>(image.width());
  desc.page_height = static_cast<uint16_t>(image.height());
  desc.page_row_bytes = static_cast<uint16_t>(packed.stride);
  desc.page_bits = packed.bits.data();
}

// A page holding one generated field and the field's record, as the page
// API builds a HAND_ANK field of digits.
struct HandPage {
  testkit::HandField hand;
  testkit::PackedImage packed;
  IMGDESC desc{};
  FLDFMT field{};
  // `speck`: a 4 x 4 speck beside each glyph, inside its cell.
  HandPage(const std::u32string& text, uint32_t seed, double skew, bool speck = false) {
    testkit::HandPlan plan;
    plan.text = text;
    plan.seed = seed;
    plan.skew_deg = skew;
    hand = testkit::draw_hand_field(plan);
    if (speck) {
      for (const testkit::HandGlyph& g : hand.glyphs) {
        const int cell_right = hand.x + (g.cell + 1) * hand.cell_width - 3;
        const int x = std::min(g.box.x + g.box.width + 2, cell_right - 4), y = g.box.y + 1;
        for (int dy = 0; dy < 4; ++dy)
          for (int dx = 0; dx < 4; ++dx)
            if (hand.image.in(x + dx, y + dy)) hand.image.set(x + dx, y + dy);
      }
    }
    packed = hand.image.to_word_order();
    describe_page(desc, hand.image, packed);
    field.field_no = 3;
    field.kind = 0xA0;
    field.positions = field.outputs = static_cast<uint16_t>(text.size());
    field.category = 0x04;
    field.out_code = 'A';
    field.strictness = 5;
    const int x0 = hand.x, x1 = hand.x + hand.width - 1;
    const int top = hand.centre - hand.height / 2, bottom = top + hand.height - 1;
    const auto col = [&](int x) {
      const size_t k = static_cast<size_t>(x / 16);
      return k < hand.skew.size() ? hand.skew[k] : 0;
    };
    auto pt = [](int x, int y) { return FLDFMT_POINT{static_cast<uint16_t>(x), static_cast<uint16_t>(y)}; };
    field.corners[0] = pt(x0, top + col(x0));
    field.corners[1] = pt(x0, bottom + col(x0));
    field.corners[2] = pt(x1, top + col(x1));
    field.corners[3] = pt(x1, bottom + col(x1));
    field.image = &desc;
  }
};

std::u32string digits(testkit::XorShift& g, int n) {
  std::u32string s;
  for (int i = 0; i < n; ++i) s += static_cast<char32_t>(U'0' + g.below(10));
  return s;
}

// The field's text from its result records ('A': the ANK code; '?' for a
// rejected position).
std::string read_text(const uint8_t* result) {
  FLDRSLT_HDR h;
  std::memcpy(&h, result, sizeof h);
  std::string s;
  for (uint32_t i = 0; i < h.records; ++i) {
    FLDRSLT_REC r;
    std::memcpy(&r, result + 8 + 52 * i, sizeof r);
    s += (r.flags & 2) != 0 ? '?' : static_cast<char>(r.cand[0].code);
  }
  return s;
}

TEST(FieldDriverHand, DigitFieldsAreReadThroughTheDriver) {
  testkit::Sandbox sb;
  dicbuild::OpenSet set(QUORREL_DICT_DIR, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u);
  testkit::XorShift g{77};
  int chars = 0, right = 0, wrong = 0;
  for (int k = 0; k < 30; ++k) {
    const std::u32string text = digits(g, 4 + g.below(7));
    HandPage page(text, g.next(), (g.below(101) - 50) / 100.0);
    FLDFMT* list[2] = {&page.field, nullptr};
    std::vector<uint8_t> buffer(8 + 52 * 2 * text.size());
    ASSERT_EQ(field_rcg_cntl(list, set.context(), nullptr, buffer.data(), static_cast<uint32_t>(buffer.size()),
                             nullptr),
              0u);
    const std::string got = read_text(reinterpret_cast<const uint8_t*>(page.field.result));
    ASSERT_EQ(got.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      ++chars;
      if (got[i] == '?') continue;
      if (got[i] == static_cast<char>(text[i])) ++right;
      else ++wrong;
    }
  }
  std::printf("handwriting-style digits at 240 dpi through the driver: %d characters, right %.1f %%, "
              "wrong %.1f %%\n",
              chars, 100.0 * right / chars, 100.0 * wrong / chars);
  EXPECT_GE(right * 100, chars * 80);
  EXPECT_LE(wrong * 100, chars * 5);
}

TEST(FieldDriverHand, TwoThreadsWithTwoContextsWriteTheSameResults) {
  testkit::Sandbox sb;
  dicbuild::OpenSet one(QUORREL_DICT_DIR, sb.make_dir("one"));
  dicbuild::OpenSet two(QUORREL_DICT_DIR, sb.make_dir("two"));
  ASSERT_EQ(one.status(), 0u);
  ASSERT_EQ(two.status(), 0u);
  const std::u32string text = U"40721";
  HandPage a(text, 5, 0.2), b(text, 5, 0.2);
  std::vector<uint8_t> out_a(4096, 0), out_b(4096, 0xFF);
  uint32_t rc_a = 1, rc_b = 1;
  std::thread t1([&] {
    FLDFMT* list[2] = {&a.field, nullptr};
    rc_a = field_rcg_cntl(list, one.context(), nullptr, out_a.data(), 4096, nullptr);
  });
  std::thread t2([&] {
    FLDFMT* list[2] = {&b.field, nullptr};
    rc_b = field_rcg_cntl(list, two.context(), nullptr, out_b.data(), 4096, nullptr);
  });
  t1.join();
  t2.join();
  EXPECT_EQ(rc_a, 0u);
  EXPECT_EQ(rc_b, 0u);
  FLDRSLT_HDR h;
  std::memcpy(&h, out_a.data(), sizeof h);
  ASSERT_GT(h.total_bytes, 8u);
  EXPECT_EQ(std::memcmp(out_a.data(), out_b.data(), h.total_bytes), 0);
}

// A mixed handwritten-ANK field of printed OCR-B digits at 240 dpi, its
// record as the driver's tests build it.
struct MixedPage {
  testkit::PrintedField printed;
  testkit::PackedImage packed;
  IMGDESC desc{};
  FLDFMT field{};
  MixedPage(const std::u32string& text, uint16_t cut_flags) {
    testkit::PrintStyle style;
    style.points = 7.5;
    style.cells = static_cast<int>(text.size());
    printed = testkit::draw_printed_field(text, 0, style);
    packed = printed.image.to_word_order();
    describe_page(desc, printed.image, packed);
    field.field_no = 5;
    field.kind = 0xA0;
    field.positions = field.outputs = static_cast<uint16_t>(text.size());
    field.category = 0x04;
    field.cut_flags = cut_flags;
    field.out_code = 'A';
    field.strictness = 5;
    const int half = printed.pitch;
    auto pt = [](int x, int y) { return FLDFMT_POINT{static_cast<uint16_t>(x), static_cast<uint16_t>(y)}; };
    field.corners[0] = pt(printed.x_start, printed.centre_row - half);
    field.corners[1] = pt(printed.x_start, printed.centre_row + half);
    field.corners[2] = pt(printed.x_end, printed.centre_row - half);
    field.corners[3] = pt(printed.x_end, printed.centre_row + half);
    field.image = &desc;
  }
};

// A handwritten-ANK field that may hold printed characters (cutting flags
// bit 5, bit 0 clear), filled with printed OCR-B digits: every position
// within the size limits is read both ways, its printed reading beside the
// handwritten one.
TEST(FieldDriverHand, MixedFieldsReadEveryPositionBothWays) {
  testkit::Sandbox sb;
  dicbuild::OpenSet set(QUORREL_DICT_DIR, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u);
  MixedPage page(U"40731952", 0x20);
  FLDFMT& field = page.field;
  FLDFMT* list[2] = {&field, nullptr};
  std::vector<CCB> area(12);
  std::vector<uint8_t> buffer(4096);
  ASSERT_EQ(field_rcg_cntl(list, set.context(), area.data(), buffer.data(), 4096, nullptr), 0u);
  int both = 0, printed_right = 0;
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const CCB& c = area[static_cast<size_t>(i)];
    if ((c.image_state & kPosBlank) != 0) continue;
    ASSERT_LE(c.ink[2], 20);
    ASSERT_LE(c.ink[3], 30);
    EXPECT_NE(c.cut_work1 & 0x0004, 0);
    EXPECT_GE(c.alt_count, 1);
    EXPECT_LE(c.alt_count, 4);
    ++both;
    if ((c.alternatives[0].code & 0xFF) == 0xF0 + (U"40731952"[i] - U'0')) ++printed_right;
  }
  EXPECT_EQ(both, 8);
  EXPECT_GE(printed_right, 7);
}

// ---------------------------------------------------------------------------
// The mixed-field reading over the classifier: the class comparison, and
// the option that re-reads every position as printed.
// ---------------------------------------------------------------------------

// With cutting flags bit 0 the printed copies are classified. The built
// set's class rows carry no margin, so no copy stands within the margin
// of another class: no position read both ways is marked (state bit 0,
// which would force its reject), although the handwritten classifier
// leaves that bit on every character it decided, and the field reads.
TEST(FieldDriverHand, ClassifiedCopiesOfAMixedFieldAreNotMarked) {
  testkit::Sandbox sb;
  dicbuild::OpenSet set(QUORREL_DICT_DIR, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u);
  MixedPage page(U"40731952", 0x21);
  FLDFMT* list[2] = {&page.field, nullptr};
  std::vector<CCB> area(12);
  std::vector<uint8_t> buffer(4096);
  ASSERT_EQ(field_rcg_cntl(list, set.context(), area.data(), buffer.data(), 4096, nullptr), 0u);
  int both = 0;
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const CCB& c = area[static_cast<size_t>(i)];
    if ((c.cut_work1 & 0x0004) == 0) continue;
    ++both;
    EXPECT_EQ(c.state & 0x0001, 0);
    EXPECT_GE(c.alt_count, 1);
  }
  EXPECT_EQ(both, 8);
  EXPECT_EQ(read_text(reinterpret_cast<const uint8_t*>(page.field.result)), "40731952");
}

// The field's size limits keep wide characters from the printed reading;
// the option (parameter row 7 bit 0) re-reads every position as printed,
// rejecting its handwritten reading first.
TEST(FieldDriverHand, TheOptionReadsEveryPositionAsPrinted) {
  testkit::Sandbox sb;
  dicbuild::OpenSet set(QUORREL_DICT_DIR, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u);
  struct Case {
    const char* what;
    uint16_t option;
    uint16_t limit;   // the field's width and height limits (dots)
    bool both;        // every inked position read both ways
  };
  const Case cases[] = {
      {"limits below the digits", 0, 4, false},
      {"limits below the digits, option", 1, 4, true},
      {"limits above the digits", 0, 60, true},
  };
  uint8_t* row7 = fld_paratbl_data.data() + 7 * kParamRowSize + 16;
  const uint16_t saved = le16(row7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MixedPage page(U"40731952", 0x20);
    page.field.mixed_width = page.field.mixed_height = c.limit;
    row7[0] = static_cast<uint8_t>(c.option);
    row7[1] = 0;
    FLDFMT* list[2] = {&page.field, nullptr};
    std::vector<CCB> area(12);
    std::vector<uint8_t> buffer(4096);
    const uint32_t rc = field_rcg_cntl(list, set.context(), area.data(), buffer.data(), 4096, nullptr);
    row7[0] = static_cast<uint8_t>(saved);
    row7[1] = static_cast<uint8_t>(saved >> 8);
    ASSERT_EQ(rc, 0u);
    int inked = 0, both = 0, rejected_first = 0, printed_right = 0;
    for (int i = 0; i < 8; ++i) {
      const CCB& k = area[static_cast<size_t>(i)];
      if ((k.image_state & kPosBlank) != 0) continue;
      ++inked;
      if ((k.cut_work1 & 0x0004) == 0) continue;
      ++both;
      if ((k.cut_work2 & 0x0001) != 0) ++rejected_first;
      if (k.alt_count != 0 && (k.alternatives[0].code & 0xFF) == 0xF0 + (U"40731952"[i] - U'0')) ++printed_right;
    }
    EXPECT_EQ(inked, 8);
    EXPECT_EQ(both, c.both ? inked : 0);
    EXPECT_EQ(rejected_first, c.option != 0 ? inked : 0);
    if (c.both) {
      EXPECT_GE(printed_right, 7);
    }
    // The kind decision takes the printed readings where both stand, and
    // the handwritten ones where only they were read.
    EXPECT_EQ(read_text(reinterpret_cast<const uint8_t*>(page.field.result)), "40731952");
  }
}

// A printed digit field as the page API builds PRINT_ANK_O in a
// FREE_PRINT_ANK rectangle (points 0: the pitch's own size).
gctest::PageField printed_digits(const std::u32string& text, double points = 0) {
  gctest::PageField pf;
  pf.text = text;
  pf.record.attribute = "PRINT_ANK_O";
  pf.record.rect_type = "FREE_PRINT_ANK";
  pf.points = points;
  return pf;
}

// ---------------------------------------------------------------------------
// The jikan loop over a scripted segmenter: "classify and call again",
// "re-cut the field image and call again" and failures.
// ---------------------------------------------------------------------------

// What the scripted segmenter answers pass by pass, and what it saw.
struct JikanScript {
  std::vector<int> answers;  // one a pass; the last one repeats
  bool cut_first = false;    // pass 0 cuts the field with the handwritten cutter
  bool erase_first = false;  // pass 0 erases the field image after keeping a copy
  int passes = 0;
  std::vector<uint16_t> kept;   // the field image as pass 0 found it
  bool restored = false;        // a later pass found it again
  int classified = 0;           // inked CCBs with a decision, seen on pass 1
  int inked = 0;
};
JikanScript* g_script = nullptr;

int scripted_jikan(JIKAN_WORK* w, int pass) {
  JikanScript& s = *g_script;
  ++s.passes;
  IMGDESC& im = *w->image;
  const size_t words = static_cast<size_t>(im.row_bytes) / 2 * im.height;
  if (pass == 0) {
    if (s.cut_first) {
      uint16_t word = 0;
      if (fcut_hand(w->field, w->image, w->ccbs, w->skew, w->left_x, w->right_x, w->left_y, 0, 0, 0, 0, 0,
                    &word) != 0)
        return -9;
    }
    if (s.erase_first) {
      s.kept.assign(im.bits, im.bits + words);
      std::fill(im.bits, im.bits + words, uint16_t{0});
    }
  } else {
    if (!s.kept.empty()) s.restored = std::equal(s.kept.begin(), s.kept.end(), im.bits);
    if (pass == 1) {
      for (CCB* c = w->ccbs;; ++c) {
        if ((c->image_state & kPosBlank) == 0) {
          ++s.inked;
          if (c->decided_count != 0 || (c->state & kCcbRejected) != 0) ++s.classified;
        }
        if ((c->state & (kCcbLastOfField | kCcbLastOfCall)) != 0) break;
      }
    }
  }
  const size_t at = std::min(static_cast<size_t>(pass), s.answers.size() - 1);
  return s.answers[at];
}

// The text of a field's CCBs (digits; '?' rejected), blanks left out.
std::string ccb_text(const CCB* first, int positions) {
  std::string s;
  for (int k = 0; k < positions; ++k) {
    const CCB& c = first[k];
    if ((c.image_state & kPosBlank) != 0) continue;
    if ((c.state & kCcbRejected) != 0 || c.decided_count == 0) {
      s += '?';
    } else {
      const uint8_t code = static_cast<uint8_t>(c.decided[0].code);
      s += code >= 0xF0 && code <= 0xF9 ? static_cast<char>('0' + code - 0xF0) : '#';
    }
  }
  return s;
}

TEST(FieldDriverJikan, TheLoopFollowsTheSegmentersAnswers) {
  testkit::Sandbox sb;
  dicbuild::OpenSet set(QUORREL_DICT_DIR, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u);
  struct Case {
    const char* what;
    std::vector<int> answers;
    bool cut_first, erase_first;
    uint32_t answer;     // field_rcg's
    int passes;
    bool read;           // the digits are read
  };
  const Case cases[] = {
      {"cut, classify, done", {-3, 0}, true, false, 0, 2, true},
      {"re-cut, then not cut", {-4, -2}, false, true, 0, 2, false},
      {"cut, classify, re-cut, done", {-3, -4, 0}, true, false, 0, 3, true},
      {"a failure", {-7}, false, false, kJikanError | 0xF9, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto page = gctest::make_page({printed_digits(U"802514", 9)}, 300);
    FLDFMT& f = *page->records[0];
    f.rcg_flags |= 0x0004;  // a jikan field
    f.first_ccb = page->ccbs.get();
    JikanScript script;
    script.answers = c.answers;
    script.cut_first = c.cut_first;
    script.erase_first = c.erase_first;
    g_script = &script;
    const JikanSegmenter old = set_jikan_segmenter(scripted_jikan);
    uint16_t word = 0;
    FLD_CALL_BLOCK block;
    std::memset(logging_buffer, 0, sizeof logging_buffer);
    const uint32_t rc = field_rcg(&f, set.context(), &word, &block);
    set_jikan_segmenter(old);
    g_script = nullptr;
    EXPECT_EQ(rc, c.answer);
    EXPECT_EQ(script.passes, c.passes);
    EXPECT_EQ(block.jikan_count, 1u);
    if (c.erase_first) {
      EXPECT_TRUE(script.restored) << "the re-cut brings the field image back";
    }
    if (c.answers[0] == -3) {
      EXPECT_GT(script.inked, 0);
      EXPECT_EQ(script.classified, script.inked) << "classified before the second pass";
    }
    const std::string text = ccb_text(page->ccbs.get(), f.positions);
    if (c.read) {
      EXPECT_EQ(text, "802514");
    } else if (c.answers.back() != 0) {
      EXPECT_EQ(text, std::string(f.positions, '?'));  // every position rejected
    }
    // A failure leaves its record; the quiet ends leave none.
    const uint32_t end = le32(logging_buffer + 16);
    if (c.answer != 0) {
      ASSERT_GE(end, 32u);
      EXPECT_EQ(le32(logging_buffer + 49184 + 8), c.answer);
    } else {
      EXPECT_EQ(end, 0u);
    }
  }
}

// A re-cut asked for while the field is read on the page itself has no
// image of its own to cut into: the loop ends with its code.
TEST(FieldDriverJikan, ARecutOnThePageFails) {
  testkit::Sandbox sb;
  dicbuild::OpenSet set(QUORREL_DICT_DIR, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u);
  auto page = gctest::make_page({printed_digits(U"31")}, 300);
  FLDFMT& f = *page->records[0];
  f.rcg_flags |= 0x0004;
  uint16_t extra = 0;
  ASSERT_EQ(setup_ccb(page->ccbs.get(), &f, set.context(), 0, &extra), f.positions);
  IMGDESC& im = page->desc;
  im.width = im.page_width;
  im.height = im.page_height;
  im.row_bytes = im.page_row_bytes;
  im.bits = const_cast<uint16_t*>(static_cast<const uint16_t*>(im.page_bits));
  JikanScript script;
  script.answers = {-4, 0};
  g_script = &script;
  const JikanSegmenter old = set_jikan_segmenter(scripted_jikan);
  FLD_CALL_BLOCK block;
  std::memset(logging_buffer, 0, sizeof logging_buffer);
  const int32_t rc = jikan_rcg(&f, page->ccbs.get(), &im, f.corners[0].y, f.corners[0].x, f.corners[2].x, nullptr,
                               &block);
  set_jikan_segmenter(old);
  g_script = nullptr;
  EXPECT_EQ(static_cast<uint32_t>(rc), kJikanRecutFailed);
  EXPECT_EQ(script.passes, 1);
  EXPECT_EQ(block.jikan_count, 1u);
  EXPECT_EQ(le32(logging_buffer + 49184 + 8), kJikanRecutFailed);
  EXPECT_EQ(le16(logging_buffer + 49184 + 28), kLogJikan);
}

// ---------------------------------------------------------------------------
// The picture of a field read on its page
// ---------------------------------------------------------------------------

// The pictures written under `root`, in any folder.
std::vector<std::filesystem::path> pictures_under(const std::string& root) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.path().extension() == ".BMP") out.push_back(e.path());
  return out;
}

// A printed digit field read on its page with key bit 0x20 gives the
// picture of the list: the page's pixels, the field's rectangle in value 3
// and every character's box in the palette entry of its colour, 9 where
// two colours meet, black kept. The expected picture is drawn here from
// the page and the CCBs the call left.
TEST(FieldDriverPicture, TheListPictureShowsTheReadBoxes) {
  testkit::Sandbox sb;
  dicbuild::OpenSet set(QUORREL_DICT_DIR, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u);
  gctest::PageField pf = printed_digits(U"90817263", 9);
  pf.skew_degrees = 0.4;
  auto page = gctest::make_page({pf}, 300);
  // The rectangle hugs the ink, so boxes drawn one pixel outside it meet it.
  FLDFMT& f = *page->records[0];
  int ink_top = page->image.height(), ink_bottom = -1;
  for (int y = 0; y < page->image.height(); ++y)
    for (int x = f.corners[0].x; x <= f.corners[2].x; ++x)
      if (page->image.get(x, y)) {
        ink_top = std::min(ink_top, y);
        ink_bottom = std::max(ink_bottom, y);
      }
  ASSERT_GE(ink_bottom, ink_top);
  const uint16_t top = static_cast<uint16_t>(std::max(0, ink_top - 1));
  const uint16_t bottom = static_cast<uint16_t>(ink_bottom + 1);
  f.corners[0].y = f.corners[2].y = top;
  f.corners[1].y = f.corners[3].y = bottom;
  const uint32_t saved = Vesk_Moji_Recog_Key;
  Vesk_Moji_Recog_Key = kKeyDumpPictures;
  const uint32_t rc =
      field_rcg_cntl(page->list.data(), set.context(), page->ccbs.get(), page->results(), page->result_bytes, nullptr);
  Vesk_Moji_Recog_Key = saved;
  ASSERT_EQ(rc, 0u);
  const auto files = pictures_under(sb.root());
  ASSERT_EQ(files.size(), 1u);
  std::ifstream in(files[0], std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24); };
  ASSERT_GT(b.size(), 1078u);
  const IMGDESC& im = page->desc;
  const int width = (im.page_row_bytes * 8 + 31) / 32 * 32, height = im.page_height;
  ASSERT_EQ(u32(18), static_cast<uint32_t>(width));
  ASSERT_EQ(u32(22), static_cast<uint32_t>(height));
  ASSERT_EQ(b.size(), 1078u + static_cast<size_t>(width) * height);
  EXPECT_EQ(u32(38), 300u * 10000 / 254);
  uint32_t palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = static_cast<uint32_t>(b[54 + 4 * i] << 16 | b[55 + 4 * i] << 8 | b[56 + 4 * i]);
  auto index_of = [&](uint32_t colour) {
    for (int i = 2; i < 256 && palette[i] != 0x00FFFFFFu; ++i)
      if (palette[i] == colour) return static_cast<uint8_t>(i);
    return uint8_t{2};
  };

  // The expected picture.
  std::vector<uint8_t> want(static_cast<size_t>(width) * height, 0);
  const auto* bits = reinterpret_cast<const uint8_t*>(im.page_bits);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < im.page_row_bytes * 8; ++x)
      if (plat::bits::get_w(bits, im.page_row_bytes, x, y)) want[static_cast<size_t>(y) * width + x] = 1;
  auto put = [&](int x, int y, uint8_t v) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t& p = want[static_cast<size_t>(y) * width + x];
    if (p != 1) p = p == 0 ? v : 9;
  };
  auto outline = [&](int x0, int y0, int x1, int y1, uint8_t v) {
    for (int x = x0; x <= x1; ++x) {
      put(x, y0, v);
      if (y1 != y0) put(x, y1, v);
    }
    for (int y = y0 + 1; y < y1; ++y) {
      put(x0, y, v);
      if (x1 != x0) put(x1, y, v);
    }
  };
  outline(f.corners[0].x, f.corners[0].y, f.corners[3].x, f.corners[3].y, 3);
  std::vector<uint8_t> colours;
  for (const CCB* c = f.first_ccb;; ++c) {
    const uint8_t v = index_of(Debug_CCBcolor(c, palette[2]));
    colours.push_back(v);
    if (c->ink[2] != 0 && c->ink[3] != 0)
      outline(c->ink[0] - 1, c->ink[1] - 1, c->ink[0] + c->ink[2], c->ink[1] + c->ink[3], v);
    else
      outline(c->cell[0], c->cell[1], c->cell[0] + c->cell[2] - 1, c->cell[1] + c->cell[3] - 1, v);
    if ((c->state & kCcbLastOfField) != 0) break;
  }
  size_t differ = 0, meetings = 0, black = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t got = b[1078 + static_cast<size_t>(height - 1 - y) * width + x];
      const uint8_t expect = want[static_cast<size_t>(y) * width + x];
      if (got != expect && differ++ < 5) ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(got) << " not " << int(expect);
      meetings += got == 9;
      black += got == 1;
    }
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(meetings, 0u) << "the boxes meet the field's rectangle";
  EXPECT_GT(black, 0u);
  EXPECT_EQ(page->read(0).text, "90817263");
}

// A speck beside a digit, inside its cell, can make the decision reject
// it; the retry reads the digit again without the speck. With the
// parameter bit that turns the retry off, it stays rejected.
TEST(FieldDriverHand, TheRetryReadsDigitsAgainWithoutTheirSpecks) {
  testkit::Sandbox sb;
  dicbuild::OpenSet set(QUORREL_DICT_DIR, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u);
  testkit::XorShift g{91};
  int recovered = 0, stayed = 0;
  const uint32_t saved = Vesk_Moji_Recog_Parameter;
  for (int k = 0; k < 12; ++k) {
    const std::u32string text = digits(g, 6);
    const uint32_t seed = g.next();
    std::string with_retry, without_retry;
    for (const bool retry : {true, false}) {
      Vesk_Moji_Recog_Parameter = retry ? (saved & ~1u) : (saved | 1u);
      HandPage page(text, seed, 0.0, true);
      FLDFMT* list[2] = {&page.field, nullptr};
      std::vector<uint8_t> buffer(4096);
      ASSERT_EQ(field_rcg_cntl(list, set.context(), nullptr, buffer.data(), 4096, nullptr), 0u);
      (retry ? with_retry : without_retry) = read_text(reinterpret_cast<const uint8_t*>(page.field.result));
    }
    for (size_t i = 0; i < text.size(); ++i) {
      if (without_retry[i] != '?') continue;
      if (with_retry[i] == static_cast<char>(text[i])) ++recovered;
      else ++stayed;
    }
  }
  Vesk_Moji_Recog_Parameter = saved;
  std::printf("digits with specks rejected without the retry: %d read right by it, %d not\n", recovered, stayed);
  EXPECT_GT(recovered, 0);
}

}  // namespace
