// The conversions between full-width codes and their half-width forms.
#include "OCX/RRLIB/RcgResult.h"
#include "OCX/RRLIB/rr_internal.h"

// Both conversions search kHalfWidthTable in row order and return the other side of the first row
// whose code matches; zero, or a code found in no row, gives 0.
unsigned short CRRPage::intelligence_MBtoSB(unsigned short code) {
  if (code == 0) return 0;
  for (const rrlib::HalfWidthPair& pair : rrlib::kHalfWidthTable) {
    if (rrlib::full_code(pair) == code) return rrlib::half_code(pair);
  }
  return 0;
}

// The half-width side is compared as half_code builds it: a one-byte text carries its byte in the
// high half, so "A" must be passed as 0x4100.
unsigned short CRRPage::intelligence_SBtoMB(unsigned short code) {
  if (code == 0) return 0;
  for (const rrlib::HalfWidthPair& pair : rrlib::kHalfWidthTable) {
    if (rrlib::half_code(pair) == code) return rrlib::full_code(pair);
  }
  return 0;
}
