// Making the address and postal-code dictionaries: the addresses are split
// into their levels, gathered into a tree of prefectures, groups,
// municipalities and the parts below, numbered, and written section by
// section.
#include "tools/dicbuild/addrdic/addrdic.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/files.h"
#include "platform/jiscode.h"

namespace addrdic {
namespace {

// Prefectures in the order of their JIS X 0401 codes.
const char* const kPrefectureNames[47] = {
    "北海道", "青森県", "岩手県", "宮城県", "秋田県", "山形県", "福島県", "茨城県", "栃木県", "群馬県",
    "埼玉県", "千葉県", "東京都", "神奈川県", "新潟県", "富山県", "石川県", "福井県", "山梨県", "長野県",
    "岐阜県", "静岡県", "愛知県", "三重県", "滋賀県", "京都府", "大阪府", "兵庫県", "奈良県", "和歌山県",
    "鳥取県", "島根県", "岡山県", "広島県", "山口県", "徳島県", "香川県", "愛媛県", "高知県", "福岡県",
    "佐賀県", "長崎県", "熊本県", "大分県", "宮崎県", "鹿児島県", "沖縄県"};
// The designated cities that open their prefecture's list, in this order
// (prefecture, name without 市).
struct Designated {
  // 1-based prefecture number: the index into kPrefectureNames plus one, and the first index of
  // the groups array in build_address_images.
  int prefecture;
  // Seeded into the tree without 市, so it matches the municipality that split_address cuts before
  // the 市.
  const char* name;
};
// This order fixes the order of group 2's municipalities in each prefecture, and with it their
// numbers in the postal-code rows.
const Designated kDesignated[12] = {{1, "札幌"},  {4, "仙台"},  {12, "千葉"}, {14, "横浜"},
                                    {14, "川崎"}, {23, "名古屋"}, {26, "京都"}, {27, "大阪"},
                                    {28, "神戸"}, {34, "広島"}, {40, "北九州"}, {40, "福岡"}};

// Longest municipality or part, in characters, that build_address_images accepts; an address with
// a longer one counts as refused.
constexpr size_t kMaxNameChars = 28;     // a name with its unit word fits 30
// Bound checked against Writer::largest once all lists are written; a larger value stops the
// build.
constexpr size_t kMaxListEntries = 5116;
// Section 0 is the prefecture table and sections 1 to 18 hold the lists of kGroupSections; 13 and
// 17 are never filled but keep their directory entries.
constexpr int kSections = 19;

}  // namespace

// Reads the text two bytes at a time as a big-endian Shift-JIS code. An odd length, or any pair
// the conversion answers 0 for, gives an empty Word, and so does an empty text;
// build_address_images counts an empty Word as refused.
Word word_of(const std::string& sjis) {
  Word w;
  if (sjis.size() % 2 != 0) return {};
  for (size_t i = 0; i < sjis.size(); i += 2) {
    const uint16_t c = plat::sjis_to_internal(static_cast<uint16_t>((static_cast<uint8_t>(sjis[i]) << 8) |
                                                         static_cast<uint8_t>(sjis[i + 1])));
    if (c == 0) return {};
    w.push_back(c);
  }
  return w;
}
namespace {

// Code of a one-character text; at() throws when the text does not convert.
uint16_t code_of(const char* one) { return word_of(one).at(0); }

struct Codes {
  uint16_t shi = code_of("市"), ku = code_of("区"), gun = code_of("郡"), machi = code_of("町"),
           mura = code_of("村"), kai = code_of("階"), chi = code_of("地"), zero = code_of("０"),
           nine = code_of("９");
};
// Converted once, on first use, through a function-local static.
const Codes& codes() {
  static const Codes c;
  return c;
}
// Index i holds prefecture i+1, so callers keep prefecture numbers 1-based.
const std::vector<Word>& prefecture_words() {
  static const std::vector<Word> w = [] {
    std::vector<Word> out;
    for (const char* n : kPrefectureNames) out.push_back(word_of(n));
    return out;
  }();
  return w;
}

// Half-open: from is kept and to is not, so slice(w, 0, i) drops the unit character at i.
Word slice(const Word& w, size_t from, size_t to) { return Word(w.begin() + static_cast<long>(from), w.begin() + static_cast<long>(to)); }

// An address of a building's floor: a full-width digit and 階, or 地階.
bool is_floor(const Word& w) {
  const Codes& k = codes();
  if (w.size() < 2 || w.back() != k.kai) return false;
  const uint16_t before = w[w.size() - 2];
  // Relies on the full-width digits being contiguous codes. A name ending in a digit and 階, or in
  // 地階, is a floor; one ending in a lone 階 is not.
  return before == k.chi || (before >= k.zero && before <= k.nine);
}

// A node of the tree: a name, its kind character and its children in the
// order the data first gives them.
struct Node {
  Word name;
  char kind = '0';
  std::vector<std::unique_ptr<Node>> children;
  std::map<Word, size_t> index;
  // A name already seen answers its existing child whatever kind is passed, so a node keeps the
  // kind of its first insertion. A new name is appended and its position is recorded; that
  // position plus one is the number the postal-code rows give it.
  Node* child(const Word& n, char k) {
    auto it = index.find(n);
    if (it != index.end()) return children[it->second].get();
    index.emplace(n, children.size());
    children.push_back(std::make_unique<Node>());
    children.back()->name = n;
    children.back()->kind = k;
    return children.back().get();
  }
};

// Big-endian; only the low 16 bits of v are stored.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, v >> 16);
  put16(b, at + 2, v & 0xFFFF);
}

// Sections of each group: the municipalities, then the levels below (-1 none).
constexpr int kGroupSections[6][4] = {{-1, -1, -1, -1}, {1, 2, 3, -1}, {4, 5, 6, 7}, {8, 9, 10, -1},
                                      {11, 12, 14, -1}, {15, 16, 18, -1}};
// The sections of each group's deepest level hold records with no child offset and count; 13 and
// 17 belong to no group.
bool has_children(int section) { return section != 3 && section != 7 && section != 10 && section != 14 && section != 18 && section != 13 && section != 17; }

struct Writer {
  // Records and the prefecture table store byte offsets inside a section, not in the file.
  std::vector<uint8_t> section[kSections];
  // Most entries any one word list needs, with that list's first name, for the report and the
  // kMaxListEntries check.
  size_t largest = 0;
  Word largest_name;

