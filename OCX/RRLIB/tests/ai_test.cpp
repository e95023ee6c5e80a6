// Knowledge processing against recording doubles of NAMESAGE, ADDRSAGE and
// PERSONSAGE: the parameter blocks and work buffers they are handed (byte
// fixtures laid out by hand), the continue loop, the results and error
// words, and the writing back of what they answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OCX/RRLIB/RcgResult.h"
#include "OCX/RRLIB/tests/rr_test_util.h"
#include "OCX/RRLIB/tests/sage_double/sage_double.h"
#include "platform/module.h"
#include "testkit/sandbox.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char* const kHead = "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n<CLASS LABEL=\"L\">\n";

// ---- texts ------------------------------------------------------------------
struct Ch {
  std::string cands;  // candidates as written: "[c]diff[c]diff"
  const char* code = "S_JIS";
  const char* cat = nullptr;
};

std::string field(const char* name, int seq, const std::vector<Ch>& chars) {
  std::string t = std::string("<FIELD NAME=\"") + name + "\" SEQ=" + std::to_string(seq) +
                  " TYPE=RECOG STATUS=REJECT L=1 R=500 U=1 D=50>\n";
  for (const Ch& c : chars) {
    t += "<CHAR L=1 R=9 U=1 D=50 STATUS=REJECT ";
    if (c.cat != nullptr) t += std::string("CAT=") + c.cat + " ";
    t += std::string("CODE=") + c.code + ">" + c.cands + "</CHAR>\n";
  }
  return t + "</FIELD>\n";
}

std::string ai(const char* type, const char* kanji, const char* yomi, const char* zip = nullptr,
               const char* dict = nullptr) {
  std::string t = std::string("<AI NAME=\"g\" TYPE=") + type;
  if (kanji != nullptr) t += std::string(" KANJI=\"") + kanji + "\"";
  if (yomi != nullptr) t += std::string(" YOMI=\"") + yomi + "\"";
  if (zip != nullptr) t += std::string(" ZIP=\"") + zip + "\"";
  if (dict != nullptr) t += std::string(" DICT=\"") + dict + "\"";
  return t + ">\n";
}

// Seven one-byte digits read under JIS8.
std::vector<Ch> jis8_digits(const std::string& digits) {
  std::vector<Ch> out;
  for (char d : digits) out.push_back({std::string("[") + d + "]5", "JIS8"});
  return out;
}

struct Page {
  explicit Page(const std::string& body) {
    const auto parsed = rrtest::parse(result, kHead + body);
    EXPECT_EQ(parsed.code, 0) << parsed.line << ":" << parsed.column;
    page = result.m_pages.GetAt(0);
  }
  CRRField* get(const char* name) { return page->FindField(name); }
  std::string state(const char* name) { return rrtest::field_state(*get(name)); }
  std::string text(const char* name) {
    String t;
    get(name)->GetText(&t);
    return static_cast<const char*>(t);
  }
  CRcgResult result;
  CRRPage* page = nullptr;
};

// ---- the doubles ------------------------------------------------------------------
// One double library, held open by the test so that its record outlives
// the page's release of it.
class Double {
 public:
  explicit Double(const char* dll) : module_(plat::load_library(dll)) {
    EXPECT_NE(module_, nullptr) << dll;
    reset_ = reinterpret_cast<PFN_sage_double_reset>(plat::get_proc(module_, "sage_double_reset"));
    script_ = reinterpret_cast<PFN_sage_double_script>(plat::get_proc(module_, "sage_double_script"));
    answer_ = reinterpret_cast<PFN_sage_double_answer>(plat::get_proc(module_, "sage_double_answer"));
    calls_ = reinterpret_cast<PFN_sage_double_calls>(plat::get_proc(module_, "sage_double_calls"));
    call_ = reinterpret_cast<PFN_sage_double_call>(plat::get_proc(module_, "sage_double_call"));
    reset_();
  }
  ~Double() {
    reset_();
    plat::free_library(module_);
  }
  void script(int32_t open, int32_t close, std::vector<int32_t> process, uint16_t word = 0) {
    script_(open, close, process.data(), static_cast<int>(process.size()), word);
  }
  void answer(const Bytes& work) { answer_(work.data(), static_cast<uint32_t>(work.size())); }
  int calls() { return calls_(); }
  const SageCall& call(int i) { return *call_(i); }
  std::string commands() {
    std::string s;
    for (int i = 0; i < calls(); ++i) s += std::to_string(call(i).command) + " ";
    return s;
  }
  Bytes block(int i) { return Bytes(call(i).block, call(i).block + call(i).block_size); }
  Bytes work(int i) { return Bytes(call(i).work, call(i).work + call(i).work_size); }

