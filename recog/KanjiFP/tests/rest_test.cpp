// The address rest: character records from candidate characters, the node
// list handed to the analyser, and the two analyser hooks, with the
// analyser's own library loaded by name as the recognition library loads it.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicwrite.h"
#include "platform/module.h"
#include "recog/KanjiFP/ctl/rest.h"
#include "recog/KanjiFP/tests/seglines.h"
#include "recog/KanjiFP/tests/templatecls.h"
#include "testkit/glyph.h"

namespace loosehand::test {
namespace {

// Candidate characters written by hand: per line, {start, end, pieces}.
struct Cand {
  // Start and end are the columns the candidate spans; pieces holds piece numbers counted from 1.
  int start, end;
  std::vector<int16_t> pieces;
};

// The owned vectors sit behind unique_ptr, so the pointers taken from data() stay valid while the
// outer vectors grow.
class Lattices {
 public:
  // Each line becomes an array of SEG_LATTICE closed by an all-zero entry, and the heads array is
  // closed by nullptr.
  explicit Lattices(const std::vector<std::vector<Cand>>& lines) {
    for (const auto& line : lines) {
      auto list = std::make_unique<std::vector<SEG_LATTICE>>();
      for (const Cand& c : line) {
        numbers_.push_back(std::make_unique<std::vector<int16_t>>(c.pieces));
        // The 0 closes each piece list, so an empty list reads as a list with no piece; it is
        // appended before data() is taken, so the pointer is not moved by a later growth.
        numbers_.back()->push_back(0);
        list->push_back(SEG_LATTICE{static_cast<uint16_t>(c.start), static_cast<uint16_t>(c.end),
                                    numbers_.back()->data()});
      }
      list->push_back(SEG_LATTICE{0, 0, nullptr});
      heads_.push_back(list->data());
      lists_.push_back(std::move(list));
    }
    heads_.push_back(nullptr);
  }
  // The heads stay valid only while this object lives.
  SEG_LATTICE* const* data() const { return heads_.data(); }

