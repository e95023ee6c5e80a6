// The dictionary builder's output layer.
#include "tools/dicbuild/output/output.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/dicwrite.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/registry.h"

namespace dicbuild {
namespace {

using glyphcore::kCodeHandKinds;
using glyphcore::kCodePrintKinds;
using glyphcore::kCodeTableSize;

// The bit table_bytes ORs into a class row's flags when the trained row is the first of its class;
// every other flag bit comes from the row as trained.
constexpr uint32_t kFirstOfClass = 0x40000000u;
// No font code may exclude a row (CCB +24 carries the field's font code).
constexpr uint16_t kAnyVariant = 0xFFFF;
// A5's header: the ANK after-processing runs on handwritten fields, reject
// test only, no DP step (so the decision needs neither rule programs nor DP
// models); each record: classify by dictionary, the
// field's strictness counts, and the normalised image where it trains better.
constexpr uint16_t kRecordsFlags = 0x0002 | 0x0004 | 0x0010;
// Each A5 record gets the first two of these bits; the normalised bit goes only on the keys whose
// bit is set in the hand set's normalised_keys mask.
constexpr uint16_t kRecordByDictionary = 0x0001;
constexpr uint16_t kRecordStrictness = 0x0010;
constexpr uint16_t kRecordNormalised = 0x0040;
// A5 carries one record per key 0 to 31; record `key` takes bit `key` of normalised_keys for its
// normalised flag.
constexpr int kCategoryKeys = 32;

// Writes "0x" and then exactly `digits` upper-case hex digits, most significant first; digits
// above that count are dropped. For example, hex(0x1A5, 2) gives "0xA5" and hex(5, 8) gives
// "0x00000005".
std::string hex(uint32_t v, int digits) {
  static const char* d = "0123456789ABCDEF";
  std::string s = "0x";
  for (int i = digits - 1; i >= 0; --i) s += d[(v >> (4 * i)) & 0xF];
  return s;
}

// The library's built-in code table: B1's bytes, and the kinds every
// one-byte field can output.
std::span<const uint8_t, kCodeTableSize> code_table() { return glyphcore::ndfltcst; }

// The dictionary as the writer takes it. A full-form template with fewer
// eigenvectors than the comparison's k gets zero vectors (eigenvalue 0) up
// to k: they add nothing to the projection and ln h to the log term, which
// is what fewer eigenvectors mean, and the comparison never reads past the
// template.
dicw::BayesDictionary to_bayes(const TrainedBayes& b, uint16_t k) {
  dicw::BayesDictionary d;
  d.form = static_cast<uint8_t>(b.form);
  d.raw_dimension = b.raw_dimension;
  d.dimension = b.dimension;
  d.projection = b.projection;
  d.scale = b.scale;
  for (const TrainedBayesTemplate& t : b.templates) {
    dicw::BayesTemplate w{t.simple, t.mean, t.eigenvalues, t.eigenvectors};
    // Only full-form templates are padded. With k 5, a template of 3 eigenvectors gets two zero
    // vectors of length `dimension`, and one already at k or above is left as it is.
    if (!t.simple && w.eigenvectors.size() < k) w.eigenvectors.resize(k, std::vector<float>(b.dimension, 0.0f));
    d.templates.push_back(std::move(w));
  }
  return d;
}

// One output template per trained one, in the same order, so the offsets printed_templates_bytes
// returns line up with the rows' template indexes.
std::vector<dicw::PrintedTemplate> to_printed(const std::vector<TrainedPrintedTemplate>& templates) {
  std::vector<dicw::PrintedTemplate> out;
  for (const TrainedPrintedTemplate& t : templates) out.push_back({t.groups});
  return out;
}

// The linear pre-classifier's bias of a Bayes row: -|mean|^2 / 2.
float bias_of(const TrainedBayes* bayes, const TrainedRow& r) {
  // A trained bias that is not NaN wins. NaN asks for the bias to be derived from the template's
  // mean.
  if (!std::isnan(r.bias)) return r.bias;
  // A row with no usable template (index -1 or past the list), or a table with no Bayes dictionary
  // such as T2, gets bias 0.
  if (bayes == nullptr || r.template_index < 0 ||
      static_cast<size_t>(r.template_index) >= bayes->templates.size())
    return 0.0f;
  // The squared norm is summed in double. For a mean of (1, 2, 2) the sum is 9 and the bias is
  // -4.5.
  double sum = 0;
  for (float m : bayes->templates[static_cast<size_t>(r.template_index)].mean) sum += static_cast<double>(m) * m;
  return static_cast<float>(-sum / 2);
}

// Makes one CMP_CODETBL per row, in row order. The writer then fills each entry's template offset
// from the row's template index and the offsets the dictionary writer returned, and the table is
// serialised; `category_bits` is ORed into every row's category.
std::vector<uint8_t> table_bytes(const std::vector<TrainedRow>& rows, const TrainedBayes* bayes,
                                 const std::vector<uint32_t>& offsets, uint32_t category_bits) {
  std::vector<CMP_CODETBL> out;
  std::vector<int32_t> index;
  for (const TrainedRow& r : rows) {
    CMP_CODETBL c{};
    c.jis = r.code;
    c.sjis = r.sjis;
    c.ebcdic = r.ebcdic;
    c.plain_kana = r.plain_kana;
    c.ank = r.ank;
    c.variant = kAnyVariant;
    c.category = r.category | category_bits;
    c.flags = r.flags | (r.first_of_class ? kFirstOfClass : 0u);
    c.threshold = r.threshold;
    c.margin = r.margin;
    // The constant slot holds the linear pre-classifier's bias.
    c.constant = bias_of(bayes, r);
    out.push_back(c);
    // `index` runs parallel to `out`, so entry i's template index is index[i] when
    // set_template_offsets resolves it.
    index.push_back(r.template_index);
  }
  dicw::set_template_offsets(out, index, offsets);
  return dicw::class_table_bytes(out);
}

// Index -1 means the row has no template and passes. Any other negative index, or one at or past
// `templates`, is a finding: with 10 templates, index 10 is reported while 9 and -1 pass.
void check_rows(const char* member, const std::vector<TrainedRow>& rows, size_t templates,
                std::vector<std::string>& findings) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const TrainedRow& r = rows[i];
    if (r.code == 0) findings.push_back(std::string(member) + " row " + std::to_string(i) + ": code 0 would end the table");
    if (r.template_index < -1 || (r.template_index >= 0 && static_cast<size_t>(r.template_index) >= templates))
      findings.push_back(std::string(member) + " row " + std::to_string(i) + ": template " +
                         std::to_string(r.template_index) + " of " + std::to_string(templates));
  }
}

