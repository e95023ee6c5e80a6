// The name matcher that NAMESAGE and PERSONSAGE share: finds the list entry
// (or, in mode 2, the surname and given name) whose written form and reading
// agree best with the candidates of a work buffer, and puts its characters
// first.
//
// Agreement. The name is what lies between the first and the last slot that
// is neither empty nor a blank. Each character of an entry is compared with
// the slot at its place: found at rank r it scores 8 - r; a slot without
// candidates scores 0 and is accepted; a character missing from a slot that
// has candidates rules the entry out. A reading slot that holds a sound mark
// counts as a character: an entry's mark where the buffer has none (its first
// candidate was unvoiced) scores 0 and is accepted, and so is a mark of the
// buffer where the entry has none. The agreement is the score over 8 per
// character compared; it must reach one half. In mode 2 a surname followed by
// a given name may be parted by one blank slot in either field.
//
// Rewriting. The chosen entry's characters go first in their slots, the
// other candidates after them in their order; a reading's sound marks get
// slots of their own (inserted or removed, the slots after them moving), all
// within the part's room. When two entries that would write different text
// agree equally well, nothing is changed.
#pragma once
#include <cstdint>

#include "outside/NAMESAGE/name_list.h"
#include "outside/NAMESAGE/sagekit.h"

namespace sage {

enum class NameMode : uint8_t { kSurname = 0, kGivenName = 1, kEither = 2 };

// kDone when the buffer was rewritten, kUnchanged otherwise.
int32_t correct_name(const NameList& list, NameMode mode, WorkBuffer& work);

}  // namespace sage
