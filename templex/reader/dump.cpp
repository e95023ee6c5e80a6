// A text dump of a definition tree: every record with every value, in list
// order, one record per line, indented by depth. Texts are written as the
// records hold them (Shift-JIS) between double quotes; lines end in CR LF.
// It is how tests and people compare a tree with what they expect.
#include <cstdio>
#include <string>
#include <vector>

#include "templex/reader/reader_internal.h"
#include "templex/reader/tbreader.h"

namespace tbreader {

namespace {

// Out appends to a caller-owned string held by reference, so that string must outlive it. Every
// value method returns *this so calls chain: one record is rec(), then its values, then end().
class Out {
 public:
  explicit Out(std::string& s) : s_(s) {}
  // Two blanks per depth level, so depth 2 gives four blanks. The name gets no leading blank; each
  // value method adds its own.
  Out& rec(int depth, const char* name) {
    s_.append(static_cast<size_t>(depth) * 2, ' ');
    s_ += name;
    return *this;
  }
  Out& num(const char* key, uint64_t v) {
    char b[40];
    std::snprintf(b, sizeof(b), " %s=%llu", key, static_cast<unsigned long long>(v));
    s_ += b;
    return *this;
  }
  // This is the signed form, used for EXTRACT values that can be below zero, so that -3 prints as
  // "-3" rather than as a huge unsigned number.
  Out& snum(const char* key, int64_t v) {
    char b[40];
    std::snprintf(b, sizeof(b), " %s=%lld", key, static_cast<long long>(v));
    s_ += b;
    return *this;
  }
  // The value is always padded to eight lowercase hex digits: 0x1A prints as " key=0x0000001a".
  Out& hex(const char* key, uint32_t v) {
    char b[40];
    std::snprintf(b, sizeof(b), " %s=0x%08x", key, v);
    s_ += b;
    return *this;
  }
  // A null text prints as "" just like an empty one. The bytes are copied unchanged, Shift-JIS
  // included.
  Out& text(const char* key, const char* t) {
    s_ += ' ';
    s_ += key;
    s_ += "=\"";
    s_ += t ? t : "";
    s_ += '"';
    return *this;
  }
  // At most 10 entries are read, and the first zero ends the list: {3,7,0,…} prints "[3,7]", and a
  // leading zero prints "[]".
  Out& numbers(const char* key, const uint32_t* n) {
    s_ += ' ';
    s_ += key;
    s_ += "=[";
    for (int i = 0; i < 10 && n[i]; ++i) {
      if (i) s_ += ',';
      s_ += std::to_string(n[i]);
    }
    s_ += ']';
    return *this;
  }
  // The getter gets a zero-filled buffer one byte longer than catslctlen, so the selected
  // characters end in a NUL before text() reads them. The 32-byte table follows as 64 hex digits
  // with no separators; b holds two digits plus the NUL that snprintf writes.
  Out& cat(const CTBFMT_CAT& c) {
    hex("catflg", c.cat_Get_catflg());
    std::vector<unsigned char> sel(c.cat_Get_catslctlen() + 1u);
    c.cat_Get_catslctchr(sel.data());
    text("catslct", reinterpret_cast<const char*>(sel.data()));
    unsigned char all[32];
    c.cat_Get_catalltbl(all);
    s_ += " catall=";
    char b[3];
    for (unsigned char x : all) {
      std::snprintf(b, sizeof(b), "%02x", x);
      s_ += b;
    }
    return *this;
  }
  // Every record line ends in CR LF, including the last one.
  void end() { s_ += "\r\n"; }

