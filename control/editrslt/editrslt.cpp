// The result writer: field records, post-checks, knowledge-link merging and
// the document's bytes.
//
//   construction      EditRslt::EditRslt
//   phase 1           Write -> prepare (recog, mark, image) -> post-checks
//   phase 2           write_document: DOCUMENT, CLASS, AI, DOCUVANE_PAGE,
//                     merge_links, the fields in sequence order
//   chunks            write_chunk with its three attempts
//   post-check text   FieldCallback
#include "control/editrslt/editrslt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "common/resultdoc/resultdoc.h"
#include "control/common/code_cnv.h"
#include "control/image/pgframe.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace pgctl {
namespace {

// Module numbers passed to trace, telling which part of the writer reported a code.
constexpr uint32_t kModWriter = 0x162;
constexpr uint32_t kModLink = 0x16A;
constexpr uint32_t kModChunk = 0x16B;
constexpr uint32_t kModField = 0x169;

// Codes passed to set_code. Codes built at run time put an OS error's low 16 bits under the prefix
// 0x0162, 0x016A, 0x016B or 0x0169.
constexpr uint32_t kBadConstruction = 0x01610057u;
constexpr uint32_t kNoPath = 0x01620057u;
constexpr uint32_t kBadFieldType = 0x0162000Du;
constexpr uint32_t kBadTypePair = 0x0172000Du;
constexpr uint32_t kBadStatus = 0x0174000Du;
constexpr uint32_t kMarkCountDiffers = 0x01630057u;
constexpr uint32_t kImageAttr2 = 0x01640032u;
constexpr uint32_t kImageBmp = 0xE1652290u;
constexpr uint32_t kPathWrong = 0xE1622281u;
constexpr uint32_t kNoAccess = 0xE1622280u;
constexpr uint32_t kBadLink = 0x016A000Du;
constexpr uint32_t kDiskFull = 0xC16B0070u;
constexpr uint32_t kNoPostChecks = 0x0162007Eu;

// ---- seams

const PostChecks* g_test_checks = nullptr;
// When null, chunks go through file_write and waits through plat::Sleep; the test setters below
// replace them.
ChunkWriter g_chunk_writer = nullptr;
void (*g_wait)(uint32_t) = nullptr;

// Loads PROOFRULE.DLL once, under call_once. When the library or an entry point is missing, that
// pointer stays null, so every caller tests a pointer before calling it.
const PostChecks& bound_checks() {
  static PostChecks bound;
  static std::once_flag once;
  std::call_once(once, [] {
    plat::Module m = plat::load_library("PROOFRULE.DLL");
    if (!m) return;
    bound.init = reinterpret_cast<PFN_PPR_init>(plat::get_proc(m, "PPR_init"));
    bound.eval = reinterpret_cast<PFN_PPR_eval>(plat::get_proc(m, "PPR_eval"));
    bound.end = reinterpret_cast<PFN_PPR_end>(plat::get_proc(m, "PPR_end"));
  });
  return bound;
}
// A table set by a test takes the place of the loaded library.
const PostChecks& checks() { return g_test_checks ? *g_test_checks : bound_checks(); }

void end_checks() {
  if (checks().end) checks().end();
}

uint32_t file_write(plat::AtomicFile& file, const void* data, size_t size) { return file.write(data, size); }
void wait_ms(uint32_t ms) {
  if (g_wait) g_wait(ms);
  else plat::Sleep(ms);
}

// Always returns 0, so a caller can return its result directly as the failure answer.
int fail_code(uint32_t module, uint32_t code) {
  set_code(code);
  trace(module, code);
  return 0;
}

// Whether the field is listed among a knowledge link's kanji fields.
bool in_kanji_list(const CTBFMT_AI& ai, uint32_t no) {
  // The kanji list holds at most 10 numbers, so the count is clamped to the array's size.
  uint32_t kanji[10] = {};
  ai.ai_Get_knjno(kanji);
  for (uint16_t i = 0; i < std::min<uint16_t>(ai.ai_Get_knjFLDcnt(), 10); ++i)
    if (kanji[i] == no) return true;
  return false;
}

// Clamps the claimed record count to what total_bytes holds. For example, a header plus room for
// three records that claims five gives a count of 3. A null or undersized header gives nullptr and
// a count of 0.
const FLDRSLT_REC* records_of(const FLDRSLT_HDR* h, uint32_t* count) {
  *count = 0;
  if (h == nullptr || h->total_bytes < sizeof(FLDRSLT_HDR)) return nullptr;
  // A result never claims more records than its own size holds.
  const uint64_t room = (static_cast<uint64_t>(h->total_bytes) - sizeof(FLDRSLT_HDR)) / sizeof(FLDRSLT_REC);
  *count = static_cast<uint32_t>(std::min<uint64_t>(h->records, room));
  return reinterpret_cast<const FLDRSLT_REC*>(h + 1);
}

// flags form the low byte and continued the high byte. 1 is a blank, skipped outside recognition
// fields, and 2 is a reject.
uint16_t status_word(const FLDRSLT_REC& r) { return static_cast<uint16_t>(r.flags | (r.continued << 8)); }

struct CatName {
  const char* name;
  uint32_t bits;
};
// Names are written in table order, joined with ':'. Any bit of an entry's mask selects its name,
// so flags 0x20 alone gives HIR.
constexpr CatName kCatNames[] = {
    {"ADR", 0x800},      {"AD1", 0x400},      {"ADK", 0x100000},   {"ADB", 0x80000},
    {"NM1", 0x200},      {"NM2", 0x100},      {"HIR", 0x4000020},  {"KAT", 0x8000010},
    {"ALP", 0x20000008}, {"NUM", 0x40000004}, {"IKJ", 0x80000000}, {"ISA", 0x10000000},
    {"SYM", 0x2000002},  {"HYP", 0x2000001},
};

}  // namespace

