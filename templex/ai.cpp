// CTBFMT_AI: knowledge-processing links. Each of the three groups (postal
// code, reading, kanji) holds field numbers and the fields' names joined by
// ':'. A field number occurs at most once over all records of a definition,
// and never names the sheet-ID field.
#include <cstring>
#include <string>

#include "templex/tbinternal.h"

using templex::code;
using templex::copy_text;
using templex::nz;
using templex::put_text;
using templex::TraceScope;

namespace {

// Each group's rule: the most field numbers it takes, and the codes it reports when a number names
// no field, when the list goes past the most, when a number is already held, and when an index
// passed to get_ap is out of range.
struct GroupRule {
  uint16_t max;
  uint32_t not_found, too_many, in_use, index_code;
};
// Rows follow the group index used by put_group and get_ap: 0 postal code (at most 3 fields), 1
// reading (at most 5), 2 kanji (at most 10).
constexpr GroupRule kRules[3] = {
    {3, 0x800050E4u, 0x80005038u, 0x8000503Bu, 0x80005018u},
    {5, 0x800050E5u, 0x80005048u, 0x8000504Bu, 0x8000504Au},
    {10, 0x800050E6u, 0x80005058u, 0x8000505Bu, 0x8000505Au},
};

// Groups 0 and 1 take fields whose type has bit 0 set and whose attribute has bit 1 clear; group 2
// takes RECOG fields with attribute bit 1 set, or any MARK field.
bool kind_fits(int g, const CTBFMT_FIELD* f) {
  if (g < 2) return (f->fld_Get_type() & 1) && !(f->fld_Get_attr() & 2);
  return (f->fld_Get_type() == tbf::RECOG && (f->fld_Get_attr() & 2)) ||
         f->fld_Get_type() == tbf::MARK;
}

// A two-byte character is stepped over whole, so its trailing byte is never tested; i then
// advances by two, so it stays the byte offset of p.
bool bad_path_chars(const char* path) {
  int colons = 0;
  size_t i = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; ++i) {
    if (templex::is_lead(*p) && p[1]) {
      p += 2;
      i += 1;
      continue;
    }
    // '/' separates folders here as '\' does; the characters that file names
    // may not hold stay forbidden.
    if (*p == ':') {
      // A colon passes only once and only at byte offset 1: "C:\dic" passes, while "dic:x" (colon
      // at offset 3) or "C:a:b" (a second colon) is refused.
      if (++colons > 1 || i != 1) return true;
    } else if (*p == '<' || *p == '>' || *p == '*' || *p == '?' || *p == '"' || *p == '|') {
      return true;
    }
    ++p;
  }
  return false;
}

}  // namespace

namespace templex {
// Makes the same path test reachable from outside this file.
bool path_chars_refused(const char* path) { return bad_path_chars(path); }
}  // namespace templex

// Every group starts with no numbers, no lengths, an empty joined text and zero counts.
CTBFMT_AI::CTBFMT_AI()
    : no_(0), name_(32u), namelen_(0), type_(0), dcs_(0), prsdic_(260u), prsdiclen_(0),
      headp_(nullptr), bp_(nullptr), np_(nullptr) {
  name_ = "";
  prsdic_ = "";
  const unsigned int rooms[3] = {99, 165, 330};
  for (int g = 0; g < 3; ++g) {
    grp_[g].joined = String(rooms[g]);
    grp_[g].joined = "";
    std::memset(grp_[g].numbers, 0, sizeof(grp_[g].numbers));
    std::memset(grp_[g].lens, 0, sizeof(grp_[g].lens));
    grp_[g].count = 0;
    grp_[g].joinedlen = 0;
  }
}

// The record's own name is never compared, because both walks start at its neighbours: bp_ toward
// the front, np_ toward the end. A two-byte character is skipped whole, so only single-byte
// characters are tested against the forbidden set.
int32_t CTBFMT_AI::ai_Chk_name(const char* name) const {
  if (!name || !*name) return code(0x80005018u);
  for (const CTBFMT_AI* a = bp_; a; a = a->bp_) {
    if (std::strcmp(a->name_, name) == 0) return code(0x800050E0u);
  }
  for (const CTBFMT_AI* a = np_; a; a = a->np_) {
    if (std::strcmp(a->name_, name) == 0) return code(0x800050E0u);
  }
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p;) {
    if (templex::is_lead(*p) && p[1]) {
      p += 2;
      continue;
    }
    const unsigned char c = *p;
    if (c < 0x20 || c == ' ' || c == '"' || c == '$' || c == '<' || c == '=' || c == '>' ||
        c == '[' || c == ']')
      return code(0x80005018u);
    ++p;
  }
  return 0;
}

