// What training makes, before it is given its stored form: the Bayes
// dictionaries of handwritten ANK and kanji, the printed-ANK templates, and
// per member the class rows with their output codes and fitted thresholds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/dicbuild/output/trained_set.h"

namespace dicbuild {

// One class of a Bayes dictionary (a template in Part order): mean, the
// leading eigenvalues and eigenvectors of its covariance in the projected
// space; `simple` when too few samples for eigenvectors.
struct BayesClass {
  std::vector<float> mean;                  // d
  std::vector<float> values;                // kmax (fewer for thin classes, zero-filled)
  std::vector<std::vector<float>> vectors;  // kmax × d
  bool simple = false;
};

// The classifier parameters that the class records (A5) or the K3 header
// carry, equal for every record: the output layer's own record of them.
using BayesParams = TrainedBayesParams;

enum class Projection { Pca, Lda };

struct BayesDictionary {
  int raw = 0;                    // 176 or 392
  int d = 0;                      // projected dimension
  int kmax = 0;                   // eigenvectors stored per class
  Projection method = Projection::Pca;
  std::vector<float> projection;  // d × raw, row by row
  std::vector<BayesClass> classes;
  BayesParams params;
};

// Printed-ANK template: groups of alternatives over the 14 blocks of the
// 224-byte vector; each alternative of a group spans the group's blocks.
struct PrintedTemplate {
  struct Group {
    int first_block = 0, blocks = 14;
    std::vector<std::vector<uint8_t>> alternatives;  // each blocks × 16 bytes
  };
  std::vector<Group> groups;
};

// The output code of a class-table row.
struct OutputCode {
  uint16_t internal = 0;  // +0: the internal two-byte code, never 0
  uint16_t sjis = 0;      // +2
  uint8_t ebcdic = 0;     // +4 (one-byte kinds)
  uint8_t ank = 0;        // +6 (one-byte kinds)
  uint32_t category = 0;  // +16 (kanji)
};

// A class-table row of a member: its code, its trained template (-1: none,
// the row is never a candidate) and its thresholds.
struct ClassRow {
  OutputCode code;
  int template_index = -1;
  float threshold = 0.0f;
  float margin = 0.0f;
};

}  // namespace dicbuild
