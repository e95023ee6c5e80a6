// CFieldText: the characters of one Shift-JIS text, with the byte offset of
// each, and the full-width form of a text. The correction control builds one
// over a text whenever it must turn a byte offset of its edit window into a
// character index of the field, or the other way round.
#pragma once
#include <string>
#include <string_view>
#include <vector>

class CFieldText {
 public:
  CFieldText() { Set(""); }
  explicit CFieldText(std::string_view text) { Set(text); }

  // Keeps `text` and counts its characters through the widened copy: a text
  // that cannot be widened (a one-byte character without a full-width form)
  // counts 0 characters and leaves both strings empty.
  void Set(std::string_view text);
  int GetCount() const { return count_; }
  // The byte offset of character n (0 <= n <= count); 0 outside that range.
  int GetOffset(int n) const;
  // The first character whose offset is at least `byteOffset`; 0 for a
  // negative offset or when there is none.
  int GetIndex(int byteOffset) const;

  // Replaces `text` by its full-width form and answers its character count;
  // 0 for an empty text; -1 with `text` unchanged when a one-byte character
  // has no full-width form.
  static int Widen(std::string& text);
  // The 16-bit code of a two-byte character, first byte high.
  static unsigned CodeOf(const char* bytes);
  // Does a two-byte character start at `i` of `text`?
  static bool IsDoubleAt(std::string_view text, size_t i);

  const std::string& text() const { return text_; }
  const std::string& widened() const { return widened_; }

 private:
  std::string text_;
  std::string widened_;
  int count_ = 0;
  std::vector<int> offsets_;
};
