// Paper sizes, the scan area and the source's physical size.
#include <cstring>

#include "twainio/SCANLINK/twint.h"

namespace scanlink {

namespace {

// Each row holds a code, a name, a millimetre width and height, then an inch width and height; a
// row uses inches only when both inch fields are non-zero. Most sizes appear twice, once per
// orientation, under different codes.
constexpr PaperSize kSizes[32] = {
    {11, "JIS-A3", 297, 420, 0, 0},      {256, "JIS-A3", 420, 297, 0, 0},   {1, "JIS-A4", 210, 297, 0, 0},
    {257, "JIS-A4", 297, 210, 0, 0},     {5, "JIS-A5", 148.5, 210, 0, 0},   {258, "JIS-A5", 210, 148.5, 0, 0},
    {13, "JIS-A6", 105, 148.5, 0, 0},    {259, "JIS-A6", 148.5, 105, 0, 0}, {288, "Hagaki", 100, 148, 0, 0},
    {289, "HagakiY", 148, 100, 0, 0},    {22, "JIS-A7", 74, 105, 0, 0},     {260, "JIS-A7", 105, 74, 0, 0},
    {23, "JIS-A8", 53, 74, 0, 0},        {261, "JIS-A8", 74, 53, 0, 0},     {290, "NameCard", 55, 91, 0, 0},
    {291, "NameCard", 91, 55, 0, 0},     {292, "Photo", 89, 127, 0, 0},     {293, "Photo", 127, 89, 0, 0},
    {6, "JIS-B4", 257, 364, 0, 0},       {272, "JIS-B4", 364, 257, 0, 0},   {2, "JIS-B5", 182, 257, 0, 0},
    {273, "JIS-B5", 257, 182, 0, 0},     {7, "JIS-B6", 129, 182, 0, 0},     {274, "JIS-B6", 182, 129, 0, 0},
    {30, "JIS-B7", 91, 129, 0, 0},       {275, "JIS-B7", 129, 91, 0, 0},    {31, "JIS-B8", 64, 91, 0, 0},
    {276, "JIS-B8", 91, 64, 0, 0},       {3, "Letter", 0, 0, 8.5, 11},      {4, "Legal", 0, 0, 8.5, 14},
    {10, "Executive", 0, 0, 7.25, 10.5}, {9, "Ledger", 0, 0, 11, 17},
};

// Copies at most the smaller of n and maximum entries and returns that count, also written to
// *count when count is non-null. With a null list nothing is copied but the count is still
// reported, so a caller can size its buffer first. For example, n = 10 and maximum = 4 gives 4; a
// maximum of zero or less gives 0.
int16_t copy_list(const int16_t* from, int16_t n, int16_t* list, int16_t* count, int16_t maximum) {
  int16_t k = 0;
  for (; k < n && k < maximum; ++k)
    if (list) list[k] = from[k];
  if (count) *count = k;
  set_status(0);
  return k;
}

int16_t list_entry(const int16_t* from, int16_t n, int16_t index) {
  // A bad index records TWST_BADARG and returns 0, which a caller can only tell apart from a
  // stored 0 through the status.
  if (index < 0 || index >= n) return static_cast<int16_t>(set_status(TWST_BADARG) * 0);
  set_status(0);
  return from[index];
}

// The edge is taken in millimetres, stored in inches and accepted from 0 up to the physical
// extent, both ends included. Setting an edge by hand clears both size codes. No table row has
// code 0, so fill_spec never lists it, and the layout step then sends the frame rather than a
// paper code. Left below right and top below bottom are checked only later, when set_frame applies
// the frame.
int set_edge(double mm, double physical, double& edge) {
  const double in = inches_from_mm(mm);
  if (in < 0 || in > physical) return set_status(TWST_BADARG), 0;
  edge = in;
  property().SourceSizeCode = property().SizeCode = 0;
  set_status(0);
  return 1;
}

// Converts the stored inch value to millimetres, returns it, and also writes it to *mm when mm is
// non-null.
double get_edge(double inches, double* mm) {
  const double v = mm_from_inches(inches);
  if (mm) *mm = v;
  set_status(0);
  return v;
}

}  // namespace

// The count is fixed at 32, the number of rows in kSizes.
const PaperSize* paper_sizes(int& count) {
  count = 32;
  return kSizes;
}

// Takes the first row whose code matches. For code 1 (JIS-A4, 210 by 297 mm) the inch fields are
// zero, so the millimetres are converted, giving about 8.27 by 11.69 inches. An unknown code
// returns false and leaves width and height unchanged.
bool size_lookup(int16_t code, double& width, double& height) {
  for (const PaperSize& s : kSizes) {
    if (s.code != code) continue;
    if (s.width_in != 0 && s.height_in != 0) {
      width = s.width_in;
      height = s.height_in;
    } else {
      width = inches_from_mm(s.width_mm);
      height = inches_from_mm(s.height_mm);
    }
    return true;
  }
  return false;
}

// List helpers of the other exports.
int16_t cap_list(const int16_t* from, int16_t n, int16_t* list, int16_t* count, int16_t maximum) {
  return copy_list(from, n, list, count, maximum);
}
int16_t cap_entry(const int16_t* from, int16_t n, int16_t index) { return list_entry(from, n, index); }

}  // namespace scanlink

