// The definition reader: maps the file, walks the text tag by tag, checks the
// order and nesting of tags, splits each tag's attributes for its builder,
// records every finding as an error record with its line, and decides when a
// finding ends the read.
//
//   head_Make_Class            file to tree (the entry point)
//   head_Text_search           text to tree
//   head_Text_analysis         one tag's attributes to its builder
//   head_ChkAndEntry_everyTag  order and nesting of tags
//   head_Chk_necessaryTag      the required tags at the end
//   head_errcode_judge         whether a finding ends the read
//   head_Chk_Basicerr          the summary code of a read with findings
#include <cstring>
#include <new>
#include <string>

#include "common/VeskShare/basekit.h"
#include "platform/files.h"
#include "templex/reader/reader_internal.h"
#include "templex/reader/tbreader.h"

namespace tbreader {

void Scan::count_lines_to(const unsigned char* to) {
  if (!counted || to <= counted) return;
  for (const unsigned char* q = counted; q < to; ++q) {
    if (*q == '\r') add_line();
  }
  counted = to;
}

void trace_a(uint32_t status, uint8_t kind, uint32_t first, uint32_t second) {
  uint8_t data[24] = {};
  data[0] = static_cast<uint8_t>(kind | 0x10);
  for (int i = 0; i < 4; ++i) {
    data[16 + i] = static_cast<uint8_t>(first >> (8 * i));
    data[20 + i] = static_cast<uint8_t>(second >> (8 * i));
  }
  common_log(status, data, sizeof(data), 2);
}

namespace {

constexpr uint32_t kStatusRead = 0x03000000u;
constexpr uint32_t kStatusTag = 0x03010000u;

uint32_t bit(int row) { return tb_tagwords()[row].tagbit; }

// Bits of the blocks inside a field.
uint32_t rect_bits() { return bit(kRect) | bit(kRectEnd) | bit(kChar); }
uint32_t post_bits() { return bit(kPost) | bit(kPostEnd); }
uint32_t dcvf_bits() { return bit(kDcvFld) | bit(kDcvFldEnd); }
uint32_t field_bits() {
  return bit(kField) | bit(kFieldEnd) | rect_bits() | post_bits() | dcvf_bits();
}

const unsigned char* skip_seps(const unsigned char* p, const unsigned char* limit) {
  while (p < limit && is_sep(*p)) ++p;
  return p;
}

// The '>' that closes the tag opened at `lt`, outside quoted and bracketed
// sections; null when the text ends first.
const unsigned char* find_gt(const unsigned char* lt, const unsigned char* end) {
  bool quoted = false;
  bool bracketed = false;
  for (const unsigned char* p = lt + 1; p < end;) {
    const unsigned char c = *p;
    if (is_lead(c)) {
      p += p + 1 < end ? 2 : 1;
      continue;
    }
    if (c == '"') {
      if (quoted) {
        quoted = false;
      } else if (!bracketed) {
        quoted = true;
      }
    } else if (c == '[') {
      if (!quoted) bracketed = true;
    } else if (c == ']') {
      bracketed = false;
    } else if (c == '>' && !quoted && !bracketed) {
      return p;
    }
    ++p;
  }
  return nullptr;
}

// The end of a value that starts at `v`, by the attribute's kind; a value
// that would run past the tag's '>' gives `v` (length 0).
const unsigned char* value_end(const unsigned char* v, const unsigned char* gt, uint16_t kind) {
  bool quoted = false;
  bool bracketed = false;
  const unsigned char* p = v;
  while (p <= gt) {
    const unsigned char c = *p;
    if (is_lead(c)) {
      p += 2;
      continue;
    }
    if (kind == kString) {
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && (c == ' ' || c == '\t' || c == '>')) {
        return p;
      }
    } else if (kind == kCategory) {
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return p;
      if (c == '[') {
        bracketed = true;
      } else if (c == ']') {
        bracketed = false;
      } else if (c == '>' && !bracketed) {
        return p;
      }
    } else if (c == ' ' || c == '\t' || c == '>' || c == '\r' || c == '\n') {
      return p;
    }
    ++p;
  }
  return v;
}

uint32_t undefined_attribute(int row) {
  const uint32_t tt = tb_tag_tt(row);
  const bool plain = row == kAi || row == kField || row == kRect || row == kChar;
  return 0xC0000000u | (tt << 8) | (plain ? 0u : 1u);
}

enum class Walk { Go, Stop, Judged };

}  // namespace

