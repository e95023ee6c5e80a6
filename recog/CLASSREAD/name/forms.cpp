// Written forms and the codes at each kanji position.
#include "recog/CLASSREAD/name/forms.h"

#include <cstring>

namespace classread {

const uint16_t kVariantPairs[30][2] = {
    {0xC2F4, 0xDFB7}, {0xB9AD, 0xD7A2}, {0xCEB5, 0xCEB6},  // 沢澤 広廣 竜龍
    {0xBFBF, 0xE2C3}, {0xC5E7, 0xC5E8}, {0xC9CD, 0xDFC0},  // 真眞 島嶋 浜濱
    {0xB1C9, 0xDCC6}, {0xC0F5, 0xDEC9}, {0xB7C3, 0xD8AA},  // 栄榮 浅淺 恵惠
    {0xC2EC, 0xC2ED}, {0xC4CD, 0x47C9}, {0xA4F2, 0xA4A4},  // 滝瀧 塚 を い
    {0xBAF9, 0xDDAF}, {0xB9F1, 0xD4A2}, {0xBCF7, 0xD4E8},  // 桜櫻 国國 寿壽
    {0xBABB, 0xBCD3}, {0xB6C7, 0xDAFC}, {0xBCC2, 0xD5E9},  // 沙紗 暁曉 実實
    {0xBEAD, 0xD5F2}, {0xCAE6, 0xE3CF}, {0xB4EE, 0xB4F2},  // 将將 穂穗 喜嬉
    {0xB3A8, 0xE5E9}, {0xB2F0, 0xBDF5}, {0xBDF5, 0xCAE5},  // 絵繪 介助 助輔
    {0xC2A2, 0xE9B6}, {0xCCEF, 0xD7BD}, {0xCDBF, 0xE7D0},  // 蔵藏 弥彌 与與
    {0xB0EC, 0xB0ED}, {0xC0C5, 0xF0D0}, {0xC9D9, 0xC9DA},  // 一壱 静靜 富冨
};

// Scans every pair and checks both columns, so the relation works in either direction. A code held
// by two pairs answers the partner from the earlier pair. A code in no pair answers 0, which
// add_code then ignores.
uint16_t variant_of(uint16_t code) {
  for (const auto& p : kVariantPairs) {
    if (p[0] == code) return p[1];
    if (p[1] == code) return p[0];
  }
  return 0;
}

namespace {

// Keeps each position's codes distinct. A 0 code (no variant) and a code already held are both
// ignored. Once count reaches kPositionCodes, further codes are dropped without failing. `total`
// grows only for codes actually stored, so it counts across every reading and position.
void add_code(PositionCodes& p, uint16_t code, size_t& total) {
  if (code == 0) return;
  for (uint16_t i = 0; i < p.count; ++i)
    if (p.code[i] == code) return;
  if (p.count >= kPositionCodes) return;
  p.code[p.count++] = code;
  ++total;
}

}  // namespace

int list_forms(const NameDic& dic, const ReadingTables& readings, int m, int keep, FormTables& t, uint32_t& code) {
  code = 0;
  t.form_count = 0;
  if (m > kMaxKanjiBoxes) {
    code = kTooManyKanji;
    return -1;
  }
  if (m < 1 || keep < 0) {
    code = kFormsFailed;
    return -1;
  }
  // Each reading may give at most 2 × keep forms of exactly m kanji; for example, keep 5 allows 10
  // forms per reading, and any later forms of that reading are skipped.
  const size_t per_reading = 2 * static_cast<size_t>(keep);
  size_t total = 0;
  for (size_t r = 0; r < readings.kept_count; ++r) {
    PositionCodes* positions = t.positions[r];
    // Only the first m positions of this reading are reset and filled.
    for (int k = 0; k < m; ++k) positions[k].count = 0;
    size_t mine = 0;
    bool overflow = false;
    const bool whole = dic.forms(readings.kept[r].entry, [&](const uint16_t* c, int chars) {
      // Forms of another length are skipped without counting. After an overflow or a full quota
      // the callback ignores the rest, but dic.forms still walks and checks the whole entry.
      if (chars != m || overflow || mine >= per_reading) return;
      if (t.form_count >= kMaxForms) {
        overflow = true;
        return;
      }
      WrittenForm& f = t.forms[t.form_count++];
      f.reading = static_cast<uint16_t>(r);
      // Zeroing first leaves every slot past m at 0, so the 7 slots always end in a 0 even for 6
      // kanji.
      std::memset(f.codes, 0, sizeof f.codes);
      std::memcpy(f.codes, c, static_cast<size_t>(m) * sizeof(uint16_t));
      ++mine;
      for (int k = 0; k < m; ++k) {
        add_code(positions[k], c[k], total);
        add_code(positions[k], variant_of(c[k]), total);
      }
    });
    if (overflow) {
      code = kTooManyForms;
      return -1;
    }
    if (!whole) {
      code = kFormsFailed;
      return -1;
    }
    // `total` is not reset per reading, so this bound applies to all readings together.
    if (total > kMaxPositionTotal) {
      code = kTooManyPositionCodes;
      return -1;
    }
  }
  return static_cast<int>(t.form_count);
}

}  // namespace classread
