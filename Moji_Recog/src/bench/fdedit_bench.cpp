// The field result edit's speed: a 20-position handwritten-ANK field of
// digits and katakana (two of them voiced) with three candidates each,
// written as 'A' records through a conversion index, as 'E' records and in
// the compact form. Each run starts from the same CCBs; BM_Restore20 times
// that copy alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Moji_Recog/src/fdedit/fdedit.h"
#include "Moji_Recog/src/glyphcore.h"
#include "control/common/code_tables.h"

namespace {

// Everything every edit benchmark shares: a code table indexed for EBCDIC lookup, a model field of
// 20 CCBs, the working copy the edit receives, and the output buffer.
struct Setup {
  std::vector<CMP_CODETBL> rows;
  CODETBL_INDEX* index = nullptr;
  DIC_LIST dic{};
  std::vector<CCB> model, ccbs;
  // Room for 8 + 52 * 40 = 2088 bytes; 40 is the output count mode 'A' asks for.
  std::vector<uint8_t> out = std::vector<uint8_t>(8 + 52 * 40);

  Setup() {
    // One row per EBCDIC code from 0x40 upward that has a nonzero JIS8 mapping, with jis and sjis
    // both set to 1.
    for (int c = 0x40; c < 256; ++c) {
      if (codecnv::kEbcdicToJis8[c] == 0) continue;
      CMP_CODETBL r{};
      r.jis = r.sjis = 1;
      r.ebcdic = static_cast<uint8_t>(c);
      r.ank = codecnv::kEbcdicToJis8[c];
      rows.push_back(r);
    }
    // The empty row closes the row list before the index is built over it.
    rows.push_back(CMP_CODETBL{});
    index = Make_Convert_Codetbl(rows.data(), nullptr, 'E');
    dic.a4_index = index;
    const uint8_t text[20] = {0xF1, 0xF2, 0x86, 0xCA, 0x87, 0xF3, 0xF4, 0x88, 0x89, 0xF5,
                              0xF6, 0xB6, 0x8A, 0xF7, 0xF8, 0xF9, 0xF0, 0x81, 0x82, 0x83};
    model.resize(20);
    std::memset(static_cast<void*>(model.data()), 0, model.size() * sizeof(CCB));
    for (int i = 0; i < 20; ++i) {
      CCB& c = model[i];
      c.kind = 0xA0;
      c.category = 0x1F;
      c.position = static_cast<uint16_t>(i + 1);
      // Cells are 40 by 40 side by side; the ink box is inset 8 pixels at 24 by 24, so position 3
      // (i = 2) has its cell at x 80 and its ink at x 88.
      const uint16_t cell[4] = {static_cast<uint16_t>(i * 40), 0, 40, 40};
      const uint16_t ink[4] = {static_cast<uint16_t>(i * 40 + 8), 8, 24, 24};
      std::memcpy(c.cell, cell, sizeof cell);
      std::memcpy(c.ink, ink, sizeof ink);
      // Three candidates per position: its own code at 900, then the codes of the next two
      // positions at 700 and 500, wrapping so the last position offers text[0] and text[1].
      c.decided[0] = {text[i], 900};
      c.decided[1] = {static_cast<uint16_t>(text[(i + 1) % 20]), 700};
      c.decided[2] = {static_cast<uint16_t>(text[(i + 2) % 20]), 500};
      c.decided_count = 3;
      c.dic = &dic;
      c.origin_x = 300;
      c.origin_y = 1200;
    }
    // Only the last CCB carries the end-of-field mark.
    model.back().state |= glyphcore::kCcbLastOfField;
    ccbs = model;
  }
  ~Setup() { Free_Convert_Codetbl(index); }

  // Copies the model over the working CCBs so every run reads the same input, whatever the
  // previous edit left behind.
  void restore() { std::memcpy(static_cast<void*>(ccbs.data()), model.data(), model.size() * sizeof(CCB)); }
  uint32_t edit(uint8_t mode) {
    FLDEDT_REC rec{};
    rec.mode = mode;
    rec.out = out.data();
    rec.room = static_cast<uint32_t>(out.size());
    rec.ccbs = ccbs.data();
    rec.positions = 20;
    // Mode 'A' is given 40 outputs, the other modes one per position.
    rec.outputs = mode == 'A' ? 40 : 20;
    rec.kind = 0xA0;
    rec.digit_category = 4;
    // hw_kinds and out_values are fixed offsets (32 and 544) into the table moji_code_table
    // returns.
    rec.code_table = glyphcore::moji_code_table(nullptr);
    rec.hw_kinds = rec.code_table + 32;
    rec.out_values = rec.code_table + 544;
    return fldedt_ctl(&rec);
  }
};

// Built once on first use and shared by all four benchmarks.
Setup& setup() {
  static Setup s;
  return s;
}

// The restore runs inside the timed loop, so these times include the copy that BM_Restore20
// measures on its own.
void run(benchmark::State& state, uint8_t mode) {
  Setup& s = setup();
  for (auto _ : state) {
    s.restore();
    benchmark::DoNotOptimize(s.edit(mode));
  }
}

void BM_Restore20(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    s.restore();
    benchmark::DoNotOptimize(s.ccbs.data());
  }
}
void BM_EditAnk20(benchmark::State& state) { run(state, 'A'); }
void BM_EditEbcdic20(benchmark::State& state) { run(state, 'E'); }
void BM_EditCompact20(benchmark::State& state) { run(state, 0); }
BENCHMARK(BM_Restore20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditAnk20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditEbcdic20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditCompact20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
