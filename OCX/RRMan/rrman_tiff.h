// The TIFF helpers RESULTDESK calls on its page-image file: the numbering
// identifier and the cut of a rectangle. Declared weak so that a build
// without the helpers' part answers "file error" instead of failing to
// load.
#pragma once
#include <cstdint>

#include "OCX/RRLIB/RcgResult.h"

uint32_t TIFFop_GetNumbering(const char* file, char* buffer, uint32_t size) __attribute__((weak));
uint32_t TIFFop_SetNumbering(const char* file, const char* identifier) __attribute__((weak));
uint32_t TIFFop_CutRect(const char* source, const char* target, RECT* rect) __attribute__((weak));