// Unlike ai_Chk_name, this walks only forward from first, first included, and tests no characters.
int32_t CTBFMT_AI::ai_Chk_name_toLast(const CTBFMT_AI* first, const char* name) const {
  TraceScope trace(0x3B0, templex::trace_ptr(name));
  if (!name || !*name) return trace.exit(code(0x80005018u));
  for (const CTBFMT_AI* a = first; a; a = a->np_) {
    if (std::strcmp(a->name_, name) == 0) return trace.exit(code(0x800050E0u));
  }
  return trace.exit(0);
}

// Only the low three bits are judged, so 0x0A passes as 2; ai_Put_type then stores the full value.
int32_t CTBFMT_AI::ai_Chk_type(uint16_t type) const {
  const uint16_t t = type & 7;
  return (t == 1 || t == 2 || t == 4) ? 0 : code(0x80005028u);
}

int32_t CTBFMT_AI::ai_Chk_prsdict(const char* path) const {
  return bad_path_chars(nz(path)) ? code(0x80005078u) : 0;
}

// The postal-code group does not count toward has_fields; types 1 and 2 need a reading or kanji
// field, type 4 also needs a dictionary path, and any other type passes.
int32_t CTBFMT_AI::ai_Chk_FLDcombi(const CTBFMT_AI* r) const {
  if (!r) return 0;
  const bool has_fields = r->grp_[1].count > 0 || r->grp_[2].count > 0;
  if (r->type_ == 1 || r->type_ == 2) return has_fields ? 0 : code(0x800050E2u);
  if (r->type_ == 4) {
    if (r->prsdiclen_ == 0) return code(0x80005078u);
    return has_fields ? 0 : code(0x800050E2u);
  }
  return 0;
}

bool CTBFMT_AI::holds(uint32_t fieldno) const {
  for (const Group& g : grp_) {
    for (uint16_t i = 0; i < g.count; ++i) {
      if (g.numbers[i] == fieldno) return true;
    }
  }
  return false;
}

// The walk starts at the head's first record, so this record is tested as well and any holder
// gives -1.
int CTBFMT_AI::ai_Chk_overlap(uint32_t fieldno) const {
  const CTBFMT_AI* first = headp_ ? headp_->head_Get_aifcp() : this;
  for (const CTBFMT_AI* a = first; a; a = a->np_) {
    if (a->holds(fieldno)) return -1;
  }
  return 0;
}

// Calls f(field) for each linked field, group by group; a group ends at its
// first number that names no field. A non-zero result of f ends the walk.
template <typename F>
int32_t CTBFMT_AI::for_linked_fields(F&& f) const {
  // Without a head no number can be resolved to a field, so nothing is visited.
  if (!headp_) return 0;
  for (const Group& g : grp_) {
    for (uint16_t i = 0; i < g.count; ++i) {
      CTBFMT_FIELD* field = headp_->head_field_searchNO(g.numbers[i]);
      // break leaves only this group; the next group is still walked.
      if (!field) break;
      if (int32_t rc = f(field)) return rc;
    }
  }
  return 0;
}

int32_t CTBFMT_AI::ai_Chk_postchk() const {
  return for_linked_fields([this](CTBFMT_FIELD* field) -> int32_t {
    const CTBFMT_POST* post = field->fld_Get_postcp();
    if (post && post->post_Get_chksts() && post->post_Get_chklen() > 0)
      return code(0x8000611Du);
    if (headp_->head_ChkOrSet_postchk_sentence(field->fld_Get_constname(), 0, 1) == -1)
      return code(0x8000611Eu);
    return 0;
  });
}

// An active post check with a positive length is switched off before the head call; a non-zero
// result of that call stops the walk and is returned.
int32_t CTBFMT_AI::ai_Put_postchk_MUKO() {
  return for_linked_fields([this](CTBFMT_FIELD* field) -> int32_t {
    CTBFMT_POST* post = field->fld_Get_postcp();
    if (post && post->post_Get_chksts() && post->post_Get_chklen() > 0) post->post_Put_chksts(0);
    const int rc = headp_->head_ChkOrSet_postchk_sentence(field->fld_Get_constname(), 1, 1);
    return rc;
  });
}