// Every one-byte code of the kind (code table at `kinds`) has a row.
void check_codes(const char* member, const std::vector<TrainedRow>& rows, size_t kinds,
                 std::vector<std::string>& findings) {
  // A member with no rows is left out of the set, so it raises no missing-code findings.
  if (rows.empty()) return;
  const auto table = code_table();
  for (unsigned c = 0; c < 256; ++c) {
    // `kinds` is the offset of this kind's 256-byte slice in the code table. A nonzero byte marks
    // code c as one the kind can output.
    if (table[kinds + c] == 0) continue;
    // Rows are matched on their ebcdic field, with a linear scan over all rows for each of the 256
    // codes.
    const bool has = std::any_of(rows.begin(), rows.end(), [&](const TrainedRow& r) { return r.ebcdic == c; });
    if (!has) findings.push_back(std::string(member) + ": no row for the code " + hex(c, 2));
  }
}

// A dictionary with no templates is not written and is skipped. The last check writes the
// dictionary padded to k and reports a finding if the writer refuses it.
void check_bayes(const char* member, const TrainedBayes& b, uint16_t raw, uint16_t max_d, uint16_t k,
                 std::vector<std::string>& findings) {
  const std::string m(member);
  if (b.templates.empty()) return;
  if (b.raw_dimension != raw) findings.push_back(m + ": raw dimension " + std::to_string(b.raw_dimension) + ", not " + std::to_string(raw));
  if (b.dimension == 0 || b.dimension > max_d)
    findings.push_back(m + ": dimension " + std::to_string(b.dimension) + " outside 1 .. " + std::to_string(max_d));
  if (b.form != 'F' && b.form != 'W') findings.push_back(m + ": form neither 'F' nor 'W'");
  if (k > b.dimension) findings.push_back(m + ": k " + std::to_string(k) + " above the dimension");
  if (dicw::bayes_dictionary_bytes(to_bayes(b, k)).empty())
    findings.push_back(m + ": projection or templates not of the dimensions");
}

