// The dictionary writer: writes recognition dictionary members and install
// lists in their stored formats, and checks a written set the way the
// recognition library will check it when it installs and opens it.
//
// Index
//   class tables   class_row, class_row_write, class_row_read, class_table_bytes
//   other members  code_table_bytes, class_records_bytes, ClassRecord, DpRow,
//                  dp_row_write, dp_row_read, rule_program_bytes,
//                  rule_program_words, LeafRow, leaf_table_bytes, leaf_table_rows,
//                  DpPart, DpModel, dp_models_bytes, dp_models_read
//   dictionaries   BayesTemplate, BayesDictionary, bayes_dictionary_bytes,
//                  PrintedBlock, PrintedTemplate, printed_templates_bytes,
//                  K3Header, k3_bytes, WordEntry, word_list_bytes,
//                  bar_code_bytes, set_template_offsets,
//                  PatternRecord, PatternDictionary, pattern_dictionary_bytes
//   F4 directory   F4Values, f4_bytes, exs_param_from_text
//   samples        sample_bayes_dictionary, sample_printed_templates,
//                  sample_set_members
//   members        member_bytes, write_member
//   install list   ListMember, install_list_text, write_install_list
//   sets           SetMember, write_set
//   checks         check_set, check_list
//   codes          jis_to_sjis
//
// It is the one home of every stored dictionary form that the library reads
// (beside dicfile.h, whose readers and serializers it uses), and the base of
// the dictionary builder and of the tests' own sets: they choose templates
// and class tables, this library gives them their stored form.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/diclist.h"

