// Segmentation of one generated line of 20 characters (fonts-kiloji,
// 240 dpi): with recognition of every candidate through the template
// classifier (GLYPHCORE's normaliser, a Hamming comparison with the field's
// glyphs), with the recognition switch off, and on the built dictionary
// set (its segmentation sets, projection and handwritten-kanji dictionary),
// recognising and by shape alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/tests/setcontext.h"
#include "recog/KanjiFP/seg/remake.h"
#include "recog/KanjiFP/seg/seg.h"
#include "recog/KanjiFP/tests/fieldreq.h"
#include "recog/KanjiFP/tests/seglines.h"
#include "recog/KanjiFP/tests/templatecls.h"
#include "testkit/freefield.h"

namespace {

// A field whose first line holds 20 glyphs, as one line of the set.
testkit::FreeField twenty_character_field() {
  for (uint32_t seed = 1;; ++seed) {
    testkit::FreePlan p;
    p.dpi = 240;
    p.layout = testkit::FreeLayout::Plain;
    p.faults = false;
    p.seed = seed;
    testkit::FreeField f = testkit::draw_free_field(p);
    if (!f.lines.empty() && f.lines[0].glyphs.size() == 20) return f;
    if (seed > 5000) return f;
  }
}

// Times the segmentation of the field's first line, with the parameter
// entry `entry`, the projection body `projection` and the recognition context
// `context` (the template classifier's, or the built set's).
void time_segmentation(benchmark::State& state, const testkit::FreeField& g, const std::vector<uint8_t>& entry,
                       const uint8_t* projection, DIC_LIST* context) {
  loosehand::test::Field f;
  f.param = loosehand::test::committed_param();
  f.take(g);
  std::vector<uint8_t> trace(256);
  HKANJI_RING ring;
  freeknj_log_init(trace.data(), 256, &ring);
  const HKANJI_SEGPARAM sp{1, 1, 1, 0, 1, 0x7FFF};
  for (auto _ : state) {
    state.PauseTiming();
    if (f.extract() != 1) state.SkipWithError("no line set");
    HKANJI_STAGE stage{&f.result()->head, &sp, entry.data(), projection, context, &ring};
    state.ResumeTiming();
    SEG_NBEST** r = Seg_multi_segment(&stage);
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    if (r == nullptr) state.SkipWithError("segmentation failed");
    Seg_free_result(r, nullptr);
    state.ResumeTiming();
  }
  state.SetLabel(std::to_string(g.lines.empty() ? 0 : g.lines[0].glyphs.size()) + " glyphs");
}

void segment_line(benchmark::State& state, bool recognise) {
  const testkit::FreeField g = twenty_character_field();
  SEG_PARAM sets[loosehand::kSegParamSets];
  if (!loosehand::test::committed_seg_params(sets)) {
    state.SkipWithError("no committed parameters");
    return;
  }
  sets[0].recognise = recognise ? 1 : 0;
  std::vector<uint8_t> entry(loosehand::kSegParamSets * loosehand::kSegParamSize);
  for (int i = 0; i < loosehand::kSegParamSets; ++i)
    seg_param_write(&sets[i], entry.data() + static_cast<size_t>(i) * loosehand::kSegParamSize);
  loosehand::test::TemplateClassifier classifier(g);
  time_segmentation(state, g, entry, nullptr, &classifier.context());
}

void BM_SegmentLineRecognising(benchmark::State& state) { segment_line(state, true); }
void BM_SegmentLineShapeOnly(benchmark::State& state) { segment_line(state, false); }
BENCHMARK(BM_SegmentLineRecognising)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentLineShapeOnly)->Unit(benchmark::kMillisecond);

// The same line on the built set, through GLYPHCORE's own entries: the
// plain reading's set from the parameter directory, recognition switched
// on or off in it.
void segment_line_built(benchmark::State& state, bool recognise) {
  gctest::SetContext set(QUORREL_DICT_DIR);
  if (!set.ok()) {
    state.SkipWithError(set.error().c_str());
    return;
  }
  DIC_LIST* context = set.dic();
  const uint8_t* stored = freeknj_dic_find(context->f4, glyphcore::kF4KeySegmentation);
  if (stored == nullptr || context->k1 == nullptr) {
    state.SkipWithError("the built set has no segmentation sets or projection");
    return;
  }
  std::vector<uint8_t> entry(stored, stored + loosehand::kSegParamSets * loosehand::kSegParamSize);
  SEG_PARAM plain;
  seg_param_read(entry.data(), &plain);
  plain.recognise = recognise ? 1 : 0;
  seg_param_write(&plain, entry.data());
  loosehand::set_seg_classifier(nullptr);
  time_segmentation(state, twenty_character_field(), entry, freeknj_dic_body(context->k1), context);
}

void BM_SegmentLineOnTheBuiltSet(benchmark::State& state) { segment_line_built(state, true); }
void BM_SegmentLineOnTheBuiltSetShapeOnly(benchmark::State& state) { segment_line_built(state, false); }
BENCHMARK(BM_SegmentLineOnTheBuiltSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentLineOnTheBuiltSetShapeOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
