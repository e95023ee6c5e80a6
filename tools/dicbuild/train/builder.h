// The builder's stages: samples of every member, their raw vectors through
// GLYPHCORE, training with the choices the validation split makes,
// thresholds, the written set, its held-out figures and contact sheets.
#pragma once
#include <cstdint>
#include <string>

#include "tools/dicbuild/train/classes.h"

namespace dicbuild {

struct BuildSettings {
  std::string out;           // the set's folder (dict/)
  std::string work;          // scratch: registry store, state, candidate sets
  std::string mnist;         // folder of the real digits ("" or missing: synthetic only)
  Scope scope = Scope::kDefault;
  int threads = 2;
  double reject_rate = 0.05; // target reject rate of the thresholds
  // Printed cuts for unseen fonts: how many right readings rejected an
  // accepted wrong one is worth (0: the largest weight whose left-out
  // validation rejects at most `unseen_reject_limit` of the right readings;
  // below 0: no such cuts).
  double unseen_weight = 0;
  double unseen_reject_limit = 0.05;
  int per_class = 12;        // samples per class, source and resolution
  bool sheets = true;        // contact sheets
  bool a3 = true, t1 = true, k1 = true;
  std::string free_pitch;    // the free-pitch line parameters' text ("": the committed one)
  std::string free_pitch_segmentation;  // the segmentation sets' text ("": the committed one)
  bool words = true;         // the word list F2, the lexicon F5 and F4's entries 3 and 4
  bool word_templates = true;  // with words: the word templates F1 and their header F3
  std::string zipcode;       // the postal data ("": the one the build found)
  std::string names;         // ipadic's name entries ("": the ones the build found)
  std::string word_params;   // the key and word parameters' text ("": the committed one)
  std::string lexicon;       // the analyser's word list ("": the committed one)
  bool patterns = true;      // the printed pattern dictionaries TB and TM
  int pattern_dpi = 240;     // their resolution
};

// Runs every stage; 0, or 1 with the reason printed on standard error.
int build(const BuildSettings& settings);

}  // namespace dicbuild