// The same limit is checked again on the written A5 records by check_written_set.
void check_params(const char* member, const TrainedBayesParams& p, std::vector<std::string>& findings) {
  if (p.pre_count > kMaxPreCount)
    findings.push_back(std::string(member) + ": pre count " + std::to_string(p.pre_count) + " above " + std::to_string(kMaxPreCount));
}

}  // namespace

// The 7-element pattern is the index into a 128-entry table. Every index not listed stays 0, so an
// unknown pattern reads as code 0.
std::array<uint8_t, 128> nw7_patterns() {
  // Bars and spaces alternate, bar first; wide = 1, first element in bit 6.
  struct Entry {
    uint8_t pattern;
    uint8_t code;
  };
  constexpr Entry entries[] = {
      {0x03, 0xF0}, {0x06, 0xF1}, {0x09, 0xF2}, {0x60, 0xF3}, {0x12, 0xF4}, {0x42, 0xF5}, {0x21, 0xF6},
      {0x24, 0xF7}, {0x30, 0xF8}, {0x48, 0xF9}, {0x0C, 0x60}, {0x18, 0x5B}, {0x45, 0x7A}, {0x51, 0x61},
      {0x54, 0x4B}, {0x15, 0x4E}, {0x1A, 0xC1}, {0x29, 0xC2}, {0x0B, 0xC3}, {0x0E, 0xC4}};
  std::array<uint8_t, 128> t{};
  for (const Entry& e : entries) t[e.pattern] = e.code;
  return t;
}

// Runs the row checks of A4, T2 and K2 against their own template counts, code coverage for A4 and
// T2, the Bayes shapes of A3 and K1, the pre counts of A5 and K3, and a trial write of T1. Each
// finding is prefixed with the member it concerns.
std::vector<std::string> check_trained_set(const TrainedSet& set) {
  std::vector<std::string> f;
  const TrainedHandAnk& a = set.hand_ank;
  const TrainedPrintedAnk& p = set.printed_ank;
  const TrainedKanji& k = set.kanji;
  check_rows("A4", a.rows, a.dictionary.templates.size(), f);
  check_rows("T2", p.rows, p.templates.size(), f);
  check_rows("K2", k.rows, k.dictionary.templates.size(), f);
  check_codes("A4", a.rows, kCodeHandKinds, f);
  check_codes("T2", p.rows, kCodePrintKinds, f);
  check_bayes("A3", a.dictionary, glyphcore::kBayesAnkRaw, glyphcore::kBayesAnkMaxD, a.params.k, f);
  check_bayes("K1", k.dictionary, glyphcore::kBayesKanjiRaw, glyphcore::kBayesKanjiMaxD, k.params.k, f);
  check_params("A5", a.params, f);
  check_params("K3", k.params, f);
  if (!p.templates.empty() && dicw::printed_templates_bytes(to_printed(p.templates)).empty())
    f.push_back("T1: a template breaks the rules of printed templates");
  return f;
}

