// Test support for the control: a free-pitch request built by the test
// itself (no CCBs): the page image, the lines with their field records,
// character references and records, the dynamic block with its postal
// records, and a context holding the members the control checks. It runs
// the control with its own entries: the classifier the test gives (or a
// plain one that answers the class table's first row), callbacks that act
// on these records, and a scripted restricted recogniser that decides the
// dynamic block's records with the classifier's first candidates and
// answers as the test says.
//
//   FreeRequest r(400, 100);
//   r.ink(10, 10, 40, 40);
//   r.line(0, 0, 399, 99, 5, 0x400);       // an address line of 5 records
//   r.postal(2);
//   int v = r.run();
//   r.trace();                              // the ring's codes, oldest first
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/handoff.h"
#include "recog/KanjiFP/ctl/control.h"
#include "testkit/freefield.h"

namespace loosehand::test {

class FreeRequest {
 public:
  FreeRequest(int width, int height, int dpi = 240);
  ~FreeRequest();
  FreeRequest(const FreeRequest&) = delete;
  FreeRequest& operator=(const FreeRequest&) = delete;

  // Ink on the page.
  void ink(int x0, int y0, int x1, int y1);
  // The page of a generated field (its size must be the request's).
  void page(const testkit::Bitmap& image);
  // A line: its box (page pixels), its records and their category mask.
  // With a group number it is a member of a printed mark group: `printed`
  // its printed code (0: none), `expected` its record's expected code.
  int line(int x0, int y0, int x1, int y1, uint32_t records, uint32_t category, uint16_t group = 0,
           uint16_t printed = 0, uint16_t expected = 0, bool mark_word = true);
  void exclude(int x0, int y0, int x1, int y1);
  void postal(uint32_t records);

  uint32_t kind = 0;           // the dynamic block's kind flags
  size_t work_size = kHKanjiWorkSize;
  float t = 10.0f, p = 20.0f;  // K3's two floats
  uint16_t k1_raw = 392, k1_out = 120, f1_raw = 392, f1_out = 120;
  bool open = true;
  bool f4 = true;
  // The key search's class list in the parameter directory (empty: the
  // nine keys and the usual others).
  std::vector<uint16_t> key_classes;
  // The word list in the directory's context (empty: none, so every word
  // recognition fails). The plain classifier matches a word exactly with
  // the first candidate word it is offered.
  std::vector<uint8_t> word_list;
  bool ftr_fails = false;
  // The scripted recogniser: its answer, and a hook run before it answers.
  int answer = 0;
  std::function<void(HKANJI_DYNAMIC_BLOCK&)> on_call;
  bool with_callback = true;
  // The analyser's module handle the dynamic block carries (null: none).
  void* titleread = nullptr;

  // The class table of the plain classifier (internal codes; it answers
  // the first; of words, the first offered at distance 0).
  void classes(const std::vector<uint16_t>& codes);
  // The class-table row of a code.
  uint32_t row(uint16_t code) const;
  // A classifier and class table of the test's own (the plain one otherwise).
  void classifier(const SegClassifier& table, const DIC_LIST& rows);

  int run(uint32_t option = 1);

  // What the run left.
  std::vector<uint32_t> trace() const;
  struct Call {
    uint32_t flags;
    uint32_t postal;
  };
  const std::vector<Call>& calls() const { return calls_; }
  struct Decision {
    long ref;
    uint16_t x, y, w, h;
    std::vector<uint16_t> codes, scores;
    uint32_t feature_length, image_length;
  };
  const std::vector<Decision>& decisions() const { return decisions_; }
  // Per reference: the first candidate's internal code, 0 for none.
  std::vector<uint16_t> text() const;
  // The caller's state: every record's mask, the kind flags, the postal count.
  struct Handed {
    std::vector<uint32_t> masks;
    uint32_t flags = 0, postal = 0;
    bool operator==(const Handed&) const = default;
  };
  Handed handed() const;
  const uint8_t* work() const { return work_.data(); }
  HKANJI_FREE_BLOCK& block();
  HKANJI_CHAR& record(size_t ref) { return *refs_[ref].record; }
  DIC_LIST& context() { return context_; }

  // The callbacks' entries (static functions over the running request).
  static FreeCallbacks callbacks();

 private:
  friend struct Scripted;
  void build();
  int width_, height_, dpi_;
  size_t stride_;
  std::vector<uint8_t> bits_;
  struct LineSpec {
    int x0, y0, x1, y1;
    uint32_t records, category;
    uint16_t group, printed, expected;
    bool mark_word;
  };
  std::vector<LineSpec> specs_;
  std::vector<int32_t> excluded_;
  uint32_t postal_ = 0;
  std::vector<FLDFMT> fields_;
  std::vector<uint16_t> printed_;
  std::vector<HKANJI_LINE> lines_;
  std::vector<HKANJI_CHARREF> refs_;
  std::vector<HKANJI_CHAR> records_;  // the field's, then the postal ones
  std::vector<std::array<uint8_t, 512>> images_;
  std::vector<std::array<uint8_t, 480>> features_;
  HKANJI_DYNAMIC_BLOCK dyn_{};
  HKANJI_FREE_BLOCK block_{};
  std::vector<uint8_t> work_;
  std::vector<uint8_t> trace_ = std::vector<uint8_t>(kHKanjiTraceSize);
  std::vector<uint8_t> k1_, f1_, k3_, f4_;
  DIC_LIST context_{};
  std::vector<CMP_CODETBL> rows_;
  const SegClassifier* classifier_ = nullptr;
  std::vector<Call> calls_;
  std::vector<Decision> decisions_;
  bool built_ = false;
};

}  // namespace loosehand::test
