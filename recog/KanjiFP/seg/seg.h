// Character segmentation of free-pitch lines: a stretch of the line set,
// from a start x in a first line to an end x in a last line, is cut into
// primitive units, touching characters are divided, candidate characters
// are recognised, and each line ends as its few best segmentations or, for
// address rests, as the lattice of all its candidate characters.
//
// Index
//   records      SEG_UNIT, SEG_LINECTX, SEG_WORK, SEG_NBEST, SEG_LATTICE
//   classifier   loosehand::SegClassifier, seg_classifier, set_seg_classifier
//   entries      Seg_multi_segment, Seg_multi_segment_lattice, Seg_free_result
//   road         Seg_initial_divide, Seg_segment_main
//   units        Seg_make_table, Seg_integrate_label, Seg_search_hyphen
//   size         Seg_calc_height, Seg_calc_width, Seg_simple_width, Seg_calc_baseline
//   division     Seg_divide_char, Seg_k_division, Seg_divide_label
//   candidates   Seg_make_cand, Seg_recog_char, Seg_calc_cost, Seg_pair_cost,
//                Seg_triple_cost, Seg_select_segment, Seg_make_lattice
//
// Boxes are inclusive, in field (label-image) coordinates.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/diclist.h"
#include "recog/KanjiFP/exs/exs.h"
#include "recog/KanjiFP/seg/segparam.h"

inline constexpr int kSegCandidates = 20;

// A primitive unit, or a candidate character made of consecutive ones.
struct SEG_UNIT {
  uint16_t number;
  int32_t first_piece;   // index of its first piece in the context's piece array
  uint16_t piece_count;  // its pieces follow one another there
  int16_t flag;          // 1: a hyphen
  uint16_t x0, x1, y0, y1, width, height;
  uint16_t start, end;   // columns of the candidate graph
  SEG_UNIT* next;        // successors: the units starting at `end`
  uint16_t next_count;
  uint16_t gap;          // largest gap between its merged parts
  uint16_t size;         // ⌊√(width × height)⌋
  uint16_t code;         // first candidate (internal code, 0 none)
  float distance;        // first distance
  float gap_distance;    // second distance minus the first
  uint16_t codes[kSegCandidates];
  float distances[kSegCandidates];
  float adjust;          // score adjustment
  float confidence;
};

struct SEG_NBEST;
struct SEG_LATTICE;

// One line that takes part.
struct SEG_LINECTX {
  SEG_UNIT* units;
  int32_t unit_count;
  int32_t unit_capacity;
  HKANJI_STR* line;
  int32_t width;   // estimated character width
  int32_t height;  // estimated character height
  float upper_slope, upper_intercept, lower_slope, lower_intercept;
  int32_t primitives;   // columns of the candidate graph
  int32_t piece_total;
  int32_t first_count;  // candidates starting at column 0
  HKANJI_PIECE* pieces;  // the line's pieces that take part (inside line->pieces)
  int32_t piece_count;
  SEG_NBEST* best;
  SEG_LATTICE* lattice;
  void* pointers;  // the character pointer array of the results
  int16_t* numbers; // the piece numbers of the results
};

// One call.
struct SEG_WORK {
  const HKANJI_SEGPARAM* segparam;
  const SEG_PARAM* param;
  const uint8_t* body;   // the handwritten-kanji dictionary data (projection)
  DIC_LIST* context;
  HKANJI_RING* ring;
  int32_t first_line;
  int32_t last_line;
  int32_t first_piece;
  int32_t last_count;
  int32_t first_context;
  int32_t first_unit;
  int32_t hyphen_line;
  int32_t hyphen_unit;
  int32_t columns;  // running column total of lattices
  SEG_NBEST** best;
  SEG_LATTICE** lattice;
  HKANJI_STRHEAD* lines;
  SEG_PARAM param_copy;  // the chosen set, read from the entry
};

// One segmentation of a line. A list ends with a record whose `characters`
// is null.
struct SEG_NBEST {
  int16_t** characters;  // null-terminated; each a 0-terminated list of piece numbers
  float score;
  int32_t split;         // position of the character after the widest gap
};

// One candidate character of a lattice. A lattice ends with a record whose
// `pieces` is null.
struct SEG_LATTICE {
  uint16_t start, end;
  int16_t* pieces;
};