// B1 is always written first, as a byte copy of the library's code table. Findings gather in a
// local list that is copied out, and any finding empties the result, so a caller never gets a
// partial set.
std::vector<NamedPayload> member_payloads(const TrainedSet& set, std::vector<std::string>* findings) {
  std::vector<std::string> f;
  std::vector<NamedPayload> out;
  const auto table = code_table();
  out.push_back({"LEXDICB1.dic", std::vector<uint8_t>(table.begin(), table.end()), "character-code table"});

  const TrainedHandAnk& a = set.hand_ank;
  if (!a.rows.empty()) {
    // bayes_dictionary_bytes fills one offset per template. table_bytes uses them so that each A4
    // row points at its template inside A3.
    std::vector<uint32_t> offsets;
    std::vector<uint8_t> a3 = dicw::bayes_dictionary_bytes(to_bayes(a.dictionary, a.params.k), &offsets);
    if (a3.empty()) f.push_back("A3: the dictionary cannot be written");
    std::vector<dicw::ClassRecord> records;
    for (int key = 0; key < kCategoryKeys; ++key) {
      dicw::ClassRecord r;
      r.key = static_cast<uint16_t>(key);
      r.flags = kRecordByDictionary | kRecordStrictness |
                (((a.normalised_keys >> key) & 1u) != 0 ? kRecordNormalised : 0);
      r.pre_count = a.params.pre_count;
      r.k = a.params.k;
      r.n1 = a.params.n1;
      r.n2 = a.params.n2;
      r.s = a.params.s;
      r.t = a.params.t;
      records.push_back(r);  // threshold and margin 0: the rows' own apply
    }
    out.push_back({"LEXDICA3.dic", std::move(a3), "handwritten ANK dictionary"});
    out.push_back({"LEXDICA4.dic", table_bytes(a.rows, &a.dictionary, offsets, 0), "handwritten ANK class table"});
    out.push_back({"LEXDICA5.dic", dicw::class_records_bytes(records, kRecordsFlags), "handwritten ANK class records"});
    // A6 is written only when contour models were trained.
    if (!a.dp_models.empty()) {
      std::vector<uint8_t> a6 = dicw::dp_models_bytes(a.dp_models);
      if (a6.empty()) f.push_back("A6: the models cannot be written");
      out.push_back({"LEXDICA6.dic", std::move(a6), "handwritten digit contour models"});
    }
  }
  const TrainedPrintedAnk& p = set.printed_ank;
  if (!p.rows.empty()) {
    std::vector<uint32_t> offsets;
    std::vector<uint8_t> t1 = dicw::printed_templates_bytes(to_printed(p.templates), &offsets);
    if (t1.empty()) f.push_back("T1: the templates cannot be written");
    out.push_back({"LEXDICT1.dic", std::move(t1), "printed ANK templates"});
    out.push_back({"LEXDICT2.dic", table_bytes(p.rows, nullptr, offsets, 0), "printed ANK class table"});
  }
  // TB and TM are each written only when they hold patterns.
  const std::pair<const char*, const dicw::PatternDictionary*> pattern_sets[] = {
      {"LEXDICTB.dic", &set.patterns_b}, {"LEXDICTM.dic", &set.patterns_m}};
  for (const auto& [name, dictionary] : pattern_sets) {
    if (dictionary->patterns.empty()) continue;
    std::vector<uint8_t> bytes = dicw::pattern_dictionary_bytes(*dictionary);
    if (bytes.empty()) f.push_back(std::string(name) + ": the patterns cannot be written");
    out.push_back({name, std::move(bytes), "printed ANK patterns"});
  }
  const TrainedKanji& k = set.kanji;
  if (!k.rows.empty()) {
    std::vector<uint32_t> offsets;
    std::vector<uint8_t> k1 = dicw::bayes_dictionary_bytes(to_bayes(k.dictionary, k.params.k), &offsets);
    if (k1.empty()) f.push_back("K1: the dictionary cannot be written");
    out.push_back({"LEXDICK1.dic", std::move(k1), "handwritten kanji dictionary"});
    // Every kanji row is a candidate of the unrestricted comparison.
    out.push_back({"LEXDICK2.dic", table_bytes(k.rows, &k.dictionary, offsets, 0x8000), "handwritten kanji class table"});
    out.push_back({"LEXDICK3.dic",
                   dicw::k3_bytes({k.params.k, k.params.n1, k.params.n2, k.params.pre_count, k.params.s, k.params.t,
                                   k.restricted}),
                   "handwritten kanji parameters"});
  }
  // An all-zero trained pattern table falls back to the standard NW-7 patterns, so BR is written
  // in every set.
  const bool any_pattern = std::any_of(set.bar_codes.patterns.begin(), set.bar_codes.patterns.end(),
                                       [](uint8_t c) { return c != 0; });
  const std::array<uint8_t, 128> patterns = any_pattern ? set.bar_codes.patterns : nw7_patterns();
  out.push_back({"LEXDICBR.dic", dicw::bar_code_bytes(patterns, table, set.bar_codes.flags), "bar-code table"});
  // F4 is written only when the free-pitch values are present.
  if (set.free_pitch.present) {
    dicw::F4Values f4;
    f4.lines = set.free_pitch.lines;
    f4.segmentation = set.free_pitch.segmentation;
    f4.key_search = set.free_pitch.key_search;
    f4.dmax1 = set.free_pitch.dmax1;
    f4.mmin = set.free_pitch.mmin;
    f4.dmax2 = set.free_pitch.dmax2;
    std::vector<uint8_t> bytes = dicw::f4_bytes(f4);
    if (bytes.empty()) f.push_back("F4: an entry is longer than the directory holds");
    out.push_back({"LEXDICF4.dic", std::move(bytes), "free-pitch recogniser parameter directory"});
  }
  // The entries are copied because each word's template offset and bias are written into them
  // below.
  std::vector<dicw::WordEntry> words = set.words.entries;
  const TrainedBayes& wd = set.words.dictionary;
  if (!wd.templates.empty()) {
    std::vector<uint32_t> offsets;
    std::vector<uint8_t> f1 = dicw::bayes_dictionary_bytes(to_bayes(wd, set.words.params.k), &offsets);
    // There must be exactly one template per word: offsets.size() has to equal the number of
    // entries.
    if (f1.empty() || offsets.size() != words.size()) {
      f.push_back("F1: the word templates cannot be written, or are not one per word");
    } else {
      for (size_t i = 0; i < words.size(); ++i) {
        // The word's bias goes through bias_of, so it follows the same rule as a class row's bias.
        TrainedRow r;
        r.template_index = static_cast<int32_t>(i);
        words[i].template_offset = offsets[i];
        words[i].bias = bias_of(&wd, r);
      }
    }
    // F3's pre count is checked here, since check_trained_set does not look at word parameters.
    check_params("F3", set.words.params, f);
    out.push_back({"LEXDICF1.dic", std::move(f1), "free-pitch address word templates"});
    const TrainedBayesParams& p = set.words.params;
    out.push_back({"LEXDICF3.dic", dicw::k3_bytes({p.k, p.n1, p.n2, p.pre_count, p.s, p.t}), "word template header"});
  }
  // F2 is written whenever entries exist, even without templates; in that case the offsets and
  // biases stay as trained.
  if (!words.empty()) {
    std::vector<uint8_t> bytes = dicw::word_list_bytes(words);
    if (bytes.empty()) f.push_back("F2: a word the list cannot hold");
    out.push_back({"LEXDICF2.dic", std::move(bytes), "free-pitch address word list"});
  }
  // F5 is the trained lexicon copied byte for byte.
  if (!set.words.lexicon.empty())
    out.push_back({"LEXDICF5.dic", std::vector<uint8_t>(set.words.lexicon.begin(), set.words.lexicon.end()),
                   "address-rest analyser lexicon"});

  if (findings != nullptr) *findings = f;
  if (!f.empty()) return {};
  return out;
}