// Checks before storing; the flagged overload with flag 0 then always stores.
int32_t CTBFMT_AI::ai_Put_name(const char* name) {
  if (!name || !*name) return code(0x80005018u);
  if (int32_t rc = ai_Chk_name(name)) return rc;
  ai_Put_name(name, 0);
  return 0;
}

void CTBFMT_AI::ai_Put_name(const char* name, uint16_t flag) {
  if (flag) return;
  put_text(name_, namelen_, name);
}

int32_t CTBFMT_AI::ai_Put_type(uint16_t type) {
  if (int32_t rc = ai_Chk_type(type)) return rc;
  type_ = type;
  return 0;
}

// The flagged setters skip every check; a non-zero flag leaves the value as it was.
void CTBFMT_AI::ai_Put_type(uint16_t type, uint16_t flag) {
  if (!flag) type_ = type;
}

// Only bit 0 is kept, and the result is always 0.
int32_t CTBFMT_AI::ai_Put_dcs(uint16_t value) {
  dcs_ = value & 1;
  return 0;
}

void CTBFMT_AI::ai_Put_dcs(uint16_t value, uint16_t flag) {
  if (!flag) dcs_ = value;
}

int32_t CTBFMT_AI::ai_Put_prsdic(const char* path) {
  // An empty path is accepted only for types 1 and 2 and then leaves the stored path unchanged;
  // paths longer than 260 bytes are refused.
  if (!path || !*path) return (type_ == 1 || type_ == 2) ? 0 : code(0x80005078u);
  if (std::strlen(path) > 260) return code(0x80005078u);
  if (int32_t rc = ai_Chk_prsdict(path)) return rc;
  prsdic_ = path;
  prsdiclen_ = static_cast<uint16_t>(prsdic_.GetLength());
  return 0;
}

int32_t CTBFMT_AI::ai_Put_zipno(const uint32_t* n) { return put_group(0, n); }
int32_t CTBFMT_AI::ai_Put_yomino(const uint32_t* n) { return put_group(1, n); }
int32_t CTBFMT_AI::ai_Put_knjno(const uint32_t* n) { return put_group(2, n); }

// numbers is 0-terminated; a null or empty list keeps the group and returns 0. Each number is
// tested in turn: it must name a field, fit within the group's limit, not repeat within the list,
// and name a field whose id has bit 0 clear. For example, {5, 5, 0} on the kanji group gives
// 0x8000505B at the second 5.
int32_t CTBFMT_AI::put_group(int gi, const uint32_t* numbers) {
  if (!numbers || numbers[0] == 0) return 0;
  const GroupRule& rule = kRules[gi];
  Group& g = grp_[gi];
  // A refused list leaves the group as it was, so that count, numbers and
  // joined names always agree.
  const Group saved = g;
  auto refuse = [&](uint32_t c) {
    g = saved;
    return code(c);
  };
  g.count = 0;
  std::memset(g.numbers, 0, sizeof(g.numbers));
  std::memset(g.lens, 0, sizeof(g.lens));
  std::string joined;
  uint32_t kanji_cols = 0;
  for (const uint32_t* p = numbers; *p; ++p) {
    CTBFMT_FIELD* f = headp_ ? headp_->head_field_searchNO(*p) : nullptr;
    if (!f) return refuse(rule.not_found);
    if (g.count >= rule.max) return refuse(rule.too_many);
    for (uint16_t i = 0; i < g.count; ++i) {
      if (g.numbers[i] == *p) return refuse(rule.in_use);
    }
    if (f->fld_Get_id() & 1) return refuse(0x800050E7u);
    // The number is stored before the kind test; refuse restores the saved group, so nothing
    // partial stays.
    g.numbers[g.count] = *p;
    g.lens[g.count] = f->fld_Get_namelen();
    ++g.count;
    if (!kind_fits(gi, f)) return refuse(0x80006039u);
    if (!joined.empty()) joined += ':';
    joined += static_cast<const char*>(f->fld_Get_constname());
    kanji_cols += f->fld_Get_allcols();
  }
  // Each number must also be free in every other record of the chain and in this record's other
  // two groups.
  for (uint16_t i = 0; i < g.count; ++i) {
    for (const CTBFMT_AI* a = bp_; a; a = a->bp_) {
      if (a->holds(g.numbers[i])) return refuse(rule.in_use);
    }
    for (const CTBFMT_AI* a = np_; a; a = a->np_) {
      if (a->holds(g.numbers[i])) return refuse(rule.in_use);
    }
    for (int other = 0; other < 3; ++other) {
      if (other == gi) continue;
      for (uint16_t k = 0; k < grp_[other].count; ++k) {
        if (grp_[other].numbers[k] == g.numbers[i]) return refuse(rule.in_use);
      }
    }
  }
  // Names are joined with ':' and lens holds each name's length without the separator, which
  // get_ap relies on.
  g.joined = joined.c_str();
  g.joinedlen = static_cast<uint16_t>(g.joined.GetLength());
  // Kept on purpose: the group stays stored and the caller is told.
  if (gi == 2 && kanji_cols > 680) return code(0x8000505Du);
  return 0;
}

