// The name dictionary built from ipadic-common: closed, reopened in mode 0
// and checked through the interface and through a reader of the file's own
// that shares nothing with the dictionary library but the single-code
// conversions.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "aidic/wordlore/aidic.h"
#include "control/common/code_cnv.h"
#include "testkit/sandbox.h"
#include "tools/ipadic/ipadic_names.h"
#include "tools/namedic/namedic_build.h"

namespace {

using namedic::PairWord;

// ---------------------------------------------------------------------------
// A reader of the file written from its layout alone.

uint32_t be32(const std::vector<uint8_t>& f, size_t at) {
  // Big-endian, with the byte at `at` the most significant; for example, 00 00 30 00 gives 12288.
  return (uint32_t{f[at]} << 24) | (uint32_t{f[at + 1]} << 16) | (uint32_t{f[at + 2]} << 8) | f[at + 3];
}
uint16_t be16(const std::vector<uint8_t>& f, size_t at) { return static_cast<uint16_t>((f[at] << 8) | f[at + 1]); }

// A reading key is stored one byte per kana. A converted code above 0xFF is appended as two bytes,
// any other as one.
std::string reading_of(const uint8_t* p, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    const unsigned short h = code_EbcdicToHankana(p[i]);
    if (h > 0xFF) out += static_cast<char>(h >> 8);
    out += static_cast<char>(h & 0xFF);
  }
  return out;
}

// Written text is stored as two-byte codes, each turned into one Shift-JIS pair. A trailing odd
// byte is dropped by the i + 1 < n bound.
std::string written_of(const uint8_t* p, size_t n) {
  std::string out;
  for (size_t i = 0; i + 1 < n; i += 2) {
    const unsigned short s = code_KanjiCodeToSjis(static_cast<unsigned short>((p[i] << 8) | p[i + 1]));
    out += static_cast<char>(s >> 8);
    out += static_cast<char>(s & 0xFF);
  }
  return out;
}

// Word class of a mode-0 column: reading columns 0-4 surnames, 5-9 given
// names, 10 organisations; kanji columns 0-3, 4-7, 8.
uint16_t class_of_column(bool reading, int col) {
  // For example, reading column 7 gives class 4 and column 10 gives class 8. Class 8 lives only in
  // reading column 10 and kanji column 8.
  if (reading) return col < 5 ? 2 : col < 10 ? 4 : 8;
  return col < 4 ? 2 : col < 8 ? 4 : 8;
}

// A reading of 2 to 5 bytes goes to column n - 2 for surnames or n + 3 for given names; others go
// to the class's last column. For example, ﾏｴﾀﾞ (4 bytes, class 2) goes to column 2, and a 1- or
// 7-byte given name goes to column 9.
int expected_reading_col(uint16_t word_class, size_t n) {
  const bool fits = n >= 2 && n <= 5;
  if (word_class == 2) return fits ? static_cast<int>(n) - 2 : 4;
  if (word_class == 4) return fits ? static_cast<int>(n) + 3 : 9;
  return 10;
}

// Kanji keys are measured in bytes, two per character, so n / 2 is the character count. 前田 (4
// bytes, class 2) goes to column 1, and a 3-character given name goes to column 6. One character,
// or more than three, goes to column 3 or 7.
int expected_kanji_col(uint16_t word_class, size_t n) {
  const bool fits = n >= 2 && n <= 7;
  if (word_class == 2) return fits ? static_cast<int>(n / 2) - 1 : 3;
  if (word_class == 4) return fits ? static_cast<int>(n / 2) + 3 : 7;
  return 8;
}

// Pair words are gathered from each index into its own set, so both directions can be compared
// with the report in any order. block_total sums the sizes of every block met.
struct FileCheck {
  std::set<PairWord> from_readings, from_kanji;
  uint64_t block_total = 0;
};

