// The result writers: WriteString (result text) and WriteStream (the packed
// form) of every element.
//
// Text: one element per line, lines ended by a line feed. A coded value is
// written as the first keyword of its table that shares a bit with it; an
// attribute whose value has no keyword is left out, so that what is written
// can always be read again. Sixteen-bit numbers are written as the unsigned
// values they were read as.
//
// Packed form (little-endian): "OPALITH", "PACKEDRR", 16 zero bytes, then
// one record per element, each {u32 length word, u16 kind, ...}; strings are
// {u16 byte count, bytes}. The record layouts are written out beside each
// writer below. The length words are those of the interface, which for
// PAGE, FIELD and CHAR records differ from the record's size.
#include <cstring>
#include <string>

#include "common/resultdoc/resultdoc.h"
#include "platform/text.h"
#include "OCX/RRLIB/rr_internal.h"

struct RRWrite {
  // ---- text ----------------------------------------------------------------
  // Where a text written in pieces goes (CRcgResult::WriteText); null in the
  // writers that keep the text whole.
  struct Pieces {
    long (*put)(const char* data, size_t size, void* context);
    void* context;
    long stopped = 0;  // what `put` answered when it asked to stop
  };
  static constexpr size_t kPiece = 65536;
  // After an element: a text grown past a piece's size is handed on (or,
  // once the receiver has stopped, dropped), so that it never holds more
  // than a piece and one element.
  static void piece(std::string& out, Pieces* pieces) {
    if (pieces == nullptr || out.size() < kPiece) return;
    if (pieces->stopped == 0) pieces->stopped = pieces->put(out.data(), out.size(), pieces->context);
    out.clear();
  }

