// What the dictionary builder's training stage hands to its output layer:
// the trained contents of every member, as plain values. The output layer
// (write_trained_set, output.h) gives them their stored form through the
// dictionary writer's library, checks the written set and opens it; the
// training stage never lays out a byte itself.
//
// Conventions:
//   - Templates are referred to by their index in their member's template
//     list; a class row with template -1 has none (it is written with the
//     "never a candidate" flag and stays in the table for code conversion).
//   - Several rows may share one template (variants of one class); the
//     first row of a class carries `first_of_class`.
//   - Vectors are row by row: a projection of d rows of `raw_dimension`
//     values, k eigenvectors of d components each.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/dicwrite.h"

namespace dicbuild {

// One class-table row (A4, T2, K2). Its stored form is the library's class
// row; the fields left out here are written as 0 (variant mask 0xFFFF, see
// the output layer).
struct TrainedRow {
  uint16_t code = 0;        // +0 internal two-byte code, never 0
  uint16_t sjis = 0;        // +2 Shift-JIS code
  uint8_t ebcdic = 0;       // +4 EBCDIC kana byte (one-byte kinds)
  uint8_t plain_kana = 0;   // +5 handwritten kana: a voiced kana's byte without its mark
  uint8_t ank = 0;          // +6 JIS X 0201 byte (one-byte kinds)
  uint32_t category = 0;    // +16 category bits (K2: 0x8000, the kind's bit and the vocabulary bits)
  uint32_t flags = 0;       // +20 extra flag bits; first-of-class and never-a-candidate
                            //     are set by the output layer from the fields below
  bool first_of_class = true;
  int32_t template_index = -1;  // into the member's templates; -1: none
  float threshold = 0.0f;   // +24 reject threshold
  float margin = 0.0f;      // +28 reject margin
  // +32: the linear pre-classifier's bias of Bayes rows, -|mean|^2 / 2.
  // NaN asks the output layer to compute it from the template's mean.
  float bias = __builtin_nanf("");
};

// One Bayes template (A3, K1).
struct TrainedBayesTemplate {
  bool simple = false;              // simple form: mean only, no eigenvectors
  std::vector<float> mean;          // d values
  std::vector<float> eigenvalues;   // up to d values, the first k used
  std::vector<std::vector<float>> eigenvectors;  // up to k vectors of d values; fewer
                                                 // are written with zero vectors up to k
};

// A Bayes dictionary (A3 form 'F', K1 form 'W').
struct TrainedBayes {
  char form = 'F';                  // 'F' float or 'W' 16-bit eigenvectors
  uint16_t raw_dimension = 0;       // 176 handwritten ANK, 392 kanji
  uint16_t dimension = 0;           // d: at most 90 (ANK) or 120 (kanji)
  std::vector<float> projection;    // d × raw_dimension, row by row
  float scale = 0.0f;               // form 'W': 0 lets the writer choose it
  std::vector<TrainedBayesTemplate> templates;
};

// The Bayes parameters every class record (A5) and the K3 header carry.
struct TrainedBayesParams {
  uint16_t k = 0;
  uint16_t n1 = 0;
  uint16_t n2 = 0;
  uint16_t pre_count = 0;  // at most 30
  float s = 0.0f;
  float t = 0.0f;
};

// One printed-ANK template (T1): groups of alternatives, each alternative a
// run of 16-value blocks (values 0 .. 127); the alternatives of one group
// span the same number of feature blocks, and all groups together at most 14
// (the 224 bytes of the printed features).
using TrainedBlock = std::array<uint8_t, 16>;
struct TrainedPrintedTemplate {
  std::vector<std::vector<std::vector<TrainedBlock>>> groups;  // group → alternative → blocks
};

// Handwritten ANK: A3, A4 and the category records of A5.
struct TrainedHandAnk {
  std::vector<TrainedRow> rows;
  TrainedBayes dictionary;
  TrainedBayesParams params;       // the same in every A5 record
  uint32_t normalised_keys = 0;    // bit c: category key c trains better normalised (0x0040)
  std::vector<dicw::DpModel> dp_models;  // the digits' contour models (A6); none: no A6
};

// Printed ANK: T1, T2.
struct TrainedPrintedAnk {
  std::vector<TrainedRow> rows;
  std::vector<TrainedPrintedTemplate> templates;
};

// Handwritten kanji: K1, K2, K3.
struct TrainedKanji {
  std::vector<TrainedRow> rows;
  TrainedBayes dictionary;
  TrainedBayesParams params;       // the K3 header
  dicw::K3Restricted restricted;   // the restricted recogniser's values in K3
};

// Bar codes (BR): the code of each 7-element narrow/wide pattern (first
// element in bit 6, wide = 1), 0 for none. All zero: the output layer
// writes the standard NW-7 table (nw7_patterns, output.h).
struct TrainedBarCodes {
  std::array<uint8_t, 128> patterns{};
  uint16_t flags = 0;  // bit 0: the start and stop characters are data
};

// The free-pitch recogniser's parameter directory (F4): its line-extraction
// parameters come from the builder's parameter text; the entries of the
// later stages are zero until those stages read them.
struct TrainedFreePitch {
  bool present = false;
  glyphcore::DicExsParam lines;
  std::vector<uint8_t> segmentation;  // entry 2: the four stored segmentation sets
  std::vector<uint8_t> key_search;    // entry 3: the key classes and parameter words
  int32_t dmax1 = 0, mmin = 0, dmax2 = 0;  // entry 4
};

// The word dictionary's parts made from text: the word list (F2) and the
// address-rest analyser's lexicon (F5, a path-only member written as it
// stands). Empty parts are left out of the set.
struct TrainedWords {
  std::vector<dicw::WordEntry> entries;
  std::string lexicon;  // Shift-JIS lines
  // The word templates (F1, form 'W', one per entry in entry order) and
  // their header (F3); without templates the entries keep their own
  // template offsets and biases and neither member is written.
  TrainedBayes dictionary;
  TrainedBayesParams params;
};

struct TrainedSet {
  std::string key = "Quorrel";          // the install list's "Key"
  std::string title = "Quorrel recognition dictionaries";
  // B1 is the library's built-in code table; its kind bits also give BR's
  // category bytes, so nothing of either is trained.
  TrainedHandAnk hand_ank;
  TrainedPrintedAnk printed_ank;
  TrainedKanji kanji;
  TrainedBarCodes bar_codes;
  TrainedFreePitch free_pitch;
  TrainedWords words;
  // The printed pattern dictionaries (TB, TM), made from rendered fonts;
  // a dictionary without patterns is left out of the set.
  dicw::PatternDictionary patterns_b;
  dicw::PatternDictionary patterns_m;
};

}  // namespace dicbuild
