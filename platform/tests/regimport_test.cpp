// Registry import: whole roots stay, two roots change together or not at
// all, faults name their line, and files, pipes and FIFOs are read as
// streams.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "testkit/sandbox.h"

namespace {

const std::string kLog = testkit::family("LOG");
const std::string kHead = "Windows Registry Editor Version 5.00\n\n";

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A store with a value in each root; both files' bytes.
struct TwoRoots {
  testkit::Sandbox sb;
  std::string lm_file = sb.registry_dir() + "/HKEY_LOCAL_MACHINE.reg";
  std::string cu_file = sb.registry_dir() + "/HKEY_CURRENT_USER.reg";
  TwoRoots() {
    sb.set_dword(HKEY_LOCAL_MACHINE, kLog, "LogFileCount", 3);
    sb.set_dword(HKEY_CURRENT_USER, kLog, "Mine", 4);
  }
};

TEST(RegistryImport, RefusedTextsChangeNothingAndNameTheirLine) {
  const struct {
    const char* name;
    std::string text;
    uint32_t code;
    size_t line;
  } cases[] = {
      {"whole machine root", kHead + "[HKEY_LOCAL_MACHINE\\K]\n\"a\"=dword:1\n\n[-HKEY_LOCAL_MACHINE]\n", 5, 6},
      {"whole user root", kHead + "[-HKEY_CURRENT_USER]\n", 5, 3},
      {"root with separators", kHead + "[-HKEY_LOCAL_MACHINE\\\\]\n", 5, 3},
      {"damaged value", kHead + "[HKEY_LOCAL_MACHINE\\K]\n\"a\"=dword:1\n\"b\"=dwrd:2\n", 1009, 5},
      {"unknown root", kHead + "\n\n[HKEY_USERS\\K]\n", 1009, 5},
      {"continued to the end", kHead + "[HKEY_CURRENT_USER\\K]\n\"b\"=hex:01,\\", 1009, 4},
      {"no header", "[HKEY_CURRENT_USER\\K]\n", 1009, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwoRoots s;
    const std::string lm = file_text(s.lm_file), cu = file_text(s.cu_file);
    plat::RegImportReport report;
    EXPECT_EQ(c.code, plat::reg_import(c.text, &report));
    EXPECT_EQ(c.line, report.line);
    // The same through a file read as a stream.
    const std::string path = s.sb.make_dir("in") + "/in.reg";
    std::ofstream(path, std::ios::binary) << c.text;
    plat::RegImportReport streamed;
    EXPECT_EQ(c.code, plat::reg_import_file(path, &streamed));
    EXPECT_EQ(c.line, streamed.line);
    EXPECT_EQ(lm, file_text(s.lm_file));
    EXPECT_EQ(cu, file_text(s.cu_file));
  }
}

TEST(RegistryImport, BothRootsChangeTogetherOrNotAtAll) {
  const std::string text = kHead + "[HKEY_LOCAL_MACHINE\\" + kLog + "]\n\"LogFileCount\"=dword:00000009\n\n" +
                           "[HKEY_CURRENT_USER\\" + kLog + "]\n\"Mine\"=dword:00000008\n";
  {
    TwoRoots s;
    ASSERT_EQ(0u, plat::reg_import(text));
    EXPECT_EQ(9u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(), "LogFileCount", 0));
    EXPECT_EQ(8u, plat::reg_get_dword(HKEY_CURRENT_USER, kLog.c_str(), "Mine", 0));
  }
  // The second root's store is damaged: the first stays byte for byte.
  TwoRoots s;
  std::ofstream(s.cu_file, std::ios::binary | std::ios::app) << "damage\n";
  const std::string lm = file_text(s.lm_file), cu = file_text(s.cu_file);
  plat::RegImportReport report;
  EXPECT_EQ(plat::kErrorBadDb, plat::reg_import(text, &report));
  EXPECT_EQ(0u, report.line);
  EXPECT_EQ(s.cu_file, report.store_file);
  EXPECT_EQ(lm, file_text(s.lm_file));
  EXPECT_EQ(cu, file_text(s.cu_file));
  EXPECT_EQ(3u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(), "LogFileCount", 0));

  // The second root's store cannot be written (read-only, for root as
  // well): neither root changes.
  TwoRoots ro;
  ASSERT_EQ(0, chmod(ro.cu_file.c_str(), 0444));
  const std::string ro_lm = file_text(ro.lm_file), ro_cu = file_text(ro.cu_file);
  plat::RegImportReport ro_report;
  EXPECT_EQ(plat::kErrorAccessDenied, plat::reg_import(text, &ro_report));
  EXPECT_EQ(ro.cu_file, ro_report.store_file);
  EXPECT_EQ(ro_lm, file_text(ro.lm_file));
  EXPECT_EQ(ro_cu, file_text(ro.cu_file));
  EXPECT_EQ(3u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(), "LogFileCount", 0));
  chmod(ro.cu_file.c_str(), 0644);
}

TEST(RegistryImport, PipesAndFifosAreReadToTheirEnd) {
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, kLog, "LogFileCount", 3);
  std::string exported;
  ASSERT_EQ(0u, plat::reg_export_all(exported));

  testkit::Sandbox other;
  const std::string fifo = other.make_dir("io") + "/fifo";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // Nobody writes: answered at once instead of waiting.
  EXPECT_EQ(233u, plat::reg_import_file(fifo));
  // A writer that starts after the reader and writes in pieces.
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    const size_t half = exported.size() / 2;
    (void)!write(fd, exported.data(), half);
    usleep(20000);
    (void)!write(fd, exported.data() + half, exported.size() - half);
    close(fd);
  });
  // The writer may not have opened yet: the reader then sees no writer.
  uint32_t e = 233;
  for (int tries = 0; tries < 500 && e == 233; ++tries) {
    e = plat::reg_import_file(fifo);
    if (e == 233) usleep(2000);
  }
  writer.join();
  ASSERT_EQ(0u, e);
  EXPECT_EQ(3u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(), "LogFileCount", 0));

  // An anonymous pipe, as a shell gives standard input.
  testkit::Sandbox third;
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  std::thread feeder([&] {
    (void)!write(fds[1], exported.data(), exported.size());
    close(fds[1]);
  });
  const std::string dev = "/proc/self/fd/" + std::to_string(fds[0]);
  EXPECT_EQ(0u, plat::reg_import_file(dev));
  feeder.join();
  close(fds[0]);
  EXPECT_EQ(3u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(), "LogFileCount", 0));

  EXPECT_EQ(plat::kErrorAccessDenied, plat::reg_import_file(third.registry_dir()));
  EXPECT_EQ(plat::kErrorFileNotFound, plat::reg_import_file(third.registry_dir() + "/missing.reg"));
}

}  // namespace
