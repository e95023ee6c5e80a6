// The certification callbacks over a definition: the certification library
// learns a definition's fields only through these three, registered with
// PPR_init and a CTBFMT_HEAD pointer as their context word.
//
//   PPA_getlist     the field names
//   PPA_getailist   the fields linked by knowledge records
//   PPA_getfield    one field's columns, keyword and category text
//
// The records they fill have fixed slots (34-byte names, a 257-byte category
// text); every copy into a slot is bounded and ends at a whole character.
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "templex/reader/tbtables.h"
#include "templex/writer/tbwriter.h"

namespace tbwriter {
namespace {

using tbreader::CTBFMT_ATRWORD;
using tbreader::CTBFMT_VALWORD;

constexpr long kNull = -9;
constexpr long kTooSmall = -2;
constexpr long kNoField = -1;

bool is_lead(unsigned char c) { return plat::sjis_lead(c); }

// The length of the longest prefix of `text` within `most` bytes that ends at
// a whole character (a double-byte character is never split).
size_t whole_chars(std::string_view text, size_t most) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t w = is_lead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    if (i + w > most) break;
    i += w;
  }
  return i;
}

// Copies `text` into a slot of `slot` bytes, cut at a whole character, with
// its NUL.
void copy_slot(char* dst, size_t slot, std::string_view text) {
  const size_t n = whole_chars(text, slot - 1);
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

std::span<const CTBFMT_VALWORD> keywords_of(int tag, std::string_view attr) {
  const auto& t = tbreader::tb_tagwords()[static_cast<size_t>(tag)];
  for (const CTBFMT_ATRWORD& a : tbreader::tb_atrwords().subspan(t.atrindex, t.atrcnt)) {
    if (std::string_view(a.name, a.namelen) == attr && a.valindex >= 0)
      return tbreader::tb_valwords().subspan(static_cast<size_t>(a.valindex), a.valcnt);
  }
  return {};
}

// The first keyword of the list whose value shares a bit with `value`.
std::string_view first_sharing(std::span<const CTBFMT_VALWORD> list, uint32_t value) {
  for (const CTBFMT_VALWORD& v : list) {
    if (v.value & value) return {v.name, v.namelen};
  }
  return {};
}

// The category set the certification library sees for a field: the field's
// own set wherever a rectangle reads with it (or when there are no
// rectangles), joined with the sets of every character record.
CTBFMT_CAT field_category(const CTBFMT_FIELD& f) {
  CTBFMT_CAT a;
  CTBFMT_CAT b;
  const CTBFMT_RECT* r = f.fld_Get_rectfp();
  if (!r) a = *f.fld_Get_constCatp();
  for (; r; r = r->rect_Get_np()) {
    if (!r->rect_Get_charfp()) {
      a = *f.fld_Get_constCatp();
      continue;
    }
    for (const CTBFMT_CHAR* c = r->rect_Get_charfp(); c; c = c->char_Get_np())
      b |= *c->char_Get_constCatp();
  }
  return a | b;
}

// The category text: the keywords whose low 16 bits share a bit with the
// flags, then the selected characters in brackets, within `slot` bytes with
// the NUL. Characters that do not fit are left out; the bracket still closes.
void category_text(const CTBFMT_CAT& cat, char* dst, size_t slot) {
  std::string text;
  for (const CTBFMT_VALWORD& v : keywords_of(tbreader::kField, "CAT")) {
    if (!((v.value & 0xFFFFu) & cat.cat_Get_catflg())) continue;
    if (!text.empty()) text += ':';
    text.append(v.name, v.namelen);
  }
  const uint32_t len = cat.cat_Get_catslctlen();
  if (len != 0) {
    std::string chars(len + 1, '\0');
    cat.cat_Get_catslctchr(reinterpret_cast<unsigned char*>(chars.data()));
    chars.resize(len);
    if (!text.empty()) text += ':';
    // Room for the characters between '[' and ']' and the NUL.
    const size_t room = slot > text.size() + 3 ? slot - text.size() - 3 : 0;
    size_t keep = 0;
    while (keep < chars.size()) {
      // A half-width kana followed by its voiced or semi-voiced mark is one
      // character; the lone marks come first in the text and stand alone.
      const unsigned char c = static_cast<unsigned char>(chars[keep]);
      size_t w = 1;
      if (keep + 1 < chars.size() && c != 0xDE && c != 0xDF) {
        const unsigned char m = static_cast<unsigned char>(chars[keep + 1]);
        if (m == 0xDE || m == 0xDF) w = 2;
      }
      if (keep + w > room) break;
      keep += w;
    }
    if (room > 0 || keep > 0) {
      text += '[';
      text.append(chars, 0, keep);
      text += ']';
    } else if (!text.empty() && text.back() == ':') {
      text.pop_back();
    }
  }
  copy_slot(dst, slot, text);
}

}  // namespace

