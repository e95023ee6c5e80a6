// The recognition code tables of the form-definition model: the holder
// CMoji_Recog (declared in tbformat.h) is built here over a recognition
// context of the recognition library, and the field checks look characters
// up in its class-table indexes.
#pragma once
#include <cstdint>

class CMoji_Recog;

namespace templex {

// A holder with an opened recognition context and the six indexes (A4 'A',
// A4 'S', T2 'A', T2 'S', K2 'S', N2 'S'), or null when no holder or context
// can be had. A failed open leaves the open flag 0 and the indexes null.
// The caller owns it and gives it back with cmojirecog_delete.
CMoji_Recog* cmojirecog_create();
// Frees the indexes, closes and frees the context and the holder (null: nothing).
void cmojirecog_delete(CMoji_Recog* holder);

// Whether a class-table index accepts a code: a null index passes; else the
// code must have a row in it.
bool codetbl_index_accepts(const void* index, unsigned int code);
// The category word of the row that an index holds for a code; false when
// the index has no row for it (or is null).
bool codetbl_index_category(const void* index, unsigned int code, uint32_t* category);

}  // namespace templex