// When the folder has no A5, only dicw::check_set's findings are returned.
std::vector<std::string> check_written_set(const std::string& folder) {
  std::vector<std::string> f = dicw::check_set(folder);
  std::vector<uint8_t> a5;
  const std::string path = folder + "/LEXDICA5.dic";
  if (!plat::file_exists(path)) return f;
  // A file too short for the header and the record base cannot give a count, so it is reported and
  // nothing more is read.
  if (plat::read_file(path, a5) != 0 || a5.size() < glyphcore::kDicHeaderSize + glyphcore::kClassRecordsBase) {
    f.push_back("LEXDICA5.dic: cannot be read back");
    return f;
  }
  // The comparison caches each class row's log term under the first
  // record's parameters, so every record must carry the same ones.
  const uint8_t* p = a5.data() + glyphcore::kDicHeaderSize;
  // The record count comes from the records header.
  const size_t count = plat::get_le16(p + glyphcore::kClassRecordsCount);
  std::vector<glyphcore::DicClassRecord> records;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = glyphcore::kClassRecordsBase + i * glyphcore::kClassRecord;
    // Reading stops at the first record that would run past the end of the file, so a truncated
    // file yields only its whole records.
    if (glyphcore::kDicHeaderSize + at + glyphcore::kClassRecord > a5.size()) break;
    records.push_back(glyphcore::dic_class_record_read(p + at));
  }
  // Every record is compared with record 0; record 0 matches itself.
  for (size_t i = 0; i < records.size(); ++i) {
    const glyphcore::DicClassRecord& r = records[i];
    const glyphcore::DicClassRecord& first = records[0];
    if (r.k != first.k || r.n1 != first.n1 || r.n2 != first.n2 || r.s != first.s || r.t != first.t)
      f.push_back("LEXDICA5.dic record " + std::to_string(i) + ": Bayes parameters differ from record 0's");
    if (r.pre_count > kMaxPreCount)
      f.push_back("LEXDICA5.dic record " + std::to_string(i) + ": pre count " + std::to_string(r.pre_count) +
                  " above " + std::to_string(kMaxPreCount));
  }
  return f;
}