  // One record, front- and back-coded against the record before it.
  void record(int s, const Node& n, const Word& previous, uint32_t child_offset, uint16_t child_count) {
    // Common prefix c, then common suffix d limited to what is left after the prefix in both
    // names, so the two never overlap; e is the differing middle. Previous ABC against name AXC
    // gives c=1, d=1, e=1, so one character is stored.
    size_t c = 0;
    while (c < n.name.size() && c < previous.size() && n.name[c] == previous[c]) ++c;
    size_t d = 0;
    while (d < n.name.size() - c && d < previous.size() - c &&
           n.name[n.name.size() - 1 - d] == previous[previous.size() - 1 - d])
      ++d;
    const size_t e = n.name.size() - c - d;
    std::vector<uint8_t>& b = section[s];
    const size_t at = b.size();
    // Layout: a kind byte and a zero byte, a 32-bit count of the bytes after the first six, then
    // in sections with children a 32-bit offset and a 16-bit count, then the prefix, suffix and
    // middle lengths in bytes, then the middle codes. A leaf with e=1 takes 6+3+2=11 bytes and a
    // length field of 5.
    const size_t head = has_children(s) ? 12 : 6;
    b.resize(at + head + 3 + 2 * e, 0);
    b[at] = static_cast<uint8_t>(n.kind);
    put32(b, at + 2, static_cast<uint32_t>(head - 6 + 3 + 2 * e));
    if (has_children(s)) {
      put32(b, at + 6, child_offset);
      put16(b, at + 10, child_count);
    }
    // Lengths are in bytes, two per character; names of at most 28 characters keep each within one
    // byte.
    b[at + head] = static_cast<uint8_t>(2 * c);
    b[at + head + 1] = static_cast<uint8_t>(2 * d);
    b[at + head + 2] = static_cast<uint8_t>(2 * e);
    for (size_t k = 0; k < e; ++k) put16(b, at + head + 3 + 2 * k, n.name[c + k]);
  }