 private:
  std::vector<std::unique_ptr<std::vector<int16_t>>> numbers_;
  std::vector<std::unique_ptr<std::vector<SEG_LATTICE>>> lists_;
  std::vector<SEG_LATTICE*> heads_;
};

// A classifier whose answers the test sets: every character gets the same
// candidates; the normaliser and the feature step can be made to fail.
struct Script {
  std::vector<CCB_CAND> answer;
  bool regulate_fails = false;
  bool features_fail = false;
  uint32_t mask = 0;  // the category mask it was last asked with
};
// A global holds the script because the hooks are plain function pointers that take no context;
// SetUp resets it for each test.
Script g_script;

// When told to fail, it returns a non-zero code without calling the real normaliser.
uint32_t scripted_regulate(RGLT_REQ* r) { return g_script.regulate_fails ? 0x7002 : regulate(r); }
int scripted_features(FTR_REQ* f) {
  if (g_script.features_fail) return 3;
  // The fixed length 480 is what the records' feature_size is checked against.
  f->out_length = 480;
  return 0;
}
// The hook copies at most `wanted` candidates in script order; when fewer are given, a
// kNoCandidateRow entry follows the last, and the count copied is returned.
uint32_t scripted_compare(const float*, const uint16_t*, DIC_LIST*, uint32_t wanted, CCB_CAND* out, uint32_t mask) {
  g_script.mask = mask;
  uint32_t n = 0;
  for (const CCB_CAND& c : g_script.answer)
    if (n < wanted) out[n++] = c;
  if (n < wanted) out[n] = CCB_CAND{kNoCandidateRow, 0};
  return n;
}
// The fourth hook is left null.
const SegClassifier kScripted{scripted_regulate, scripted_features, scripted_compare, nullptr};

// The class table the scripted candidates point into: 山 川 田 and a
// terminator.
class Rest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_script = Script{};
    // The distances 1, 2, 3 equal the ranks, so node distances can be checked as rank values.
    g_script.answer = {{0, 1.0f}, {1, 2.0f}, {2, 3.0f}};
    for (uint16_t jis : {0xBBB3, 0xC0EE, 0xC5C4}) {
      CMP_CODETBL r{};
      r.jis = jis;
      r.sjis = dicw::jis_to_sjis(jis);
      rows_.push_back(r);
    }
    // The all-zero row closes the table; k2_count of 3 counts only real rows, so candidate row 7
    // falls past it.
    rows_.push_back(CMP_CODETBL{});
    // The context points into rows_, which must not grow after this.
    context_.k2 = reinterpret_cast<const uint8_t*>(rows_.data());
    context_.k2_count = 3;
    set_seg_classifier(&kScripted);
  }
  void TearDown() override {
    freeknj_lattice_free(&lattice_);
    freeknj_image_destruct_rest(&head_);
    set_seg_classifier(nullptr);
  }
  // Lines of `n` 10 × 10 boxes each, 20 pixels apart.
  void lines_of(SegLines& s, int count, int n) {
    for (int l = 0; l < count; ++l) {
      const int a = s.add_line();
      // Box p of line l spans x 5 + 20p to 14 + 20p, y 5 + 20l to 14 + 20l: boxes 1 and 2 are x
      // 5..14 and 25..34.
      for (int p = 0; p < n; ++p) s.box(a, 5 + p * 20, 5 + l * 20, 14 + p * 20, 14 + l * 20);
    }
  }
  int reconstruct(SegLines& s, const Lattices& l, int first, int last) {
    // The third and fifth fields pass the first and last lines to reconstruct.
    s.segparam = HKANJI_SEGPARAM{1, 5, static_cast<uint16_t>(first), 0, static_cast<uint16_t>(last), 0x7FFF};
    HKANJI_STAGE& stage = s.stage();
    stage.context = &context_;
    return freeknj_image_reconstruct_rest(nullptr, &stage, l.data(), &head_);
  }
  std::vector<const HKANJI_RESTCHAR*> records() const {
    std::vector<const HKANJI_RESTCHAR*> out;
    for (const HKANJI_RESTCHAR* r = head_.next; r != nullptr; r = r->next) out.push_back(r);
    return out;
  }
  std::vector<const HKANJI_LATNODE*> nodes() const {
    std::vector<const HKANJI_LATNODE*> out;
    for (const HKANJI_LATNODE* n = lattice_.next; n != nullptr; n = n->next) out.push_back(n);
    return out;
  }

  std::vector<CMP_CODETBL> rows_;
  DIC_LIST context_{};
  HKANJI_RESTCHAR head_{};
  HKANJI_LATNODE lattice_{};
};

TEST_F(Rest, ACharacterWithThreeCandidatesBecomesThreeNodesOfOneColumnSpan) {
  SegLines s(120, 60);
  lines_of(s, 2, 2);
  // Line 1: two single boxes and their pair; line 2: one box.
  Lattices l({{{0, 1, {1}}, {1, 2, {2}}, {0, 2, {1, 2}}}, {{2, 3, {1}}}});
  ASSERT_EQ(reconstruct(s, l, 1, 2), 0);
  const auto recs = records();
  ASSERT_EQ(recs.size(), 4u);
  struct Want {
    int line, x0, x1;
  };
  const Want want[] = {{1, 5, 14}, {1, 25, 34}, {1, 5, 34}, {2, 5, 14}};
  for (size_t i = 0; i < recs.size(); ++i) {
    EXPECT_EQ(recs[i]->line, want[i].line) << i;
    EXPECT_EQ(recs[i]->x0, want[i].x0) << i;
    EXPECT_EQ(recs[i]->x1, want[i].x1) << i;
    EXPECT_EQ(recs[i]->count, 3u);
    EXPECT_EQ(recs[i]->feature_size, 480);
    EXPECT_EQ(recs[i]->image.side, 64);
    EXPECT_NE(recs[i]->image.work, nullptr);
  }
  EXPECT_EQ(g_script.mask, kRestCategory);

  ASSERT_EQ(freeknj_lattice_make(&head_, &lattice_, nullptr), 0);
  const auto n = nodes();
  // Four records times three candidates: node i comes from record i / 3 with rank i % 3 + 1.
  ASSERT_EQ(n.size(), 12u);
  for (size_t i = 0; i < n.size(); ++i) {
    const HKANJI_RESTCHAR& r = *recs[i / 3];
    EXPECT_EQ(n[i]->index, i);
    EXPECT_EQ(n[i]->rank, i % 3 + 1);
    EXPECT_EQ(n[i]->start, r.lattice->start);
    EXPECT_EQ(n[i]->end, r.lattice->end);
    EXPECT_EQ(n[i]->code, rows_[i % 3].sjis);
    EXPECT_FLOAT_EQ(n[i]->distance, static_cast<float>(i % 3 + 1));
    EXPECT_EQ(n[i]->category, kRestCategory);
    EXPECT_EQ(n[i]->sub_category, 0u);
  }
  // Making it again empties it first.
  ASSERT_EQ(freeknj_lattice_make(&head_, &lattice_, nullptr), 0);
  EXPECT_EQ(nodes().size(), 12u);
}

