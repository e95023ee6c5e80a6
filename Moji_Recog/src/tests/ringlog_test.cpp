// The trace ring and the error ring against a model, the .LOG dump and the
// dump colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "Moji_Recog/src/Debug_Moji/debug_dump.h"
#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/common/ringlog.h"
#include "Moji_Recog/src/glyphcore.h"
#include "platform/thread.h"
#include "testkit/sandbox.h"

namespace {

using glyphcore::le16;
using glyphcore::le32;

// Zeroes the whole buffer, headers and both rings, so each test starts with the trace count and
// the error offset at 0.
void clear_rings() { std::memset(logging_buffer, 0, sizeof logging_buffer); }

// Trace slots are 16 bytes each from offset 32. Their 3072 slots end at 32 + 49152 = 49184, where
// the 0x4000-byte error ring begins, making 0x10020 bytes in all.
const uint8_t* log_slot(uint32_t i) { return logging_buffer + 32 + 16 * i; }

bool all_digits(const uint8_t* p, size_t n) {
  return std::all_of(p, p + n, [](uint8_t c) { return c >= '0' && c <= '9'; });
}

TEST(Rings, LogEntryLayout) {
  clear_rings();
  ocr_log(7, 0x8701, 0, 0x12345678);
  EXPECT_EQ(le32(logging_buffer), 1u);
  const uint8_t* e = log_slot(0);
  // Byte 0 holds the third argument and byte 1 the first. Bytes 2..7 are six digits, 8..11 the
  // calling thread's id, 12..13 the id, and 14..15 the value's low 16 bits (0x5678 of 0x12345678).
  EXPECT_EQ(e[0], 0);
  EXPECT_EQ(e[1], 7);
  EXPECT_TRUE(all_digits(e + 2, 6));
  EXPECT_EQ(le32(e + 8), plat::current_thread_id());
  EXPECT_EQ(le16(e + 12), 0x8701);
  EXPECT_EQ(le16(e + 14), 0x5678);
  EXPECT_TRUE(all_digits(logging_buffer + 4, 12));
  EXPECT_EQ(logging_buffer_size, 0x10020u);
}

TEST(Rings, LogRingWrapsAgainstModel) {
  clear_rings();
  std::mt19937 rng(7);
  std::vector<std::pair<uint16_t, uint16_t>> model(3072);  // slot -> {id, value}
  // After 3072 writes the header word reads 3072, and the next write wraps to slot 0 and makes it
  // 1. Here 6644 writes end at 6644 − 2 × 3072 = 500.
  const int writes = 3072 * 2 + 500;
  for (int n = 0; n < writes; ++n) {
    const uint16_t id = static_cast<uint16_t>(rng());
    const int32_t value = static_cast<int32_t>(rng());
    // The third argument alternates between 0 and 0x80; slots are compared only on id and value.
    ocr_log(7, id, n % 2 ? 0x80 : 0, value);
    model[n % 3072] = {id, static_cast<uint16_t>(value)};
    if (n == 3071) {
      EXPECT_EQ(le32(logging_buffer), 3072u);
    }
    if (n == 3072) {
      EXPECT_EQ(le32(logging_buffer), 1u);  // the 3073rd reuses slot 0
    }
  }
  EXPECT_EQ(le32(logging_buffer), static_cast<uint32_t>(writes % 3072));
  for (uint32_t i = 0; i < 3072; ++i) {
    ASSERT_EQ(le16(log_slot(i) + 12), model[i].first) << i;
    ASSERT_EQ(le16(log_slot(i) + 14), model[i].second) << i;
  }
}

TEST(Rings, ErrorRingWrapsAgainstModel) {
  clear_rings();
  std::mt19937 rng(11);
  // Model of the error ring. Each ocr_erset returns its status and writes, at the current offset,
  // a record of: size, 0xABCDEFAB, status, a zero word, a copy of the trace entry the call also
  // logs, then the data zero-padded.
  std::vector<uint8_t> model(0x4000, 0);
  uint32_t offset = 0;
  uint32_t log_pos = 0;
  for (int n = 0; n < 200; ++n) {
    uint32_t len = rng() % 1500;
    if (n == 50) len = 16400;  // cut to one whole ring
    std::vector<uint8_t> data(len + 3);
    // Bytes are made odd, hence never zero, so copied data cannot be mistaken for padding.
    for (auto& b : data) b = static_cast<uint8_t>(rng() | 1);
    const uint32_t status = 0xB0070000u | n;
    // Every 17th call passes no data and records only the 32-byte head.
    const void* src = (n % 17 == 0) ? nullptr : data.data();
    EXPECT_EQ(ocr_erset(0x8702, status, n, len, src), status);
    ++log_pos;

    const uint32_t dlen = src ? len : 0;
    // Worked: len 5 gives (5 + 35) & ~3 = 40, that is the 32-byte head, 5 data bytes and 3 zero
    // bytes. len 16400 gives 16432, cut to 0x4000, which holds 16352 data bytes.
    uint32_t size = std::min<uint32_t>((dlen + 32 + 3) & ~3u, 0x4000);
    // A record that does not fit before the ring's end starts again at offset 0.
    if (offset + size > 0x4000) offset = 0;
    uint8_t* rec = model.data() + offset;
    glyphcore::put32(rec, size);
    glyphcore::put32(rec + 4, 0xABCDEFAB);
    glyphcore::put32(rec + 8, status);
    glyphcore::put32(rec + 12, 0);
    // +16: the exit entry, compared separately below.
    std::memcpy(rec + 16, logging_buffer + 49184 + offset + 16, 16);
    const uint32_t copied = std::min(dlen, size - 32);
    std::memset(rec + 32, 0, size - 32);
    if (copied) std::memcpy(rec + 32, data.data(), copied);
    const uint8_t* entry = logging_buffer + 49184 + offset + 16;
    EXPECT_EQ(entry[0], 0x80);
    EXPECT_EQ(entry[1], 0xB0);
    EXPECT_EQ(le16(entry + 12), 0x8702);
    EXPECT_EQ(le16(entry + 14), static_cast<uint16_t>(n));
    // The embedded entry equals the trace slot this call used; 200 calls stay under 3072 slots, so
    // there is no wrap.
    EXPECT_EQ(0, std::memcmp(entry, log_slot((log_pos - 1) % 3072), 16));
    offset += size;
    // The header word at +16 holds the offset for the next record.
    ASSERT_EQ(le32(logging_buffer + 16), offset) << n;
    if (n == 50) {
      EXPECT_EQ(size, 0x4000u);
    }
  }
  EXPECT_EQ(0, std::memcmp(logging_buffer + 49184, model.data(), 0x4000));
}

// Threads that log at once each get their own slot and record.
TEST(Rings, ConcurrentWritersReserveDistinctSlots) {
  clear_rings();
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        ocr_log(7, 0x8800 + t, 0, i);
        if (i % 50 == 0) ocr_erset(0x8900 + t, 0xB0070000u | i, i, 20, "abcdefghijklmnopqrst");
      }
    });
  for (auto& th : threads) th.join();
  // 4 threads × 10 records gives 40 records and 2000 + 40 = 2040 trace entries, under 3072. The
  // records take 40 × 52 = 2080 ring bytes, so nothing wraps. Each 20-byte record is 32 + 20 = 52
  // bytes, already a multiple of 4.
  const uint32_t records = kThreads * (kEach / 50);
  const uint32_t entries = kThreads * kEach + records;
  EXPECT_EQ(le32(logging_buffer), entries);
  std::set<std::pair<int, int>> seen;
  // Each (id, value) pair is logged once, with ids 0x8800 + t for traces and 0x8900 + t for
  // records, so 2040 distinct pairs means no slot was written twice.
  for (uint32_t i = 0; i < entries; ++i) seen.insert({le16(log_slot(i) + 12), le16(log_slot(i) + 14)});
  EXPECT_EQ(seen.size(), entries);  // nothing overwritten
  EXPECT_EQ(le32(logging_buffer + 16), records * 52);
  for (uint32_t r = 0; r < records; ++r) {
    const uint8_t* rec = logging_buffer + 49184 + 52 * r;
    EXPECT_EQ(le32(rec), 52u);
    EXPECT_EQ(le32(rec + 4), 0xABCDEFABu);
    EXPECT_EQ(std::memcmp(rec + 32, "abcdefghijklmnopqrst", 20), 0);
  }
}