// ---- order and nesting ---------------------------------------------------------

int32_t head_ChkAndEntry_everyTag(int row, uint32_t* state) {
  uint32_t& st = *state;
  const uint32_t F = bit(kField), R = bit(kRect), P = bit(kPost), D = bit(kDcvFld);
  const int32_t nest = code(0xC0000010u);
  switch (row) {
    case kFmtVer: case kFmtUnit: case kImg: case kSheet: case kFmtBody: case kFmtSht:
    case kUsrprg: case kExtract: case kDcvPage: case kPmark:
      if (st & bit(row)) return code(0xC0000000u | (tb_tag_tt(row) << 8));
      break;
    case kField:
      if (st & F) {
        st &= ~field_bits();
        return nest;
      }
      break;
    case kFieldEnd:
      if (!(st & F)) return nest;
      if (st & (R | P)) {
        st &= ~field_bits();
        return nest;
      }
      break;
    case kRect:
      if (!(st & F)) return nest;
      if (st & R) {
        st &= ~rect_bits();
        return nest;
      }
      break;
    case kRectEnd:
    case kChar:
      if (!(st & F) || !(st & R)) return nest;
      break;
    case kPost:
      if (!(st & F)) return nest;
      if (st & P) {
        st &= ~post_bits();
        return nest;
      }
      break;
    case kPostEnd:
      if (!(st & P)) return nest;
      break;
    case kDcvFld:
      if (!(st & F)) return nest;
      if (st & D) {
        st &= ~dcvf_bits();
        return nest;
      }
      break;
    case kDcvFldEnd:
      if (!(st & D)) return nest;
      break;
    default:
      break;
  }
  st |= bit(row);
  return 0;
}

int32_t head_Chk_necessaryTag(const CTBFMT_HEAD& head, uint32_t state) {
  if (!(state & bit(kFmtVer))) return code(0xE3002605u);
  if (!(state & bit(kFmtUnit))) return code(0xE3002606u);
  if (!(state & bit(kImg))) return code(0xE3002607u);
  if (!(state & bit(kSheet))) {
    if (!(state & bit(kFmtSht))) return code(0xE3002608u);
    const CTBFMT_FSHT* f = head.head_Get_fshtcp();
    if (!f) return 0;  // seen, but its record was not made
    auto no_dictionary = [](uint16_t m) { return m == 2 || m == 4; };
    if (!no_dictionary(f->fsht_Get_idrcg()) || !no_dictionary(f->fsht_Get_pagercg()))
      return code(0xE3002608u);
  }
  return 0;
}

int32_t head_Chk_Basicerr(const CTBFMT_HEAD& head, int32_t c) {
  switch (static_cast<uint32_t>(c) & 0xFFFFu) {
    case 0x1018: return code(0xE3002605u);
    case 0x1048: return code(0xE3002606u);
    case 0x3018: return code(0xE3002607u);
    case 0x4018: return code(0xE3002608u);
    case 0x12E4: return code((head.head_Get_sts() & 1) ? 0xE3002660u : 0xE3002680u);
    default: return code(0xE3002680u);
  }
}

