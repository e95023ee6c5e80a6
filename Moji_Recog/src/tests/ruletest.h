// Test support for rule programs: a program assembled from text and held
// in a context as the A1 and A2 members are, and CCBs whose prepared
// image is a drawing or a rendered glyph.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/fldfmt.h"
#include "testkit/bitdraw.h"
#include "tools/ruleasm/ruleasm.h"

namespace gctest {

// A context holding one rule program: its members sit behind 32 header
// bytes, as mapped members do, and the slots' sizes are the files' sizes.
class RuleContext {
 public:
  RuleContext() { std::memset(static_cast<void*>(&dic_), 0, sizeof dic_); }
  explicit RuleContext(const std::string& text) : RuleContext() { assemble(text); }

  void assemble(const std::string& text) {
    std::string error;
    ruleasm::RuleProgram p;
    ASSERT_TRUE(ruleasm::rule_assemble(text, &p, &error)) << error << "\n" << text;
    set(ruleasm::rule_program_payload(p), ruleasm::rule_leaf_payload(p));
  }
  void set(const std::vector<uint8_t>& program, const std::vector<uint8_t>& leaves) {
    a1_.assign(glyphcore::kDicHeaderSize, 0);
    a1_.insert(a1_.end(), program.begin(), program.end());
    a2_.assign(glyphcore::kDicHeaderSize, 0);
    a2_.insert(a2_.end(), leaves.begin(), leaves.end());
    dic_.a1 = a1_.data() + glyphcore::kDicHeaderSize;
    dic_.a2 = a2_.data() + glyphcore::kDicHeaderSize;
    dic_.map[1] = {a1_.data(), nullptr, nullptr, static_cast<uint32_t>(a1_.size())};
    dic_.map[2] = {a2_.data(), nullptr, nullptr, static_cast<uint32_t>(a2_.size())};
  }
  DIC_LIST* dic() { return &dic_; }
  std::span<const uint8_t> program() const { return {a1_.data() + 32, a1_.size() - 32}; }
  std::span<const uint8_t> leaves() const { return {a2_.data() + 32, a2_.size() - 32}; }

 private:
  DIC_LIST dic_;
  std::vector<uint8_t> a1_, a2_;
};

// Digits, letters and katakana are allowed by default.
inline constexpr uint16_t kAllKinds =
    glyphcore::kKindDigit | glyphcore::kKindLetter | glyphcore::kKindKatakana;
// Rows of the CCB's image area in these tests: 6 bytes (48 pixels).
inline constexpr uint16_t kRuleRowBytes = 6;

// A handwritten-ANK CCB whose prepared image is `b` (at most 48 × 48,
// placed at the image's top left) in the context `dic`.
inline std::unique_ptr<CCB> rule_ccb(const testkit::Bitmap& b, DIC_LIST* dic, uint16_t category = kAllKinds) {
  auto c = std::make_unique<CCB>();
  std::memset(static_cast<void*>(c.get()), 0, sizeof(CCB));
  c->kind = 0xA0;
  c->category = category;
  c->image_row_bytes = kRuleRowBytes;
  c->norm_box[2] = static_cast<uint16_t>(b.width());
  c->norm_box[3] = static_cast<uint16_t>(b.height());
  c->dic = dic;
  if (b.width() <= 48 && b.height() * kRuleRowBytes <= 512) {
    const testkit::PackedImage w = b.to_word_order(kRuleRowBytes);
    std::memcpy(c->image, w.bits.data(), w.bits.size());
  }
  return c;
}

// The decided codes of a CCB.
inline std::vector<uint8_t> decided_codes(const CCB& c) {
  std::vector<uint8_t> out;
  for (uint16_t i = 0; i < c.decided_count && i < 8; ++i) out.push_back(static_cast<uint8_t>(c.decided[i].code));
  return out;
}

}  // namespace gctest
