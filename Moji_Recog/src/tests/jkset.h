// Jikan fields for the tests, benchmark and fuzz target: the records the
// field driver builds for a generated field, a copy of the driver's jikan
// loop with a decider in place of the classifier, and the oracle decider
// that reads the generator's truth.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/jikan/jikan.h"
#include "hfset.h"
#include "testkit/jikanfield.h"

namespace gctest {

struct JkSetup {
  std::unique_ptr<HfSetup> hf;          // FLDFMT, IMGDESC, CCBs (exactly the positions)
  testkit::JikanField field;
  std::vector<uint8_t> pristine;        // the field image before any cut
  std::unique_ptr<glyphcore::JKN_CONTEXT> ctx;
  std::array<uint8_t, 840> rows{};      // the parameters at the field's resolution
  std::vector<SORT_ITEM> sort;          // 65,552 bytes
  int passes = 0;                       // passes of the last run
  CCB* ccbs() const { return hf->ccbs.get(); }
  int count() const { return hf->count; }
};

// FLDFMT +18 bit 2: the field is cut by its spacing.
inline constexpr uint16_t kJikanField = 0x0004;

// The records for a generated field: a printed ANK field of `positions`
// CCBs with the given categories, FLDFMT +18 bit 2 (and `rcg_extra`).
std::unique_ptr<JkSetup> make_jikan(const testkit::JikanField& f, int positions, uint16_t categories, int dpi,
                                    uint16_t rcg_extra = 0);

// Decides the CCBs the loop hands over (the field's CCBs, their count).
using JkDecider = std::function<void(CCB* ccbs, int count)>;

// The driver's loop with `decide` in place of the classifier and the
// pristine image in place of the re-cut: the last answer of jkn_main (0,
// -2, or any other value it gave), or 99 when the passes did not end by
// pass 40.
int run_jikan(JkSetup& s, uint32_t sequence, uint16_t& carried, const JkDecider& decide);

// The plan of a field of `text` in `font` at `dpi`, other settings at
// their defaults.
testkit::JikanPlan plan_of(const char32_t* text, testkit::Font font, int dpi);

// The one-byte code of a character of the generated fields.
uint8_t jikan_code(char32_t c);

// Decides every undecided CCB whose box holds exactly one glyph's ink
// centre and at least 90 % of its ink with that glyph's code; rejects the
// others.
void oracle_decide(const testkit::JikanField& f, CCB* ccbs, int count);

// Whether every glyph sits in exactly one decided CCB, in left-to-right
// order, whose box holds its ink centre and 90 % of its ink, with no other
// CCB holding a character; `why` says what failed.
bool field_right(const JkSetup& s, std::string* why = nullptr);

}  // namespace gctest
