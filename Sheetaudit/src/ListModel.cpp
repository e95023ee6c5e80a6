// The list's columns and cells, the sort, the colours and the text form.
#include "Sheetaudit/src/ListModel.h"

#include <algorithm>
#include <charconv>
#include <numeric>

#include "Sheetaudit/src/SheetauditDoc.h"
#include "platform/text.h"

namespace sheetaudit {
namespace {

std::string number(uint32_t v) { return std::to_string(v); }

const char* version_text(uint16_t v) {
  switch (v) {
    case 1: return "V1.1L10";
    case 2: return "V1.1L20";
    case 3: return "V2.0L10";
    default: return "????";
  }
}

const char* method_text(uint16_t m) {
  switch (m) {
    case 1: return "帳票照合方式";
    case 2: return "帳票ｴｯｼﾞ方式";
    case 4: return "基準ﾏｰｸ方式";
    default: return "????";
  }
}

const char* attr_text(uint16_t a) {
  switch (a) {
    case 0: return "";
    case 1: return "手書きANKS";
    case 2: return "手書き日本語";
    case 4:
    case 8:
    case 16:
    case 32: return "活字ANKS";
    case 256: return "活字日本語";
    default: return "????";
  }
}

const char* entry_text(uint16_t type) {
  switch (type) {
    case 2:
    case 32: return "ﾌﾘｰ記入";
    case 1:
    case 4:
    case 8:
    case 16:
    case 64:
    case 256: return "";
    default: return "????";
  }
}

// Whole millimetres of a corner: the conversion's "+ 0.5" then truncation.
int corner_mm(int32_t dots, uint16_t density) { return static_cast<int>(idc_DotsToMm(dots, density)); }

// A bit of -1 means no warning bit. bit2 lets one column be coloured by two checks, such as the
// title column with bits 3 and 4. Group 0 is never hidden.
ListColumn column(const char* heading, Align align, int bit = -1, uint32_t group = 0, int bit2 = -1) {
  ListColumn c;
  c.heading = heading;
  c.align = align;
  c.group = group;
  c.bits[0] = bit;
  c.bits[1] = bit2;
  return c;
}

}  // namespace

// A lead byte followed by another byte becomes one 16-bit code. For example, 0x82 0xA0 compares as
// 0x82A0, above 'A' (0x41). A lead byte at the very end stays a single byte. When one text is a
// prefix of the other, the shorter text sorts first.
int MultibyteCompare(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  auto next = [](const std::string& s, size_t& k) -> uint32_t {
    uint32_t c = static_cast<unsigned char>(s[k++]);
    if (plat::sjis_lead(static_cast<unsigned char>(c)) && k < s.size())
      c = (c << 8) | static_cast<unsigned char>(s[k++]);
    return c;
  };
  while (i < a.size() && j < b.size()) {
    const uint32_t x = next(a, i);
    const uint32_t y = next(b, j);
    if (x != y) return x < y ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// Prefixes grow one whole character at a time, and the first one that no longer fits stops the
// search. For example, if "ab..." fits but "abc..." does not, the result is "ab...". When not even
// the first character fits, the result is "..." alone, even if that is wider than width.
std::string CutText(const std::string& text, int width, const std::function<int(const std::string&)>& measure) {
  if (measure(text) <= width) return text;
  // Character ends, so no double-byte character is split.
  std::vector<size_t> ends;
  for (size_t i = 0; i < text.size();) {
    i += (plat::sjis_lead(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    ends.push_back(i);
  }
  std::string best = "...";
  for (size_t end : ends) {
    std::string candidate = text.substr(0, end) + "...";
    if (measure(candidate) > width) break;
    best = std::move(candidate);
  }
  return best;
}

std::string MillimetreText(uint32_t dots, uint16_t density) {
  // For example, 200 dots at 200 dpi give 25.4 mm, written "25.4". to_chars ignores the locale.
  const double mm = (dots == 0 || density == 0) ? 0.0 : dots * 25.4 / density;
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, mm, std::chars_format::fixed, 1);
  return ec == std::errc() ? std::string(text, end) : std::string("0.0");
}

// X corners use dnstx and Y corners use dnsty; the two pairs are separated by "," and ", "
// respectively.
std::string AreaText(const IDCHK_AREA& a, uint16_t dnstx, uint16_t dnsty) {
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on a
  // literal added to a temporary string.
  std::string text("(");
  text.append(std::to_string(corner_mm(a.cnvleft, dnstx))).append(",");
  text.append(std::to_string(corner_mm(a.cnvtop, dnsty))).append(") - (");
  text.append(std::to_string(corner_mm(a.cnvright, dnstx))).append(", ");
  text.append(std::to_string(corner_mm(a.cnvbottom, dnsty))).append(")");
  return text;
}

// Output follows the table's order. A name is added when any of its mask bits is set, so
// overlapping masks add several names: flags 0x100 give "姓名:名".
std::string CategoryText(const CTBFMT_CAT& cat) {
  struct Name {
    uint32_t mask;
    const char* text;
  };
  static constexpr Name kNames[] = {
      {0x800, "住所"}, {0x400, "都道府県"}, {0x100000, "方書き"}, {0x80000, "丁目・番地"},
      {0x300, "姓名"}, {0x200, "姓"},       {0x100, "名"},        {0x20, "ひらがな"},
      {0x10, "ｶﾀｶﾅ"},  {8, "英字"},         {4, "数字"},          {3, "記号"},
  };
  const uint32_t flags = cat.cat_Get_catflg();
  std::string out;
  for (const Name& n : kNames) {
    if ((flags & n.mask) == 0) continue;
    if (!out.empty()) out += ":";
    out += n.text;
  }
  if (const uint32_t len = cat.cat_Get_catslctlen(); len != 0) {
    // The extra zeroed byte ends the selected characters so they can be appended as a C string.
    std::vector<unsigned char> chars(len + 1, 0);
    cat.cat_Get_catslctchr(chars.data());
    out += "[";
    out += reinterpret_cast<const char*>(chars.data());
    out += "]";
  }
  return out;
}

void CListModel::Rebuild(const CSheetauditDoc& doc, uint32_t groups) {
  // Only the three group bits are kept. The sort is forgotten because the rows are rebuilt in
  // document order.
  groups_ = groups & 7;
  sort_ = -1;
  columns_.clear();
  rows_.clear();
  // The area groups repeat up to the largest rectangle count, at most the
  // areas a record keeps.
  int areas = 0;
  // With no definitions, areas stays 0 and no area columns are made.
  for (size_t i = 0; i < doc.GetCount(); ++i) {
    areas = std::max(areas, std::min<int>(doc.GetRecord(i)->rectcnt, IDC_AREAS));
  }
  const Align L = Align::Left, R = Align::Right;
  // Cell c takes t[c], so this list and the texts built for each row below must stay in the same
  // order: 18 fixed columns, then 4 per area.
  columns_ = {
      column("番号", R),
      column("書式定義名", L, 3, 0, 4),
      column("ﾊﾞｰｼﾞｮﾝ", L, 0),
      column("画素密度X", R, 1),
      column("画素密度Y", R, 2),
      column("異種帳票処理方式", L, 36),
      column("帳票ID位置検出方式", L, 32),
      column("全体位置検出方式", L, 33),
      column("基準ﾏｰｸの左右間隔", R, 68, kGroupMarks),
      column("基準ﾏｰｸの上下間隔", R, 69, kGroupMarks),
      column("基準ﾏｰｸ幅", R, 66, kGroupMarks),
      column("基準ﾏｰｸ高さ", R, 67, kGroupMarks),
      column("帳票幅", R, 64, kGroupEdges),
      column("帳票高さ", R, 65, kGroupEdges),
      column("帳票ID", L, 35, 0, 34),
      column("帳票ID桁数", R, 34),
      column("帳票ID認識方式", L, 98),
      column("帳票ID読取り領域数", R, 101),
  };
  for (int k = 0; k < areas; ++k) {
    // Area k is coloured by warning bits 128+k, 152+k, 140+k and 164+k.
    columns_.push_back(column(std::string("読取り領域 ").append(std::to_string(k + 1)).c_str(), L, 128 + k, kGroupAreas));
    columns_.push_back(column("桁数", R, 152 + k, kGroupAreas));
    columns_.push_back(column("記入方式", L, 140 + k, kGroupAreas));
    columns_.push_back(column("文字種", L, 164 + k, kGroupAreas));
  }

  for (size_t i = 0; i < doc.GetCount(); ++i) {
    const IDCHK_RECORD& r = *doc.GetRecord(i);
    const std::string title = static_cast<const char*>(r.title);
    // Without a sheet ID the ID method column is blank, and the type column shows layout
    // identification only when idrcg is 1.
    const bool has_sid = r.sid[0] != '\0';
    std::vector<std::string> t = {
        number(static_cast<uint32_t>(i + 1)),
        title.empty() ? "(無題)" : title,
        version_text(r.fmtver),
        number(r.dnstx),
        number(r.dnsty),
        has_sid ? "帳票ID" : (r.idrcg == 1 ? "帳票ﾚｲｱｳﾄ識別" : ""),
        has_sid ? method_text(r.idrcg) : "",
        method_text(r.pagercg),
        // Widths and left-right distances in X, heights and up-down
        // distances in Y.
        MillimetreText(r.lrdist, r.dnstx),
        MillimetreText(r.ubdist, r.dnsty),
        MillimetreText(r.markw, r.dnstx),
        MillimetreText(r.markh, r.dnsty),
        MillimetreText(r.swdth, r.dnstx),
        MillimetreText(r.shigh, r.dnsty),
        r.sid,
        number(r.sidcnt),
        attr_text(r.fldattr),
        number(r.rectcnt),
    };
    // A definition with fewer rectangles shows its unused areas as the
    // record keeps them, zeroed: "(0,0) - (0, 0)", 0 columns, type "????".
    for (int k = 0; k < areas; ++k) {
      const IDCHK_AREA& a = r.area[k];
      t.push_back(AreaText(a, r.dnstx, r.dnsty));
      t.push_back(number(a.cols));
      t.push_back(entry_text(a.type));
      t.push_back(CategoryText(a.cat));
    }
    ListRow row;
    row.index = i;
    for (size_t c = 0; c < columns_.size(); ++c) {
      ListCell cell;
      cell.text = t[c];
      // A cell is at fault when any of its column's warning bits is set in this record.
      for (int bit : columns_[c].bits) cell.fault = cell.fault || (bit >= 0 && idc_TestWarning(bit, &r));
      row.cells.push_back(std::move(cell));
    }
    rows_.push_back(std::move(row));
  }
}

// A grouped column is hidden when its group bit is missing from the shown mask.
bool CListModel::Hidden(size_t c) const { return columns_[c].group != 0 && (groups_ & columns_[c].group) == 0; }

void CListModel::Sort(size_t c) {
  if (c >= columns_.size()) return;
  const int col = static_cast<int>(c);
  // sort_ holds the column when ascending and its complement when descending. For column 2, clicks
  // give 2, then ~2 (-3), then 2 again.
  const bool descending = sort_ == col;
  sort_ = descending ? ~col : col;
  // A stable sort from the current order. Descending tests d > 0, so equal texts still keep their
  // order.
  std::stable_sort(rows_.begin(), rows_.end(), [c, descending](const ListRow& a, const ListRow& b) {
    const int d = MultibyteCompare(a.cells[c].text, b.cells[c].text);
    return descending ? d > 0 : d < 0;
  });
}

std::string CListModel::WriteRows() const {
  std::string out;
  for (size_t c = 0; c < columns_.size(); ++c) {
    if (c) out += '\t';
    if (Hidden(c)) out += '-';
    out += columns_[c].heading;
  }
  out += '\n';
  for (const ListRow& row : rows_) {
    for (size_t c = 0; c < row.cells.size(); ++c) {
      if (c) out += '\t';
      // For example, a row might read "R:1<TAB>L*:F1000".
      out += columns_[c].align == Align::Left ? 'L' : columns_[c].align == Align::Right ? 'R' : 'C';
      if (row.cells[c].fault) out += '*';
      out += ':';
      out += row.cells[c].text;
    }
    out += '\n';
  }
  return out;
}

// Error cells get background 255, pure red in 0x00BBGGRR. A selected error cell shows red text on
// the window colour instead.
ListColors DefaultColors(uint32_t window_text, uint32_t window, uint32_t highlight_text, uint32_t highlight) {
  ListColors c;
  c.normal_f = window_text;
  c.normal_b = window;
  c.select_f = highlight_text;
  c.select_b = highlight;
  c.error_f = window_text;
  c.error_b = 255;
  c.errorsel_f = 255;
  c.errorsel_b = window;
  return c;
}

// A fault takes precedence over selection, so a selected faulty cell never gets the highlight
// colours.
CellColors ChooseColors(const ListColors& c, bool selected, bool fault) {
  if (fault) return selected ? CellColors{c.errorsel_f, c.errorsel_b} : CellColors{c.error_f, c.error_b};
  return selected ? CellColors{c.select_f, c.select_b} : CellColors{c.normal_f, c.normal_b};
}

}  // namespace sheetaudit