namespace {

// The process's registry store and state folder, put back at the end of
// the scope.
class ScratchStore {
 public:
  // The current registry folder is captured before it is switched. QUORREL_STATE is remembered
  // only if it was set, so the destructor can either restore it or remove it.
  ScratchStore(const std::string& registry, const std::string& state) : registry_(plat::registry_folder()) {
    if (const char* s = std::getenv("QUORREL_STATE")) {
      had_state_ = true;
      state_ = s;
    }
    plat::registry_set_folder(registry);
    setenv("QUORREL_STATE", state.c_str(), 1);
  }
  ~ScratchStore() {
    plat::registry_set_folder(registry_);
    if (had_state_) setenv("QUORREL_STATE", state_.c_str(), 1);
    else unsetenv("QUORREL_STATE");
  }
  // The class cannot be copied: a copy would put the saved store back twice, at the wrong time.
  ScratchStore(const ScratchStore&) = delete;
  ScratchStore& operator=(const ScratchStore&) = delete;

 private:
  std::string registry_;
  bool had_state_ = false;
  std::string state_;
};

}  // namespace

// The `fail` lambda records the text with the code as 8 hex digits and returns the code, so each
// failure can be written as `return fail(...)`.
uint32_t install_and_open(const std::string& folder, const std::string& scratch, std::string* what) {
  auto fail = [&](uint32_t e, const std::string& text) {
    if (what != nullptr) *what = text + " (" + hex(e, 8) + ")";
    return e;
  };
  const std::string registry = scratch + "/registry";
  const std::string state = scratch + "/state";
  const std::string install = scratch + "/install";
  // The scratch folders are made, and the install list read, before the store is switched.
  // Failures up to here leave the process's registry untouched.
  for (const std::string& d : {registry, state, install})
    if (uint32_t e = plat::make_dirs(d)) return fail(e, "cannot make " + d);
  std::vector<uint8_t> list;
  if (uint32_t e = plat::read_file(folder + "/LEXDICP1.ipl", list)) return fail(e, "cannot read the install list");
  const glyphcore::InstallList parsed = glyphcore::ipl_parse(list.data(), list.size());

  // From here on, every return restores the process's registry and state, including the early
  // returns after a refused install or a missing context.
  ScratchStore store(registry, state);
  if (uint32_t e = Vesk_MojiRecog_Install(folder.c_str(), install.c_str(), nullptr, 'C', 0))
    return fail(e, "install refused");
  DIC_LIST* dic = Vesk_MojiRecog_Get_Area_of_DIC_LIST();
  if (dic == nullptr) return fail(plat::kErrorNotEnoughMemory, "no context");
  uint32_t rc = Vesk_MojiRecog_Open(dic);
  if (rc != 0) {
    // `rc` keeps the open call's code; `fail` is called here only to record the text.
    fail(rc, "open refused");
  } else {
    for (const glyphcore::IplMember& m : parsed.members) {
      const glyphcore::DicMemberRow* row = glyphcore::dic_find_member(m.name);
      // Listed members that the member table does not know, or that have no slot, are not checked.
      if (row == nullptr || row->slot < 0) continue;
      // A path-only member is never mapped: the context keeps its path.
      const bool opened = row->kind == glyphcore::DicSlotKind::Mapped ? dic->map[row->slot].view != nullptr
                                                                      : dic->f5_path != nullptr;
      if (!opened) {
        // The first member found unopened ends the check with kDicMalformed.
        rc = fail(glyphcore::kDicMalformed, m.name + " not opened");
        break;
      }
    }
  }
  Vesk_MojiRecog_Free_Area_of_DIC_LIST(dic);  // closes it
  return rc;
}