TEST_F(Rest, FailingStepsAreRecordedAndAnswered) {
  struct Case {
    const char* what;
    Script script;
    std::vector<std::vector<Cand>> lines;
    int result;
    uint32_t code;
    size_t records;  // linked when the call returns
  };
  // A single candidate is enough for the steps that do not fail.
  const Script ok{{{0, 1.0f}}, false, false, 0};
  const std::vector<Case> cases = {
      {"an empty lattice builds nothing", ok, {{}}, 2, kRestNothing, 0},
      {"a piece number of no piece has no box", ok, {{{0, 1, {}}}}, 1, kRestBox, 1},
      {"the normaliser refuses", {{{0, 1.0f}}, true, false, 0}, {{{0, 1, {1}}}}, 1, kRestRegulate, 1},
      {"the features fail", {{{0, 1.0f}}, false, true, 0}, {{{0, 1, {1}}}}, 1, kRestFeatures, 1},
      {"no candidate", {{}, false, false, 0}, {{{0, 1, {1}}}}, 1, kRestNoCandidate, 1},
      {"a candidate row past the class table", {{{7, 1.0f}}, false, false, 0}, {{{0, 1, {1}}}}, 1,
       kRestNoCandidate, 1},
  };
  for (const Case& t : cases) {
    SegLines s(60, 30);
    lines_of(s, 1, 1);
    g_script = t.script;
    Lattices l(t.lines);
    EXPECT_EQ(reconstruct(s, l, 1, 1), t.result) << t.what;
    EXPECT_EQ(records().size(), t.records) << t.what;
    // Each case traces exactly one code, and in every case but the empty lattice the failing
    // record stays linked, so it is freed before the next case reuses head_.
    EXPECT_EQ(s.trace(), std::vector<uint32_t>{t.code}) << t.what;
    freeknj_image_destruct_rest(&head_);
  }
}

TEST_F(Rest, ExhaustedMemoryIsAnsweredWithMinusOneAndFreesCleanly) {
  SegLines s(120, 30);
  lines_of(s, 1, 2);
  Lattices l({{{0, 1, {1}}, {1, 2, {2}}}});
  s.lines();  // the line set is made before the failures start
  // Each record takes four allocations; fail each of them in turn.
  for (long k = 0; k < 8; ++k) {
    freeknj::AllocFault fault;
    fault.fail_alloc = k;
    freeknj::set_alloc_fault(&fault);
    // Eight allocations over two records: each one failing in turn must give -1, and the partial
    // list is freed before the next round.
    const int r = reconstruct(s, l, 1, 1);
    freeknj::set_alloc_fault(nullptr);
    EXPECT_EQ(r, -1) << k;
    EXPECT_TRUE(fault.hit) << k;
    freeknj_image_destruct_rest(&head_);
  }
  ASSERT_EQ(reconstruct(s, l, 1, 1), 0);
  freeknj::AllocFault fault;
  // With allocation 4 failing, the four nodes made before it stay linked, and one 8-byte trace
  // entry moves the ring offset to 8.
  fault.fail_alloc = 4;
  freeknj::set_alloc_fault(&fault);
  std::vector<uint8_t> trace(64);
  HKANJI_RING ring{};
  freeknj_log_init(trace.data(), static_cast<int32_t>(trace.size()), &ring);
  EXPECT_EQ(freeknj_lattice_make(&head_, &lattice_, &ring), -1);
  freeknj::set_alloc_fault(nullptr);
  EXPECT_EQ(nodes().size(), 4u);
  EXPECT_EQ(ring.offset, 8);
}

