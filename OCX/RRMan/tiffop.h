// The TIFF helpers of the result management control: the numbering
// identifier of a page image, and a rectangle of a page cut into a TIFF file
// of its own.
//
// A static part (`tiffop`) with hidden symbols: RESULTDESK and READPANEL
// compile it in; neither exports it. It works through the TIFF tag library
// PHRASEBANK and handles bilevel pages only (one sample of one bit).
//
// The numbering identifier lives in the page's ImageDescription (tag 270) as
// "OPALITH#" followed by the identifier, as the scanner library writes it.
//
// Results are Windows error numbers (0 success); a failure of the file or
// of PHRASEBANK answers the thread's last error that it left.
#pragma once
#include <cstdint>

#include "OCX/RRLIB/RcgResult.h"  // RECT

// Copies into `buffer` what follows the first "OPALITH#" of the page's
// description: at most size - 1 bytes, always terminated; an empty text
// when the page has no description or no marker. Answers 0, the error of
// opening the file, or 87 for a null buffer or a size of 0 (nothing is
// written then).
uint32_t TIFFop_GetNumbering(const char* file, char* buffer, uint32_t size);

// Rewrites the page image `file` with the description "OPALITH#" followed
// by `identifier` and every pixel of the page as it was (the first page of
// the file; the tags of size, photometric interpretation, resolution,
// planar configuration and compression are kept). The new file is written
// under a temporary name in the same folder and renamed over the old one
// only when it is complete, so a failure leaves the old file as it was.
// Answers 0; 87 when the page is not bilevel; 8 when no row buffer can be
// had; else the error of the step that failed.
uint32_t TIFFop_SetNumbering(const char* file, const char* identifier);

// Cuts `*rect` of the first page of `source` into a new bilevel file
// `target`, with the source's photometric interpretation, resolution,
// planar configuration, compression and description. (0, 0, 0, 0) means the
// whole page and is replaced in `*rect` by (0, 0, width - 1, height - 1).
// Answers 0; 87 when the source is not bilevel or the rectangle does not
// lie inside the page (or is empty or null), and then `target` is not
// touched; 8 when no row buffer can be had; else the error of the file or
// row that failed (the target is then incomplete, and its caller deletes
// it).
uint32_t TIFFop_CutRect(const char* source, const char* target, RECT* rect);
