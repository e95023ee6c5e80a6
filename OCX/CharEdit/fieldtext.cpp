// CFieldText (fieldtext.h).
#include "OCX/CharEdit/fieldtext.h"

#include "platform/text.h"

bool CFieldText::IsDoubleAt(std::string_view text, size_t i) {
  // The last byte can never start a two-byte character, because no trail byte follows it.
  if (i + 1 >= text.size()) return false;
  return plat::sjis_lead(static_cast<uint8_t>(text[i])) && plat::sjis_trail(static_cast<uint8_t>(text[i + 1]));
}

unsigned CFieldText::CodeOf(const char* bytes) {
  // For example, bytes 0x82 0x60 give 0x8260.
  return (static_cast<unsigned>(static_cast<uint8_t>(bytes[0])) << 8) | static_cast<uint8_t>(bytes[1]);
}

int CFieldText::Widen(std::string& text) {
  if (text.empty()) return 0;
  std::string out;
  out.reserve(text.size() * 2);
  int count = 0;
  for (size_t i = 0; i < text.size(); ++count) {
    if (IsDoubleAt(text, i)) {
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    const unsigned c = static_cast<uint8_t>(text[i]);
    // Only printable ASCII and 0xA1-0xDF are passed to mbbtombc. Any other single byte stays equal
    // to itself, so the whole widening fails with -1, and `text` is untouched because `out` is
    // dropped.
    const bool has_form = (c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c <= 0xDF);
    const unsigned wide = has_form ? plat::mbbtombc(c) : c;
    if (wide == c) return -1;
    out.push_back(static_cast<char>(wide >> 8));
    out.push_back(static_cast<char>(wide & 0xFF));
    ++i;
  }
  text = std::move(out);
  return count;
}

void CFieldText::Set(std::string_view text) {
  text_.assign(text);
  widened_ = text_;
  const int n = Widen(widened_);
  offsets_.clear();
  // This covers both the empty and the unwidenable text. offsets_ keeps one entry 0, so
  // GetOffset(0) and GetIndex still have something to read.
  if (n <= 0) {
    count_ = 0;
    text_.clear();
    widened_.clear();
    offsets_.push_back(0);
    return;
  }
  count_ = n;
  offsets_.reserve(static_cast<size_t>(n) + 1);
  // The offsets are taken over the original text, not the widened one: one per character plus the
  // end, which makes count_ + 1 entries.
  for (size_t i = 0; i < text_.size();) {
    offsets_.push_back(static_cast<int>(i));
    i += IsDoubleAt(text_, i) ? 2 : 1;
  }
  offsets_.push_back(static_cast<int>(text_.size()));
}

int CFieldText::GetOffset(int n) const {
  if (n < 0 || n > count_) return 0;
  return offsets_[static_cast<size_t>(n)];
}

// An offset inside a two-byte character maps to the next character: offsets {0, 2, 3} and byte 1
// give 1. An offset past the end gives 0.
int CFieldText::GetIndex(int byteOffset) const {
  if (byteOffset < 0) return 0;
  for (int n = 0; n <= count_; ++n) {
    if (offsets_[static_cast<size_t>(n)] >= byteOffset) return n;
  }
  return 0;
}