long PPA_getlist(void* context, long* count, char** names, long capacity, char* buffer,
                 unsigned int size) {
  auto* head = static_cast<CTBFMT_HEAD*>(context);
  if (!head || !count || !names || !buffer) return kNull;
  *count = 0;
  uint64_t used = 0;
  long stored = 0;
  for (const CTBFMT_FIELD* f = head->head_Get_fieldfcp(); f; f = f->fld_Get_np()) {
    const uint64_t need = static_cast<uint64_t>(f->fld_Get_constname().GetLength()) + 1;
    if (used + need > size || stored >= capacity) return kTooSmall;
    char* place = buffer + used;
    std::memcpy(place, static_cast<const char*>(f->fld_Get_constname()), need);
    names[stored++] = place;
    used += need;
  }
  *count = stored;
  return 0;
}

long PPA_getailist(void* context, PPA_AILIST* entries, long* count, long capacity) {
  auto* head = static_cast<CTBFMT_HEAD*>(context);
  if (!head || !entries || !count) return kNull;
  long taken = 0;
  long left = capacity;
  for (const CTBFMT_AI* ai = head->head_Get_aifcp(); ai; ai = ai->ai_Get_np()) {
    uint32_t numbers[3][10] = {};
    const uint16_t counts[3] = {ai->ai_Get_zipFLDcnt(), ai->ai_Get_yomiFLDcnt(),
                                ai->ai_Get_knjFLDcnt()};
    ai->ai_Get_zipno(numbers[0]);
    ai->ai_Get_yomino(numbers[1]);
    ai->ai_Get_knjno(numbers[2]);
    static constexpr uint16_t kMost[3] = {3, 5, 10};
    for (int g = 0; g < 3; ++g) {
      const uint16_t n = counts[g] > kMost[g] ? kMost[g] : counts[g];
      for (uint16_t i = 0; i < n; ++i) {
        if (left <= 0) return kTooSmall;
        PPA_AILIST& e = entries[taken];
        if (const CTBFMT_FIELD* f = head->head_field_searchNO(numbers[g][i])) {
          e.count = i == 0 ? n : 0;
          const String& name = f->fld_Get_constname();
          copy_slot(e.name, sizeof e.name, {static_cast<const char*>(name), name.GetLength()});
        }
        ++taken;
        --left;
      }
    }
  }
  *count = taken;
  return 0;
}

long PPA_getfield(void* context, char* name, PPR_RCGFLD* field) {
  auto* head = static_cast<CTBFMT_HEAD*>(context);
  if (!head || !name || !field) return kNull;
  const CTBFMT_FIELD* f = head->head_field_search(static_cast<const char*>(name));
  if (!f) return kNoField;
  field->columns = f->fld_Get_allcols();
  const uint16_t type = f->fld_Get_type();
  std::string_view keyword;
  if (type & tbf::RECOG) {
    keyword = first_sharing(keywords_of(tbreader::kField, "RCG_TYPE"), f->fld_Get_attr());
  } else {
    keyword = first_sharing(keywords_of(tbreader::kField, "TYPE"), type);
  }
  copy_slot(field->keyword, sizeof field->keyword, keyword);
  field->data[0] = '\0';
  if (type == tbf::MARK) {
    field->category[0] = '\0';
    return 0;
  }
  if (type == tbf::IMAGE) return 0;
  category_text(field_category(*f), field->category, sizeof field->category);
  return 0;
}

}  // namespace tbwriter