// The analyser hooks, against the analyser's own library.
class Analyser : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library is loaded by name, as the recognition library loads it.
    module_ = plat::load_library("TITLEREAD.DLL");
    ASSERT_NE(module_, nullptr);
    // The 128-byte buffer holds 16 trace entries of 8 bytes.
    freeknj_log_init(trace_.data(), static_cast<int32_t>(trace_.size()), &ring_);
  }
  void TearDown() override {
    freeknj_lattice_free(&lattice_);
    if (module_ != nullptr) plat::free_library(module_);
  }
  std::vector<uint32_t> trace() const {
    std::vector<uint32_t> out;
    // Each entry is 8 bytes with its code little-endian in bytes 4 to 7; entries still zero are
    // unwritten and skipped.
    for (size_t at = 0; at + 8 <= trace_.size(); at += 8) {
      const uint32_t code = static_cast<uint32_t>(trace_[at + 4] | trace_[at + 5] << 8 | trace_[at + 6] << 16 |
                                                  static_cast<uint32_t>(trace_[at + 7]) << 24);
      if (code != 0) out.push_back(code);
    }
    return out;
  }
  // A chain of one-candidate nodes on consecutive columns, made as the
  // lattice step makes them.
  void chain(int count) {
    HKANJI_LATNODE* tail = &lattice_;
    for (int i = 0; i < count; ++i) {
      // The nodes come from freeknj_malloc, so freeknj_lattice_free in TearDown can release them.
      auto* n = static_cast<HKANJI_LATNODE*>(freeknj_malloc(sizeof(HKANJI_LATNODE)));
      ASSERT_NE(n, nullptr);
      n->index = static_cast<uint16_t>(i);
      n->start = static_cast<uint16_t>(i);
      n->end = static_cast<uint16_t>(i + 1);
      n->code = 0x8E52;
      n->distance = 1.0f;
      n->rank = 1;
      n->category = kRestCategory;
      tail->next = n;
      tail = n;
    }
  }

  plat::Module module_ = nullptr;
  std::vector<uint8_t> trace_ = std::vector<uint8_t>(128);
  HKANJI_RING ring_{};
  HKANJI_LATNODE lattice_{};
};

TEST_F(Analyser, SeventyNodesComeBackNumberedAndTheLastIndexIsTheLastNode) {
  chain(70);
  HKANJI_LATANSWER* answer = nullptr;
  ASSERT_EQ(freeknj_lang_analyse(lattice_.next, &answer, module_, &ring_), 0);
  std::vector<int> indices;
  for (const HKANJI_LATANSWER* e = answer; e != nullptr; e = e->next)
    for (int k = 0; k < e->count; ++k) indices.push_back(e->nodes[k]);
  ASSERT_EQ(indices.size(), 70u);
  EXPECT_EQ(indices.back(), 69);
  const HKANJI_LATNODE* n = lattice_.next;
  // Walking the last index from the head must reach the final node of the chain.
  for (int i = 0; i < indices.back(); ++i) n = n->next;
  EXPECT_EQ(n->next, nullptr);
  EXPECT_EQ(n->index, 69);
  ASSERT_EQ(freeknj_lang_freelist(&answer, module_, &ring_), 0);
  EXPECT_EQ(answer, nullptr);
  EXPECT_TRUE(trace().empty());
}