namespace dicw {

// JIS X 0208 (high bit set on both bytes, or not) to Shift-JIS.
uint16_t jis_to_sjis(uint16_t jis);

// One class-table row in its 64 stored bytes, and back.
void class_row_write(const CMP_CODETBL& row, uint8_t* out64);
CMP_CODETBL class_row_read(const uint8_t* in64);
// A first row of its class for a one-byte code, its ANK code and JIS code
// (Shift-JIS and the high-bit JIS form filled in), variant 1.
CMP_CODETBL class_row(uint8_t ebcdic, uint8_t ank, uint16_t jis, uint32_t template_offset);
// The rows followed by the terminator row.
std::vector<uint8_t> class_table_bytes(std::span<const CMP_CODETBL> rows);

// The 928-byte character-code table: the library's built-in head and
// output values (dic_code_table) with the given kind bits per one-byte code.
std::vector<uint8_t> code_table_bytes(const uint8_t (&hand_kinds)[256],
                                      const uint8_t (&print_kinds)[256]);

// A class record of the handwritten-ANK class records (A5, AC).
using ClassRecord = glyphcore::DicClassRecord;
// The class-record member: header (the given flags with bit 0 valid, the
// count), records at +16 (every field), and room up to the end of the
// string area (3840 bytes). Flags: 0x0004 reject test only, 0x0008 rule
// runs skip their own reject test, 0x0010 no DP step.
std::vector<uint8_t> class_records_bytes(std::span<const ClassRecord> records, uint16_t flags = 0);

// A DP parameter row of the class-record member (16 bytes from +2320):
//   +0 u8 key (category & 0x1F), +1 u8 flags, +2 .. +9 the matcher's eight
//   parameters P0 .. P7, +10 u8 promotion limit, +11 u8 score limit with a
//   rule answer, +12 u8 score limit without one, +13 .. +15 0.
struct DpRow {
  uint8_t key = 0;
  uint8_t flags = 0;
  std::array<uint8_t, 8> params{};
  uint8_t promotion = 0;
  uint8_t score_with_rule = 0;
  uint8_t score_without_rule = 0;
};
void dp_row_write(const DpRow& row, uint8_t* out16);
DpRow dp_row_read(const uint8_t* in16);
// The class-record member with DP rows: their count at +4, the rows from
// +2320 (at most 31; more are dropped).
std::vector<uint8_t> class_records_bytes(std::span<const ClassRecord> records, uint16_t flags,
                                         std::span<const DpRow> dp_rows);

// The DP models (A6; layout in dicfile.h). Each model is written as its
// index entry, its part list, its part records (step 1) and their angle
// lists, models one after another; the set's bits and the count are made
// from the models. An empty payload when a model's code cannot have models
// (32 .. 63), a count is outside its limits, or the payload would pass the
// reach of the s16 offsets (32767 bytes).
struct DpPart {
  uint8_t flags = 0;           // 0x01 not matched, 0x02 positional
  uint8_t position[2] = {};
  uint8_t bearing = 0;         // direction from the model's centre, 256ths of a turn (+4)
  std::vector<float> angles{};  // direction angles, radians (1 .. 47)
};
struct DpModel {
  uint8_t code = 0;
  uint8_t contours = 0;        // unmarked contours
  uint8_t pieces = 0;          // marked contours (0 not known)
  uint8_t flags = 0;
  uint8_t centre[2] = {};
  std::vector<DpPart> parts{};  // 1 .. 16
};
std::vector<uint8_t> dp_models_bytes(std::span<const DpModel> models);
// The models of an A6 payload that passes its checks, in index order.
std::vector<DpModel> dp_models_read(std::span<const uint8_t> payload);

// The rule program (A1): its words big-endian, and back (an odd last byte
// is dropped).
std::vector<uint8_t> rule_program_bytes(std::span<const uint16_t> words);
std::vector<uint16_t> rule_program_words(std::span<const uint8_t> bytes);
// The leaf table (A2): rows of 8 codes, and back (a partial last row is
// dropped).
using LeafRow = std::array<uint8_t, 8>;
std::vector<uint8_t> leaf_table_bytes(std::span<const LeafRow> rows);
std::vector<LeafRow> leaf_table_rows(std::span<const uint8_t> bytes);

// ---------------------------------------------------------------------------
// Dictionaries (their layouts are in dicfile.h). Each writer answers the
// payload and, per template, its offset as a class row's +12 takes it;
// contents that do not hold their form give an empty payload.
// ---------------------------------------------------------------------------
// A Bayes template: the simple form keeps the mean alone (its eigenvalue
// slots are written as 0); the full form k eigenvectors of d components.
struct BayesTemplate {
  bool simple = false;
  std::vector<float> mean{};                       // d values
  std::vector<float> eigenvalues{};                // at most d; the rest of the d slots 0
  std::vector<std::vector<float>> eigenvectors{};  // k vectors of d values
};
// A Bayes dictionary (A3, AA, K1): form 'F' or 'W', the extractor's raw
// dimension and d, its projection (d rows of raw values), the scale of
// 16-bit eigenvectors (0: the largest component becomes 32767) and the
// templates.
struct BayesDictionary {
  uint8_t form = glyphcore::kBayesFloat;
  uint16_t raw_dimension = 0;
  uint16_t dimension = 0;
  std::vector<float> projection;
  float scale = 0.0f;
  std::vector<BayesTemplate> templates;
};
// Header, projection at +48, template area after it. `offsets` receives
// each template's offset in the area. Empty when d is 0, a vector is not
// of its length, k is above d, or the form is neither 'F' nor 'W'.
std::vector<uint8_t> bayes_dictionary_bytes(const BayesDictionary& dictionary,
                                            std::vector<uint32_t>* offsets = nullptr);

// A printed-ANK template: groups of alternatives, each a run of blocks of
// sixteen values 0 .. 127; the alternatives of a group span the same
// number of feature blocks, the groups together at most 14.
using PrintedBlock = std::array<uint8_t, 16>;
struct PrintedTemplate {
  std::vector<std::vector<std::vector<PrintedBlock>>> groups;  // group → alternative → blocks
};
// The T1 member: the templates one after another, each with its 16-byte
// head and its control bits; `offsets` receives each template's offset in
// the member. Empty when a template breaks the rules above.
std::vector<uint8_t> printed_templates_bytes(std::span<const PrintedTemplate> templates,
                                             std::vector<uint32_t>* offsets = nullptr);

// The values K3 carries for the readers of handwritten kanji beyond the
// classifier: the restricted recogniser's, then the free-pitch reader's
// two distances (layout in dicfile.h).
struct K3Restricted {
  uint16_t base_rank = 0;        // address base stage: maximum mean rank
  uint16_t base_penalty = 0;     //   and the rank of a character left unmatched
  uint16_t prune_margin = 0;     // address pruning: count margin
  uint16_t block_rank = 0;       // address block stage: maximum mean rank
  uint16_t block_penalty = 0;    //   and its penalty rank
  uint16_t candidates = 0;       // candidates per box, at most 20
  uint16_t kana_penalty = 0;     // name: rank of a kana box left unmatched
  uint16_t readings = 0;         // name: readings kept, at most 100
  uint16_t kanji_penalty = 0;    // name: rank of a kanji box left unmatched
  uint16_t acceptance = 0;       // name: the highest combined score read
  float base_distance = 0.0f;    // address base stage: maximum mean distance
  float base_unmatched = 0.0f;   //   and the distance of an unmatched character
  float block_distance = 0.0f;   // address block stage: the same
  float block_unmatched = 0.0f;
  float free_distance = 0.0f;    // free-pitch reader: T, a typical right reading's distance
  float free_unmatched = 0.0f;   //   and P, the distance of a character without its class
};

// The restricted recogniser's values from a text: one `name = value` a
// line, named as K3Restricted's fields, `#` starting a comment, every field
// given exactly once; at most 20 candidates and 100 readings. False with
// the first fault in `error` ("line 3: unknown name ...").
bool k3_restricted_from_text(const std::string& text, K3Restricted& out, std::string* error = nullptr);

// The K3 member: the kanji Bayes parameters in their header, the restricted
// recogniser's values after them, the rest of its kK3Size bytes zero. (F3,
// the word template header, takes the same form with no restricted values.)
struct K3Header {
  uint16_t k = 0;
  uint16_t n1 = 0;
  uint16_t n2 = 0;
  uint16_t pre_count = 0;
  float s = 0.0f;
  float t = 0.0f;
  K3Restricted restricted{};
};
std::vector<uint8_t> k3_bytes(const K3Header& header);
// The header read back from a K3 (or F3) payload; every field of a payload
// too short to hold it stays 0.
K3Header k3_read(std::span<const uint8_t> payload);

// The F2 member, the free-pitch recogniser's word list: one 64-byte entry
// a word, then a terminator row of zeros. An entry is also the word's class
// row of the word comparison (+12 template offset, +32 the linear
// pre-classifier's bias) and carries +0 its identifier, +36 its kind, +38
// its parent and from +44 its internal codes, at most ten, 0-terminated
// when fewer. Empty when an entry has no code, more than ten or the
// identifier 0 (which would end the list).
struct WordEntry {
  uint16_t id = 0;
  uint16_t kind = 0;
  uint16_t parent = 0;
  uint32_t template_offset = 0;
  float bias = 0.0f;
  std::vector<uint16_t> codes;
};
std::vector<uint8_t> word_list_bytes(std::span<const WordEntry> entries);

// The BR member: the pattern table, type NW-7, the flags, and the category
// byte of each code of kBarCodes taken from the printed kind bits of the
// given 928-byte code table (B1).
std::vector<uint8_t> bar_code_bytes(std::span<const uint8_t, glyphcore::kBarPatternCount> patterns,
                                    std::span<const uint8_t, glyphcore::kCodeTableSize> code_table,
                                    uint16_t flags = 0);

// The F4 member: the directory with keys 1 to 4 in its first four records
// and the four entries after it, in key order. Entries 2 and 3 are written
// as given, zero-filled to their full size (their values come with the
// stages that read them); a longer one gives an empty payload.
struct F4Values {
  glyphcore::DicExsParam lines;       // entry 1
  std::vector<uint8_t> segmentation;  // entry 2, at most kF4SegSize bytes
  std::vector<uint8_t> key_search;    // entry 3, at most kF4KeySize bytes
  int32_t dmax1 = 0, mmin = 0, dmax2 = 0;  // entry 4
};
std::vector<uint8_t> f4_bytes(const F4Values& values);
// Reads the line-extraction parameters from their text: one `name = value`
// a line, named as DicExsParam's fields, `#` starting a comment, every field
// given exactly once. False with the first fault in `error` ("line 4:
// unknown name ...").
bool exs_param_from_text(const std::string& text, glyphcore::DicExsParam& out, std::string* error = nullptr);
// A printed-ANK pattern dictionary (TB, TM; layout in dicfile.h). Rows are
// 16-pixel words, bit 15 the left column.
struct PatternRecord {
  uint8_t code = 0;    // EBCDIC kana
  uint8_t second = 0;  // number within its code
  std::array<uint16_t, glyphcore::kPatternRows> rows{};   // template
  std::array<uint16_t, glyphcore::kPatternRows> mask1{};  // weight 2
  std::array<uint16_t, glyphcore::kPatternRows> mask2{};  // weight 1
  std::vector<uint8_t> compared;                          // row numbers 0-25 to compare
  std::array<uint8_t, 4> confusable{};                    // codes, 0 for none
};
// A pattern list: (count, first pattern) runs.
using PatternList = std::vector<std::pair<uint8_t, uint8_t>>;
struct PatternDictionary {
  uint16_t class_word = 0;
  uint8_t height = 0, width = 0, min_height = 0, min_width = 0;  // 1/240 inch
  uint8_t wide_limit = 0;                                          // pixels, 0: 3/4 width
  uint8_t threshold = 0;                                           // base distance threshold
  uint16_t x_resolution = 0, y_resolution = 0;
  // Per pattern set, the lists of the categories 0x10, 0x08, 0x04, 0x02, 0x01.
  std::vector<std::array<PatternList, 5>> sets;
  std::vector<PatternRecord> patterns;
};
// The member's payload; empty when it cannot hold its form: more than 256
// patterns or 16 sets, lists that overflow the list area, a list naming a
// pattern past the count, or a compared row outside 0-25.
std::vector<uint8_t> pattern_dictionary_bytes(const PatternDictionary& dictionary);

// Each row's +12 from its template index (-1 or out of range: the row keeps
// offset 0 and gets the "never a candidate" flag, so nothing compares it).
void set_template_offsets(std::span<CMP_CODETBL> rows, std::span<const int32_t> template_index,
                          std::span<const uint32_t> offsets);

// ---------------------------------------------------------------------------
// Samples: small real dictionaries of every form for the sample set and the
// tests' sets. Values are fixed functions of the class, not trained.
// ---------------------------------------------------------------------------
// `classes` templates over d of raw values (identity-like projection),
// full form with k eigenvectors, in the given form.
BayesDictionary sample_bayes_dictionary(uint8_t form, uint16_t raw, uint16_t d, uint16_t k,
                                        size_t classes);
// `classes` templates of one group of two alternatives over all 14 blocks.
std::vector<PrintedTemplate> sample_printed_templates(size_t classes);

// A member file: the 32-byte header and the payload.
std::vector<uint8_t> member_bytes(const std::string& name, std::span<const uint8_t> payload);
// Writes the member into the folder under its name; 0 or a Windows error.
// Names outside the member table are refused (87), and so is a payload that
// does not hold its member's form (13): nothing is written then.
uint32_t write_member(const std::string& folder, const std::string& name,
                      std::span<const uint8_t> payload);

struct ListMember {
  std::string name;
  std::string comment;  // empty: no comment
};
// Whether a text can stand between the quotes of an install-list line: at
// most 258 bytes, without a double quote, CR, LF or NUL. A value holding
// one of them would be read back cut short, or not at all.
bool list_value_ok(const std::string& value);
// Whether a text can be a set's "Key": a value as above naming one registry
// key (not empty, no backslash or slash).
bool list_key_ok(const std::string& key);
// A member comment: the rest of one line (no CR, LF or NUL).
bool list_comment_ok(const std::string& comment);

// The install list text (Shift-JIS is the caller's; lines end in CR LF).
// The values must pass the checks above (write_sample_set and the command
// line check them before anything is written).
std::string install_list_text(const std::string& key, const std::string& title, long open_flag,
                              std::span<const ListMember> members);
// Writes the folder's install list when its check (check_list) finds
// nothing; else answers 13 with the findings and writes nothing, so a good
// list is never replaced by one the check rejects.
uint32_t write_install_list(const std::string& folder, const std::string& text,
                            std::vector<std::string>* findings = nullptr);

// A set in one call: checks the key, the title and every member name and
// comment against the list's rules, then writes the members in order and
// the install list naming them. 0 or a Windows error (87, with nothing
// written, for a value that cannot stand in an install list).
struct SetMember {
  std::string name;
  std::vector<uint8_t> payload;
  std::string comment;
};
uint32_t write_set(const std::string& folder, const std::string& key, const std::string& title,
                   long open_flag, std::span<const SetMember> members);

// The members of a sample set over the given class rows, one template per
// row: B1 with the rows' kinds (digits, letters, katakana), A3 ('F', d 8)
// with A4 and the A5 records of digits (classified by dictionary) and
// letters, T1 with T2, K1 ('W', d 8) with K2, K3, and N2 (the kanji table).
// Every record and K3 carry the same Bayes parameters (k 2).
std::vector<SetMember> sample_set_members(std::span<const CMP_CODETBL> ank,
                                          std::span<const CMP_CODETBL> kanji);

// Checks the install list of a folder and every member it names: one
// finding per fault ("LEXDICA4.dic: checksum ..."); empty when the set
// would install and open. Faults: a directive missing, malformed or given
// twice (only the first counts), an Open Flag other than 0 or 1, a member
// listed twice, a name outside the member table, a member file that is
// missing, a folder, unreadable, empty or not of its form.
std::vector<std::string> check_set(const std::string& folder);
// The same checks for a list text not yet written, against the folder's
// members.
std::vector<std::string> check_list(const std::string& folder, const uint8_t* data, size_t size);

}  // namespace dicw
