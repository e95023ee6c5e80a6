// The builder's DP step: the contour models of the digits (A6), made by the
// matcher's own contour analysis from digits drawn in the training fonts,
// the matcher's eight parameters chosen on training renderings, and its
// held-out figure on digits of fonts the models never saw.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicwrite.h"
#include "tools/dicbuild/train/report.h"

namespace dicbuild {

struct DpModels {
  std::vector<dicw::DpModel> models;  // empty when no training font is installed
  std::array<uint8_t, 8> params{};    // P0 .. P7 as the DP row carries them
  std::string choice;                 // the parameters and the validation figure that chose them
  ReportLine held_out;                // confusable digit pairs of the held-out fonts
};

DpModels make_dp_models();

}  // namespace dicbuild