  // The keyword of a coded value, or null when it has none.
  static const char* keyword_of(const STRSET* set, uint32_t value) {
    const STRSET* row = rrlib::keyword_for(set, value);
    return row != nullptr ? row->str : nullptr;
  }
  static void keyword(std::string& out, const char* attribute, const STRSET* set, uint32_t value) {
    const char* word = keyword_of(set, value);
    if (word == nullptr) return;
    out += attribute;
    out += word;
  }
  static void quoted(std::string& out, const char* attribute, const String& value) {
    resultdoc::quoted(out, attribute, static_cast<const char*>(value));
  }
  // Coordinates are written as the unsigned words they were read as.
  static void rect(std::string& out, const int16_t* v) {
    resultdoc::box(out, static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]), static_cast<uint16_t>(v[2]),
                   static_cast<uint16_t>(v[3]));
  }

  static void text(const CRRDocument& doc, std::string& out) {
    resultdoc::document_line(out, doc.m_spec >> 8, doc.m_spec & 0xFFu);
  }

  static void text(const CRRClass& cls, std::string& out) {
    const char* sid = cls.GetSid()->GetLength() != 0 ? static_cast<const char*>(*cls.GetSid()) : nullptr;
    resultdoc::class_line(out, static_cast<const char*>(*cls.GetLabel()), sid, cls.GetAssumed() != 0);
  }

  static void text(const CRRAi& ai, std::string& out) {
    quoted(out, "<AI NAME=", ai.m_name);
    keyword(out, " TYPE=", rrlib::kAiType, ai.m_type);
    if (ai.m_type & 0x20) quoted(out, " DICT=", ai.m_dict);
    if (ai.m_zip.GetLength() != 0) quoted(out, " ZIP=", ai.m_zip);
    if (ai.m_yomi.GetLength() != 0) quoted(out, " YOMI=", ai.m_yomi);
    if (ai.m_kanji.GetLength() != 0) quoted(out, " KANJI=", ai.m_kanji);
    out += ">\n";
  }

  // A check that was switched off keeps its MUKO=TRUE even when its text is
  // empty, so a rewrite loses nothing; an empty check that is on says
  // nothing and is left out.
  static void text(const CRRPost& post, std::string& out) {
    if (post.m_script.GetLength() == 0 && post.m_sw != -1) return;
    resultdoc::post_line(out, static_cast<const char*>(post.m_script), post.m_sw == -1, "\n");
  }

  // A candidate as the two bytes of an S_JIS element: a one-byte code is
  // widened to its full-width form, and a code that has no byte form that
  // the text can carry becomes the full-width '?': a zero byte, or a first
  // byte that cannot lead a two-byte character followed by ']', which the
  // reader takes for a one-byte code and its closing bracket.
  static uint16_t sjis_code(uint16_t code) {
    if (code < 0x100) code = static_cast<uint16_t>(plat::mbbtombc(code));
    const auto hi = static_cast<uint8_t>(code >> 8), lo = static_cast<uint8_t>(code);
    if (hi == 0 || lo == 0 || (lo == ']' && !plat::sjis_lead(hi))) return 0x8148;
    return code;
  }

  static void text(const CRRChar& ch, std::string& out) {
    std::string cat;
    for (const STRSET* row = rrlib::kCategory; row->str != nullptr; ++row) {
      if ((row->value & ch.m_catflag) == 0) continue;
      if (!cat.empty()) cat += ':';
      cat += row->str;
    }
    if (ch.GetCatStr()->GetLength() != 0) {
      cat += '[';
      cat += static_cast<const char*>(*ch.GetCatStr());
      cat += ']';
    }
    const int count = ch.m_candcount < 0 ? 0 : ch.m_candcount;
    // One-byte candidates read under JIS8 go back as JIS8, so that they come
    // back unchanged; anything else is written as S_JIS.
    bool jis8 = ch.m_code == rrlib::kCodeJis8;
    for (int i = 0; i < count && jis8; ++i) jis8 = ch.m_cand[i] != 0 && ch.m_cand[i] < 0x100;
    // Only a rejected or failed character says its status.
    const char* status = ch.m_status == 1 ? "REJECT" : ch.m_status == 2 ? "LOGERR" : nullptr;
    resultdoc::char_open(out, static_cast<uint16_t>(ch.m_l), static_cast<uint16_t>(ch.m_r),
                         static_cast<uint16_t>(ch.m_u), static_cast<uint16_t>(ch.m_d), status,
                         cat.empty() ? nullptr : cat.c_str(), jis8);
    out += ' ';
    for (int i = 0; i < count; ++i)
      resultdoc::candidate(out, jis8 ? ch.m_cand[i] : sjis_code(ch.m_cand[i]), jis8, ch.m_diff[i]);
    out += "</CHAR>\n";
  }

  static void text(const CRRMark& mark, std::string& out) {
    resultdoc::mark_line(out, {static_cast<uint16_t>(mark.m_l), static_cast<uint16_t>(mark.m_r),
                               static_cast<uint16_t>(mark.m_u), static_cast<uint16_t>(mark.m_d),
                               mark.m_status != 0 ? keyword_of(rrlib::kStatus, mark.m_status) : nullptr,
                               mark.m_code == rrlib::kCodeJis8, static_cast<const char*>(mark.m_markstr),
                               mark.m_check != 0});
  }

  static void text(const CRRField& f, std::string& out, Pieces* pieces = nullptr) {
    resultdoc::field_open(out, static_cast<const char*>(f.m_name), static_cast<uint16_t>(f.m_seq));
    keyword(out, " TYPE=", rrlib::kFieldType, f.m_type2);
    if (f.m_type1 & 0x80) out += " ID=SID ";
    if (f.m_type2 & 2) {
      keyword(out, " MARK_TYPE=", rrlib::kMarkType, f.m_type3 & 0xFFu);
      if ((f.m_type3 >> 8) != 0) resultdoc::number(out, " MARK_COUNT=", f.m_type3 >> 8);
    }
    const uint32_t img = rrlib::written_value(rrlib::kImgType, f.m_type3);
    if (f.m_type2 & 4) {
      keyword(out, " IMG_TYPE=", rrlib::kImgType, f.m_type3);
      if (img == rrlib::kImgBmp || img == rrlib::kImgTiff) quoted(out, " SRC=", f.m_imagepath);
    }
    if (f.m_option.GetLength() != 0) {
      out += " OPT=";
      out += static_cast<const char*>(f.m_option);
    }
    if (f.m_status != 0) keyword(out, " STATUS=", rrlib::kStatus, f.m_status);
    if (RREdit::is_xy4(f)) {
      const auto word = [&](int i) -> int64_t { return static_cast<uint16_t>(f.m_xy[i]); };
      resultdoc::corners(out, {word(0), word(1), word(2), word(3)}, {word(4), word(5), word(6), word(7)});
    } else {
      rect(out, f.m_xy);
    }
    out += ">\n";
    if (f.m_type2 & 1) {
      chars(f, out, pieces);
    } else if (f.m_type2 & 2) {
      for (int i = 0; i <= f.m_marks.GetTail(); ++i) {
        if (const CRRMark* mark = f.m_marks.GetAt(i)) text(*mark, out);
        piece(out, pieces);
      }
      // A mark field read with the character fields carries its marks as
      // characters; they are kept and written back.
      chars(f, out, pieces);
    } else {
      // Characters of other fields (an image field's) are kept as well.
      chars(f, out, pieces);
    }
    text(f.m_post, out);
    out += "</FIELD>\n";
  }

  static void chars(const CRRField& f, std::string& out, Pieces* pieces) {
    for (int i = 0; i <= f.m_chars.GetTail(); ++i) {
      if (const CRRChar* ch = f.m_chars.GetAt(i)) text(*ch, out);
      piece(out, pieces);
    }
  }

  static void text(const CRRPage& page, std::string& out, Pieces* pieces = nullptr) {
    if (page.GetNumbering()->GetLength() != 0) {
      quoted(out, "<PAGE NUMBERING=", *page.GetNumbering());
      out += ">\n";
    } else {
      out += "<PAGE>\n";
    }
    text(page.m_class, out);
    for (int i = 0; i <= page.m_ais.GetTail(); ++i) {
      if (const CRRAi* ai = page.m_ais.GetAt(i)) text(*ai, out);
      piece(out, pieces);
    }
    for (int i = 0; i <= page.m_fields.GetTail(); ++i) {
      if (const CRRField* field = page.m_fields.GetAt(i)) text(*field, out, pieces);
      piece(out, pieces);
    }
    out += "</PAGE>\n";
  }

  static void text(const CRcgResult& result, std::string& out, Pieces* pieces = nullptr) {
    text(result.m_document, out);
    for (int i = 0; i <= result.m_pages.GetTail(); ++i) {
      if (const CRRPage* page = result.m_pages.GetAt(i)) text(*page, out, pieces);
      piece(out, pieces);
    }
  }

  // ---- packed ------------------------------------------------------------------
  // The buffer being written and whether an append failed (memory ran out):
  // the writer goes on, and WriteStream then answers -1.
  struct Packed {
    Bstring& buffer;
    bool failed = false;
    void add(const void* bytes, unsigned int count) {
      if (buffer.Add(bytes, count) != 0) failed = true;
    }
  };
  template <class E>
  static long write_packed(const E& element, Bstring& out) {
    Packed p{out};
    packed(element, p);
    return p.failed ? -1 : 0;
  }
  static void u8(Packed& out, uint8_t v) { out.add(&v, 1); }
  static void u16(Packed& out, uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    out.add(b, 2);
  }
  static void u32(Packed& out, uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    out.add(b, 4);
  }
  // A string's byte count, as its 16-bit count word holds it.
  static uint32_t slen(const String& s) { return s.GetLength() > 0xFFFF ? 0xFFFF : s.GetLength(); }
  static void str(Packed& out, const String& s) {
    const uint32_t n = slen(s);
    u16(out, static_cast<uint16_t>(n));
    out.add(static_cast<const char*>(s), n);
  }

  // 0 u32 20 | 4 u16 1 | 6 u16 type | 8 u8 major | 9 u8 minor | 10 8 zero | 18 u16 reserved
  static void packed(const CRRDocument& doc, Packed& out) {
    u32(out, 20);
    u16(out, rrlib::kTagDocument);
    u16(out, doc.m_type);
    u8(out, static_cast<uint8_t>(doc.m_spec >> 8));
    u8(out, static_cast<uint8_t>(doc.m_spec));
    out.add(nullptr, 10);
  }

  // 0 u32 n+16 | 4 u16 2 | 6 u16 reserved | 8 u32 n | 12 numbering bytes
  static void packed(const CRRPage& page, Packed& out) {
    const String& numbering = *page.GetNumbering();
    const uint32_t n = numbering.GetLength();
    u32(out, n + 16);
    u16(out, rrlib::kTagPage);
    u16(out, 0);
    u32(out, n);
    out.add(static_cast<const char*>(numbering), n);
    packed(page.m_class, out);
    for (int i = 0; i <= page.m_ais.GetTail(); ++i) {
      if (const CRRAi* ai = page.m_ais.GetAt(i)) packed(*ai, out);
    }
    for (int i = 0; i <= page.m_fields.GetTail(); ++i) {
      if (const CRRField* field = page.m_fields.GetAt(i)) packed(*field, out);
    }
  }

  // 0 u32 12+label+sid | 4 u16 0x12 | 6 u16 0 | 8 LABEL | SID
  static void packed(const CRRClass& cls, Packed& out) {
    u32(out, 12 + slen(*cls.GetLabel()) + slen(*cls.GetSid()));
    u16(out, rrlib::kTagClass);
    u16(out, 0);
    str(out, *cls.GetLabel());
    str(out, *cls.GetSid());
  }

  // 0 u32 18+lengths | 4 u16 0x11 | 6 u16 type | 8 NAME | DICT | ZIP | YOMI | KANJI
  static void packed(const CRRAi& ai, Packed& out) {
    u32(out, 18 + slen(ai.m_name) + slen(ai.m_dict) + slen(ai.m_zip) + slen(ai.m_yomi) + slen(ai.m_kanji));
    u16(out, rrlib::kTagAi);
    u16(out, ai.m_type);
    str(out, ai.m_name);
    str(out, ai.m_dict);
    str(out, ai.m_zip);
    str(out, ai.m_yomi);
    str(out, ai.m_kanji);
  }

  // 0 u32 40+name+opt+image | 4 u16 0x14 | 6 i16 SEQ | 8 u16 status | 10 u8 id flags | 11 u8 type
  // | 12 u16 image type (or mark type, mark count) | 14 8 x i16 coordinates | 30 u16 reserved
  // | 32 u32 count | 36 u8 0 | 37 3 reserved | 40 NAME | OPT | u32 image length | image
  // followed by the CHAR records, the MARK records and the POST record.
  static void packed(const CRRField& f, Packed& out) {
    const uint32_t image = f.m_image.GetLength();
    u32(out, 40 + slen(f.m_name) + slen(f.m_option) + image);
    u16(out, rrlib::kTagField);
    u16(out, static_cast<uint16_t>(f.m_seq));
    u16(out, f.m_status);
    u8(out, f.m_type1);
    u8(out, f.m_type2);
    u16(out, f.m_type3);
    for (int16_t v : f.m_xy) u16(out, static_cast<uint16_t>(v));
    u16(out, 0);
    u32(out, static_cast<uint32_t>(f.m_count));
    out.add(nullptr, 4);
    str(out, f.m_name);
    str(out, f.m_option);
    u32(out, image);
    out.add(f.m_image.GetString(), image);
    for (int i = 0; i <= f.m_chars.GetTail(); ++i) {
      if (const CRRChar* ch = f.m_chars.GetAt(i)) packed(*ch, out);
    }
    for (int i = 0; i <= f.m_marks.GetTail(); ++i) {
      if (const CRRMark* mark = f.m_marks.GetAt(i)) packed(*mark, out);
    }
    packed(f.m_post, out);
  }

  // 0 u32 24+cat+4*count | 4 u16 0x21 | 6 4 x i16 L R U D | 14 u16 code set | 16 u8 status
  // | 17 u8 count | 18 u16 reserved | 20 u32 flags | 24 category text | count x {u16 code, u16 diff}
  static void packed(const CRRChar& ch, Packed& out) {
    const int count = ch.m_candcount < 0 ? 0 : ch.m_candcount;
    u32(out, 24 + slen(*ch.GetCatStr()) + 4 * static_cast<uint32_t>(count));
    u16(out, rrlib::kTagChar);
    u16(out, static_cast<uint16_t>(ch.m_l));
    u16(out, static_cast<uint16_t>(ch.m_r));
    u16(out, static_cast<uint16_t>(ch.m_u));
    u16(out, static_cast<uint16_t>(ch.m_d));
    u16(out, ch.m_code);
    u8(out, ch.m_status);
    u8(out, static_cast<uint8_t>(count));
    u16(out, 0);
    u32(out, ch.m_catflag);
    str(out, *ch.GetCatStr());
    for (int i = 0; i < count; ++i) {
      u16(out, ch.m_cand[i]);
      u16(out, ch.m_diff[i]);
    }
  }

  // 0 u32 22+n | 4 u16 0x22 | 6 4 x i16 L R U D | 14 u16 code set | 16 u8 status | 17 u8 checked
  // | 18 u16 reserved | 20 mark string
  static void packed(const CRRMark& mark, Packed& out) {
    u32(out, 22 + slen(mark.m_markstr));
    u16(out, rrlib::kTagMark);
    u16(out, static_cast<uint16_t>(mark.m_l));
    u16(out, static_cast<uint16_t>(mark.m_r));
    u16(out, static_cast<uint16_t>(mark.m_u));
    u16(out, static_cast<uint16_t>(mark.m_d));
    u16(out, mark.m_code);
    u8(out, mark.m_status);
    u8(out, mark.m_check);
    u16(out, 0);
    str(out, mark.m_markstr);
  }

  // 0 u32 10+n | 4 u16 0x24 | 6 i16 switch | 8 script
  static void packed(const CRRPost& post, Packed& out) {
    u32(out, 10 + slen(post.m_script));
    u16(out, rrlib::kTagPost);
    u16(out, static_cast<uint16_t>(post.m_sw));
    str(out, post.m_script);
  }

  // 0 "OPALITH" | 7 "PACKEDRR" | 15 16 zero | 31 DOCUMENT record, then the pages
  static void packed(const CRcgResult& result, Packed& out) {
    out.add("OPALITH", 7);
    out.add("PACKEDRR", 8);
    out.add(nullptr, 16);
    packed(result.m_document, out);
    for (int i = 0; i <= result.m_pages.GetTail(); ++i) {
      if (const CRRPage* page = result.m_pages.GetAt(i)) packed(*page, out);
    }
  }

  template <class E>
  static long append_text(const E& element, String* out) {
    std::string s;
    text(element, s);
    *out += s.c_str();
    return 0;
  }
};