// 1 when the read must stop: memory ran short, or a recorded finding is a
// memory shortage, an unsupported version or density, or a wrong image or
// dictionary file name. Only the records added since the last call are
// looked at: the earlier ones were judged already. `stop` gets the code.
int head_errcode_judge(Scan& s, int32_t* stop) {
  if (s.memerr || s.head.head_Get_fatal()) {
    if (!s.memerr) s.memerr = static_cast<int32_t>(s.head.head_Get_fatal());
    *stop = s.memerr;
    return 1;
  }
  CTBFMT_ERR* e = s.judged ? s.judged->err_Get_np() : s.head.head_Get_errfcp();
  for (; e; e = e->err_Get_np()) {
    s.judged = e;
    const uint32_t c = static_cast<uint32_t>(e->err_Get_code());
    if ((c & 0xFF) == 0xFF) {
      s.memerr = e->err_Get_code();
      *stop = e->err_Get_code();
      return 1;
    }
    const uint32_t low = c & 0xFFFF;
    if (low == 0x1018 || low == 0x1048 || low == 0x3018 || low == 0x4018) {
      *stop = e->err_Get_code();
      return 1;
    }
  }
  return 0;
}

namespace {

// Records a finding (severity 2 raised to 3) and judges it.
Walk finding(Scan& s, int32_t c, int32_t* stop) {
  uint32_t u = static_cast<uint32_t>(c);
  if ((u >> 30) == 2) u |= 0xC0000000u;
  s.head.head_err_creat(code(u));
  return head_errcode_judge(s, stop) ? Walk::Judged : Walk::Go;
}

// Calls a builder; a memory shortage thrown inside becomes the tag's code.
int32_t build(Scan& s, int row, const AttrList& list) {
  Builder b = builder_of(row);
  if (!b) return 0;
  try {
    return b(s, list);
  } catch (const std::bad_alloc&) {
  } catch (uint32_t) {
  }
  return code(0xC00000FFu | (tb_tag_tt(row) << 8));
}

// The steps at a field's end tag.
Walk field_end(Scan& s, int32_t* stop) {
  CTBFMT_HEAD& h = s.head;
  CTBFMT_FIELD* f = h.head_Get_fieldacp();
  if (!f) return Walk::Go;
  int32_t rc = 0;
  if (f->fld_Get_markcnt() == 0) {
    rc = f->fld_Put_markcnt(static_cast<uint16_t>(f->fld_Get_rectcnt()));
  } else {
    rc = f->fld_Chk_markcnt(f->fld_Get_markcnt());
  }
  if (!rc && (f->fld_Get_id() & 1)) {
    rc = f->fld_Chk_idcnt();
    if (!rc) rc = f->fld_Chk_idCAT(f->fld_Get_id());
  }
  if (rc) return finding(s, rc, stop);
  const uint16_t sts = h.head_Get_sts();
  if ((sts & 1) && (f->fld_Get_id() & 1)) return Walk::Stop;
  if ((sts & 0x8000) && !(sts & 1)) return Walk::Stop;
  if (f->fld_Get_Valid_rectcnt() == 0) return finding(s, code(0x8000708Au), stop);
  h.head_Put_name("");
  return Walk::Go;
}

void rect_end(Scan& s) {
  CTBFMT_FIELD* f = s.head.head_Get_fieldacp();
  CTBFMT_RECT* r = f ? f->fld_Get_rectap() : nullptr;
  if (!r) return;
  CTBFMT_CAT* cat = r->rect_Get_charCatp();
  for (CTBFMT_CHAR* c = r->rect_Get_charfp(); c; c = c->char_Get_np()) {
    *cat |= *c->char_Get_constCatp();
  }
}

// One tag from its '<' to its '>'; answers how the walk goes on.
Walk one_tag(Scan& s, const unsigned char* lt, const unsigned char* gt, int32_t* stop) {
  trace_a(kStatusTag, 64, static_cast<uint32_t>(lt - s.text), static_cast<uint32_t>(gt - s.text));
  s.counted = lt + 1;
  const unsigned char* q = skip_seps(lt + 1, gt);
  s.count_lines_to(q);
  int row = -1;
  auto tags = tb_tagwords();
  for (int i = 0; i < kTagRows; ++i) {
    const size_t n = tags[i].namelen;
    if (static_cast<size_t>(gt - q) >= n && ieq(q, tags[i].name, n)) {
      const unsigned char after = q[n];
      if (after == ' ' || after == '>' || after == '\r') row = i;
      break;
    }
  }
  if (row < 0) return finding(s, code(0xC0000000u), stop);
  if (int32_t rc = head_ChkAndEntry_everyTag(row, &s.tagstate)) return finding(s, rc, stop);
  q += tags[row].namelen;
  switch (row) {
    case kPostEnd:
      s.tagstate &= ~post_bits();
      return Walk::Go;
    case kDcvFldEnd:
      s.tagstate &= ~dcvf_bits();
      return Walk::Go;
    case kRectEnd:
      rect_end(s);
      s.tagstate &= ~rect_bits();
      return Walk::Go;
    case kFieldEnd:
      // A document-imaging block left open ends with its field, so that the
      // next field can open its own.
      s.tagstate &= ~(bit(kField) | bit(kFieldEnd) | dcvf_bits());
      return field_end(s, stop);
    case kAi:
      s.head.head_Put_name("");
      break;
    case kField:
      // The tags of this block belong to this field only: when its
      // attributes or its builder fail, they find no field rather than the
      // one read before.
      s.head.head_Put_fieldacp(nullptr);
      break;
    case kRect:
      // Likewise the CHAR tags of a rectangle that could not be made.
      if (CTBFMT_FIELD* f = s.head.head_Get_fieldacp()) f->fld_Put_rectap(nullptr);
      break;
    default:
      break;
  }
  int32_t rc = 0;
  const int32_t parsed = head_Text_analysis(s, q, gt, row, &rc);
  (void)parsed;
  if (rc) return finding(s, rc, stop);
  return Walk::Go;
}

}  // namespace

