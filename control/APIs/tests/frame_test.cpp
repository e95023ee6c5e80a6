// The export frame: results, last codes and block states of the library
// calls, the recognition context's failures, and the message texts.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/VeskShare/basekit.h"
#include "control/APIs/tests/pgtest.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

using pgtest::code;

TEST(PageFrame, OpenAndCloseALibraryOfEitherOwner) {
  pgtest::Env env;
  // The library allocates a block and frees it at close (ASan sees a leak
  // otherwise).
  PGCTL_LIBRARY* owned = Q4vaOpenLibrary(nullptr, 0, nullptr);
  ASSERT_NE(owned, nullptr) << std::hex << code();
  EXPECT_EQ(owned->size, kPgctlLibrarySize);
  ASSERT_NE(owned->context, nullptr);
  EXPECT_EQ(owned->context->allocated_block, 1u);
  EXPECT_EQ(Q4vaCloseLibrary(owned), 1);

  PGCTL_LIBRARY mine{};
  mine.size = kPgctlLibrarySize;
  ASSERT_EQ(Q4vaOpenLibrary(&mine, 0, nullptr), &mine);
  EXPECT_EQ(code(), 0u);
  // Reopening an open block fails and leaves its library open.
  PGCTL_CONTEXT* ctx = mine.context;
  EXPECT_EQ(Q4vaOpenLibrary(&mine, 0, nullptr), nullptr);
  EXPECT_EQ(code(), 0xC1010057u);
  EXPECT_EQ(mine.context, ctx);
  uint8_t* areas[5];
  uint32_t counts[5];
  EXPECT_EQ(VeskGetFLDFMTBase(&mine, areas, counts), 1);
  EXPECT_EQ(Q4vaCloseLibrary(&mine), 1);
  EXPECT_EQ(mine.context, nullptr);
  EXPECT_EQ(mine.size, kPgctlLibrarySize);
  // A caller's block may be opened again.
  ASSERT_EQ(Q4vaOpenLibrary(&mine, 0, nullptr), &mine);
  EXPECT_EQ(Q4vaCloseLibrary(&mine), 1);
}

TEST(PageFrame, TableOfCallsOnMissingAndClosedBlocks) {
  pgtest::Env env;
  PGCTL_LIBRARY closed{};
  closed.size = kPgctlLibrarySize;
  const char* path = "x.def";
  const char* const paths[] = {path};
  uint8_t* areas[5];
  uint32_t counts[5];
  struct Call {
    const char* name;
    std::function<int(PGCTL_LIBRARY*)> call;
    uint32_t code;
  } calls[] = {
      {"CloseLibrary", [](PGCTL_LIBRARY* b) { return Q4vaCloseLibrary(b); }, 0xC1020057u},
      {"OpenFormat", [&](PGCTL_LIBRARY* b) { return Q4vaOpenFormat(b, 1, paths); }, 0xC1030057u},
      {"OpenFormatEx", [&](PGCTL_LIBRARY* b) { return Q4vaOpenFormatEx(b, 1, paths, nullptr); }, 0xC1030057u},
      {"CloseFormat", [&](PGCTL_LIBRARY* b) { return Q4vaCloseFormat(b, 1, paths); }, 0xC1040057u},
      {"CloseFormatEx", [&](PGCTL_LIBRARY* b) { return Q4vaCloseFormatEx(b, 0, nullptr, nullptr); }, 0xC1040057u},
      {"OpenPage", [](PGCTL_LIBRARY* b) { return Q4vaOpenPage(b, "p.bmp", nullptr); }, 0xC1050057u},
      {"ClosePage", [](PGCTL_LIBRARY* b) { return Q4vaClosePage(b); }, 0xC1060057u},
      {"SetPage", [](PGCTL_LIBRARY* b) { return Q4vaSetPage(b); }, 0xC1070057u},
      {"GetFLDFMTBase", [&](PGCTL_LIBRARY* b) { return VeskGetFLDFMTBase(b, areas, counts); }, 87u},
  };
  for (const Call& c : calls) {
    Q4vaSetError(0);
    EXPECT_EQ(c.call(nullptr), 0) << c.name << " on a null block";
    EXPECT_EQ(code(), c.code) << c.name << " on a null block";
    Q4vaSetError(0);
    EXPECT_EQ(c.call(&closed), 0) << c.name << " on a closed block";
    EXPECT_EQ(code(), c.code) << c.name << " on a closed block";
    EXPECT_EQ(closed.context, nullptr);
  }
  EXPECT_EQ(VeskGetFldKindCnt(12345), 5u);

  // A size word of 100 fails and the block keeps every byte.
  PGCTL_LIBRARY old{};
  old.size = 100;
  old.width = 77;
  std::memcpy(old.source_name, "scanner", 8);
  PGCTL_LIBRARY copy = old;
  EXPECT_EQ(Q4vaOpenLibrary(&old, 0, nullptr), nullptr);
  EXPECT_EQ(code(), 0xC1010057u);
  EXPECT_EQ(0, std::memcmp(&old, &copy, sizeof old));
  old.size = kPgctlLibrarySize;
  EXPECT_EQ(VeskGetFLDFMTBase(&old, areas, counts), 0);
}