TEST_F(Analyser, MissingModulesEntriesAndRefusalsAreAnswered) {
  chain(2);
  // No module: both hooks record their code and leave the slot alone.
  auto* const untouched = reinterpret_cast<HKANJI_LATANSWER*>(0x10);
  HKANJI_LATANSWER* answer = untouched;
  EXPECT_EQ(freeknj_lang_analyse(lattice_.next, &answer, nullptr, &ring_), 1);
  EXPECT_EQ(freeknj_lang_freelist(&answer, nullptr, &ring_), 1);
  EXPECT_EQ(answer, untouched);
  EXPECT_EQ(trace(), (std::vector<uint32_t>{kAnalyseNotLoaded, kFreelistNotLoaded}));

  // A module without the entries.
  plat::Module other = plat::load_library("PLATFORM.DLL");
  ASSERT_NE(other, nullptr);
  // A module without the entries gives -1 from both hooks, and the slot is still untouched.
  EXPECT_EQ(freeknj_lang_analyse(lattice_.next, &answer, other, &ring_), -1);
  EXPECT_EQ(freeknj_lang_freelist(&answer, other, &ring_), -1);
  EXPECT_EQ(answer, untouched);
  plat::free_library(other);

  // The analyser refuses columns with a gap: its low 16 bits are traced.
  lattice_.next->next->start = 5;
  lattice_.next->next->end = 6;
  answer = nullptr;
  EXPECT_EQ(freeknj_lang_analyse(lattice_.next, &answer, module_, &ring_), 1);
  EXPECT_EQ(answer, nullptr);
  EXPECT_EQ(trace().back(), kAnalyseRefused | static_cast<uint32_t>(titleread::kNoPath));
  // A null answer slot is passed to the module and refused, and its code is traced the same way.
  EXPECT_EQ(freeknj_lang_freelist(nullptr, module_, &ring_), 1);
  EXPECT_EQ(trace().back(), kFreelistRefused | static_cast<uint32_t>(titleread::kBadArgument));
}