// Splits the attributes of the tag of `row` between `pos` (after its name) and
// its '>' and hands them to the tag's builder. `result` gets the parser's or
// the builder's code; the answer is the number of attributes handed over.
int head_Text_analysis(Scan& s, const unsigned char* pos, const unsigned char* gt, int row,
                       int32_t* result) {
  AttrList list;
  const CTBFMT_TAGWORD& tag = tb_tagwords()[row];
  auto atrs = tb_atrwords();
  const unsigned char* q = pos;
  *result = 0;
  for (;;) {
    q = skip_seps(q, gt);
    if (q >= gt) break;
    int found = -1;
    const unsigned char* eq = nullptr;
    for (uint32_t i = tag.atrindex; i < tag.atrindex + tag.atrcnt; ++i) {
      const size_t n = atrs[i].namelen;
      if (static_cast<size_t>(gt - q) < n || !ieq(q, atrs[i].name, n)) continue;
      const unsigned char* r = skip_seps(q + n, gt);
      if (r < gt && *r == '=') {
        found = static_cast<int>(i);
        eq = r;
        break;
      }
    }
    s.count_lines_to(q);
    if (found < 0) {
      *result = code(undefined_attribute(row));
      return list.count;
    }
    if (list.count == kMaxAttrs) {
      *result = code(0xC0000000u);
      return list.count;
    }
    const unsigned char* v = skip_seps(eq + 1, gt);
    const unsigned char* ve = value_end(v, gt, atrs[found].kind);
    if (ve == v) break;  // an empty value ends the list the builder sees
    list.items[list.count++] = {found, v, static_cast<size_t>(ve - v)};
    s.count_lines_to(ve);
    q = ve;
  }
  *result = build(s, row, list);
  return list.count;
}

