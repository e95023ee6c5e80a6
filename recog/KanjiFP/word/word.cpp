// Word recognition: candidate words from the word list, the region between
// keys, its line-density normalisation, the whole-word comparison and the
// decisions over its results, and the two drivers.
//
// Index
//   word list   WordList, word_suffix, key_kind, word_limits
//   candidates  Kf_wordcat, Kf_wordlist, Kf_wcode2code
//   region      Kf_region, Kf_sotowaku
//   comparison  Kf_norm, Kf_keep, Kf_wordcmp
//   results     Kf_choice, Kf_eval, Kf_outputs
//   drivers     Kf_wordctl, Kf_wordrcg
#include "recog/KanjiFP/word/word.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/diclist.h"
#include "platform/bytes.h"
#include "recog/KanjiFP/seg/seg.h"

namespace loosehand {
namespace {

// Suffix mark per entry kind 0..5; kind 0 defaults to kKen here and word_suffix overrides it by
// id.
constexpr uint16_t kKindSuffix[6] = {kKen, kShi, kKu, kGun, kMachi, kMura};

// Without an attached log ring nothing is recorded.
void log(const HKANJI_STAGE& s, uint32_t code) {
  if (s.ring != nullptr) freeknj_log(s.ring, code);
}

// The previous identifiers that count: one, or two when tied. 0, or
// kWordPrevious for more than four before the marker or no marker.
int previous_ids(const uint16_t* previous, std::vector<uint16_t>& out) {
  // Identifiers are read until 0, kOnlyFirst or kTied, and five in a row are rejected. Only the
  // first is kept, plus the second when the marker is kTied: {A, kOnlyFirst} gives {A}, {A, B,
  // kTied} gives {A, B}, and a leading 0 gives none. The array must be readable for five entries.
  out.clear();
  if (previous == nullptr) return 0;
  int n = 0;
  while (n < 5 && previous[n] != 0 && previous[n] != kOnlyFirst && previous[n] != kTied) ++n;
  if (n > 4 || (n == 4 && previous[n] != 0 && previous[n] != kOnlyFirst && previous[n] != kTied))
    return kWordPrevious;
  const uint16_t marker = previous[n];
  if (n >= 1) out.push_back(previous[0]);
  if (marker == kTied && n >= 2) out.push_back(previous[1]);
  return 0;
}

}  // namespace

// Counts rows up to the first id of 0, reading no more rows than fit in bytes and no more than
// kWordScan; a null list has no entries.
WordList::WordList(const uint8_t* data, size_t bytes) : base(data) {
  const size_t most = data == nullptr ? 0 : std::min<size_t>(bytes / kWordEntryBytes, kWordScan);
  while (entries < most && id(entries) != 0) ++entries;
}
uint16_t WordList::id(size_t i) const { return plat::get_le16(entry(i) + glyphcore::kWordRowId); }
uint16_t WordList::kind(size_t i) const {
  return plat::get_le16(entry(i) + glyphcore::kWordRowKind);
}
uint16_t WordList::parent(size_t i) const {
  return plat::get_le16(entry(i) + glyphcore::kWordRowParent);
}
// Reads up to kWordCodes character codes, stopping at the first 0.
std::vector<uint16_t> WordList::codes(size_t i) const {
  std::vector<uint16_t> out;
  for (int k = 0; k < kWordCodes; ++k) {
    const uint16_t c = plat::get_le16(entry(i) + glyphcore::kWordRowChars + 2 * k);
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}
// Linear search; answers the first position with that id, or -1.
long WordList::find(uint16_t wanted) const {
  for (size_t i = 0; i < entries; ++i)
    if (id(i) == wanted) return static_cast<long>(i);
  return -1;
}

// Kind 0 takes kDo for ids 1 and 48, kTo for 13, kFu for 26 and 27, else kKen; other kinds take
// their table suffix, and a kind of 6 or more gives 0.
uint16_t word_suffix(const WordList& list, size_t i) {
  const uint16_t id = list.id(i), kind = list.kind(i);
  if (kind == 0) {
    if (id == 1 || id == 48) return kDo;
    if (id == 13) return kTo;
    if (id == 26 || id == 27) return kFu;
  }
  return kind < 6 ? kKindSuffix[kind] : 0;
}

// The inverse of the suffix table: the four prefecture marks all give kind 0, and a code that is
// no mark gives -1, which callers use to reject a key or end a mark group.
int key_kind(uint16_t key) {
  switch (key) {
    case kKen: case kTo: case kDo: case kFu: return 0;
    case kShi: return 1;
    case kKu: return 2;
    case kGun: return 3;
    case kMachi: return 4;
    case kMura: return 5;
    default: return -1;
  }
}

// Reads the three distance limits as little-endian 32-bit values; with no entry the WordLimits
// defaults stay.
WordLimits word_limits(const uint8_t* entry) {
  WordLimits l;
  if (entry != nullptr)
    l.dmax1 = static_cast<int32_t>(plat::get_le32(entry + glyphcore::kF4WordsDmax1)),
    l.mmin = static_cast<int32_t>(plat::get_le32(entry + glyphcore::kF4WordsMmin)),
    l.dmax2 = static_cast<int32_t>(plat::get_le32(entry + glyphcore::kF4WordsDmax2));
  return l;
}

int Kf_wordcat(const WordList& list, const uint16_t* previous, uint16_t key, std::vector<size_t>& out) {
  const uint16_t keys[1] = {key};
  return Kf_wordlist(list, previous, keys, 1, out);
}

// Collects list positions of the candidates for the word in front of the keys: with no previous
// id, top-level entries of each key's kind; otherwise entries of that kind whose parent is the
// previous word. Positions from every key and both tied ids go into one vector, so a key given
// twice adds its entries twice.
int Kf_wordlist(const WordList& list, const uint16_t* previous, const uint16_t* keys, int key_count,
                std::vector<size_t>& out) {
  out.clear();
  if (key_count <= 0) return kWordNoKey;
  if (key_count > 7) return kWordTooManyKeys;
  std::vector<uint16_t> ids;
  if (const int e = previous_ids(previous, ids); e != 0) return e;
  if (ids.empty()) ids.push_back(0);
  for (uint16_t p : ids) {
    uint16_t parent = p;
    // Parents are stored as a prefecture's id or as the 1-based position of a lower entry, so id
    // 48 is searched as parent 1 and a larger id as its position plus one: an id found at position
    // 60 selects entries whose parent is 61.
    if (p == 48) parent = 1;
    else if (p > 48) {
      const long at = list.find(p);
      if (at < 0) return kWordUnknownId;
      parent = static_cast<uint16_t>(at + 1);
    }
    for (int k = 0; k < key_count; ++k) {
      const int kind = key_kind(keys[k]);
      if (kind < 0) return kWordNoKey;
      bool any_of_kind = false;
      for (size_t i = 0; i < list.entries && !any_of_kind; ++i) any_of_kind = list.kind(i) == kind;
      if (!any_of_kind) return kWordNoKind;
      // Without a parent, town and village keys give no candidates.
      if (p == 0) {
        if (kind == 4 || kind == 5) continue;
        if (kind == 0) {
          // Prefectures are the leading run of parentless kind-0 rows; it must start at the first
          // row and hold at most 49.
          if (list.entries > 0 && list.parent(0) != 0) return kWordFirstHasParent;
          size_t n = 0;
          while (n < list.entries && list.parent(n) == 0 && list.kind(n) == 0) ++n;
          if (n > 49) return kWordTooManyPrefectures;
          for (size_t i = 0; i < n; ++i) out.push_back(i);
        } else {
          for (size_t i = 0; i < list.entries; ++i)
            if (list.kind(i) == kind) out.push_back(i);
        }
      } else {
        if (kind == 0 && p <= 48) return kWordKnownPrefecture;
        for (size_t i = 0; i < list.entries; ++i)
          if (list.kind(i) == kind && list.parent(i) == parent) out.push_back(i);
      }
      // The cap applies to the running total after each key; once passed, nothing is returned.
      if (out.size() > static_cast<size_t>(kWordMostCandidates)) {
        out.clear();
        return kWordTooManyCandidates;
      }
    }
  }
  return 0;
}

int Kf_wcode2code(const WordList& list, uint16_t id, std::vector<uint16_t>& codes) {
  const long at = list.find(id);
  if (at < 0) return kWordCodeUnknown;
  codes = list.codes(static_cast<size_t>(at));
  return codes.empty() ? kWordCodeEmpty : 0;
}

// The region for key j lies on the key's line, from the previous key's right edge when it shares
// the line, else the line's left edge, to the key's left edge, inset one pixel each side: line x0
// 10 and key x0 60 give columns 11..59. The key's line must lie within first_line..last_line and
// exist in the stage.
int Kf_region(const HKANJI_STAGE& stage, const HKANJI_KEY& key, int j, int32_t (&box)[4]) {
  const auto* wp = static_cast<const HKANJI_WORDPARAM*>(stage.param);
  const HKANJI_KEYPART& k = key.part[j];
  if (k.line < wp->first_line || k.line > wp->last_line || k.line < 1 || k.line > stage.lines->line_count)
    return kWordLine;
  const HKANJI_STR& line = stage.lines->lines[k.line - 1];
  box[1] = line.y0 + 1;
  box[3] = line.y1 - 1;
  box[0] = j > 0 && key.part[j - 1].line == k.line ? key.part[j - 1].x1 + 1 : line.x0 + 1;
  box[2] = k.x0 - 1;
  if (box[2] - box[0] + 1 <= 8) return kWordNarrow;
  if (box[3] - box[1] + 1 <= 8) return kWordLow;
  return 0;
}

// Shrinks box to the bounding box of labelled pixels inside it, clipped to the image; box changes
// only on success, and a region one pixel wide or high fails.
int Kf_sotowaku(const EXS_IMAGE& image, int32_t (&box)[4]) {
  const int x0 = std::max(box[0], 0), y0 = std::max(box[1], 0);
  const int x1 = std::min<int>(box[2], image.width - 1), y1 = std::min<int>(box[3], image.height - 1);
  int l = x1 + 1, t = y1 + 1, r = x0 - 1, b = y0 - 1;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (image.labels[static_cast<size_t>(y) * image.width + x] != 0)
        l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
  if (r < l) return kWordEmptyRegion;
  if (r == l || b == t) return kWordDegenerate;
  box[0] = l, box[1] = t, box[2] = r, box[3] = b;
  return 0;
}

// Keeps the nearest candidate when it passes the limits; results' rows index cands. A lone result
// needs distance at most dmax1. A distinct second needs distance at most dmax2 and a lead of at
// least mmin: 100 against 130 with mmin 20 and dmax2 150 is kept with margin 30. Equal distances
// keep both as kTied with margin 0, provided they are of the same kind.
int Kf_keep(const WordList& list, const CCB_CAND* results, uint32_t count, const std::vector<size_t>& cands,
            double aspect, const WordLimits& limits, WordPart& part) {
  part.found = false;
  if (count == 0 || results[0].row >= cands.size()) return 0;
  const size_t best = cands[results[0].row];
  std::vector<uint16_t> codes;
  if (const int e = Kf_wcode2code(list, list.id(best), codes); e != 0) return e;
  const double n = static_cast<double>(codes.size());
  // The character count and the region's width-to-height ratio must agree within a factor of 3:
  // three characters in a region 0.9 as wide as high give 3.3 and are refused.
  if (aspect <= 0 || n / aspect > 3 || aspect / n > 3) return kWordAspect;
  // best and best_suffix are set even when a limit below rejects the part; only found says whether
  // it counts.
  part.best = list.id(best);
  part.best_suffix = word_suffix(list, best);
  const float g = results[0].distance;
  if (count == 1 || results[1].row >= cands.size()) {
    if (g > static_cast<float>(limits.dmax1)) return 0;
    part.second = 0, part.marker = kOnlyFirst, part.distance = g, part.margin = 0;
    part.found = true;
    return 0;
  }
  const size_t second = cands[results[1].row];
  const float h = results[1].distance;
  if (g != h) {
    if (h - g < static_cast<float>(limits.mmin) || g > static_cast<float>(limits.dmax2)) return 0;
    part.marker = kOnlyFirst;
  } else {
    if (list.kind(best) != list.kind(second)) return kWordTieOfKinds;
    part.marker = kTied;
  }
  part.second = list.id(second);
  part.second_suffix = word_suffix(list, second);
  part.distance = g;
  part.margin = h - g;
  part.found = true;
  return 0;
}

namespace {

// What both drivers read during one request: the list, the distance limits and the dictionaries
// handed to the comparison.
struct WordContext {
  WordList list;
  WordLimits limits;
  HKANJI_DIC_HOLDER holder{};
};

// The word list's bytes: its slot's payload, bounded by the member's size.
size_t word_list_bytes(const DIC_LIST& context, const uint8_t* list) {
  // The size comes from the LEXDICF2 member's slot whichever list pointer is passed; the pointer
  // only decides between that size and 0.
  const glyphcore::DicMemberRow* row = glyphcore::dic_find_member("LEXDICF2.dic");
  if (row == nullptr || row->slot < 0 || list == nullptr) return 0;
  const DIC_MAP& m = context.map[row->slot];
  return m.size > glyphcore::kDicHeaderSize ? m.size - glyphcore::kDicHeaderSize : 0;
}

// Compares the word in `box` with the candidates: 0 (part found or not), or
// the reason.
int Kf_wordcmp(const HKANJI_STAGE& stage, const WordContext& w, const uint16_t* previous, const uint16_t* keys,
               int key_count, int32_t (&box)[4], WordPart& part) {
  // Candidates first, then the box tightened to the ink, size and aspect checks, normalisation,
  // features, comparison with every candidate row and Kf_keep. No candidates gives 0 with found
  // false. box is updated in place and copied into part whatever Kf_keep answers.
  part = WordPart{};
  std::vector<size_t> cands;
  if (const int e = Kf_wordlist(w.list, previous, keys, key_count, cands); e != 0) return e;
  if (cands.empty()) return 0;
  const EXS_IMAGE& image = *stage.lines->lines[0].image;
  if (const int e = Kf_sotowaku(image, box); e != 0) return e;
  const int wd = box[2] - box[0] + 1, ht = box[3] - box[1] + 1;
  // Both sides must be longer than 8 pixels after tightening.
  if (wd - 1 < 8 || ht - 1 <= 7) return kWordSmall;
  const double aspect = static_cast<double>(wd) / ht;
  uint8_t normalised[512];
  if (const int e = Kf_norm(image, box, normalised); e != 0) return e;
  float features[392] = {};
  FTR_REQ f{};
  f.x = 0, f.y = 0, f.width = 64, f.height = 64;
  f.image = normalised;
  f.output = features;
  f.row_bytes = 8;
  f.request_word = 144;
  // The normalised 64×64 bits are 8 bytes per row; the feature matrix is the stage body.
  f.matrix = reinterpret_cast<const float*>(stage.body);
  f.raw_dimension = 392;
  f.out_dimension = 120;
  const SegClassifier& k = seg_classifier();
  if (k.features(&f) != 0) return kWordFeatures;
  if (k.word_compare == nullptr) return kWordNoMatch;
  std::vector<const CMP_CODETBL*> rows;
  rows.reserve(cands.size() + 1);
  // Each candidate's 64-byte list row is passed as a code table row, and the null row ends the
  // array.
  for (size_t c : cands) rows.push_back(reinterpret_cast<const CMP_CODETBL*>(w.list.entry(c)));
  rows.push_back(nullptr);
  CCB_CAND results[kWordResults + 1] = {};
  const uint32_t n = k.word_compare(features, rows.data(), &w.holder, kWordResults, results);
  if (n == 0) return kWordNoMatch;
  const int e = Kf_keep(w.list, results, std::min<uint32_t>(n, kWordResults), cands, aspect, w.limits, part);
  part.x0 = box[0], part.y0 = box[1], part.x1 = box[2], part.y1 = box[3];
  return e;
}

// A request's dictionaries: -1 when one is missing.
int open_words(const HKANJI_STAGE& stage, WordContext& w) {
  // The list is the request's own when given, else the context's f2; the comparison holder gets
  // f1, f3 and that list.
  const auto* wp = static_cast<const HKANJI_WORDPARAM*>(stage.param);
  if (stage.context == nullptr || stage.body == nullptr || wp == nullptr || stage.entry == nullptr ||
      stage.lines == nullptr || stage.lines->lines == nullptr || stage.lines->line_count < 1 ||
      stage.lines->lines[0].image == nullptr)
    return -1;
  const uint8_t* list = wp->word_list != nullptr ? wp->word_list : stage.context->f2;
  if (list == nullptr) return -1;
  w.list = WordList(list, word_list_bytes(*stage.context, list));
  w.limits = word_limits(stage.entry);
  w.holder = HKANJI_DIC_HOLDER{stage.context->f1, stage.context->f3, reinterpret_cast<const CMP_CODETBL*>(list)};
  return 0;
}

// Looks at no more than four ids; the drivers reject more than three.
int count_previous(const uint16_t* previous) {
  int n = 0;
  while (n < 4 && previous[n] != 0 && previous[n] != kOnlyFirst && previous[n] != kTied) ++n;
  return n;
}

// Fills output slot j with up to six codes of the best word, zero-padded, its id, the given mark
// and its box; an id missing from the list leaves the codes 0.
void put_part(const WordList& list, const WordPart& p, uint16_t mark, int j, HKANJI_WORD& out) {
  std::vector<uint16_t> codes;
  (void)Kf_wcode2code(list, p.best, codes);
  for (size_t k = 0; k < 6; ++k) out.codes[j][k] = k < codes.size() ? codes[k] : 0;
  out.ids[j] = p.best;
  out.marks[j] = mark;
  out.x0[j] = static_cast<int16_t>(p.x0), out.y0[j] = static_cast<int16_t>(p.y0);
  out.x1[j] = static_cast<int16_t>(p.x1), out.y1[j] = static_cast<int16_t>(p.y1);
}

}  // namespace

// The average margin of a sequence's recognised parts, 0 without any.
double Kf_choice(const std::vector<WordPart>& parts) {
  // Tied parts and lone results carry margin 0 and so pull the average down.
  double sum = 0;
  int n = 0;
  for (const WordPart& p : parts)
    if (p.found) sum += p.margin, ++n;
  return n > 0 ? sum / n : 0;
}

// The average best distance of the recognised parts.
float Kf_eval(const std::vector<WordPart>& parts) {
  double sum = 0;
  int n = 0;
  for (const WordPart& p : parts)
    if (p.found) sum += p.distance, ++n;
  return n > 0 ? static_cast<float>(sum / n) : 0.0f;
}

// Copies found parts in order into at most four slots, then the sequence index and the mean best
// distance as score.
void Kf_outputs(const WordList& list, const std::vector<WordPart>& parts, int sequence, HKANJI_WORD& out) {
  out = HKANJI_WORD{};
  int n = 0;
  for (size_t j = 0; j < parts.size() && n < 4; ++j)
    if (parts[j].found) put_part(list, parts[j], parts[j].best_suffix, n++, out);
  out.parts = static_cast<uint16_t>(n);
  out.sequence = static_cast<uint16_t>(sequence);
  out.score = Kf_eval(parts);
}

}  // namespace loosehand

using namespace loosehand;

extern "C" {

// Reads the word in front of each key of every sequence, each part's result becoming the next
// part's parent, and outputs the sequence with the highest mean margin. Returns 0, -101 for bad
// arguments or dictionaries, -102 for more than three previous ids, -100 when memory runs out, or
// a word error code.
int32_t Kf_wordctl(HKANJI_STAGE* stage, const HKANJI_KEY* keys, int32_t count, HKANJI_WORD* word) {
  if (stage == nullptr || keys == nullptr || word == nullptr || count < 0 || count > kKeyResults) return -101;
  WordContext w;
  if (open_words(*stage, w) != 0) return -101;
  const auto* wp = static_cast<const HKANJI_WORDPARAM*>(stage->param);
  // The copy adds a terminator, so previous_ids never reads past five entries.
  uint16_t first_previous[5] = {wp->previous[0], wp->previous[1], wp->previous[2], wp->previous[3], 0};
  if (count_previous(first_previous) > 3) return -102;
  *word = HKANJI_WORD{};
  try {
    std::vector<std::vector<WordPart>> results(static_cast<size_t>(count));
    for (int s = 0; s < count; ++s) {
      const HKANJI_KEY& key = keys[s];
      uint16_t previous[5] = {first_previous[0], first_previous[1], first_previous[2], first_previous[3], 0};
      for (int j = 0; j < key.parts && j < 4; ++j) {
        uint16_t k = key.part[j].code;
        if (k == kTo || k == kDo || k == kFu) k = kKen;
        // With option 0 a sequence stops before its first town or village key.
        if (wp->option == 0 && (k == kMachi || k == kMura)) break;
        int32_t box[4];
        // A region or comparison error ends the whole request, not just this sequence.
        if (const int e = Kf_region(*stage, key, j, box); e != 0) return e;
        WordPart part;
        if (const int e = Kf_wordcmp(*stage, w, previous, &k, 1, box, part); e != 0) {
          log(*stage, kWordTrace | static_cast<uint32_t>(e));
          return e == kWordMemory ? -100 : e;
        }
        results[static_cast<size_t>(s)].push_back(part);
        // A part not found is kept with found false and ends its sequence.
        if (!part.found) break;
        // The part's words become the next part's parents.
        previous[0] = part.best;
        // Best 1201 tied with 1305 gives {1201, 1305, kTied, 0}, so the next part looks among
        // children of both; otherwise {best, kOnlyFirst, 0, 0}.
        previous[1] = part.marker == kTied ? part.second : kOnlyFirst;
        previous[2] = part.marker == kTied ? kTied : 0;
        previous[3] = 0;
      }
    }
    int winner = -1;
    double best = 0;
    for (int s = 0; s < count; ++s) {
      const double m = Kf_choice(results[static_cast<size_t>(s)]);
      // Only a strictly greater average wins, so among equal averages the earliest sequence is
      // chosen.
      if (winner < 0 || m > best) winner = s, best = m;
    }
    // An average of 0 also covers sequences whose found parts all have margin 0; word stays
    // zeroed.
    if (winner < 0 || best == 0) return kWordNoSequence;
    Kf_outputs(w.list, results[static_cast<size_t>(winner)], winner, *word);
  } catch (const std::bad_alloc&) {
    return -100;
  }
  return 0;
}

// Reads the word in front of a mark group on the first line, from start_x to end_x, against the
// candidates of all the group's kinds at once. Returns 0, -200 for bad arguments or dictionaries,
// -205 for more than three previous ids, -203 when the group starts with no mark, -202 when six
// marks have no end, -204 for a region 8 pixels wide or less, -201 when memory runs out, or a word
// error code.
int32_t Kf_wordrcg(HKANJI_STAGE* stage, const uint16_t* group, HKANJI_WORD* word) {
  if (stage == nullptr || group == nullptr || word == nullptr) return -200;
  WordContext w;
  if (open_words(*stage, w) != 0) return -200;
  const auto* wp = static_cast<const HKANJI_WORDPARAM*>(stage->param);
  uint16_t previous[5] = {wp->previous[0], wp->previous[1], wp->previous[2], wp->previous[3], 0};
  if (count_previous(previous) > 3) return -205;
  if (key_kind(group[0]) < 0) return -203;
  std::vector<uint16_t> keys;
  bool prefecture = false;
  int n = 0;
  // The group ends at the first code that is no mark, and all prefecture marks give one kKen key:
  // {kTo, kDo, kFu, kKen, 0} gives {kKen}.
  for (; n < 6 && key_kind(group[n]) >= 0; ++n) {
    const uint16_t c = group[n];
    if (key_kind(c) == 0) {
      if (!prefecture) keys.push_back(kKen);
      prefecture = true;
    } else {
      keys.push_back(c);
    }
  }
  if (n == 6) return -202;
  *word = HKANJI_WORD{};
  // With option 0 a group holding a town or village mark answers 0 with an empty word.
  if (wp->option == 0 && std::any_of(keys.begin(), keys.end(), [](uint16_t k) { return k == kMachi || k == kMura; }))
    return 0;
  const HKANJI_STR& line = stage->lines->lines[std::max(1, static_cast<int>(wp->first_line)) - 1];
  int32_t box[4] = {wp->start_x, line.y0 + 1, wp->end_x, line.y1 - 1};
  if (box[2] - box[0] + 1 <= 8) return -204;
  try {
    WordPart part;
    const int e = Kf_wordcmp(*stage, w, previous, keys.data(), static_cast<int>(keys.size()), box, part);
    if (e != 0) {
      log(*stage, kWordTrace | static_cast<uint32_t>(e));
      return e == kWordMemory ? -201 : e;
    }
    if (!part.found) return kWordNoMarkWord;
    put_part(w.list, part, part.best_suffix, 0, *word);
    word->parts = 1;
    // The score is this part's best distance.
    word->score = part.distance;
  } catch (const std::bad_alloc&) {
    return -201;
  }
  return 0;
}

}  // extern "C"