// Building and care-of words drawn in the held-out handwriting font, read
// by the template classifier with every right answer moved to rank 2: the
// analyser's lexicon puts them back.
TEST(RestDrawn, TheAnalyserChoosesTheLexiconWordOverBetterRankedCandidates) {
  const char32_t* words[] = {U"ハイツ", U"コーポ", U"様方", U"号室", U"団地"};
  const std::string lexicon_path = ::testing::TempDir() + "rest-lexicon.txt";
  {
    // The lexicon in Shift-JIS (this file's narrow literals are CP932).
    std::ofstream f(lexicon_path, std::ios::binary);
    f << "# drawn words\n" << "ハイツ\n" << "コーポ\n" << "様方\n" << "号室\n" << "団地\n";
  }
  plat::Module module = plat::load_library("TITLEREAD.DLL");
  ASSERT_NE(module, nullptr);
  // The init entry takes the lexicon path and returns 0 on success; end is called once, after all
  // words.
  auto init = reinterpret_cast<KATAGAKI_INITIALIZE>(plat::get_proc(module, "Vesk_KATAGAKI_Initialize"));
  auto end = reinterpret_cast<KATAGAKI_END>(plat::get_proc(module, "Vesk_KATAGAKI_End"));
  ASSERT_EQ(init(lexicon_path.c_str()), 0);

  testkit::GlyphRenderer kiloji(testkit::Font::Kiloji);
  for (const char32_t* word : words) {
    const std::u32string w(word);
    SCOPED_TRACE(std::string("word of ") + std::to_string(w.size()) + " characters, first U+" +
                 std::to_string(static_cast<uint32_t>(w[0])));
    // One glyph per character, side by side on one line, each one piece.
    testkit::FreeField field;
    // Each character is given 70 pixels of width plus a 20-pixel margin.
    SegLines s(70 * static_cast<int>(w.size()) + 20, 90, 240);
    const int line = s.add_line();
    int x = 10;
    std::vector<Cand> cands;
    for (size_t i = 0; i < w.size(); ++i) {
      const testkit::Glyph g = kiloji.render(w[i], 14.0, 240);
      std::vector<std::string> rows;
      // The glyph becomes '#' and '.' rows so that it can be drawn as one shape on the line.
      for (int y = 0; y < g.bitmap.height(); ++y) {
        std::string row;
        for (int gx = 0; gx < g.bitmap.width(); ++gx) row += g.bitmap.get(gx, y) ? '#' : '.';
        rows.push_back(row);
      }
      s.shape(line, x, 10, rows);
      testkit::FreeGlyph fg;
      fg.code = testkit::internal_code(w[i]);
      fg.mask = g.bitmap;
      field.glyphs.push_back(fg);
      // Single candidate i covers column i to i + 1 and holds piece i + 1, since piece numbers
      // start at 1.
      cands.push_back({static_cast<int>(i), static_cast<int>(i) + 1, {static_cast<int16_t>(i + 1)}});
      if (i > 0)  // pairs of neighbours too, as the segmentation proposes them
        cands.push_back({static_cast<int>(i) - 1, static_cast<int>(i) + 1,
                         {static_cast<int16_t>(i), static_cast<int16_t>(i + 1)}});
      // The next glyph starts 12 pixels past this one's right edge.
      x += g.bitmap.width() + 12;
    }
    TemplateClassifier classifier(field);
    classifier.demote_right(true);
    Lattices l({cands});
    s.segparam = HKANJI_SEGPARAM{1, 5, 1, 0, 1, 0x7FFF};
    HKANJI_STAGE& stage = s.stage();
    stage.context = &classifier.context();
    HKANJI_RESTCHAR head{};
    ASSERT_EQ(freeknj_image_reconstruct_rest(nullptr, &stage, l.data(), &head), 0);
    // The right candidate of every single glyph stands at rank 2.
    size_t singles = 0;
    for (const HKANJI_RESTCHAR* r = head.next; r != nullptr; r = r->next)
      if (r->lattice->end - r->lattice->start == 1) {
        ASSERT_GE(r->count, 2u);
        // Indexing the glyphs by start works because a single candidate's start column is its
        // character index.
        EXPECT_EQ(r->candidates[1].row->jis, field.glyphs[r->lattice->start].code);
        ++singles;
      }
    // Only single-glyph records are counted, so the pair records leave this count equal to the
    // character count.
    EXPECT_EQ(singles, w.size());
    HKANJI_LATNODE lattice{};
    ASSERT_EQ(freeknj_lattice_make(&head, &lattice, nullptr), 0);
    HKANJI_LATANSWER* answer = nullptr;
    ASSERT_EQ(freeknj_lang_analyse(lattice.next, &answer, module, nullptr), 0);
    ASSERT_NE(answer, nullptr);
    std::vector<uint16_t> text;
    size_t indices = 0;
    for (const HKANJI_LATANSWER* e = answer; e != nullptr; e = e->next) {
      EXPECT_LE(e->count, kLatAnswerNodes);
      for (int k = 0; e->text[k] != 0; ++k) text.push_back(e->text[k]);
      indices += e->count;
    }
    // One node index per character read, across every answer entry.
    EXPECT_EQ(indices, text.size());
    std::vector<uint16_t> want;
    // The expected text is each drawn character's code in Shift-JIS, in drawing order: the lexicon
    // word, not the rank-1 candidates.
    for (const testkit::FreeGlyph& g : field.glyphs) want.push_back(dicw::jis_to_sjis(g.code));
    EXPECT_EQ(text, want);
    // The answer goes back through the module, then the lattice and the records are freed.
    EXPECT_EQ(freeknj_lang_freelist(&answer, module, nullptr), 0);
    freeknj_lattice_free(&lattice);
    freeknj_image_destruct_rest(&head);
  }
  EXPECT_EQ(end(), 0);
  plat::free_library(module);
}

}  // namespace
}  // namespace loosehand::test