namespace {

int32_t text_search(CTBFMT_HEAD& head, const unsigned char* start, const unsigned char* end) {
  Scan s{head, start, end};
  int32_t stop = 0;
  Walk how = Walk::Go;
  const unsigned char* p = start;
  while (p < end && how == Walk::Go) {
    const unsigned char c = *p;
    if (is_lead(c)) {
      p += p + 1 < end ? 2 : 1;
      continue;
    }
    if (c == '<') {
      const unsigned char* gt = find_gt(p, end);
      if (!gt) {
        how = finding(s, code(0xC0000000u), &stop);
        if (how == Walk::Go) how = Walk::Stop;
        break;
      }
      how = one_tag(s, p, gt, &stop);
      s.count_lines_to(gt + 1);
      s.counted = nullptr;
      p = gt + 1;
      continue;
    }
    if (c == '$' || (c >= 0x21 && c <= 0x7F)) {
      // A comment, or a line that is not a tag: ignored up to its CR LF.
      const unsigned char* q = p;
      while (q + 1 < end && !(q[0] == '\r' && q[1] == '\n')) ++q;
      if (q + 1 < end) {
        s.add_line();
        p = q + 2;
      } else {
        p = end;
      }
      continue;
    }
    if (c == '\r') s.add_line();
    ++p;
  }
  if (how != Walk::Judged) {
    head.head_Put_name("");
    if (int32_t rc = head_Chk_necessaryTag(head, s.tagstate)) return rc;
  }
  head.head_Put_name("");
  int32_t result = 0;
  if (!head.head_Get_errfcp()) {
    const int32_t all = head.head_AllCheck();
    if (head.head_Get_errfcp()) {
      head.head_Put_TextLine(0);
      result = head_Chk_Basicerr(head, all);
    }
  } else {
    result = head_Chk_Basicerr(head, how == Walk::Judged ? stop : 0);
  }
  if (s.memerr || head.head_Get_fatal()) result = code(0xC3000008u);
  return result;
}

}  // namespace

int32_t head_Text_search(CTBFMT_HEAD& head, const unsigned char* start, const unsigned char* end) {
  // Memory that runs short outside a builder (names, checks) ends the read
  // with the code of a memory shortage rather than an exception.
  try {
    return text_search(head, start, end);
  } catch (const std::bad_alloc&) {
  } catch (uint32_t) {
  }
  return code(0xC3000008u);
}

namespace {

int32_t open_code(uint32_t e) {
  switch (e) {
    case 2: return code(0xE3002600u);
    case 3: case 161: return code(0xE3002602u);
    case 5: return code(0xE3002601u);
    default: return code(0xE3002603u);
  }
}

// Paths longer than this are refused as not valid.
constexpr size_t kMaxPath = 519;

}  // namespace

int32_t head_Make_Class(CTBFMT_HEAD& head, const char* path, const char* errpath) {
  trace_a(kStatusRead, 1, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(path)),
          static_cast<uint32_t>(reinterpret_cast<uintptr_t>(errpath)));
  auto done = [](int32_t r) {
    trace_a(kStatusRead, 128, 0, 0);
    return r;
  };
  if (!path || !*path) return done(code(0xE3002600u));
  if (std::strlen(path) > kMaxPath) return done(code(0xE3002602u));
  int32_t result = 0;
  try {
    std::string resolved;
    if (uint32_t e = plat::resolve_path(path, resolved)) return done(open_code(e));
    plat::MappedFile map;
    // A 0-byte file cannot be mapped and is refused like a failed mapping.
    if (uint32_t e = map.open(resolved)) return done(open_code(e));
    result = head_Text_search(head, map.data(), map.data() + map.size());
  } catch (const std::bad_alloc&) {
    return done(code(0xC3000008u));
  } catch (uint32_t) {
    return done(code(0xC3000008u));
  }
  if ((static_cast<uint32_t>(result) & 0xF000FFFFu) == 0xE0002680u && errpath && *errpath) {
    if (int32_t rc = err_Out_file(head, errpath, 0)) result = rc;
  }
  return done(result);
}

const char* head_TextDel_sptag(const char* start, const char* end) {
  if (!start || !end) return nullptr;
  for (const char* p = start; p < end; ++p) {
    if (*p != ' ' && *p != '\t') return p;
  }
  return nullptr;
}

int head_TextGetLengthRSV_chr(const char* start, const char* end) {
  if (!start || !end) return 0;
  const char* p = start;
  while (p < end && *p != '\t' && *p != '\n' && *p != '\r' && *p != ' ' && *p != '=') ++p;
  return static_cast<int>(p - start);
}

}  // namespace tbreader