// An empty group copies nothing and leaves out untouched.
void CTBFMT_AI::ai_Get_zip(unsigned char* out) const {
  if (grp_[0].count) copy_text(grp_[0].joined, out);
}
void CTBFMT_AI::ai_Get_yomi(unsigned char* out) const {
  if (grp_[1].count) copy_text(grp_[1].joined, out);
}
void CTBFMT_AI::ai_Get_knj(unsigned char* out) const {
  if (grp_[2].count) copy_text(grp_[2].joined, out);
}
// Exactly count numbers are copied with no terminator, so out needs room for the group's limit.
void CTBFMT_AI::ai_Get_zipno(uint32_t* out) const {
  std::memcpy(out, grp_[0].numbers, grp_[0].count * sizeof(uint32_t));
}
void CTBFMT_AI::ai_Get_yomino(uint32_t* out) const {
  std::memcpy(out, grp_[1].numbers, grp_[1].count * sizeof(uint32_t));
}
void CTBFMT_AI::ai_Get_knjno(uint32_t* out) const {
  std::memcpy(out, grp_[2].numbers, grp_[2].count * sizeof(uint32_t));
}
void CTBFMT_AI::ai_Get_name(unsigned char* out) const { copy_text(name_, out); }
void CTBFMT_AI::ai_Get_prsdic(unsigned char* out) const { copy_text(prsdic_, out); }

// i counts from 1. The start is the sum of the earlier lengths plus one separator each: for
// "AB:CDE" with lens {2, 3}, i = 2 gives start 3 and length 3, "CDE". out needs len + 1 bytes.
int32_t CTBFMT_AI::get_ap(int gi, int i, unsigned char* out) const {
  const Group& g = grp_[gi];
  if (i < 1 || i > g.count) return code(kRules[gi].index_code);
  size_t start = 0;
  for (int k = 0; k < i - 1; ++k) start += g.lens[k] + 1u;
  const size_t len = g.lens[i - 1];
  if (start + len > g.joined.GetLength()) return code(kRules[gi].index_code);
  std::memcpy(out, static_cast<const char*>(g.joined) + start, len);
  out[len] = 0;
  return 0;
}

int32_t CTBFMT_AI::ai_Get_APzip(int i, unsigned char* out) const { return get_ap(0, i, out); }
int32_t CTBFMT_AI::ai_Get_APyomi(int i, unsigned char* out) const { return get_ap(1, i, out); }
int32_t CTBFMT_AI::ai_Get_APknj(int i, unsigned char* out) const { return get_ap(2, i, out); }
// Out-of-range indexes give 0 rather than a code.
uint16_t CTBFMT_AI::ai_Get_APziplen(int i) const {
  return (i >= 1 && i <= grp_[0].count) ? grp_[0].lens[i - 1] : 0;
}
uint16_t CTBFMT_AI::ai_Get_APyomilen(int i) const {
  return (i >= 1 && i <= grp_[1].count) ? grp_[1].lens[i - 1] : 0;
}
uint16_t CTBFMT_AI::ai_Get_APknjlen(int i) const {
  return (i >= 1 && i <= grp_[2].count) ? grp_[2].lens[i - 1] : 0;
}