// ---- the field record

uint32_t RsltFld::SetType(uint16_t field_type, uint16_t attr) {
  // The type is the base plus the attribute, which lets field_text tell the mark and image kinds
  // apart. An unknown pair returns kBadTypePair and leaves type as it was.
  if (field_type == tbf::RECOG) type = kTypeRecog;
  else if (field_type == tbf::MARK && (attr == 1 || attr == 2)) type = kTypeMark + attr;
  else if (field_type == tbf::IMAGE && (attr == 1 || attr == 2 || attr == 4 || attr == 8)) type = kTypeImage + attr;
  else return kBadTypePair;
  return 0;
}

// Status 0, 1 and 2 become OK, REJECT and LOGERR in field_text.
uint32_t RsltFld::SetStatus(uint16_t s) {
  if (s > 2) return kBadStatus;
  status = s;
  return 0;
}

// For an XY4 image, the box is the smallest rectangle around the four converted corners. Other
// types keep the stored box.
CNV_RECT RsltFld::Box() const {
  if (type == kTypeImage + 8) {
    CNV_RECT b{corner[0].x, corner[0].y, corner[0].x, corner[0].y};
    for (const TRW_POINT& p : corner) {
      b.left = std::min(b.left, p.x);
      b.top = std::min(b.top, p.y);
      b.right = std::max(b.right, p.x);
      b.bottom = std::max(b.bottom, p.y);
    }
    return b;
  }
  return CNV_RECT{left, top, right, bottom};
}

// ---- construction

EditRslt::EditRslt(CTBFMT_HEAD* form, FldMrkRslt* marks, FldMojRslt* chars, const TRW_POSGRID* grid,
                   const EDGE_POSREC* edge, const CImage* page, uint32_t code_kind)
    : form_(form), marks_(marks), chars_(chars), grid_(grid), edge_(edge), page_(page), code_kind_(code_kind) {
  // A code kind other than JIS8 and Shift-JIS has no code attribute: its
  // characters' start tags would stay open and no reader could parse them.
  if (!form || !marks || !chars || (code_kind != 1 && code_kind != 32)) raise(kBadConstruction);
  // Starts with 256 slots; Write grows the table for larger sequence numbers.
  slots_.resize(256);
  // ProductCode 1 or 2 picks form 2, which writes marks as mark lines. Any other value, including
  // the default 0, writes each mark as a character with two candidates.
  const uint32_t product = plat::reg_get_dword(HKEY_LOCAL_MACHINE, plat::kFamilyKey, "ProductCode", 0);
  mark_form_ = product == 1 || product == 2 ? 2 : 1;
  // The code kind's blank: one space for JIS8, and the double-byte blank 0x8140 for Shift-JIS. It
  // stands for an unmarked mark.
  blank_ = code_kind == 1 ? " " : "\x81\x40";
}

EditRslt::~EditRslt() = default;

// Sequence numbers above high_ answer null. Slots in range can also be null where no field has
// that sequence number.
const RsltFld* EditRslt::Record(uint32_t seq) const {
  return static_cast<int64_t>(seq) <= high_ ? slots_[seq].get() : nullptr;
}

// ---- phase 1

