// Insertion sort with a sentinel: sorts a NUL-terminated byte string in
// place in ascending byte order from its second byte on, using the first
// byte as the sentinel (it is overwritten with 0). Strings shorter than 3
// bytes are left as they are. Callers put one placeholder byte in front of
// the text to be sorted.
#pragma once

namespace pgctl {

void ins_sort(unsigned char* text);

}  // namespace pgctl