// Walks one index, checking every block and every key's place.
void walk_index(const std::vector<uint8_t>& f, bool reading, FileCheck& out) {
  // The reading index has 46 rows and the kanji index 193, each row 12 four-byte offsets, all
  // inside the first 12288 bytes.
  const size_t base = reading ? 80 : 2480;
  const int rows = reading ? 46 : 193;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < 12; ++col) {
      const uint32_t off = be32(f, base + 4 * static_cast<size_t>(row * 12 + col));
      if (off == 0) continue;
      // An ASSERT returns from walk_index alone, so a broken block ends this walk while the caller
      // still goes on to its next call.
      ASSERT_LT(col, reading ? 11 : 9) << "a block in a column mode 0 does not use";
      // A block may not start in the fixed area. Its 16-byte head and its full size must fit in
      // the file, its size must be a whole number of 1024-byte units, and it may not use more than
      // its size.
      ASSERT_GE(off, 12288u);
      ASSERT_LE(off + 16ull, f.size());
      const uint32_t size = be32(f, off + 4), used = be32(f, off + 8);
      ASSERT_EQ(0u, size % 1024);
      ASSERT_GE(size, used);
      ASSERT_LE(off + uint64_t{size}, f.size());
      out.block_total += size;
      // A nonzero first byte means every key in the block has that length and no length byte of
      // its own; a zero means each key is preceded by its length.
      const uint8_t implicit = f[off];
      const uint16_t count = be16(f, off + 2);
      size_t at = off + 16;
      for (uint16_t e = 0; e < count; ++e) {
        // Each entry starts with a 16-bit length of what follows, so `end` is where the next entry
        // must begin; the walk below must land exactly there.
        const size_t end = at + 2 + be16(f, at);
        ASSERT_LE(end, off + size_t{used});
        at += 2;
        const size_t key_length = implicit != 0 ? implicit : f[at++];
        const std::string key = reading ? reading_of(&f[at], key_length) : written_of(&f[at], key_length);
        at += key_length;
        const uint16_t word_class = class_of_column(reading, col);
        // The key sits in the row and column its first character and length give.
        if (reading) {
          // The row is the first byte less 0xB1 for bytes 0xB1 to 0xDD (rows 0 to 44); any other
          // first byte goes to row 45.
          const auto first = static_cast<unsigned char>(key[0]);
          EXPECT_EQ(first >= 0xB1 && first <= 0xDD ? first - 0xB1 : 45, row) << key;
          EXPECT_EQ(expected_reading_col(word_class, key.size()), col) << key;
        } else {
          // The kanji row comes from the high byte of the key's first character code: a value of
          // 64 or more gives row high - 64, and anything below 64 gives row 192.
          const int high = code_SjisToKanjiCode(static_cast<unsigned short>(
                               (static_cast<unsigned char>(key[0]) << 8) | static_cast<unsigned char>(key[1]))) >>
                           8;
          EXPECT_EQ(high >= 64 ? high - 64 : 192, row) << key;
          EXPECT_EQ(expected_kanji_col(word_class, key.size()), col) << key;
        }
        // After the key come a pair count and, for each pair, a byte one greater than the text's
        // length, a second byte skipped here, and the text of the other side.
        const uint8_t pairs = f[at++];
        for (uint8_t p = 0; p < pairs; ++p) {
          const size_t length = f[at] - 1u;
          at += 2;
          const std::string text = reading ? written_of(&f[at], length) : reading_of(&f[at], length);
          at += length;
          if (reading) {
            // Both directions are stored as (reading, written, class), so each set compares
            // directly with the report's pairs.
            out.from_readings.insert({key, text, word_class});
          } else {
            out.from_kanji.insert({text, key, word_class});
          }
        }
        ASSERT_EQ(end, at) << key;
      }
      // The last entry must end exactly at the block's used size; the bytes after it, up to
      // `size`, are not read.
      ASSERT_EQ(off + size_t{used}, at);
    }
  }
}

// ---------------------------------------------------------------------------

class NameDictionary : public ::testing::Test {
 protected:
  // The dictionary is built once for the whole suite. Today's date is taken just before building,
  // for HeaderAndSizes to compare with the stamped dates.
  static void SetUpTestSuite() {
    sandbox_ = new testkit::Sandbox;
    file_ = sandbox_->make_dir("names") + "/names.dic";
    const time_t now = time(nullptr);
    localtime_r(&now, &today_);
    std::vector<ipadic::NameEntry> entries;
    ASSERT_EQ(0u, ipadic::read_entries(IPADIC_NAME_DIC, entries));
    report_ = new namedic::BuildReport;
    // build flushes and closes, so each test opens the written file afresh in SetUp. Every check
    // therefore reads back through the file, not the builder's memory.
    ASSERT_EQ(0u, namedic::build(entries, file_, *report_));
  }
  static void TearDownTestSuite() {
    AIDIC_CloseDict();
    delete report_;
    delete sandbox_;
  }
  void SetUp() override { ASSERT_EQ(0u, AIDIC_OpenDict(file_.c_str(), 0)); }
  void TearDown() override { AIDIC_CloseDict(); }