int EditRslt::Write(const char* path, uint32_t mode) {
  // Phase 1 runs over all fields before anything is opened. Once the post-check library is
  // initialised, every exit from the loop calls end_checks first. Returns 1 on success and 0 after
  // a code has been set.
  try {
    if (path == nullptr || *path == 0) return fail_code(kModWriter, kNoPath);
    mode_ = mode;
    // prepare_recog takes character results in order across all fields, so the index restarts here
    // on each Write.
    index_ = 0;
    const bool results = (mode & kWriteResults) != 0;
    if (results) {
      // The library gets field text through FieldCallback and the form's list through PPA_getlist;
      // the null entry ends the table. The contexts match the callbacks by position.
      const PPR_CALLBACK table[3] = {reinterpret_cast<PPR_CALLBACK>(&EditRslt::FieldCallback),
                                     reinterpret_cast<PPR_CALLBACK>(&CTBFMT_HEAD::PPA_getlist), nullptr};
      void* const contexts[2] = {this, form_};
      if (checks().init) checks().init(table, contexts);
    }
    for (CTBFMT_FIELD* f = form_->head_Get_fieldfcp(); f != nullptr; f = f->fld_Get_np()) {
      auto rec = std::make_unique<RsltFld>();
      const uint32_t seq = f->fld_Get_seq();
      // A record is never dropped: a table that cannot grow raises 8.
      if (seq >= slots_.size()) slots_.resize(static_cast<size_t>(seq) + 256);
      RsltFld& r = *rec;
      // The record lives in its slot from here on. The unique_ptr keeps its address, so r stays
      // valid while prepare fills it.
      slots_[seq] = std::move(rec);
      high_ = std::max<int32_t>(high_, static_cast<int32_t>(seq));

      int32_t verdict = 0;
      const CTBFMT_POST* post = f->fld_Get_postcp();
      // Only fields whose post-check status is 1 are evaluated, and only when results are written.
      if (results && post != nullptr && post->post_Get_chksts() == 1) {
        // A field that needs a check while no eval entry exists fails the whole write.
        if (!checks().eval) {
          end_checks();
          return fail_code(kModWriter, kNoPostChecks);
        }
        const uint32_t answer = static_cast<uint32_t>(
            checks().eval(&verdict, f->fld_Get_constname(), post->post_Get_constchk()));
        // A check that cannot be evaluated does not hold: the field is
        // flagged for review rather than passed.
        if ((answer & 0xC0000000u) == 0xC0000000u) verdict = 1;
      }
      if (CTBFMT_DCVF* d = f->fld_Get_dcvfcp()) {
        r.dcv_key = d->dcvf_Get_key();
        if (d->dcvf_Get_identlen() != 0) r.dcv_ident = &d->dcvf_Get_constident();
      }
      if (!prepare(*f, r)) {
        end_checks();
        return 0;
      }
      // Set after prepare, so LOGERR overrides a REJECT that prepare set from rejected characters.
      if (verdict != 0) r.status = 2;
      print(".");
    }
    if (results) end_checks();

    plat::AtomicFile file;
    uint32_t err = file.open(path);
    if (err == 2) err = 3;  // the target may be missing; only its folder cannot be
    if (err != 0) {
      // 3, 53, 123 and 161 mean a wrong path, and 5 means no access. Any other error keeps its low
      // 16 bits, so 32 becomes 0x01620020.
      const uint32_t code = err == 3 || err == 53 || err == 123 || err == 161 ? kPathWrong
                            : err == 5                                         ? kNoAccess
                                                                               : (0x01620000u | (err & 0xFFFF));
      return fail_code(kModWriter, code);
    }
    // write_document has already set its code; here the file is only dropped instead of committed.
    if (!write_document(file)) {
      file.abort();
      return 0;
    }
    err = file.commit(false);
    // Error 112 becomes kDiskFull; any other error is put under the 0x016B prefix.
    if (err != 0) return fail_code(kModChunk, err == 112 ? kDiskFull : (0x016B0000u | (err & 0xFFFF)));
    return 1;
  } catch (const std::bad_alloc&) {
    // A memory shortage anywhere in Write becomes raise(8).
    raise(8);
  }
}

// Name and sequence are set for every type before dispatch. A mark field listed among any link's
// kanji fields is read as characters.
int EditRslt::prepare(CTBFMT_FIELD& field, RsltFld& rec) {
  rec.name = static_cast<const char*>(field.fld_Get_constname());
  rec.seq = field.fld_Get_seq();
  switch (field.fld_Get_type()) {
    case tbf::RECOG: return prepare_recog(field, rec);
    case tbf::MARK: return linked_kanji(field) ? prepare_recog(field, rec) : prepare_mark(field, rec);
    case tbf::IMAGE: return prepare_image(field, rec);
    default: return fail_code(kModWriter, kBadFieldType);
  }
}

bool EditRslt::linked_kanji(const CTBFMT_FIELD& field) const {
  for (const CTBFMT_AI* ai = form_->head_Get_aifcp(); ai != nullptr; ai = ai->ai_Get_np())
    if (in_kanji_list(*ai, field.fld_Get_no())) return true;
  return false;
}

