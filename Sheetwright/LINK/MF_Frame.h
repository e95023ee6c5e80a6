// The frame record: one rectangle the editor shows over the form image, in
// dots of the image and in display pixels at the current zoom.
//
// A frame is tied to the form-definition model only by numbers (the field
// number of a field frame; the field and rectangle numbers of a reading area
// a field uses). The five frame lists and their operations are members of
// CSheetwrightView (Sheetwright/SheetwrightView.h).
#pragma once
#include <cstdint>
#include <string>

namespace sheetwright {

// A rectangle (left, top, right, bottom).
struct CRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const CRect&) const = default;
};

struct CPoint {
  int32_t x = 0, y = 0;
  bool operator==(const CPoint&) const = default;
};

struct CSize {
  int32_t cx = 0, cy = 0;
  bool operator==(const CSize&) const = default;
};

class CFrameRec {
 public:
  CFrameRec() = default;
  virtual ~CFrameRec() = default;

  uint32_t m_nNo = 0;
  std::string m_strName;
  uint32_t m_nSeq = 0;
  uint32_t m_bSelected = 0;
  uint32_t m_bCopyMark = 0;
  uint32_t m_nType = 0;
  uint32_t m_nRectNo = 0;
  uint32_t m_nUsedBy = 0;
  uint32_t m_bKeyField = 0;
  uint32_t m_bIdentField = 0;
  uint32_t m_nPpElm = 1;
  CRect m_rcDots;
  CRect m_rcView;
  // Tells this frame from a later one made at the same address (a record
  // that names a frame checks both).
  uint64_t m_nSerial = ++s_nLastSerial;

 private:
  inline static uint64_t s_nLastSerial = 0;
};

// Frame types.
enum : uint32_t {
  FT_READAREA = 0,
  FT_HANK = 1,
  FT_TANK = 2,
  FT_HJPN = 3,
  FT_MARK = 4,
  FT_IMAG = 5,
  FT_PREPRINT = 6,
  FT_POSMARK = 7,
  FT_IGNORE = 8,
  FT_BASEMARK = 9,
  FT_TJPN = 10,
  FT_EXTRACT = 11,
  FT_EXCLUDE = 12,
};

// Frame list numbers.
enum : int {
  FL_READAREA = 0,
  FL_FIELD = 1,
  FL_POSITION = 2,
  FL_EXTRACT = 3,
  FL_WORK = 4,
  FL_COUNT = 5,
};

// Hit codes of a point against a frame.
enum : int {
  HT_NONE = 0,
  HT_TOP = 1,
  HT_BOTTOM = 2,
  HT_LEFT = 3,
  HT_RIGHT = 4,
  HT_INSIDE = 5,
};

// The flag of HitTestFrame that lets the inside of a frame count.
inline constexpr uint32_t kHitInside = 4;

// The key flags a pointer event carries.
inline constexpr uint32_t MK_SHIFT = 0x0004;
inline constexpr uint32_t MK_CONTROL = 0x0008;

// One frame of a copy being placed: its field number, type and display
// rectangle.
struct COPY_REC {
  uint16_t no = 0;
  uint32_t type = 0;
  CRect rect;
};

}  // namespace sheetwright