using namespace scanlink;

SCANLINK_API int TW_SetScanSize(int32_t value) {
  // The value is cut to 16 bits before the lookup, so 65537 is looked up as code 1.
  const int16_t code = static_cast<int16_t>(value);
  double w, h;
  if (!size_lookup(code, w, h)) return set_status(TWST_BADARG), 0;
  const TwainSpec& sp = spec();
  TwainProperty& p = property();
  // A size the source lists is later sent to it as a paper code. Any other size must fit the
  // physical area within the tolerance of frame_fits.
  const int16_t source_code = (sp.SizesSupported && in_list(code, sp.Sizes, sp.SizeCount)) ? code : 0;
  if (!source_code && !frame_fits(w, h)) return set_status(TWST_BADARG), 0;
  p.SourceSizeCode = source_code;
  // The frame is placed at the origin and spans the paper's width and height in inches.
  p.Left = p.Top = 0;
  p.Right = w;
  p.Bottom = h;
  p.SizeCode = code;
  set_status(0);
  return 1;
}

// Top and Bottom are limited by the physical height; Left and Right by the physical width.
SCANLINK_API int TW_SetScanTop(double mm) { return set_edge(mm, spec().PhysicalHeight, property().Top); }
SCANLINK_API int TW_SetScanBottom(double mm) { return set_edge(mm, spec().PhysicalHeight, property().Bottom); }
SCANLINK_API int TW_SetScanLeft(double mm) { return set_edge(mm, spec().PhysicalWidth, property().Left); }
SCANLINK_API int TW_SetScanRight(double mm) { return set_edge(mm, spec().PhysicalWidth, property().Right); }
SCANLINK_API double TW_GetNowScanTop(double* mm) { return get_edge(property().Top, mm); }
SCANLINK_API double TW_GetNowScanBottom(double* mm) { return get_edge(property().Bottom, mm); }
SCANLINK_API double TW_GetNowScanLeft(double* mm) { return get_edge(property().Left, mm); }
SCANLINK_API double TW_GetNowScanRight(double* mm) { return get_edge(property().Right, mm); }

SCANLINK_API int16_t TW_GetNowScanSize(int16_t* out) {
  const int16_t v = property().SizeCode;
  if (out) *out = v;
  set_status(0);
  return v;
}

SCANLINK_API int TW_SetSizeCenter(int32_t on) {
  // Any value is stored. generic_layout centres the frame horizontally when it is non-zero.
  property().SizeCenter = static_cast<int16_t>(on);
  set_status(0);
  return 1;
}
SCANLINK_API int16_t TW_GetNowSizeCenter(int16_t* out) {
  const int16_t v = property().SizeCenter;
  if (out) *out = v;
  set_status(0);
  return v;
}

SCANLINK_API double TW_CapPhysicalWidth(double* mm) { return get_edge(spec().PhysicalWidth, mm); }
SCANLINK_API double TW_CapPhysicalHeight(double* mm) { return get_edge(spec().PhysicalHeight, mm); }

// Copies the size codes kept by fill_spec, which keeps only codes found in the paper table.
SCANLINK_API int16_t TW_CapSupportedSizes(int16_t* list, int16_t* count, int16_t maximum) {
  return copy_list(spec().Sizes, spec().SizeCount, list, count, maximum);
}
SCANLINK_API int16_t TW_CapSupportedSizeCnt() {
  set_status(0);
  return spec().SizeCount;
}
SCANLINK_API int16_t TW_CapSupportedSizeList(int16_t index) {
  // Unlike TW_CapSupportedSizeCnt, this needs the source to list at least one table size;
  // otherwise it records TWST_BADARG and returns 0.
  if (!spec().SizesSupported) return static_cast<int16_t>(set_status(TWST_BADARG) * 0);
  return list_entry(spec().Sizes, spec().SizeCount, index);
}