// Joins all of the field's rectangles in form coordinates, starting from an inverted box so that
// the first rectangle sets it. cnvimgadr_rect then takes it to page coordinates. On failure, the
// record's box is left unchanged and 0 is returned.
int EditRslt::field_box(const CTBFMT_FIELD& field, RsltFld& rec) {
  CNV_RECT box{0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
  for (const CTBFMT_RECT* r = field.fld_Get_rectfp(); r != nullptr; r = r->rect_Get_np()) {
    RECT_POINT p;
    r->rect_Get_rect(&p);
    box.left = std::min(box.left, p.leftx);
    box.top = std::min(box.top, p.lefty);
    box.right = std::max(box.right, p.rightx);
    box.bottom = std::max(box.bottom, p.righty);
  }
  CNV_RECT out{};
  if (!cnvimgadr_rect(box, &out, grid_, edge_, page_)) return 0;
  rec.left = out.left;
  rec.top = out.top;
  rec.right = out.right;
  rec.bottom = out.bottom;
  return 1;
}

// koho_ is read by char_element to decide how many candidates to write.
int EditRslt::prepare_recog(CTBFMT_FIELD& field, RsltFld& rec) {
  koho_ = field.fld_Get_koho();
  // A mark field read with the characters keeps its mark type, with a mark
  // count of 0, and carries character elements.
  if (const uint32_t c = rec.SetType(field.fld_Get_type(), field.fld_Get_attr())) return fail_code(kModWriter, c);
  if (field.fld_Get_optlen() > 0) rec.option = static_cast<const char*>(field.fld_Get_constopt());
  if (!field_box(field, rec)) return 0;
  if (const CTBFMT_POST* post = field.fld_Get_postcp()) {
    rec.check = &post->post_Get_constchk();
    rec.check_status = post->post_Get_chksts();
  }
  if (field.fld_Get_id() == 1) rec.id_flag = 1;
  if (mode_ & kWriteResults) {
    // Blanks stay only in recognition fields. A mark field read as characters drops them.
    const bool keep_blanks = field.fld_Get_type() == tbf::RECOG;
    // Each valid rectangle takes the next character result, and invalid ones take none. The
    // results must therefore follow the valid rectangles in field order.
    for (const CTBFMT_RECT* r = field.fld_Get_rectfp(); r != nullptr; r = r->rect_Get_np()) {
      if (r->rect_Get_type() & tbf::RECT_INVALID) continue;
      const FLDRSLT_HDR* h = chars_->Result(index_++);
      // The rectangle's own category wins when it has any content; otherwise the field's category
      // is used.
      const CTBFMT_CAT& cats =
          r->rect_Get_constcharCatp()->cat_Get_catalllen() != 0 ? *r->rect_Get_constcharCatp()
                                                                 : *field.fld_Get_constCatp();
      uint32_t n = 0;
      const FLDRSLT_REC* recs = records_of(h, &n);
      for (uint32_t i = 0; i < n; ++i) {
        const uint16_t s = status_word(recs[i]);
        if (s == 1 && !keep_blanks) continue;
        char_element(recs[i], cats, rec.content);
        // A rejected character raises the field to REJECT. Nothing here lowers the status again.
        if (s == 2) rec.status = 1;
      }
    }
  } else if (rec.id_flag == 1) {
    // Without results, an ID field gets one element per character of the sheet's id.
    template_elements(rec.content);
  }
  return 1;
}

void EditRslt::char_element(const FLDRSLT_REC& r, const CTBFMT_CAT& cats, std::string& out) const {
  // A category with bits but no names still says CAT=, empty.
  const uint32_t flags = cats.cat_Get_catflg();
  const uint32_t selected = cats.cat_Get_catslctlen();
  // Bit 0x8000 alone does not count. For example, flags 0x800 | 0x200 give "ADR:NM1", while 0x8000
  // with no selected characters writes no category.
  const bool with_category = (flags & ~0x8000u) != 0 || selected != 0;
  std::string category;
  if (with_category) {
    for (const CatName& c : kCatNames) {
      if ((flags & c.bits) == 0) continue;
      if (!category.empty()) category.push_back(':');
      category.append(c.name);
    }
    if (selected != 0) {
      // One extra byte holds the terminator; the string is then cut at the text's real length.
      std::string chars(selected + 1, '\0');
      cats.cat_Get_catslctchr(reinterpret_cast<unsigned char*>(chars.data()));
      chars.resize(std::strlen(chars.c_str()));
      category.push_back('[');
      // For Shift-JIS, the selected characters are widened with kind 3 before they go between the
      // brackets.
      if (code_kind_ == 32) {
        std::string wide(chars.size() * 2 + 1, '\0');
        cnv_str_by_kind(wide.data(), chars.c_str(), 3);
        category.append(wide.c_str());
      } else {
        category.append(chars);
      }
      category.push_back(']');
    }
  }
  resultdoc::char_open(out, r.left, r.right, r.top, r.bottom, status_word(r) == 2 ? "REJECT" : "OK",
                       with_category ? category.c_str() : nullptr, code_kind_ == 1);
  out.push_back(' ');
  // Writes at most 10 candidates, fewer when koho_ is lower, and stops at the first zero code.
  const uint32_t shown = std::min<uint32_t>(koho_, 10);
  for (uint32_t i = 0; i < shown; ++i) {
    const CCB_CODE& c = r.cand[i];
    if (c.code == 0) break;
    resultdoc::candidate(out, c.code, code_kind_ == 1, c.score);
  }
  out.append("</CHAR>\r\n");
}

// Each character gets a zero box, no status and no category, and one candidate with score 0.
void EditRslt::template_elements(std::string& out) const {
  const CTBFMT_FSHT* fsht = form_->head_Get_fshtcp();
  if (fsht == nullptr) return;
  const auto* p = reinterpret_cast<const unsigned char*>(static_cast<const char*>(fsht->fsht_Get_constsid()));
  while (*p != 0) {
    unsigned code = *p;
    size_t len = 1;
    if (codecnv::sjis_double(p)) {
      code = (static_cast<unsigned>(p[0]) << 8) | p[1];
      len = 2;
    }
    resultdoc::char_open(out, 0, 0, 0, 0, nullptr, nullptr, false);
    out.push_back('[');
    if (code_kind_ == 1) {
      // A character without a one-byte form keeps its two bytes rather
      // than losing one.
      const unsigned narrow = len == 2 ? codecnv::narrow(code, nullptr) : code;
      if (narrow > 0xFF) out.push_back(static_cast<char>(narrow >> 8));
      out.push_back(static_cast<char>(narrow & 0xFF));
    } else {
      // For Shift-JIS, single bytes are widened and double-byte codes are kept as they are.
      const unsigned wide = len == 1 ? codecnv::widen(static_cast<unsigned char>(code), 0) : code;
      if (wide > 0xFF) out.push_back(static_cast<char>(wide >> 8));
      out.push_back(static_cast<char>(wide & 0xFF));
    }
    out.append("]0</CHAR>\n");
    p += len;
  }
}

// Kind 7 narrows the mark text for JIS8, and kind 3 widens it for Shift-JIS. The buffer allows two
// bytes per source byte.
std::string EditRslt::mark_text(const String& markon) const {
  const char* src = markon;
  std::string out(std::strlen(src) * 2 + 1, '\0');
  cnv_str_by_kind(out.data(), src, code_kind_ == 1 ? 7 : 3);
  out.resize(std::strlen(out.c_str()));
  return out;
}

int EditRslt::prepare_mark(CTBFMT_FIELD& field, RsltFld& rec) {
  if (const uint32_t c = rec.SetType(field.fld_Get_type(), field.fld_Get_attr())) return fail_code(kModWriter, c);
  rec.mark_count = field.fld_Get_markcnt();
  if (!field_box(field, rec)) return 0;
  if (field.fld_Get_optlen() > 0) rec.option = static_cast<const char*>(field.fld_Get_constopt());
  if (const CTBFMT_POST* post = field.fld_Get_postcp()) {
    rec.check = &post->post_Get_constchk();
    rec.check_status = post->post_Get_chksts();
  }
  // Without results, only the header facts above are kept.
  if (!(mode_ & kWriteResults)) return 1;
  const TRW_MRKINFO* info = marks_->Record(field.fld_Get_seq());
  // A field with no mark result keeps empty content and an unchanged status.
  if (info == nullptr) return 1;
  std::vector<const CTBFMT_RECT*> rects;
  for (const CTBFMT_RECT* r = field.fld_Get_rectfp(); r != nullptr; r = r->rect_Get_np())
    if (!(r->rect_Get_type() & tbf::RECT_INVALID)) rects.push_back(r);
  // Mark results pair with valid rectangles by position, so the two counts must agree.
  if (info->rectcnt != rects.size()) return fail_code(kModWriter, kMarkCountDiffers);
  for (size_t i = 0; i < rects.size(); ++i) mark_element(info->rects[i], *rects[i], rec.content);
  rec.status = info->result == 1 ? 1 : 0;
  return 1;
}

void EditRslt::mark_element(const TRW_MRKRECT& e, const CTBFMT_RECT& rect, std::string& out) const {
  const auto& c = e.corner;  // top-left, bottom-left, bottom-right, top-right
  // The box takes the outermost of the two corners on each side. For example, left corners at x 10
  // and 12 give left 10.
  const int32_t left = std::min(c[0].x, c[1].x), right = std::max(c[2].x, c[3].x);
  const int32_t top = std::min(c[0].y, c[3].y), bottom = std::max(c[1].y, c[2].y);
  const std::string text = mark_text(rect.rect_Get_constmarkon());
  // States 1 and 4 count as marked; state 2 is written as REJECT and any other state as OK.
  const bool marked = e.state == 1 || e.state == 4;
  const char* status = e.state == 2 ? "REJECT" : "OK";
  if (mark_form_ == 2) {
    resultdoc::mark_line(out, {left, right, top, bottom, status, code_kind_ == 1, text, marked});
  } else {
    // The mark as a character: its two states as candidates, the one it
    // is in first.
    resultdoc::char_open(out, left, right, top, bottom, status, nullptr, code_kind_ == 1);
    // State 0 puts the blank first with score 0 and the mark text second. Any other state swaps
    // them. The second candidate carries e.value as its score.
    const bool off = e.state == 0;
    out.push_back('[');
    out.append(off ? blank_ : text);
    out.append("]0[");
    out.append(off ? text : blank_);
    out.push_back(']');
    out.append(std::to_string(e.value));
    out.append("</CHAR>\n");
  }
}

// Attribute 1 is refused when results are written, and attribute 2 is always refused. Attributes 4
// and 8 take only the first rectangle; a field without one keeps a zero box.
int EditRslt::prepare_image(CTBFMT_FIELD& field, RsltFld& rec) {
  if (const uint32_t c = rec.SetType(field.fld_Get_type(), field.fld_Get_attr())) return fail_code(kModWriter, c);
  const CTBFMT_RECT* first = field.fld_Get_rectfp();
  switch (field.fld_Get_attr()) {
    case 1:
      if (mode_ & kWriteResults) return fail_code(kModWriter, kImageBmp);
      return 1;
    case 2: return fail_code(kModWriter, kImageAttr2);
    case 4: {
      if (first == nullptr) return 1;
      RECT_POINT p;
      first->rect_Get_rect(&p);
      CNV_RECT out{};
      if (!cnvimgadr_rect(CNV_RECT{p.leftx, p.lefty, p.rightx, p.righty}, &out, grid_, edge_, page_)) return 0;
      rec.left = out.left;
      rec.top = out.top;
      rec.right = out.right;
      rec.bottom = out.bottom;
      return 1;
    }
    case 8: {
      if (first == nullptr) return 1;
      RECT_POINT p;
      first->rect_Get_rect(&p);
      // Corners in the order top-left, top-right, bottom-left, bottom-right. field_text writes
      // them as 0, 2, 3, 1.
      const TRW_POINT in[4] = {{p.leftx, p.lefty}, {p.rightx, p.lefty}, {p.leftx, p.righty}, {p.rightx, p.righty}};
      for (int i = 0; i < 4; ++i) cnvimgadr_point(in[i], &rec.corner[i], grid_, edge_, page_);
      return 1;
    }
    default: return fail_code(kModWriter, kBadTypePair);
  }
}

// ---- phase 2

RsltFld* EditRslt::record_of_number(uint32_t no) const {
  // Records are matched by name. A record whose name merge_links cleared is no longer found, and
  // then null comes back.
  const CTBFMT_FIELD* f = form_->head_field_searchNO(no);
  if (f == nullptr) return nullptr;
  const char* name = f->fld_Get_constname();
  for (int32_t i = 0; i <= high_; ++i)
    if (slots_[i] && slots_[i]->name == name) return slots_[i].get();
  return nullptr;
}

std::string EditRslt::link_line(const CTBFMT_AI& ai) const {
  std::string s;
  resultdoc::quoted(s, "<AI NAME=", static_cast<const char*>(ai.ai_Get_constname()));
  const uint16_t type = ai.ai_Get_type();
  s.append(type == 1 ? " TYPE=ADDRESS" : type == 2 ? " TYPE=NAME" : " TYPE=PERSONAL");
  // Writes the chosen field's name, or else the first listed field's name. Nothing is written when
  // the count is 0 or the number names no field.
  auto attr = [&](const char* key, uint16_t count, const uint32_t* numbers, uint32_t chosen) {
    if (count == 0) return;
    const uint32_t no = chosen != 0 ? chosen : numbers[0];
    const CTBFMT_FIELD* f = form_->head_field_searchNO(no);
    if (f == nullptr) return;
    resultdoc::quoted(s, key, static_cast<const char*>(f->fld_Get_constname()));
  };
  uint32_t zip[3] = {}, yomi[5] = {}, kanji[10] = {};
  ai.ai_Get_zipno(zip);
  ai.ai_Get_yomino(yomi);
  ai.ai_Get_knjno(kanji);
  // The representative kanji field: the one recognition field among them,
  // else the first.
  uint32_t rep = 0;
  int recog = 0;
  const uint16_t nk = std::min<uint16_t>(ai.ai_Get_knjFLDcnt(), 10);
  for (uint16_t i = 0; i < nk; ++i) {
    const CTBFMT_FIELD* f = form_->head_field_searchNO(kanji[i]);
    if (f != nullptr && f->fld_Get_type() == tbf::RECOG) {
      ++recog;
      rep = kanji[i];
    }
  }
  // With none or more than one recognition field, rep is 0, so attr falls back to the first kanji
  // number.
  if (recog != 1) rep = 0;
  // ZIP is written only for address links and DICT only for type 4.
  if (type == 1) attr(" ZIP=", std::min<uint16_t>(ai.ai_Get_zipFLDcnt(), 3), zip, 0);
  if (type == 4) {
    resultdoc::quoted(s, " DICT=", static_cast<const char*>(ai.ai_Get_constprsdic()));
  }
  attr(" YOMI=", std::min<uint16_t>(ai.ai_Get_yomiFLDcnt(), 5), yomi, 0);
  attr(" KANJI=", nk, kanji, rep);
  s.append(">\n");
  return s;
}

// Each merged record's content is appended to its representative, and the representative's box
// grows to cover it. The merged record's name is cleared, so write_document skips it and later
// lookups miss it.
void EditRslt::merge_links() {
  auto unite = [](RsltFld& rep, RsltFld& other) {
    rep.content.append(other.content);
    const CNV_RECT a = rep.Box(), b = other.Box();
    rep.left = std::min(a.left, b.left);
    rep.top = std::min(a.top, b.top);
    rep.right = std::max(a.right, b.right);
    rep.bottom = std::max(a.bottom, b.bottom);
  };
  for (const CTBFMT_AI* ai = form_->head_Get_aifcp(); ai != nullptr; ai = ai->ai_Get_np()) {
    uint32_t zip[3] = {}, yomi[5] = {}, kanji[10] = {};
    ai->ai_Get_zipno(zip);
    ai->ai_Get_yomino(yomi);
    ai->ai_Get_knjno(kanji);
    const uint16_t nk = std::min<uint16_t>(ai->ai_Get_knjFLDcnt(), 10);
    int recog = 0, rep_index = 0;
    for (uint16_t i = 0; i < nk; ++i) {
      const CTBFMT_FIELD* f = form_->head_field_searchNO(kanji[i]);
      if (f != nullptr && f->fld_Get_type() == tbf::RECOG) {
        if (recog == 0) rep_index = i;
        ++recog;
      }
    }
    // With exactly one recognition field, it is the representative, and mark fields are hidden
    // without being appended. For example, kanji fields mark 5, recog 7 and mark 9 keep only 7.
    // With two recognition fields, everything is appended into the first listed field.
    const bool merge_marks = recog != 1;
    if (merge_marks) rep_index = 0;
    if (nk > 0) {
      RsltFld* rep = record_of_number(kanji[rep_index]);
      for (uint16_t i = 0; i < nk; ++i) {
        if (i == rep_index) continue;
        RsltFld* other = record_of_number(kanji[i]);
        if (other == nullptr || other == rep) continue;
        const bool is_mark = (other->type & kTypeMark) != 0;
        // Even when the representative is missing, the other fields are still hidden.
        if (rep != nullptr && (merge_marks || !is_mark)) unite(*rep, *other);
        other->name.clear();
      }
    }
    // Yomi and zip fields join into the first listed field; that field is not hidden.
    auto merge_list = [&](const uint32_t* numbers, uint16_t count) {
      if (count == 0) return;
      RsltFld* rep = record_of_number(numbers[0]);
      for (uint16_t i = 1; i < count; ++i) {
        RsltFld* other = record_of_number(numbers[i]);
        if (other == nullptr || other == rep) continue;
        if (rep != nullptr) unite(*rep, *other);
        other->name.clear();
      }
    };
    merge_list(yomi, std::min<uint16_t>(ai->ai_Get_yomiFLDcnt(), 5));
    merge_list(zip, std::min<uint16_t>(ai->ai_Get_zipFLDcnt(), 3));
  }
}

std::string EditRslt::field_text(const RsltFld& r) const {
  std::string s;
  resultdoc::field_open(s, r.name, r.seq);
  // Recognition fields, marks and XY2 images carry a box. BMP images carry a source, and XY4
  // images carry corners.
  const bool with_box = r.type == kTypeRecog || (r.type & kTypeMark) || r.type == kTypeImage + 4;
  if (r.type == kTypeRecog) s.append(" TYPE=RECOG");
  else if (r.type == kTypeMark + 1) resultdoc::number(s, " TYPE=MARK MARK_TYPE=CHECK MARK_COUNT=", r.mark_count);
  else if (r.type == kTypeMark + 2) resultdoc::number(s, " TYPE=MARK MARK_TYPE=ROUND MARK_COUNT=", r.mark_count);
  else if (r.type == kTypeImage + 1) s.append(" TYPE=IMAGE IMG_TYPE=BMP");
  else if (r.type == kTypeImage + 4) s.append(" TYPE=IMAGE IMG_TYPE=XY2");
  else if (r.type == kTypeImage + 8) s.append(" TYPE=IMAGE IMG_TYPE=XY4");
  // Each colon-separated piece is quoted. For example, "A:B" gives "A":"B", and "A::B" gives
  // "A":"":"B".
  if ((r.type == kTypeRecog || (r.type & kTypeMark)) && !r.option.empty()) {
    s.append(" OPT=");
    size_t start = 0;
    while (true) {
      const size_t colon = r.option.find(':', start);
      s.push_back('"');
      s.append(r.option, start, colon == std::string::npos ? std::string::npos : colon - start);
      s.push_back('"');
      if (colon == std::string::npos) break;
      s.push_back(':');
      start = colon + 1;
      if (start == r.option.size()) break;  // a final ':' stays unquoted
    }
  }
  if (r.id_flag == 1) s.append(" ID=SID");
  resultdoc::status(s, r.status == 2 ? "LOGERR" : r.status == 1 ? "REJECT" : "OK");
  if (with_box) {
    resultdoc::box(s, r.left, r.right, r.top, r.bottom);
  } else if (r.type == kTypeImage + 1) {
    resultdoc::quoted(s, " SRC=", r.source);
  } else if (r.type == kTypeImage + 8) {
    // Written top-left, bottom-left, bottom-right, top-right.
    const TRW_POINT* c = r.corner;
    resultdoc::corners(s, {c[0].x, c[2].x, c[3].x, c[1].x}, {c[0].y, c[2].y, c[3].y, c[1].y});
  }
  s.append(">\r\n");
  if ((r.type == kTypeRecog || (r.type & kTypeMark)) && r.check != nullptr)
    resultdoc::post_line(s, static_cast<const char*>(*r.check), r.check_status != 1, "\r\n");
  // The element appears only when the key is 1 or an ident exists.
  if (r.dcv_key == 1 || r.dcv_ident != nullptr) {
    s.append(r.dcv_key == 1 ? "<DOCUVANE_FLD KEY=ON" : "<DOCUVANE_FLD KEY=OFF");
    if (r.dcv_ident != nullptr) resultdoc::quoted(s, " IDENT=", static_cast<const char*>(*r.dcv_ident));
    s.append("></DOCUVANE_FLD>\r\n");
  }
  s.append(r.content);
  s.append("</FIELD>\n");
  return s;
}

namespace {

// Up to three attempts; a shortage of memory or of user buffer waits five
// seconds before the next. Answers 0 or the chunk's code.
uint32_t write_chunk(plat::AtomicFile& file, const std::string& chunk) {
  ChunkWriter write = g_chunk_writer ? g_chunk_writer : &file_write;
  uint32_t code = 0;
  // Every failure is tried again, up to three attempts. Errors 8 and 1784 wait 5000 ms between
  // attempts but not after the last, so there are two waits at most. Other errors are traced each
  // time. The last attempt's code is returned.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const uint32_t err = write(file, chunk.data(), chunk.size());
    if (err == 0) return 0;
    if (err == 8 || err == 1784) {
      code = 0x016B0000u | err;
      if (attempt < 2) wait_ms(5000);
    } else {
      code = err == 112 ? kDiskFull : (0x016B0000u | (err & 0xFFFF));
      trace(kModChunk, code);
    }
  }
  return code;
}

}  // namespace