TEST(PageFrame, NullPathArraysAndStaleCodes) {
  pgtest::Env env;
  // Forms named by a null array fail the open, which releases everything.
  EXPECT_EQ(Q4vaOpenLibrary(nullptr, 2, nullptr), nullptr);
  EXPECT_EQ(code(), 0xC1030057u);
  const char* const holes[] = {nullptr};
  EXPECT_EQ(Q4vaOpenLibrary(nullptr, 1, holes), nullptr);
  EXPECT_EQ(code(), 0xC1030057u);

  PGCTL_LIBRARY* block = Q4vaOpenLibrary(nullptr, 0, nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Q4vaOpenFormat(block, 2, nullptr), 0);
  EXPECT_EQ(code(), 0xC1030057u);
  EXPECT_EQ(Q4vaCloseFormat(block, 1, nullptr), 0);
  EXPECT_EQ(code(), 0xC1040057u);
  EXPECT_EQ(Q4vaCloseFormat(block, 1, holes), 0);
  EXPECT_EQ(code(), 0xC1040057u);

  // A stale error goes at the next export; a warning stays.
  Q4vaSetError(0xC1080057u);
  EXPECT_EQ(Q4vaCloseFormat(block, 0, nullptr), 1);
  EXPECT_EQ(code(), 0u);
  Q4vaSetError(0x80001234u);
  EXPECT_EQ(Q4vaCloseFormat(block, 0, nullptr), 1);
  EXPECT_EQ(code(), 0x80001234u);
  // The information code of a turned page goes at the next page call only.
  Q4vaSetError(0x61232200u);
  EXPECT_EQ(Q4vaClosePage(block), 1);
  EXPECT_EQ(code(), 0x61232200u);
  EXPECT_EQ(Q4vaOpenPage(block, "nothing.bmp", nullptr), 0);
  EXPECT_EQ(code(), 0xE1922230u);
  EXPECT_EQ(Q4vaCloseLibrary(block), 1);
}

