// The checker's list in plain C++: one row per definition, one column per
// compared property, each cell with its text, alignment and the warning
// bit that colours it; the column groups, the sort and the colours.
//
//   CListModel::Rebuild   columns and rows from the document
//   CListModel::Sort      a header click: ascending, then descending
//   CListModel::WriteRows the rows as text, for tests and the test aid
//   ListColors, ChooseColors   the eight colours and the choice per cell
//   MultibyteCompare, MillimetreText, AreaText, CategoryText   cell pieces
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Sheetaudit/tbfidchk/src/tbfidchk.h"

namespace sheetaudit {

class CSheetauditDoc;

// Column groups, as the profile's "column" value keeps them.
inline constexpr uint32_t kGroupMarks = 1;
inline constexpr uint32_t kGroupEdges = 2;
inline constexpr uint32_t kGroupAreas = 4;

enum class Align { Left, Right, Center };

struct ListCell {
  std::string text;   // Shift-JIS
  bool fault = false; // the cell's warning bit is set
};

struct ListColumn {
  std::string heading;
  Align align = Align::Left;
  uint32_t group = 0;   // 0: always shown
  int bits[2] = {-1, -1};   // the warning bits that colour the cell
};

struct ListRow {
  size_t index = 0;   // the definition's place in the document
  std::vector<ListCell> cells;
};

class CListModel {
 public:
  // Recreates every column and row; `groups` is the mask of shown groups.
  void Rebuild(const CSheetauditDoc& doc, uint32_t groups);
  // Rows in the document's order again, same columns.
  uint32_t Groups() const { return groups_; }
  bool Hidden(size_t column) const;

  // Sorts by the column's text; the same column again reverses the order.
  // Equal texts keep their current order either way.
  void Sort(size_t column);
  // The sort column, or its complement when descending; -1 when unsorted.
  int SortState() const { return sort_; }

  const std::vector<ListColumn>& Columns() const { return columns_; }
  const std::vector<ListRow>& Rows() const { return rows_; }

  // A heading line (each heading, "-" before a hidden one), then one line
  // per row in display order: cells joined by TAB, each its alignment
  // letter, "*" when at fault, ":" and its text. Shift-JIS, LF.
  std::string WriteRows() const;

 private:
  std::vector<ListColumn> columns_;
  std::vector<ListRow> rows_;
  uint32_t groups_ = 0;
  int sort_ = -1;
};

// Colours as 0x00BBGGRR.
struct ListColors {
  uint32_t normal_f = 0, normal_b = 0, select_f = 0, select_b = 0;
  uint32_t error_f = 0, error_b = 0, errorsel_f = 0, errorsel_b = 0;
};
// The defaults from the system colours (window text and window, highlight
// text and highlight).
ListColors DefaultColors(uint32_t window_text, uint32_t window, uint32_t highlight_text, uint32_t highlight);
struct CellColors {
  uint32_t text = 0, back = 0;
};
CellColors ChooseColors(const ListColors& c, bool selected, bool fault);

// A cell text cut to `width` as the list draws it: the text itself when it
// fits; else as many whole characters as fit followed by "...", which the
// caller draws left-aligned. `measure` answers a Shift-JIS text's width.
std::string CutText(const std::string& text, int width, const std::function<int(const std::string&)>& measure);

// Shift-JIS texts compared character by character, a double-byte
// character as its 16-bit code: <0, 0 or >0.
int MultibyteCompare(const std::string& a, const std::string& b);
// Dots as millimetres with one decimal ("%.1f", whatever the locale);
// "0.0" for 0 dots or a density of 0.
std::string MillimetreText(uint32_t dots, uint16_t density);
// The converted corners of an area in whole millimetres.
std::string AreaText(const IDCHK_AREA& area, uint16_t dnstx, uint16_t dnsty);
// The names of a category set's flags joined by ":", then its selected
// characters in brackets.
std::string CategoryText(const CTBFMT_CAT& cat);

}  // namespace sheetaudit