int EditRslt::write_document(plat::AtomicFile& file) {
  // This writer writes the document of version 02.10.
  std::string head;
  resultdoc::document_line(head, 2, 10);
  const CTBFMT_BODY* body = form_->head_Get_bodycp();
  const CTBFMT_FSHT* fsht = form_->head_Get_fshtcp();
  resultdoc::class_line(head, body != nullptr ? static_cast<const char*>(body->body_Get_consttitle()) : nullptr,
                        fsht != nullptr && fsht->fsht_Get_sidlen() != 0
                            ? static_cast<const char*>(fsht->fsht_Get_constsid())
                            : nullptr,
                        (mode_ & kWriteAssumed) != 0);
  // The head line goes out before the links. A failure in any chunk ends the document, with
  // earlier chunks already in the file.
  if (const uint32_t c = write_chunk(file, head)) return fail_code(kModWriter, c);
  for (const CTBFMT_AI* ai = form_->head_Get_aifcp(); ai != nullptr; ai = ai->ai_Get_np()) {
    const uint16_t t = ai->ai_Get_type();
    // A link of a type other than 1, 2 or 4 fails the document before its line is written.
    if (t != 1 && t != 2 && t != 4) return fail_code(kModLink, kBadLink);
    if (const uint32_t c = write_chunk(file, link_line(*ai))) return fail_code(kModLink, c | 0x016A0000u);
  }
  if (const CTBFMT_DCVP* p = form_->head_Get_dcvpcp(); p != nullptr && p->dcvp_Get_keywordlen() != 0) {
    std::string line;
    resultdoc::quoted(line, "<DOCUVANE_PAGE KEYWORD=", static_cast<const char*>(p->dcvp_Get_constkeyword()));
    line.append(">\n");
    if (const uint32_t c = write_chunk(file, line)) return fail_code(kModWriter, c);
  }
  // Merging must come before the field loop, because the loop skips the names it clears.
  merge_links();
  // Fields go out in sequence order from 1. Empty slots and merged fields are skipped.
  for (int32_t seq = 1; seq <= high_; ++seq) {
    const RsltFld* r = slots_[seq].get();
    if (r == nullptr || r->name.empty()) continue;
    if (const uint32_t c = write_chunk(file, field_text(*r))) {
      trace2(kModField, c | 0x01690000u, static_cast<uint32_t>(seq));
      set_code(c | 0x01690000u);
      return 0;
    }
  }
  return 1;
}