  // A list of nodes at `depth` of group g; answers its offset in its section.
  uint32_t list(int g, int depth, const std::vector<std::unique_ptr<Node>>& nodes) {
    // Callers only reach depths whose section is not -1.
    const int s = kGroupSections[g][depth];
    // Two entries a word, and at most eight more of sub-area words and the
    // pending pair.
    const size_t entries = 2 * nodes.size() + 8;
    if (entries > largest) {
      largest = entries;
      largest_name = nodes.empty() ? Word{} : nodes.front()->name;
    }
    std::vector<std::pair<uint32_t, uint16_t>> child(nodes.size(), {0, 0});
    // Children are listed first, into the deeper section, so their offsets are known when the
    // parent records are written. With no deeper section the record carries offset 0 and count 0.
    const int below = depth + 1 < 4 ? kGroupSections[g][depth + 1] : -1;
    for (size_t i = 0; i < nodes.size(); ++i)
      if (below >= 0 && !nodes[i]->children.empty())
        child[i] = {list(g, depth + 1, nodes[i]->children), static_cast<uint16_t>(nodes[i]->children.size())};
    // Read after the recursion; the children went to other sections, so this is still where this
    // list begins in s.
    const uint32_t at = static_cast<uint32_t>(section[s].size());
    // The first record is coded against an empty name and stores its whole name.
    Word previous;
    for (size_t i = 0; i < nodes.size(); ++i) {
      record(s, *nodes[i], previous, child[i].first, child[i].second);
      previous = nodes[i]->name;
    }
    return at;
  }
};

}  // namespace

Split split_address(const Word& address, const std::set<Word>& own) {
  Split out;
  const Codes& k = codes();
  const std::vector<Word>& prefs = prefecture_words();
  int p = 0;
  // Prefix match over all 47 names; a later match would replace an earlier one.
  for (int i = 0; i < 47; ++i)
    if (address.size() >= prefs[i].size() && std::equal(prefs[i].begin(), prefs[i].end(), address.begin())) p = i + 1;
  // Only a successful return sets prefecture, so an unsplit address answers prefecture 0 and group
  // 0.
  if (p == 0) return out;
  const Word& pw = prefs[static_cast<size_t>(p - 1)];
  const Word rest = slice(address, pw.size(), address.size());
  auto listed = [&](size_t end) {  // the address up to rest[end] inclusive is its own entry
    Word w = pw;
    w.insert(w.end(), rest.begin(), rest.begin() + static_cast<long>(end + 1));
    return own.count(w) != 0;
  };
  auto tail = [&](size_t from) {
    if (from < rest.size()) out.parts.push_back(slice(rest, from, rest.size()));
  };
  // Starts at 1 so that a leading unit character belongs to the name, as the 市 of 市川. The first
  // unit character with a listed prefix decides the split: in 四日市市安島 the 市 at 2 gives no listed
  // 四日市, while the 市 at 3 finds 四日市市 listed.
  for (size_t i = 1; i < rest.size(); ++i) {
    const uint16_t c = rest[i];
    if (c == k.shi) {
      // A designated city has no entry of its own, only its wards do.
      for (size_t j = i + 2; j < rest.size() && !listed(i); ++j) {
        // j starts two past the 市 so that a ward has at least one character, and the loop is
        // skipped when the city itself is listed. In 札幌市中央区, j=5 matches with 中央 as the ward.
        if (rest[j] == k.ku && listed(j)) {
          out.group = 2;
          out.municipality = slice(rest, 0, i);
          out.parts.push_back(slice(rest, i + 1, j));
          tail(j + 1);
          out.prefecture = p;
          return out;
        }
      }
      if (listed(i)) {
        out.group = 3;
        out.municipality = slice(rest, 0, i);
        tail(i + 1);
        out.prefecture = p;
        return out;
      }
    } else if (c == k.gun) {
      // A district counts only when a listed town or village follows it; otherwise the scan moves
      // on.
      for (size_t j = i + 2; j < rest.size(); ++j) {
        if ((rest[j] == k.machi || rest[j] == k.mura) && listed(j)) {
          out.group = 5;
          out.municipality = slice(rest, 0, i);
          out.parts.push_back(slice(rest, i + 1, j));
          out.village = rest[j] == k.mura;
          tail(j + 1);
          out.prefecture = p;
          return out;
        }
      }
    } else if (c == k.ku && p == 13 && listed(i)) {
      out.group = 1;
      out.municipality = slice(rest, 0, i);
      tail(i + 1);
      out.prefecture = p;
      return out;
    } else if ((c == k.machi || c == k.mura) && listed(i)) {
      out.group = 3;
      out.municipality = slice(rest, 0, i + 1);
      out.own_unit = true;
      tail(i + 1);
      out.prefecture = p;
      return out;
    }
  }
  return out;
}

