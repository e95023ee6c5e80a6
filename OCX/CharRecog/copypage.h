// The page image for the engine: one page of a multi-page TIFF copied into
// a one-page TIFF that the engine reads, through the TIFF tag library
// PHRASEBANK.
//
// The copy takes bilevel pages only (SamplesPerPixel and BitsPerSample 1,
// a page that omits them counting as 1, their TIFF defaults), always asks
// for CCITT Group 4, writes white as 0 (a page stored black-is-zero comes
// out inverted) and carries over a fixed set of tags, each only when the
// source has it or a TIFF default for it.
#pragma once
#include <cstdint>

#include "outside/PHRASEBANK/phrasebank.h"

namespace readpanel {

// Copies the current page of `source` (opened with "r") into
// `destination` (just opened with "w"; its caller closes it). Answers 0;
// 87 when the page is not bilevel, and then nothing is written; 8 when no
// row buffer can be had; else the error of the row read or write that
// failed.
uint32_t CopyPage(PbTiff* source, PbTiff* destination);

}  // namespace readpanel