TEST(Rings, TraceDumpAppendsAndClears) {
  testkit::Sandbox sb;
  clear_rings();
  ocr_log(7, 0x8701, 0, 1);
  std::vector<uint8_t> first(logging_buffer, logging_buffer + sizeof logging_buffer);
  glyphcore::dump_trace_rings();
  // Dumping clears the trace count. The second dump appends to the same file, so one .LOG holds
  // both buffer images back to back.
  EXPECT_EQ(le32(logging_buffer), 0u);
  ocr_erset(0x8702, 0xB0070A03, 0, 0, nullptr);
  std::vector<uint8_t> second(logging_buffer, logging_buffer + sizeof logging_buffer);
  glyphcore::dump_trace_rings();

  // Without an open dictionary set the dump lands in the state folder.
  std::vector<std::filesystem::path> logs;
  for (const auto& e : std::filesystem::directory_iterator(sb.state_dir()))
    if (e.path().extension() == ".LOG") logs.push_back(e.path());
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].filename().string().size(), 16u);  // yymmddhhmmss.LOG
  std::vector<uint8_t> file(2 * 0x10020);
  FILE* f = fopen(logs[0].c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Asking for one byte more than expected shows that the file holds exactly two buffers.
  EXPECT_EQ(fread(file.data(), 1, file.size() + 1, f), file.size());
  fclose(f);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), file.begin()));
  EXPECT_TRUE(std::equal(second.begin(), second.end(), file.begin() + 0x10020));
}