bool build_address_images(const std::vector<skkzip::ZipEntry>& zip, AddressImages& out, std::string& error) {
  // Reset, so that a second build into the same images starts empty.
  out = AddressImages{};
  BuildReport& report = out.report;
  // Every address as internal codes; a code with a floor goes whole.
  struct Code {
    uint32_t number;
    std::vector<Word> addresses;
  };
  std::vector<Code> kept;
  std::set<Word> own;
  for (const skkzip::ZipEntry& e : zip) {
    Code c{static_cast<uint32_t>(std::stoul(e.code)), {}};
    bool floor = false;
    for (const std::string& a : e.addresses) {
      Word w = word_of(a);
      if (w.empty()) {
        ++report.refused;
        continue;
      }
      floor = floor || is_floor(w);
      c.addresses.push_back(std::move(w));
    }
    // One floor address drops the whole code, and its addresses stay out of own, so they cannot
    // serve as a municipality's entry.
    if (floor) {
      ++report.floor_codes;
      report.floor_addresses += c.addresses.size();
      continue;
    }
    for (const Word& w : c.addresses) own.insert(w);
    kept.push_back(std::move(c));
  }
  // The sort is stable, so the addresses of one code keep the data's order; the rows, and so the
  // postal-code image, follow this order.
  std::stable_sort(kept.begin(), kept.end(), [](const Code& a, const Code& b) { return a.number < b.number; });

  // The tree: prefecture, group, municipality, parts. The table's
  // designated cities come first in their group.
  Node groups[48][6];
  // Indexed by prefecture 1..47 and group 1..5; row 0 and column 0 stay empty. Seeding before the
  // data gives the designated cities positions 1 to n in their table order.
  for (const Designated& d : kDesignated) groups[d.prefecture][2].child(word_of(d.name), '0');
  struct Placed {
    uint32_t number;
    Split split;
  };
  std::vector<Placed> placed;
  for (const Code& c : kept) {
    for (const Word& w : c.addresses) {
      Split s = split_address(w, own);
      bool fits = s.prefecture != 0 && !s.municipality.empty() && s.municipality.size() <= kMaxNameChars;
      for (const Word& part : s.parts) fits = fits && part.size() <= kMaxNameChars;
      if (!fits) {
        ++report.refused;
        continue;
      }
      placed.push_back({c.number, std::move(s)});
    }
  }
  // The tree is complete before any path is read, because positions depend on all siblings.
  for (const Placed& pl : placed) {
    const Split& s = pl.split;
    // Kinds are set at first insertion: 'N' for own_unit, and in group 5 the first part is 'A' or
    // 'B' by village.
    Node* n = groups[s.prefecture][s.group].child(s.municipality, s.own_unit ? 'N' : '0');
    for (size_t i = 0; i < s.parts.size(); ++i)
      n = n->child(s.parts[i], s.group == 5 && i == 0 ? (s.village ? 'B' : 'A') : '0');
  }
  // A seeded city with no ward in the data stays in the tree and keeps its number.
  for (const Designated& d : kDesignated)
    if (groups[d.prefecture][2].children[groups[d.prefecture][2].index.at(word_of(d.name))]->children.empty())
      ++report.designated_missing;

  // The paths, by the positions in the tree.
  auto position = [](const Node& parent, const Word& name) {
    return static_cast<uint32_t>(parent.index.at(name) + 1);
  };
  struct ZipRow {
    uint32_t number;
    std::vector<uint32_t> path;
  };
  std::vector<ZipRow> rows;
  for (const Placed& pl : placed) {
    const Split& s = pl.split;
    ZipRow r{pl.number, {static_cast<uint32_t>(s.prefecture)}};
    uint32_t before = 0;
    // Municipality numbers run on through a prefecture's groups: with 23 in group 1 and none in
    // group 2, the fifth group-3 municipality is 23 + 5 = 28.
    for (int g = 1; g < s.group; ++g) before += static_cast<uint32_t>(groups[s.prefecture][g].children.size());
    const Node* n = &groups[s.prefecture][s.group];
    r.path.push_back(before + position(*n, s.municipality));
    n = n->children[n->index.at(s.municipality)].get();
    for (const Word& part : s.parts) {
      r.path.push_back(position(*n, part));
      n = n->children[n->index.at(part)].get();
    }
    rows.push_back(std::move(r));
  }

  // The address dictionary.
  Writer w;
  // Each prefecture has a 40-byte entry: up to four name codes from byte 2, then for group g a
  // 16-bit start at 20+4(g-1) and a count at 22+4(g-1). Group 5 ends at byte 39.
  w.section[0].assign(47 * 40, 0);
  for (int p = 1; p <= 47; ++p) {
    const size_t at = 40 * static_cast<size_t>(p - 1);
    const Word& name = prefecture_words()[static_cast<size_t>(p - 1)];
    for (size_t i = 0; i < name.size() && i < 4; ++i) put16(w.section[0], at + 2 + 2 * i, name[i]);
    size_t level2 = 0;
    for (int g = 1; g <= 5; ++g) {
      const auto& nodes = groups[p][g].children;
      level2 += nodes.size();
      report.municipalities[g] += nodes.size();
      if (nodes.empty()) continue;
      // The answer is the byte offset inside the group's municipality section.
      const uint32_t start = w.list(g, 0, nodes);
      if (start > 0xFFFF || nodes.size() > 0xFFFF) {
        error = "a prefecture's start or count passes 16 bits in the section of group " + std::to_string(g);
        return false;
      }
      put16(w.section[0], at + 20 + 4 * static_cast<size_t>(g - 1), start);
      put16(w.section[0], at + 22 + 4 * static_cast<size_t>(g - 1), static_cast<uint32_t>(nodes.size()));
    }
    // A prefecture's whole municipality list is sized at two entries each plus two.
    if (2 * level2 + 2 > w.largest) {
      w.largest = 2 * level2 + 2;
      w.largest_name = name;
    }
  }
  if (w.largest > kMaxListEntries) {
    error = "a word list would hold " + std::to_string(w.largest) + " entries";
    return false;
  }
  report.largest_list = w.largest;
  for (uint16_t c : w.largest_name) {
    // Back to Shift-JIS for the report.
    unsigned j1 = (c >> 8) & 0x7F, j2 = c & 0x7F;
    // After the high bits are cleared this is JIS-to-Shift-JIS arithmetic. For row 0x30 and cell
    // 0x21, s1 = 0x31/2 + 0x70 = 0x88, and the even row gives s2 = 0x21 + 0x7E = 0x9F.
    unsigned s1 = (j1 + 1) / 2 + (j1 <= 0x5E ? 0x70 : 0xB0);
    unsigned s2 = (j1 & 1) ? j2 + (j2 >= 0x60 ? 0x20 : 0x1F) : j2 + 0x7E;
    report.largest_name += static_cast<char>(s1);
    report.largest_name += static_cast<char>(s2);
  }
  std::vector<uint8_t>& a = out.address;
  // A 16-byte head, then 19 directory entries of 12 bytes. The first four bytes of each entry get
  // the section's offset from the image start, and the rest stay zero; an empty section shares its
  // offset with the next one.
  a.assign(16 + kSections * 12, 0);
  put16(a, 2, 0xDC02);
  for (int s = 0; s < kSections; ++s) {
    put32(a, 16 + 12 * static_cast<size_t>(s), static_cast<uint32_t>(a.size()));
    a.insert(a.end(), w.section[s].begin(), w.section[s].end());
  }
  // Written last, once every section has been appended.
  put32(a, 4, static_cast<uint32_t>(a.size()));

  // The postal-code dictionary: a 16-byte head, then a row a code and
  // address, codes ascending.
  std::vector<uint8_t>& z = out.zip;
  // Each row holds a 32-bit code, a 16-bit path length, then up to five 16-bit entries:
  // prefecture, municipality number and part positions. That gives 6 + 10 = 16 bytes.
  z.assign(16 + 16 * rows.size(), 0);
  put16(z, 2, 0xDC82);
  put32(z, 4, static_cast<uint32_t>(z.size()));
  put32(z, 8, static_cast<uint32_t>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const size_t at = 16 + 16 * i;
    put32(z, at, rows[i].number);
    put16(z, at + 4, static_cast<uint32_t>(rows[i].path.size()));
    for (size_t k = 0; k < rows[i].path.size() && k < 5; ++k) put16(z, at + 6 + 2 * k, rows[i].path[k]);
  }
  report.addresses = rows.size();
  // The rows are sorted by code, so counting changes between neighbours counts distinct codes.
  for (size_t i = 0; i < rows.size(); ++i)
    if (i == 0 || rows[i].number != rows[i - 1].number) ++report.codes;
  report.address_bytes = a.size();
  report.zip_bytes = z.size();
  return true;
}

bool write_address_files(const AddressImages& images, const std::string& folder, const std::string& name_dic,
                         std::string& error) {
  const std::string address = folder + "/ADDRDIC.dic", zip = folder + "/ZIPDIC.dic";
  const std::string ini = "[TDIC]\r\nDICN=" + name_dic + "\r\nDICA=" + address + "\r\nDICZ=" + zip + "\r\n";
  const struct {
    const std::string& path;
    const uint8_t* data;
    size_t size;
  } files[] = {{address, images.address.data(), images.address.size()},
               {zip, images.zip.data(), images.zip.size()}};
  // The images are written first and the ini last, and the first failure stops everything, so an
  // ini is written only after both images.
  for (const auto& f : files)
    if (plat::write_file_atomic(f.path, f.data, f.size) != 0) {
      error = "cannot write " + f.path;
      return false;
    }
  const std::string ini_path = folder + "/Opalith.ini";
  if (plat::write_file_atomic(ini_path, reinterpret_cast<const uint8_t*>(ini.data()), ini.size()) != 0) {
    error = "cannot write " + ini_path;
    return false;
  }
  return true;
}

}  // namespace addrdic