// The steps run in order: the trained checks, payloads only if those checks are clean, sizes,
// writing the set, the written-set checks, then install and open. The first stage that fails sets
// the status and returns.
OutputResult write_trained_set(const TrainedSet& set, const std::string& folder, const std::string& scratch) {
  OutputResult r;
  r.findings = check_trained_set(set);
  std::vector<NamedPayload> members;
  if (r.findings.empty()) members = member_payloads(set, &r.findings);
  if (!r.findings.empty()) {
    r.status = plat::kErrorInvalidData;
    return r;
  }
  // Sizes as written: the member header and the payload.
  std::vector<dicw::SetMember> set_members;
  for (NamedPayload& m : members) {
    const glyphcore::DicMemberRow* row = glyphcore::dic_find_member(m.name);
    const bool mapped = row != nullptr && row->kind == glyphcore::DicSlotKind::Mapped;
    // The recorded size adds the member header only for mapped members; a path-only member's size
    // is its payload alone.
    r.sizes.emplace_back(m.name, m.payload.size() + (mapped ? glyphcore::kDicHeaderSize : 0));
    set_members.push_back({m.name, std::move(m.payload), m.comment});
  }
  if (uint32_t e = dicw::write_set(folder, set.key, set.title, 1, set_members)) {
    r.status = e;
    r.findings.push_back("the set cannot be written into " + folder + " (error " + std::to_string(e) + ")");
    return r;
  }
  // The written-set findings replace the list, which is empty at this point.
  r.findings = check_written_set(folder);
  if (!r.findings.empty()) {
    r.status = glyphcore::kDicMalformed;
    return r;
  }
  std::string what;
  if (uint32_t e = install_and_open(folder, scratch, &what)) {
    r.status = e;
    r.findings.push_back(what);
    return r;
  }
  return r;
}

}  // namespace dicbuild