TEST(Rings, DumpFolderIsTheFirstOpenSetsTemporaryFolder) {
  testkit::Sandbox sb;
  const std::string config = "SOFTWARE\\Korvant\\Quorrel\\MojiRecog\\V3.2\\Config";
  sb.set_dword(HKEY_LOCAL_MACHINE, config + "\\A", "Open Flag", 0);
  sb.set_string(HKEY_LOCAL_MACHINE, config + "\\A", "Install Path", "/a");
  sb.set_dword(HKEY_LOCAL_MACHINE, config + "\\B", "Open Flag", 1);
  sb.set_string(HKEY_LOCAL_MACHINE, config + "\\B", "Install Path", "/b\\dic");
  // A's Open Flag is 0, so B's install path is used, joined with backslashes as stored.
  EXPECT_EQ(glyphcore::dump_folder(), "/b\\dic\\Temporary\\");
}

TEST(DumpColours, StateRules) {
  struct Case {
    size_t off; uint16_t bits; uint32_t colour;
  } cases[] = {{6, 0x400, 0x0000C0C0}, {6, 0x001, 0x00C00000}, {12, 0x08, 0x00800080},
               {12, 0x10, 0x00000040}, {12, 0x20, 0x00400000}, {0, 0x8000, 0x000000C0},
               {0, 0x4000, 0x000000FF}};
  for (const auto& c : cases) {
    std::vector<uint8_t> ccb(2048, 0);
    glyphcore::put16(&ccb[c.off], c.bits);
    // Each state bit at its offset selects a fixed colour regardless of the colour passed in.
    EXPECT_EQ(Debug_CCBcolor(ccb.data(), 0x123), c.colour) << c.off << " " << c.bits;
  }
  std::vector<uint8_t> ccb(2048, 0);
  // The code at +118 is compared with the code at +160. While +118 is 0 there is no comparison and
  // the passed colour comes back.
  EXPECT_EQ(Debug_CCBcolor(ccb.data(), 0x123), 0x123u);  // no expected code
  glyphcore::put16(&ccb[118], 0xA3B1);
  glyphcore::put16(&ccb[160], 0xA3B2);
  EXPECT_EQ(Debug_CCBcolor(ccb.data(), 0x123), 0x00808000u);  // wrong code
  glyphcore::put16(&ccb[160], 0xA3B1);
  EXPECT_EQ(Debug_CCBcolor(ccb.data(), 0x123), 0x123u);
  // One-byte kinds compare byte +161 (or +160) with the low byte.
  ccb[32] = 0x20;
  glyphcore::put16(&ccb[118], 0x00F1);
  ccb[160] = 0xF1;
  ccb[161] = 0;
  // With +161 zero, +160's 0xF1 matches the low byte of +118's 0x00F1. A nonzero +161 of 0xF2 is
  // compared instead and does not match.
  EXPECT_EQ(Debug_CCBcolor(ccb.data(), 0x123), 0x123u);
  ccb[161] = 0xF2;
  EXPECT_EQ(Debug_CCBcolor(ccb.data(), 0x123), 0x00808000u);
}

}  // namespace