namespace loosehand {

// The classifier the candidates are recognised with. The library fills it
// with GLYPHCORE's exports; tests may install their own.
struct SegClassifier {
  uint32_t (*regulate)(RGLT_REQ* request);
  int (*features)(FTR_REQ* request);
  uint32_t (*compare)(const float* features, const uint16_t* codes, DIC_LIST* context, uint32_t wanted,
                      CCB_CAND* out, uint32_t mask);
  // Whole-word comparison with the rows of a null-terminated class list.
  uint32_t (*word_compare)(const float* features, const CMP_CODETBL* const* class_list,
                           const HKANJI_DIC_HOLDER* holder, uint32_t wanted, CCB_CAND* out);
};
const SegClassifier& seg_classifier();
// Installs a table (null: GLYPHCORE's own again).
void set_seg_classifier(const SegClassifier* table);

// Result codes of the stages.
inline constexpr int kSegNoRoom = -3;
inline constexpr int kSegTable = -4;
inline constexpr int kSegMemory = -5;
inline constexpr int kSegRegulate = -6;
inline constexpr int kSegFeatures = -7;
inline constexpr int kSegMaxTable = 32767;

// The category mask the classifier is given for a kind of reading.
constexpr uint32_t seg_category_mask(int kind) {
  return kind == 3 ? 0x200000u : kind == 4 ? 0x80000u : 0x300u;
}

// Division: the cut columns of a mask (w × h bytes, 1 ink), relative to it.
// Fills `cuts` (room for w entries) and answers their number.
int k_division(const uint8_t* mask, int w, int h, int est_width, int est_height, int x_resolution,
               const SEG_PARAM& p, int* cuts);
// The smoothed profile the valleys are looked for in.
void smooth_profile(const int* profile, int w, bool five_tap, int* out);

// One pitch walk of a line at width w: the new width.
int pitch_walk(const SEG_LINECTX& c, int w, const SEG_PARAM& p);

// Costs.
float single_cost(const SEG_UNIT& u, const SEG_LINECTX& c, const SEG_PARAM& p);
float pair_cost(const SEG_UNIT& a, const SEG_UNIT& b, const SEG_LINECTX& c, const SEG_PARAM& p);
float triple_cost(const SEG_UNIT& a, const SEG_UNIT& b, const SEG_UNIT& c3, const SEG_LINECTX& c,
                  const SEG_PARAM& p);
// The split of a path: position of the character after the widest gap,
// the later one on a tie; 0 for one character.
int path_split(const SEG_UNIT* const* path, int n);

// Units helpers shared by the stages.
int line_height(const SEG_UNIT* units, int n);
bool grow_units(SEG_LINECTX& c, int need);
void merge_unit(SEG_LINECTX& c, int from, int into);

}  // namespace loosehand

extern "C" {
// Best lists per line (kinds 1 to 4), null-terminated; null on failure.
SEG_NBEST** Seg_multi_segment(HKANJI_STAGE* stage);
// Lattices per line (kind 5), null-terminated; null on failure.
SEG_LATTICE** Seg_multi_segment_lattice(HKANJI_STAGE* stage);
// Releases either or both results; null arguments are skipped.
void Seg_free_result(SEG_NBEST** best, SEG_LATTICE** lattice);

int Seg_initial_divide(HKANJI_STR* lines, int count, SEG_WORK* work);
int Seg_segment_main(SEG_LINECTX* contexts, int count, SEG_WORK* work);

int Seg_make_table(int count, SEG_LINECTX* contexts, SEG_WORK* work);
int Seg_integrate_label(int count, SEG_LINECTX* contexts, SEG_WORK* work);
int Seg_search_hyphen(int count, SEG_LINECTX* contexts, SEG_WORK* work);

int Seg_calc_height(int count, SEG_LINECTX* contexts, SEG_WORK* work);
int Seg_calc_width(int count, SEG_LINECTX* contexts, SEG_WORK* work);
int Seg_simple_width(int count, SEG_LINECTX* contexts, SEG_WORK* work);
int Seg_calc_baseline(SEG_LINECTX* context, SEG_WORK* work);

int Seg_divide_char(SEG_LINECTX* context, SEG_WORK* work);
// Splits the piece at `index` of the line's pieces at the ascending,
// 0-terminated-free cut list (count cuts) and reports how many pieces it
// became.
int Seg_divide_label(int index, const int* cuts, int cut_count, HKANJI_STR* line, int* made, SEG_WORK* work);

int Seg_make_cand(SEG_LINECTX* context, int* limited, SEG_WORK* work);
int Seg_recog_char(SEG_LINECTX* context, SEG_WORK* work);
int Seg_select_segment(SEG_LINECTX* context, SEG_WORK* work);
int Seg_make_lattice(SEG_LINECTX* context, SEG_WORK* work);
}