TEST(PageFrame, RecognitionContextAndMatcherFailures) {
  pgtest::Env env;
  {
    pgtest::RecordingEngines rec;
    pgtest::EnginesScope scope(&rec);
    PGCTL_LIBRARY* block = Q4vaOpenLibrary(nullptr, 0, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Q4vaCloseLibrary(block), 1);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"get area", "open", "load param", "close", "free area"}));

    // A bare Windows error from the open is reported with severity 3.
    rec.calls.clear();
    rec.open_answer = 2;
    PGCTL_LIBRARY mine{};
    mine.size = kPgctlLibrarySize;
    EXPECT_EQ(Q4vaOpenLibrary(&mine, 0, nullptr), nullptr);
    EXPECT_EQ(code(), 0xC0000002u);
    EXPECT_EQ(mine.context, nullptr);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"get area", "open", "free area"}));

    // The matcher's parameters: an error fails the open, a warning does not.
    rec.calls.clear();
    rec.open_answer = 0;
    rec.param_answer = 0xE2862441u;
    EXPECT_EQ(Q4vaOpenLibrary(&mine, 0, nullptr), nullptr);
    EXPECT_EQ(code(), 0xE2862441u);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"get area", "open", "load param", "close", "free area"}));
    rec.param_answer = 0xA0002583u;
    ASSERT_EQ(Q4vaOpenLibrary(&mine, 0, nullptr), &mine);
    EXPECT_EQ(Q4vaCloseLibrary(&mine), 1);
  }
  // A registered member that is no member name fails the real open; the
  // failed open leaks nothing (LeakSanitizer watches).
  const std::string member = "SOFTWARE\\Korvant\\Quorrel\\MojiRecog\\V3.2\\Config\\Sample\\Member\\LEXDICZZ.dic";
  env.sb.set_string(HKEY_LOCAL_MACHINE, member, "File Name", "LEXDICA4.dic");
  env.sb.set_dword(HKEY_LOCAL_MACHINE, member, "Open Flag", 1);
  EXPECT_EQ(Q4vaOpenLibrary(nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(code(), 0xE0002845u);
}

// A dictionary member that an install left damaged (a file of zeros) or
// that cannot be opened (empty) fails the library's open with the
// recognition library's code, and the console names the file.
TEST(PageFrame, AFailedDictionaryIsNamedOnTheConsole) {
  const struct {
    const char* what;
    size_t size;  // of zeros; 0: empty
    uint32_t code;
  } cases[] = {{"zero-filled", 4096, 0xE0002845u}, {"empty", 0, 0xC000000Du}};
  for (const auto& c : cases) {
    pgtest::Env env;
    const std::string member = env.sb.root() + "/dic/inst/LEXDICA4.dic";
    ASSERT_TRUE(plat::file_exists(member));
    const std::vector<uint8_t> zeros(c.size, 0);
    ASSERT_EQ(plat::write_file_atomic(member, zeros.data(), zeros.size(), false), 0u);
    std::string shown;
    const bool opened = plat::console_attach();
    plat::console_set_sink([&](const std::string& text) { shown += text; });
    EXPECT_EQ(Q4vaOpenLibrary(nullptr, 0, nullptr), nullptr) << c.what;
    plat::console_set_sink(nullptr);
    if (opened) plat::console_detach();
    EXPECT_EQ(code(), c.code) << c.what;
    EXPECT_NE(shown.find("文字認識辞書をメモリマッピング  失敗  " + member + "\n"),
              std::string::npos)
        << c.what << ": " << shown;
  }
}

// The golden file holds the texts in Shift-JIS, one "number<TAB>text" a
// line with CR LF, and the two fixed texts last.
std::vector<std::pair<std::string, std::string>> golden_messages() {
  std::ifstream f("messages.golden", std::ios::binary);
  std::vector<std::pair<std::string, std::string>> out;
  std::string line;
  while (std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t tab = line.find('\t');
    out.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return out;
}

TEST(PageMessages, EveryTextByteForByte) {
  const auto golden = golden_messages();
  ASSERT_EQ(golden.size(), 56u);
  char buffer[256];
  for (size_t i = 0; i < 54; ++i) {
    const uint32_t number = static_cast<uint32_t>(std::stoul(golden[i].first, nullptr, 16));
    std::memset(buffer, 0x55, sizeof buffer);
    EXPECT_EQ(Get_pgctl_Message(0xE1080000u | number, buffer, sizeof buffer), 1) << golden[i].first;
    EXPECT_EQ(std::string(buffer), golden[i].second) << golden[i].first;
  }
  const std::string unexpected = golden[54].second, no_resource = golden[55].second;
  Q4vaSetError(0x12345678u);
  EXPECT_EQ(Get_pgctl_Message(0xC0000002u, buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer), unexpected);
  EXPECT_EQ(Q4vaGetError(), 0x12345678u);  // the last code is not touched
  pgctl::set_message_lookup_failure_for_test(8);
  EXPECT_EQ(Get_pgctl_Message(0xE10822A1u, buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer), no_resource);
  pgctl::set_message_lookup_failure_for_test(0);

  // Small buffers get what fits, terminated within their size.
  struct Case {
    uint32_t code;
    uint32_t size;
    std::string want;
  } cases[] = {
      {0xE10822A1u, 1, ""},
      {0xE10822A1u, 9, golden[36].second.substr(0, 8)},
      {0xC0000002u, 5, unexpected.substr(0, 4)},
      {0xC0000002u, static_cast<uint32_t>(unexpected.size()), unexpected.substr(0, unexpected.size() - 1)},
      {0xC0000002u, static_cast<uint32_t>(unexpected.size() + 1), unexpected},
  };
  for (const Case& c : cases) {
    std::memset(buffer, 0x55, sizeof buffer);
    Get_pgctl_Message(c.code, buffer, c.size);
    EXPECT_EQ(std::string(buffer), c.want) << c.size;
    EXPECT_EQ(static_cast<unsigned char>(buffer[c.size]), 0x55) << "wrote past the buffer";
  }
  EXPECT_EQ(Get_pgctl_Message(0xE10822A1u, nullptr, 0), 1);
}

}  // namespace
