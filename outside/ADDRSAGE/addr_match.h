// ADDRSAGE's address matcher: finds the address whose characters agree best
// with the written-form candidates from the start of the field, and puts its
// characters first.
//
// The addresses are those of the postal code when the block holds seven
// digits, else all of the list. Each is tried whole, without its prefecture,
// and without its prefecture and city, from the field's first slot that is
// neither empty nor a blank. A character found at rank r scores 8 - r; one
// not found (or facing a slot without candidates) is a miss. An address is
// accepted with at most one miss in four characters and half of the full
// score, and must not reach past the field's last candidate; the accepted one
// with the highest score less 4 per miss wins. Two different addresses that
// win equally change nothing. The slots past the address (block numbers,
// buildings) and the reading are left alone.
#pragma once
#include <cstdint>

#include "outside/ADDRSAGE/postal_list.h"
#include "outside/NAMESAGE/sagekit.h"

namespace sage {

// `code` is block bytes 16-22. kDone when the written form was rewritten,
// kUnchanged otherwise.
int32_t correct_address(const PostalList& list, const unsigned char* code, WorkBuffer& work);

}  // namespace sage