 private:
  plat::Module module_;
  PFN_sage_double_reset reset_;
  PFN_sage_double_script script_;
  PFN_sage_double_answer answer_;
  PFN_sage_double_calls calls_;
  PFN_sage_double_call call_;
};

// Points the library folder at a folder for the test's length.
struct LibraryFolder : rrtest::ScopedEnv {
  explicit LibraryFolder(const std::string& folder) : rrtest::ScopedEnv("QUORREL_LIB_DIR", folder) {}
};

class Knowledge : public ::testing::Test {
 protected:
  LibraryFolder folder{SAGE_DOUBLE_DIR};
  Double name{"NAMESAGE.dll"};
  Double address{"ADDRSAGE.dll"};
  Double personal{"PERSONSAGE.dll"};
};

// ---- byte fixtures ---------------------------------------------------------------
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes le16(unsigned v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
Bytes repeat(const Bytes& unit, int n) {
  Bytes out;
  for (int i = 0; i < n; ++i) out = out + unit;
  return out;
}
const Bytes kWideFiller = {0x81, 0x90};  // "＄"
const Bytes kFiller = {'$'};
// A block of `size` zero bytes with the given bytes set.
Bytes block(size_t size, std::initializer_list<std::pair<size_t, Bytes>> set) {
  Bytes b(size, 0);
  for (const auto& [at, bytes] : set) std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
  return b;
}
// The work buffer: the header, then the reading and the written-form data,
// each with its count word.
Bytes work(const Bytes& reading, const Bytes& written) {
  const unsigned total = static_cast<unsigned>(reading.size() - 2 + written.size() - 2) + 5;
  return Bytes{0} + le16(total) + Bytes{0} + reading + written;
}

// ---- tests -------------------------------------------------------------------------

// A name group: its written form (two surname characters, NM1) and its
// reading read in one-byte form, the last character a kana with its mark.
TEST_F(Knowledge, NameGroupBlocksAndWorkBufferAreLaidOutAsAgreed) {
  Page p(ai("NAME", "姓", "ﾖﾐ") +
         field("姓", 1, {{"[山]10[川]20", "S_JIS", "NM1"}, {"[田]10", "S_JIS", "NM1"}}) +
         field("ﾖﾐ", 2, {{"[ﾔ]10", "JIS8"}, {"[ﾏ]10", "JIS8"}, {"[ﾀﾞ]10[ﾀ]20", "JIS8"}}));
  name.script(0, 0, {2});
  EXPECT_EQ(p.page->intelligence(), 0);
  ASSERT_EQ(name.commands(), "1 5 2 ");
  EXPECT_EQ(address.calls(), 0);
  EXPECT_EQ(personal.calls(), 0);
  // Open: a cleared block, command 1, no work buffer.
  EXPECT_EQ(name.block(0), block(80, {{2, {1}}}));
  EXPECT_FALSE(name.call(0).had_work);
  // Process: command 5, the process fields, name mode 0 (surname).
  const Bytes process = block(80, {{2, {5, 3, '?', '$', 0, 0}}, {16, {0, '#', 0x81, 0x94}}});
  EXPECT_EQ(name.block(1), process);
  EXPECT_TRUE(name.call(1).had_work);
  EXPECT_TRUE(name.call(1).had_output);  // the library's own output area
  // Reading: ﾔ, ﾏ, ﾀ (of ﾀﾞ and ﾀ, once), then the mark ﾞ as a character of
  // its own; 2 x 3 characters x 8 one-byte units.
  const Bytes reading = le16(48) + Bytes{0xD4} + repeat(kFiller, 7) + Bytes{0xCF} + repeat(kFiller, 7) +
                        Bytes{0xC0} + repeat(kFiller, 7) + Bytes{0xDE} + repeat(kFiller, 7) + repeat(kFiller, 16);
  // Written form: 山 川, then 田; 2 x 2 characters x 8 two-byte units.
  const Bytes written = le16(64) + Bytes{0x8E, 0x52, 0x90, 0xEC} + repeat(kWideFiller, 6) + Bytes{0x93, 0x63} +
                        repeat(kWideFiller, 7) + repeat(kWideFiller, 16);
  EXPECT_EQ(name.work(1), work(reading, written));
  // Close: command 2 on the same block.
  Bytes close = process;
  close[2] = 2;
  EXPECT_EQ(name.block(2), close);
  // Result 2: nothing changes.
  EXPECT_EQ(p.text("姓"), "山田");
}

// An address group: NAMESAGE and ADDRSAGE are opened, ADDRSAGE processes
// with the seven-digit code whole at bytes 16-22, both are closed.
TEST_F(Knowledge, AddressGroupHandsTheWholePostalCode) {
  Page p(ai("ADDRESS", "住所", nullptr, "〒") + field("住所", 1, {{"[東]10"}}) + field("〒", 2, jis8_digits("1000001")));
  address.script(0, 0, {2});
  EXPECT_EQ(p.page->intelligence(), 0);
  EXPECT_EQ(name.commands(), "1 2 ");
  ASSERT_EQ(address.commands(), "1 13 2 ");
  EXPECT_EQ(name.block(0), block(80, {{2, {1}}}));
  EXPECT_EQ(address.block(0), block(80, {{2, {1}}, {68, {1}}}));
  const Bytes process = block(80, {{2, {13, 3, '?', '$', 0, 0, 0}},
                                   {16, {'1', '0', '0', '0', '0', '0', '1'}},
                                   {64, {1, '#', 0x81, 0x94}},
                                   {68, {1}}});
  EXPECT_EQ(address.block(1), process);
  // No reading field: a reading count of 0; 東 and fillers.
  const Bytes written = le16(32) + Bytes{0x93, 0x8C} + repeat(kWideFiller, 7) + repeat(kWideFiller, 8);
  EXPECT_EQ(address.work(1), work(le16(0), written));
  Bytes close = process;
  close[2] = 2;
  EXPECT_EQ(address.block(2), close);
}

// A code shorter than seven digits leaves the mark at byte 21.
TEST_F(Knowledge, ShortPostalCodeLeavesTheMarkUnderIt) {
  Page p(ai("ADDRESS", "住所", nullptr, "〒") + field("住所", 1, {{"[東]10"}}) + field("〒", 2, jis8_digits("100")));
  address.script(0, 0, {2});
  EXPECT_EQ(p.page->intelligence(), 0);
  ASSERT_EQ(address.calls(), 3);
  const Bytes b = address.block(1);
  EXPECT_EQ(Bytes(b.begin() + 16, b.begin() + 23), (Bytes{'1', '0', '0', 0, 0, 1, 0}));
}

// A personal group: the dictionary path at byte 80 from the open on.
TEST_F(Knowledge, PersonalGroupHandsItsDictionaryPath) {
  Page p(ai("PERSONAL", "氏名", "ｼﾒｲ", nullptr, "dic\\person.lst") + field("氏名", 1, {{"[森]10"}}) +
         field("ｼﾒｲ", 2, {{"[ﾓ]10", "JIS8"}, {"[ﾘ]10", "JIS8"}}));
  personal.script(0, 0, {2});
  EXPECT_EQ(p.page->intelligence(), 0);
  EXPECT_EQ(name.calls(), 0);
  ASSERT_EQ(personal.commands(), "1 5 2 ");
  const Bytes path = {'d', 'i', 'c', '\\', 'p', 'e', 'r', 's', 'o', 'n', '.', 'l', 's', 't'};
  EXPECT_EQ(personal.block(0), block(376, {{2, {1}}, {80, path}}));
  const Bytes process = block(376, {{2, {5, 3, '?', '$', 0, 0}}, {16, {1, '#', 0x81, 0x94}}, {80, path}});
  EXPECT_EQ(personal.block(1), process);
  const Bytes reading = le16(32) + Bytes{0xD3} + repeat(kFiller, 7) + Bytes{0xD8} + repeat(kFiller, 7) + repeat(kFiller, 16);
  const Bytes written = le16(32) + Bytes{0x90, 0x58} + repeat(kWideFiller, 7) + repeat(kWideFiller, 8);
  EXPECT_EQ(personal.work(1), work(reading, written));
  Bytes close = process;
  close[2] = 2;
  EXPECT_EQ(personal.block(2), close);
}

// While the library answers 1 it is called again with command 9 and
// neither work buffer nor output area.
TEST_F(Knowledge, ContinueRepeatsWhileTheLibraryAnswersOne) {
  Page p(ai("NAME", "姓", nullptr) + field("姓", 1, {{"[山]10"}}));
  name.script(0, 0, {1, 1, 1, 2});
  EXPECT_EQ(p.page->intelligence(), 0);
  ASSERT_EQ(name.commands(), "1 5 9 9 9 2 ");
  for (int i = 2; i <= 4; ++i) {
    EXPECT_FALSE(name.call(i).had_work) << i;
    EXPECT_FALSE(name.call(i).had_output) << i;
  }
}

// Results and error words: kind 0x20000 for a name, 0x100000 for an
// address, 0x200000 for personal data; the record's index in the low bits.
TEST_F(Knowledge, ResultsGiveTheErrorWordsOfTheirClass) {
  const std::string names = field("姓", 1, {{"[山]10"}}) + field("ﾖﾐ", 2, {{"[ﾔ]10", "JIS8"}});
  const std::string kept = rrtest::field_state(*Page(names).get("姓"));
  const struct {
    const char* what;
    std::string records;
    int32_t open;
    std::vector<int32_t> process;
    uint16_t word;
    long expected;
  } cases[] = {
      {"nothing to change", ai("NAME", "姓", "ﾖﾐ"), 0, {2}, 0, 0},
      {"another result", ai("NAME", "姓", "ﾖﾐ"), 0, {7}, 0, 0},
      {"process error", ai("NAME", "姓", "ﾖﾐ"), 0, {-1}, 0x1234, 0x02020000},
      {"process error without a word", ai("NAME", "姓", "ﾖﾐ"), 0, {-1}, 0, 0x02020000},
      {"open refused", ai("NAME", "姓", "ﾖﾐ"), 1, {}, 0x55, 0x01020000},
      {"second record fails", ai("NAME", "姓", nullptr) + ai("NAME", "姓", "ﾖﾐ"), 0, {2, -1}, 9, 0x02020001},
      {"missing YOMI field", ai("NAME", "姓", "無い"), 0, {}, 0, 0x13020000},
      {"missing KANJI field", ai("NAME", "無い", "ﾖﾐ"), 0, {}, 0, 0x11000000},
      {"missing ZIP field", ai("ADDRESS", "姓", nullptr, "無い"), 0, {}, 0, 0x12100000},
      {"missing YOMI of an address", ai("ADDRESS", "姓", "無い"), 0, {}, 0, 0x13100000},
      {"personal open refused", ai("PERSONAL", "姓", nullptr, nullptr, "x"), 1, {}, 3, 0x01200000},
  };
  for (const auto& c : cases) {
    Page p(c.records + names);
    name.script(c.open, 0, c.process, c.word);
    personal.script(c.open, 0, {}, c.word);
    EXPECT_EQ(p.page->intelligence(), c.expected) << c.what;
    EXPECT_EQ(p.state("姓"), kept) << c.what;
  }
  // Done: the candidates come back as they went, now with differences 1, 2, ...
  Page p(ai("NAME", "姓", "ﾖﾐ") + names);
  name.script(0, 0, {0});
  EXPECT_EQ(p.page->intelligence(), 0);
  EXPECT_EQ(p.text("姓"), "山");
  EXPECT_EQ(p.get("姓")->GetChars()->GetAt(0)->GetDiffAt(0), 1);
  EXPECT_EQ(p.text("ﾖﾐ"), "ヤ");
}

// A missing library and a library without its entry fail the open.
TEST(KnowledgeLibraries, MissingLibraryOrEntryFailsTheOpen) {
  testkit::Sandbox sandbox;
  const std::string empty = sandbox.make_dir("nolib");
  for (const std::string& folder : {empty, std::string(SAGE_NOENTRY_DIR)}) {
    LibraryFolder in(folder);
    Page p(ai("NAME", "姓", nullptr) + ai("ADDRESS", "姓", nullptr) + field("姓", 1, {{"[山]10"}}));
    EXPECT_EQ(p.page->intelligence(), 0x01020000) << folder;
    p.page->m_ais.RemoveAt(0);
    EXPECT_EQ(p.page->intelligence(), 0x10000000) << folder;  // a missing record
  }
}

// Writing back: codes become candidates with differences 1, 2, ...; a
// reading slot holding only the sound mark joins the character before it;
// characters the data does not reach read as "　"; added characters that
// end blank go again.
TEST_F(Knowledge, CorrectionsAreWrittenBackIntoTheNamedFields) {
  Page p(ai("NAME", "姓", "ﾖﾐ") + field("姓", 1, {{"[川]10[山]20"}, {"[日]10"}, {"[中]10"}}) +
         field("ﾖﾐ", 2, {{"[カ]10", "S_JIS", "KAT"}}) + field("他", 3, {{"[他]10"}}));
  const std::string other = p.state("他");
  // Reading: ｶ ﾀ, then ﾞ alone. Written form: 山 川, then 田, then nothing.
  const Bytes reading = le16(16) + Bytes{0xB6, 0xC0} + repeat(kFiller, 6) + Bytes{0xDE} + repeat(kFiller, 7);
  const Bytes written = le16(96) + Bytes{0x8E, 0x52, 0x90, 0xEC} + repeat(kWideFiller, 6) + Bytes{0x93, 0x63} +
                        repeat(kWideFiller, 7) + repeat(kWideFiller, 32);
  name.script(0, 0, {0});
  name.answer(work(reading, written));
  EXPECT_EQ(p.page->intelligence(), 0);
  CRRField* kanji = p.get("姓");
  EXPECT_EQ(p.text("姓"), "山田　");
  EXPECT_EQ(kanji->GetStatus(), 0);
  const CRRChar* first = kanji->GetChars()->GetAt(0);
  ASSERT_EQ(first->GetCandCount(), 2);
  EXPECT_EQ(first->GetCandAt(1), 0x90EC);
  EXPECT_EQ(first->GetDiffAt(0), 1);
  EXPECT_EQ(first->GetDiffAt(1), 2);
  EXPECT_EQ(first->GetStatus(), 0);
  const CRRChar* third = kanji->GetChars()->GetAt(2);
  EXPECT_EQ(third->GetCandCount(), 1);
  EXPECT_EQ(third->GetDiffAt(0), 0);
  // ｶ and ﾀ with the mark: ガ and ダ.
  CRRField* yomi = p.get("ﾖﾐ");
  ASSERT_EQ(yomi->GetCount(), 1);
  const CRRChar* kana = yomi->GetChars()->GetAt(0);
  ASSERT_EQ(kana->GetCandCount(), 2);
  EXPECT_EQ(kana->GetCandAt(0), 0x834B);
  EXPECT_EQ(kana->GetCandAt(1), 0x835F);
  EXPECT_EQ(p.state("他"), other);
}

TEST_F(Knowledge, ReadingsLongerThanTheFieldAddCharacters) {
  Page p(ai("NAME", nullptr, "ﾖﾐ") + field("ﾖﾐ", 1, {{"[ｱ]10", "JIS8", "KAT[ｰ]"}}));
  // Slots: ｲ, ｳ, then a blank that becomes "　" and goes again.
  const Bytes reading = le16(16) + Bytes{0xB2} + repeat(kFiller, 7) + Bytes{0xB3} + repeat(kFiller, 7);
  name.script(0, 0, {0});
  name.answer(work(reading, le16(0)));
  EXPECT_EQ(p.page->intelligence(), 0);
  CRRField* yomi = p.get("ﾖﾐ");
  EXPECT_EQ(p.text("ﾖﾐ"), "イウ");
  EXPECT_EQ(yomi->GetCount(), 2);
  const CRRChar* added = yomi->GetChars()->GetAt(1);
  EXPECT_EQ(added->GetCatFlag(), 0x10u);
  EXPECT_EQ(std::string(*added->GetCatStr()), "ｰ");
}

TEST_F(Knowledge, AddedCharactersThatEndBlankGoAgain) {
  Page p(ai("NAME", nullptr, "ﾖﾐ") + field("ﾖﾐ", 1, {{"[ｱ]10", "JIS8"}}));
  const Bytes reading = le16(16) + Bytes{0xB2} + repeat(kFiller, 7) + Bytes{' '} + repeat(kFiller, 7);
  name.script(0, 0, {0});
  name.answer(work(reading, le16(0)));
  EXPECT_EQ(p.page->intelligence(), 0);
  EXPECT_EQ(p.text("ﾖﾐ"), "イ");
  EXPECT_EQ(p.get("ﾖﾐ")->GetCount(), 1);
}

// A group with only one of its fields changes only that field.
TEST_F(Knowledge, GroupWithOneFieldChangesOnlyThatField) {
  {
    Page p(ai("NAME", "姓", nullptr) + field("姓", 1, {{"[川]10"}}) + field("ﾖﾐ", 2, {{"[ｶ]10", "JIS8"}}));
    const std::string reading = p.state("ﾖﾐ");
    name.script(0, 0, {0});
    name.answer(work(le16(0), le16(32) + Bytes{0x8E, 0x52} + repeat(kWideFiller, 15)));
    EXPECT_EQ(p.page->intelligence(), 0);
    EXPECT_EQ(p.text("姓"), "山");
    EXPECT_EQ(p.state("ﾖﾐ"), reading);
  }
  {
    Page p(ai("NAME", nullptr, "ﾖﾐ") + field("姓", 1, {{"[川]10"}}) + field("ﾖﾐ", 2, {{"[ｶ]10", "JIS8"}}));
    const std::string kanji = p.state("姓");
    name.script(0, 0, {0});
    name.answer(work(le16(16) + Bytes{0xBB} + repeat(kFiller, 15), le16(0)));
    EXPECT_EQ(p.page->intelligence(), 0);
    EXPECT_EQ(p.text("ﾖﾐ"), "サ");
    EXPECT_EQ(p.state("姓"), kanji);
  }
}

// Answers that cannot be written back leave the field as it was.
TEST_F(Knowledge, BadAnswersChangeNothing) {
  const Bytes good_reading = le16(16) + Bytes{0xB6} + repeat(kFiller, 15);
  const Bytes good_written = le16(32) + Bytes{0x90, 0xEC} + repeat(kWideFiller, 15);
  const struct {
    const char* what;
    Bytes reading;
    Bytes written;
    const char* field;
    long expected;
  } cases[] = {
      {"a zero unit in the written form", good_reading,
       le16(32) + Bytes{0x8E, 0x52, 0, 0} + repeat(kWideFiller, 14), "姓", 0x41020000},
      {"a reading byte without a full-width form", le16(16) + Bytes{0x80} + repeat(kFiller, 15), good_written,
       "ﾖﾐ", 0x43020000},
      {"a grown reading count", le16(200) + repeat(kFiller, 16), good_written, "ﾖﾐ", 0x43020000},
  };
  for (const auto& c : cases) {
    Page p(ai("NAME", "姓", "ﾖﾐ") + field("姓", 1, {{"[川]10"}}) + field("ﾖﾐ", 2, {{"[ｶ]10", "JIS8"}}));
    const std::string before = p.state(c.field);
    name.script(0, 0, {0});
    // The answer keeps the layout: 16 reading bytes, 32 written-form bytes.
    name.answer(Bytes{0} + le16(16 + 32 + 5) + Bytes{0} + c.reading + c.written);
    EXPECT_EQ(p.page->intelligence(), c.expected) << c.what;
    EXPECT_EQ(p.state(c.field), before) << c.what;
  }
}

// Typed groups are passed over; a page without records does nothing.
TEST_F(Knowledge, TypedGroupsAndEmptyPagesCallNothing) {
  Page typed(ai("NAME", "姓", "ﾖﾐ") + field("姓", 1, {{"[山]0"}}) + field("ﾖﾐ", 2, {{"[ﾔ]0", "JIS8"}}));
  EXPECT_EQ(typed.page->intelligence(), 0);
  Page none(field("姓", 1, {{"[山]10"}}));
  EXPECT_EQ(none.page->intelligence(), 0);
  EXPECT_EQ(name.calls(), 0);
  // Only the written form typed: the group runs.
  Page half(ai("NAME", "姓", "ﾖﾐ") + field("姓", 1, {{"[山]0"}}) + field("ﾖﾐ", 2, {{"[ﾔ]10", "JIS8"}}));
  name.script(0, 0, {2});
  EXPECT_EQ(half.page->intelligence(), 0);
  EXPECT_EQ(name.commands(), "1 5 2 ");
}

// Fields whose data the 16-bit counts cannot hold are refused, never
// wrapped.
TEST_F(Knowledge, FieldsTooLongForTheCountsAreRefused) {
  const auto many = [](int n, const char* cands, const char* code) {
    return std::vector<Ch>(static_cast<size_t>(n), Ch{cands, code});
  };
  {
    Page p(ai("NAME", "姓", nullptr) + field("姓", 1, many(2100, "[山]10", "S_JIS")));
    EXPECT_EQ(p.page->intelligence(), 0x31020000);
  }
  {
    Page p(ai("ADDRESS", "姓", "ﾖﾐ") + field("姓", 1, many(50, "[山]10", "S_JIS")) +
           field("ﾖﾐ", 2, many(4000, "[ｱ]10", "JIS8")));
    EXPECT_EQ(p.page->intelligence(), 0x31100000);
  }
  EXPECT_EQ(name.calls(), 0);
  EXPECT_EQ(address.calls(), 0);
}

}  // namespace