// ---- the post-checks' field text

long EditRslt::FieldCallback(void* writer, char* name, PPR_RCGFLD* field) {
  // Any missing argument or exception gives 0x80000000, the same answer as an unknown field.
  if (writer == nullptr || name == nullptr || field == nullptr) return static_cast<long>(0x80000000u);
  try {
    return static_cast<const EditRslt*>(writer)->describe(name, field);
  } catch (...) {
    return static_cast<long>(0x80000000u);
  }
}

// Fills out with the field's columns and its current text, at most kRoom (271) bytes,
// NUL-terminated. Returns 0, or 0x80000000 when there is no text to give.
long EditRslt::describe(const char* name, PPR_RCGFLD* out) const {
  constexpr size_t kRoom = 271;
  const long none = static_cast<long>(0x80000000u);
  const CTBFMT_FIELD* f = form_->head_field_search(name);
  if (f == nullptr) return none;
  out->columns = f->fld_Get_allcols();
  std::string text;
  const MarkSlot* slot = marks_->Slot(f->fld_Get_seq());
  const bool as_chars = f->fld_Get_type() == tbf::RECOG ||
                        (f->fld_Get_type() == tbf::MARK && slot != nullptr &&
                         slot->state == MarkSlot::State::read_with_characters);
  if (as_chars) {
    // A field's character results start at its first named result and run through the following
    // results that have empty names. The next named result ends the field.
    int32_t i = chars_->FirstResult(name);
    if (i < 0) return none;
    for (bool first = true; i <= chars_->High(); ++i, first = false) {
      if (!first && !chars_->Name(i)->empty()) break;
      uint32_t n = 0;
      const FLDRSLT_REC* recs = records_of(chars_->Result(i), &n);
      for (uint32_t k = 0; k < n && text.size() < kRoom; ++k) {
        const uint16_t c = recs[k].cand[0].code;
        if (c == 0) continue;  // no candidate: a NUL here would end the text
        // JIS8 keeps only the low byte of the first candidate. Shift-JIS stops rather than split a
        // pair past kRoom.
        if (code_kind_ == 1) {
          text.push_back(static_cast<char>(c & 0xFF));
        } else if (text.size() + 2 <= kRoom) {
          text.push_back(static_cast<char>(c >> 8));
          text.push_back(static_cast<char>(c & 0xFF));
        } else {
          break;
        }
      }
    }
  } else if (f->fld_Get_type() == tbf::MARK) {
    const TRW_MRKINFO* info = marks_->Record(f->fld_Get_seq());
    if (info == nullptr) return none;
    std::vector<const CTBFMT_RECT*> rects;
    for (const CTBFMT_RECT* r = f->fld_Get_rectfp(); r != nullptr; r = r->rect_Get_np())
      if (!(r->rect_Get_type() & tbf::RECT_INVALID)) rects.push_back(r);
    for (size_t k = 0; k < info->rectcnt && k < rects.size() && text.size() < kRoom; ++k) {
      // An unmarked rectangle gives the blank. A marked one gives its mark text widened with kind
      // 3.
      std::string part = blank_;
      if (info->rects[k].state != 0) {
        const char* src = rects[k]->rect_Get_constmarkon();
        part.assign(std::strlen(src) * 2 + 1, '\0');
        cnv_str_by_kind(part.data(), src, 3);
        part.resize(std::strlen(part.c_str()));
      }
      // Cut at a whole character.
      size_t take = 0;
      while (take < part.size()) {
        const unsigned char c = static_cast<unsigned char>(part[take]);
        // A lead byte in the last position counts as one byte. For example, with 270 bytes
        // written, a double-byte character needs 272 and is not taken.
        const size_t w = plat::sjis_lead(c) && take + 1 < part.size() ? 2 : 1;
        if (text.size() + take + w > kRoom) break;
        take += w;
      }
      text.append(part, 0, take);
      // Once a part is cut short, no later rectangle is added.
      if (take < part.size()) break;
    }
  } else {
    return none;
  }
  // The text never exceeds kRoom bytes, so the terminator lands at index 271 at most.
  std::memcpy(out->data, text.data(), text.size());
  out->data[text.size()] = 0;
  return 0;
}

// ---- seams

void set_post_checks_for_test(const PostChecks* entries) { g_test_checks = entries; }
// Null restores file_write.
void set_chunk_writer_for_test(ChunkWriter write) { g_chunk_writer = write; }
// Null restores plat::Sleep.
void set_write_wait_for_test(void (*wait)(uint32_t)) { g_wait = wait; }

}  // namespace pgctl