  static std::vector<uint8_t> bytes() {
    std::ifstream in(file_, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  // Enumerates from a reset point until GetPairWord answers nonzero.
  static std::vector<PairWord> enumerate() {
    std::vector<PairWord> out;
    AIDIC_ResetPoint();
    char r[AIDIC_TEXT_BUFFER], w[AIDIC_TEXT_BUFFER];
    uint16_t c = 0;
    while (AIDIC_GetPairWord(r, w, &c) == 0) out.push_back({r, w, c});
    return out;
  }

  static testkit::Sandbox* sandbox_;
  static std::string file_;
  static namedic::BuildReport* report_;
  static tm today_;
};
testkit::Sandbox* NameDictionary::sandbox_ = nullptr;
std::string NameDictionary::file_;
namedic::BuildReport* NameDictionary::report_ = nullptr;
tm NameDictionary::today_{};

TEST_F(NameDictionary, TheBuilderFindsTheNames) {
  // The file's counts, with room for the data of another package version.
  EXPECT_GT(report_->added.size(), 30000u);
  EXPECT_LT(report_->added.size(), 34000u);
  EXPECT_GT(report_->surnames, 12000u);
  EXPECT_LT(report_->surnames, 14000u);
  EXPECT_GT(report_->no_halfwidth, 50u);
  EXPECT_LT(report_->no_halfwidth, 400u);
  std::printf("%zu pair words, %zu surnames; skipped %zu readings without half-width form, %zu refused, %zu repeated\n",
              report_->added.size(), report_->surnames, report_->no_halfwidth, report_->refused,
              report_->duplicates);
  // The set must be as large as the list, so no pair was added twice; a repeat belongs in
  // `duplicates`.
  const std::set<PairWord> distinct(report_->added.begin(), report_->added.end());
  EXPECT_EQ(distinct.size(), report_->added.size());
  EXPECT_TRUE(distinct.count({"ﾏｴﾀﾞ", "前田", 2}));
  EXPECT_TRUE(distinct.count({"ﾏｴﾀ", "前田", 2}));  // an alternative reading
}

TEST_F(NameDictionary, CountAndEnumerationGiveWhatWasAdded) {
  // The count, the enumerated list and the report must all agree. Comparing sizes as well as sets
  // catches a pair that is listed twice.
  EXPECT_EQ(report_->added.size(), AIDIC_GetPairWordCount());
  const std::vector<PairWord> listed = enumerate();
  EXPECT_EQ(std::set<PairWord>(report_->added.begin(), report_->added.end()),
            std::set<PairWord>(listed.begin(), listed.end()));
  EXPECT_EQ(report_->added.size(), listed.size());
  // Every surname before every given name.
  const auto first_given = std::find_if(listed.begin(), listed.end(), [](const PairWord& p) { return p.word_class != 2; });
  // The number of leading class-2 words must equal the surname count, so enumeration yields all
  // surnames before any given name.
  EXPECT_EQ(static_cast<ptrdiff_t>(report_->surnames), first_given - listed.begin());
  EXPECT_TRUE(std::all_of(first_given, listed.end(), [](const PairWord& p) { return p.word_class == 4; }));
  EXPECT_EQ(listed, enumerate());  // a restart gives the same sequence
}

TEST_F(NameDictionary, HeaderAndSizes) {
  const std::vector<uint8_t> f = bytes();
  ASSERT_GE(f.size(), 12288u);
  // Checked in order: the fixed four-byte kind, the creation date and the write date (each year
  // mod 100, month, day), and at 12 the file's own size.
  EXPECT_EQ((std::vector<uint8_t>{0xF1, 0x00, 0xDC, 0x03}), std::vector<uint8_t>(f.begin(), f.begin() + 4));
  const std::vector<uint8_t> date{static_cast<uint8_t>((today_.tm_year + 1900) % 100),
                                  static_cast<uint8_t>(today_.tm_mon + 1), static_cast<uint8_t>(today_.tm_mday)};
  EXPECT_EQ(date, std::vector<uint8_t>(f.begin() + 4, f.begin() + 7));
  EXPECT_EQ(date, std::vector<uint8_t>(f.begin() + 7, f.begin() + 10));
  EXPECT_EQ(f.size(), be32(f, 12));
  FileCheck check;
  walk_index(f, true, check);
  walk_index(f, false, check);
  // The sizes of the indexed blocks must add up to every byte after the fixed 12288-byte area.
  EXPECT_EQ(f.size(), 12288 + check.block_total);
}

TEST_F(NameDictionary, AnIndependentReaderFindsTheSamePairWords) {
  const std::vector<uint8_t> f = bytes();
  FileCheck check;
  walk_index(f, true, check);
  walk_index(f, false, check);
  // Every added pair must be found once under its reading key and once under its kanji key, and
  // nothing else may be found.
  const std::set<PairWord> added(report_->added.begin(), report_->added.end());
  EXPECT_EQ(added, check.from_readings);
  EXPECT_EQ(added, check.from_kanji);
}

// Runs `namedic build` with its files limited to `limit` bytes: a write
// past that kills it with SIGXFSZ, at a fixed byte of its output. Answers
// the wait status.
int build_limited(const std::string& out, rlim_t limit) {
  // The child caps its file size, turns off core files, sends standard output to /dev/null and
  // runs the tool. An exec that fails exits 127.
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit files{limit, limit}, no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // With RLIMIT_FSIZE set, a write past the limit raises SIGXFSZ, whose default action ends the
    // process.
    setrlimit(RLIMIT_FSIZE, &files);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 1);
    execl(NAMEDIC_PROGRAM, NAMEDIC_PROGRAM, "build", IPADIC_NAME_DIC, out.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  // The raw status is returned so the caller can tell a signal from an exit.
  waitpid(pid, &status, 0);
  return status;
}

std::vector<std::string> folder_names(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A build killed while it writes leaves the old dictionary as it was (the
// new one is written beside it and renamed over it only when whole), and
// the next build removes what the killed one left.
TEST_F(NameDictionary, AKilledBuildLeavesTheOldFileAndTheNextRunNoTemporary) {
  // The suite's build is the reference output. It must be over 8192 bytes so that 0, 4096, half
  // and all but one byte are rising limits, each short of the whole file.
  const std::vector<uint8_t> built = bytes();
  ASSERT_GT(built.size(), 8192u);
  const std::string dir = sandbox_->make_dir("killed");
  const std::string out = dir + "/names.dic";
  const std::string old = "the dictionary of an earlier build";
  // The old file is plain text, not a dictionary, so any change to it shows byte for byte.
  std::ofstream(out, std::ios::binary) << old;
  for (const rlim_t limit : {rlim_t{0}, rlim_t{4096}, static_cast<rlim_t>(built.size() / 2),
                             static_cast<rlim_t>(built.size() - 1)}) {
    // Each limit must end the child with SIGXFSZ. With size - 1 it dies on the very last byte, and
    // the old content must still be in place.
    const int status = build_limited(out, limit);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << limit << ": status " << status;
    std::ifstream in(out, std::ios::binary);
    EXPECT_EQ(old, std::string(std::istreambuf_iterator<char>(in), {})) << limit;
  }
  // More than one name in the folder shows that the killed runs left files beside the output.
  EXPECT_GT(folder_names(dir).size(), 1u) << "the killed builds' temporaries";
  // An unlimited run must succeed and leave only the output, so it removed what the killed runs
  // left.
  const int status = build_limited(out, RLIM_INFINITY);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(std::vector<std::string>{"names.dic"}, folder_names(dir));
  std::ifstream in(out, std::ios::binary);
  const std::vector<uint8_t> now(std::istreambuf_iterator<char>(in), {});
  // A rebuild from the same source must have the same size.
  ASSERT_EQ(built.size(), now.size());
  // Alike but for the dates of making and writing (bytes 4 to 9).
  EXPECT_TRUE(std::equal(built.begin() + 10, built.end(), now.begin() + 10));
  EXPECT_TRUE(std::equal(built.begin(), built.begin() + 4, now.begin()));
}

// A voiced kana comes out as the kana plus a mark, and ヴ as ｳ plus a mark. ヰ, ヱ, hiragana and an
// empty string have no half-width form.
TEST(NameReadings, HalfWidthForms) {
  struct {
    const char8_t* utf8;  // the builder's input is UTF-8
    const char* want;     // Shift-JIS; null: no half-width form
  } const cases[] = {
      {u8"マエダ", "ﾏｴﾀﾞ"}, {u8"ペーター", "ﾍﾟｰﾀｰ"}, {u8"ヴィクトル", "ｳﾞｨｸﾄﾙ"},
      {u8"ヰノウエ", nullptr}, {u8"ヱイコ", nullptr},   {u8"まえだ", nullptr}, {u8"", nullptr},
  };
  for (const auto& c : cases) {
    const std::string utf8(reinterpret_cast<const char*>(c.utf8));
    std::string out;
    // The return value alone settles the null cases; `out` is compared only when a form is
    // expected.
    EXPECT_EQ(c.want != nullptr, namedic::halfwidth_reading(utf8, out)) << utf8;
    if (c.want != nullptr) {
      EXPECT_EQ(c.want, out) << utf8;
    }
  }
}

}  // namespace