 private:
  std::string& s_;
};

// The rectangle line comes at depth 2. Its CHAR records follow in list order by their next
// pointers, each at depth 3 and each with its own category.
void dump_rect(Out& o, CTBFMT_RECT* r) {
  o.rec(2, "RECT").num("no", r->rect_Get_no())
      .num("l", r->rect_Get_leftx()).num("t", r->rect_Get_lefty())
      .num("r", r->rect_Get_rightx()).num("b", r->rect_Get_righty())
      .hex("type", r->rect_Get_type()).num("pp", r->rect_Get_pp())
      .num("filter", r->rect_Get_filter()).num("nr", r->rect_Get_nr())
      .num("rows", r->rect_Get_rows()).num("cols", r->rect_Get_cols())
      .hex("wtafont", r->rect_Get_wtafont()).text("markon", r->rect_Get_constmarkon())
      .hex("markinf1", r->rect_Get_markinf1()).hex("markinf2", r->rect_Get_markinf2())
      .num("charcnt", r->rect_Get_charcnt()).num("charserial", r->rect_Get_charserial())
      .cat(*r->rect_Get_constcharCatp())
      .end();
  for (CTBFMT_CHAR* c = r->rect_Get_charfp(); c; c = c->char_Get_np()) {
    o.rec(3, "CHAR").num("no", c->char_Get_no()).num("fldtype", c->char_Get_fldtype())
        .hex("fldattr", c->char_Get_fldattr()).cat(*c->char_Get_constCatp()).end();
  }
}

// A field's line comes at depth 1. Its optional POST and DCVF records follow at depth 2, each only
// when present, and then its rectangles. This fixed order is what lets two dumps be compared line
// by line.
void dump_field(Out& o, CTBFMT_FIELD* f) {
  o.rec(1, "FIELD").num("no", f->fld_Get_no()).num("seq", f->fld_Get_seq())
      .text("name", f->fld_Get_constname()).num("type", f->fld_Get_type())
      .hex("attr", f->fld_Get_attr()).hex("id", f->fld_Get_id())
      .num("koho", f->fld_Get_koho()).num("thres", f->fld_Get_thres())
      .num("base", f->fld_Get_base()).hex("sts", f->fld_Get_sts())
      .text("opt", f->fld_Get_constopt()).num("markmode", f->fld_Get_markmode())
      .num("markcnt", f->fld_Get_markcnt()).text("markon", f->fld_Get_constmarkon())
      .hex("markform1", f->fld_Get_markform1()).hex("markform2", f->fld_Get_markform2())
      .num("allcols", f->fld_Get_allcols()).num("aino", f->fld_Get_aino())
      .num("rectcnt", f->fld_Get_rectcnt()).num("rectserial", f->fld_Get_rectserial())
      .cat(*f->fld_Get_constCatp())
      .end();
  if (CTBFMT_POST* p = f->fld_Get_postcp()) {
    o.rec(2, "POST").text("chk", p->post_Get_constchk()).text("edit", p->post_Get_constedit())
        .text("calc", p->post_Get_constcalc()).text("func", p->post_Get_constfunc())
        .hex("sts", p->post_Get_sts()).end();
  }
  if (CTBFMT_DCVF* d = f->fld_Get_dcvfcp()) {
    o.rec(2, "DCVF").num("key", d->dcvf_Get_key()).num("udic", d->dcvf_Get_udic())
        .num("lang", d->dcvf_Get_lang()).num("lform", d->dcvf_Get_lform())
        .text("ident", d->dcvf_Get_constident()).end();
  }
  for (CTBFMT_RECT* r = f->fld_Get_rectfp(); r; r = r->rect_Get_np()) dump_rect(o, r);
}

}  // namespace

// The HEAD line comes first at depth 0. The single optional records follow, each only when
// present: BODY, IMG, SHEET, FSHT, EXTRACT, USRPRG, DOCUVANE_PAGE, PMARK. Then the lists CMND,
// FIELD (with its blocks), AI and ERR, each walked through its next pointers.
std::string head_Dump_Tree(CTBFMT_HEAD& h) {
  std::string s;
  Out o(s);
  o.rec(0, "HEAD").num("ver", h.head_Get_fmtver()).num("dnstx", h.head_Get_dnstx())
      .num("dnsty", h.head_Get_dnsty()).hex("sts", h.head_Get_sts())
      .num("fldcnt", h.head_Get_fldcnt()).num("fldserial", h.head_Get_fldserial())
      .num("maxseq", h.head_Get_maxseq()).num("allcols", h.head_Get_allcols())
      .num("aicnt", h.head_Get_aicnt()).num("cmndcnt", h.head_Get_cmndcnt())
      .num("errcnt", h.head_Get_errcnt()).hex("fatal", h.head_Get_fatal())
      .num("textline", h.head_Get_TextLine()).end();
  if (const CTBFMT_BODY* b = h.head_Get_bodycp()) {
    o.rec(1, "BODY").text("title", b->body_Get_consttitle()).end();
  }
  if (const CTBFMT_MODEL* m = h.head_Get_modelcp()) {
    o.rec(1, "IMG").text("src", m->model_Get_constsrc()).end();
  }
  if (const CTBFMT_FTR* t = h.head_Get_ftrcp()) {
    o.rec(1, "SHEET").text("src", t->ftr_Get_constsrc()).end();
  }
  if (const CTBFMT_FSHT* f = h.head_Get_fshtcp()) {
    o.rec(1, "FSHT").num("idrcg", f->fsht_Get_idrcg()).num("pagercg", f->fsht_Get_pagercg())
        .num("idast", f->fsht_Get_idast()).num("pageast", f->fsht_Get_pageast())
        .text("sid", f->fsht_Get_constsid()).num("sidcnt", f->fsht_Get_sidcnt()).end();
  }
  if (const CTBFMT_EXTR* e = h.head_Get_extrcp()) {
    o.rec(1, "EXTRACT").snum("sx", e->extr_Get_sx()).snum("sy", e->extr_Get_sy())
        .snum("skew", e->extr_Get_skew()).num("cnvsx", e->extr_Get_cnvsx())
        .num("cnvsy", e->extr_Get_cnvsy()).num("swdth", e->extr_Get_swdth())
        .num("shigh", e->extr_Get_shigh()).num("markw", e->extr_Get_markw())
        .num("markh", e->extr_Get_markh()).num("lrdist", e->extr_Get_lrdist())
        .num("ubdist", e->extr_Get_ubdist()).num("crtx", e->extr_Get_crtx())
        .num("crty", e->extr_Get_crty()).hex("layout", e->extr_Get_layout())
        .num("cntl", e->extr_Get_cntl()).num("chkwdth", e->extr_Get_chkwdth())
        .num("chkhigh", e->extr_Get_chkhigh()).end();
  }
  if (const CTBFMT_USRPRG* u = h.head_Get_usrprgcp()) {
    o.rec(1, "USRPRG").text("func1", u->usrprg_Get_constfunc1())
        .text("arg1", u->usrprg_Get_constarg1()).text("func2", u->usrprg_Get_constfunc2())
        .text("arg2", u->usrprg_Get_constarg2()).text("func3", u->usrprg_Get_constfunc3())
        .text("arg3", u->usrprg_Get_constarg3()).end();
  }
  if (const CTBFMT_DCVP* d = h.head_Get_dcvpcp()) {
    o.rec(1, "DOCUVANE_PAGE").text("keyword", d->dcvp_Get_constkeyword()).end();
  }
  if (const CTBFMT_PMARK* p = h.head_Get_pmarkcp()) {
    o.rec(1, "PMARK").hex("form1", p->pmark_Get_form1()).end();
  }
  for (CTBFMT_CMND* c = h.head_Get_cmndfcp(); c; c = c->cmnd_Get_np()) {
    o.rec(1, "CMND").num("no", c->cmnd_Get_no()).text("order", c->cmnd_Get_constorder()).end();
  }
  for (CTBFMT_FIELD* f = h.head_Get_fieldfcp(); f; f = f->fld_Get_np()) dump_field(o, f);
  for (CTBFMT_AI* a = h.head_Get_aifcp(); a; a = a->ai_Get_np()) {
    // The arrays are zero-filled, so numbers() stops at the first entry a getter left unused. The
    // eleventh slot is never printed.
    uint32_t zip[11] = {}, yomi[11] = {}, knj[11] = {};
    a->ai_Get_zipno(zip);
    a->ai_Get_yomino(yomi);
    a->ai_Get_knjno(knj);
    // Each buffer is length + 1 NUL bytes, so the copied text is NUL-terminated and c_str() stops
    // at its end.
    std::string zt(a->ai_Get_ziplen() + 1u, '\0'), yt(a->ai_Get_yomilen() + 1u, '\0'),
        kt(a->ai_Get_knjlen() + 1u, '\0');
    a->ai_Get_zip(reinterpret_cast<unsigned char*>(zt.data()));
    a->ai_Get_yomi(reinterpret_cast<unsigned char*>(yt.data()));
    a->ai_Get_knj(reinterpret_cast<unsigned char*>(kt.data()));
    o.rec(1, "AI").num("no", a->ai_Get_no()).text("name", a->ai_Get_constname())
        .num("type", a->ai_Get_type()).num("dcs", a->ai_Get_dcs())
        .text("zip", zt.c_str()).numbers("zipno", zip)
        .text("yomi", yt.c_str()).numbers("yomino", yomi)
        .text("knj", kt.c_str()).numbers("knjno", knj)
        .text("prsdic", a->ai_Get_constprsdic()).end();
  }
  // The code is cast to unsigned, so a negative code prints as eight hex digits: -1 gives
  // 0xffffffff.
  for (const CTBFMT_ERR* e = h.head_Get_errfcp(); e; e = e->err_Get_np()) {
    o.rec(1, "ERR").num("line", e->err_Get_TextLine())
        .hex("code", static_cast<uint32_t>(e->err_Get_code()))
        .text("name", e->err_Get_constname()).end();
  }
  return s;
}

}  // namespace tbreader