long CRcgResult::WriteString(String* out) {
  std::string s;
  RRWrite::text(*this, s);
  *out = s.c_str();
  return 0;
}
long CRcgResult::WriteText(long (*put)(const char* data, size_t size, void* context), void* context) {
  if (put == nullptr) return -1;
  RRWrite::Pieces pieces{put, context};
  std::string s;
  RRWrite::text(*this, s, &pieces);
  if (pieces.stopped == 0 && !s.empty()) pieces.stopped = put(s.data(), s.size(), context);
  return pieces.stopped;
}
long CRRDocument::WriteString(String* out) { return RRWrite::append_text(*this, out); }
long CRRPage::WriteString(String* out) { return RRWrite::append_text(*this, out); }
long CRRClass::WriteString(String* out) { return RRWrite::append_text(*this, out); }
long CRRAi::WriteString(String* out) { return RRWrite::append_text(*this, out); }
long CRRField::WriteString(String* out) { return RRWrite::append_text(*this, out); }
long CRRChar::WriteString(String* out) { return RRWrite::append_text(*this, out); }
long CRRMark::WriteString(String* out) { return RRWrite::append_text(*this, out); }
long CRRPost::WriteString(String* out) { return RRWrite::append_text(*this, out); }

// A record that could not be appended (memory ran out) makes the result -1;
// the buffer then lacks it and must not be used.
long CRcgResult::WriteStream(Bstring* out) {
  out->Clear();
  return RRWrite::write_packed(*this, *out);
}
long CRRDocument::WriteStream(Bstring* out) { return RRWrite::write_packed(*this, *out); }
long CRRPage::WriteStream(Bstring* out) { return RRWrite::write_packed(*this, *out); }
long CRRClass::WriteStream(Bstring* out) { return RRWrite::write_packed(*this, *out); }
long CRRAi::WriteStream(Bstring* out) { return RRWrite::write_packed(*this, *out); }
long CRRField::WriteStream(Bstring* out) { return RRWrite::write_packed(*this, *out); }
long CRRChar::WriteStream(Bstring* out) { return RRWrite::write_packed(*this, *out); }
long CRRMark::WriteStream(Bstring* out) { return RRWrite::write_packed(*this, *out); }
long CRRPost::WriteStream(Bstring* out) { return RRWrite::write_packed(*this, *out); }
