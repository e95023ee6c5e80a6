// Trace areas: byte layout, the ring, and the rotating log file.
#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/VeskShare/basekit.h"
#include "common/VeskShare/log_area.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "common/VeskShare/tests/test_util.h"
#include "testkit/sandbox.h"

namespace {

using basekit_test::run_in_thread;

// Settings under this key steer the log; the tests here set LogFileCount and LogFileName in it.
const std::string kLogKey = testkit::family("LOG");
constexpr uint32_t kArea = 8192;
// Each area starts with a 36-byte header, so 8156 bytes are left for records, and the header's
// oldest and next offsets count from the end of that header.
constexpr uint32_t kSpace = kArea - 36;

// Copies area `area` of the calling thread's log areas, `size[area]` bytes long, so it only sees
// records logged on the same thread, which is why the ring tests call it inside run_in_thread.
std::vector<uint8_t> area_bytes(int area) {
  const tagLogAreas* a = GetVeskTLS()->log->GetLogAreas();
  return std::vector<uint8_t>(a->area[area], a->area[area] + a->size[area]);
}

// ---------------------------------------------------------------------------
// Byte layout.

TEST(LogLayout, AreaHeaderMatchesFixture) {
  // Six 32-bit little-endian words (reserved, size, created, tick, oldest, next) followed by 12
  // zero bytes make up the 36-byte header.
  const uint8_t fixture[36] = {
      0x00, 0x00, 0x00, 0x00,  // reserved
      0x00, 0x20, 0x00, 0x00,  // size 8192
      0x78, 0x56, 0x34, 0x12,  // created 0x12345678
      0xEF, 0xBE, 0xAD, 0xDE,  // tick 0xDEADBEEF
      0xFF, 0xFF, 0xFF, 0xFF,  // oldest -1
      0x2C, 0x01, 0x00, 0x00,  // next 300
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // `reserved` is never set here, yet the write must still produce zero bytes for it and reading
  // the fixture back must give 0.
  basekit::AreaHeader h;
  h.size = 8192;
  h.created = 0x12345678u;
  h.created_tick = 0xDEADBEEFu;
  h.oldest = -1;
  h.next = 300;
  uint8_t bytes[36] = {};
  basekit::write_area_header(bytes, h);
  EXPECT_EQ(0, std::memcmp(bytes, fixture, sizeof fixture));
  const basekit::AreaHeader back = basekit::read_area_header(fixture);
  EXPECT_EQ(back.reserved, 0u);
  EXPECT_EQ(back.size, h.size);
  EXPECT_EQ(back.created, h.created);
  EXPECT_EQ(back.created_tick, h.created_tick);
  EXPECT_EQ(back.oldest, h.oldest);
  EXPECT_EQ(back.next, h.next);
}

TEST(LogLayout, RecordHeaderMatchesFixture) {
  // The 8-byte header is a 16-bit length, a 16-bit module and a 32-bit tick; the module is bits
  // 16..27 of the code, so 0xE1010123 gives 0xE101 & 0xFFF = 0x101.
  const uint8_t fixture[8] = {0x0C, 0x00, 0x01, 0x01, 0x04, 0x03, 0x02, 0x01};
  uint8_t bytes[8] = {};
  basekit::write_record_header(bytes, basekit::RecordHeader{12, basekit::record_module(0xE1010123u), 0x01020304u});
  EXPECT_EQ(0, std::memcmp(bytes, fixture, sizeof fixture));
  const basekit::RecordHeader r = basekit::read_record_header(fixture);
  EXPECT_EQ(r.length, 12);
  EXPECT_EQ(r.module, 0x101);
  EXPECT_EQ(r.tick, 0x01020304u);
}

// ---------------------------------------------------------------------------
// The ring, seen through common_log on a thread's own areas.

class Ring : public ::testing::Test {
 protected:
  // LogFileCount is 0 in these ring tests; the LogFile tests below set it above 0 and check the
  // files written when a thread ends.
  void SetUp() override { sb_.set_dword(HKEY_LOCAL_MACHINE, kLogKey, "LogFileCount", 0); }
  testkit::Sandbox sb_;
};

// Five data bytes plus the 8-byte header give length 13, so next is 13. Data starts at 36 + 8 = 44
// and the zero end mark sits at 36 + 13 = 49, and code 0xC1B20000 keeps module 0xC1B2 & 0xFFF =
// 0x1B2.
TEST_F(Ring, FirstRecordGoesToByte36) {
  run_in_thread([] {
    const uint32_t before = plat::GetTickCount();
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    common_log(0xC1B20000u, data, 5, 0);
    const std::vector<uint8_t> a = area_bytes(0);
    const basekit::AreaHeader h = basekit::read_area_header(a.data());
    EXPECT_EQ(h.size, kArea);
    EXPECT_EQ(h.oldest, -1);
    EXPECT_EQ(h.next, 13u);
    const basekit::RecordHeader r = basekit::read_record_header(a.data() + 36);
    EXPECT_EQ(r.length, 13);
    EXPECT_EQ(r.module, 0x1B2);
    EXPECT_GE(r.tick - before, 0u);
    // The tick is compared by unsigned difference, so it must fall within a minute after `before`.
    EXPECT_LT(r.tick - before, 60000u);
    EXPECT_EQ(0, std::memcmp(a.data() + 44, data, 5));
    EXPECT_EQ(a[49], 0);  // the end mark after the record
    // The other areas are untouched: their size word stays 0.
    EXPECT_EQ(basekit::read_area_header(area_bytes(1).data()).size, 0u);
  });
}

// After 75 records of 108 bytes, next is 8100 and 56 bytes remain; a 48-byte payload needs exactly
// 56, so it ends at 8156 = kSpace without wrapping and oldest stays -1.
TEST_F(Ring, RecordEndingAtTheAreaEndStaysAndTheNextWraps) {
  run_in_thread([] {
    std::vector<uint8_t> data(100, 0xAB);
    for (int i = 0; i < 75; ++i) common_log(0x00010000u, data.data(), 100, 2);  // 75 x 108 = 8100
    std::vector<uint8_t> last(48, 0xCD);
    common_log(0x00020000u, last.data(), 48, 2);  // 56 bytes: ends at 8192
    std::vector<uint8_t> a = area_bytes(2);
    basekit::AreaHeader h = basekit::read_area_header(a.data());
    EXPECT_EQ(h.next, kSpace);
    EXPECT_EQ(h.oldest, -1);
    EXPECT_EQ(basekit::read_record_header(a.data() + 36 + 8100).length, 56);

    // The 16-byte record cannot fit at 8156, so it goes to offset 0 and the oldest pointer passes
    // the first 108-byte record, the first one that covers 16 bytes.
    common_log(0x00030000u, "12345678", 8, 2);
    a = area_bytes(2);
    h = basekit::read_area_header(a.data());
    EXPECT_EQ(h.next, 16u);
    EXPECT_EQ(h.oldest, 108);  // one record of 108 bytes passed
    EXPECT_EQ(basekit::read_record_header(a.data() + 36).module, 3);
    // Nothing was zeroed: the last record is whole.
    EXPECT_EQ(basekit::read_record_header(a.data() + 36 + 8100).length, 56);
    // Byte 36 + 8155 is the last payload byte of the 56-byte record, and it survives the wrap.
    EXPECT_EQ(a[8191], 0xCD);
  });
}

// The 76th record does not fit in the 56 free bytes, so bytes 8100..8155 are zeroed and it wraps
// to 0, putting oldest at 108. Each further 108-byte record moves oldest on by one old record.
// When record 75 after the wrap passes the old record at 7992, the walk reaches the zero word at
// 8100 and oldest returns to 0.
TEST_F(Ring, OldestFollowsTheWriterAndReturnsToTheFirstRecord) {
  run_in_thread([] {
    std::vector<uint8_t> data(100, 0x11);
    for (int i = 0; i < 75; ++i) common_log(0, data.data(), 100, 1);
    // 56 bytes stay free: the next 108-byte record wraps and zeroes them.
    common_log(0, data.data(), 100, 1);
    basekit::AreaHeader h = basekit::read_area_header(area_bytes(1).data());
    EXPECT_EQ(h.next, 108u);
    EXPECT_EQ(h.oldest, 108);
    for (int i = 1; i < 74; ++i) common_log(0, data.data(), 100, 1);
    h = basekit::read_area_header(area_bytes(1).data());
    EXPECT_EQ(h.next, 74u * 108);
    EXPECT_EQ(h.oldest, 74 * 108);
    // Passing the last old record meets the zeroed tail: the oldest record is
    // now the first one.
    common_log(0, data.data(), 100, 1);
    h = basekit::read_area_header(area_bytes(1).data());
    EXPECT_EQ(h.next, 75u * 108);
    EXPECT_EQ(h.oldest, 0);
  });
}

// kSpace - 7 bytes plus 8 is one byte over the space, 0xFFFF + 8 does not fit in 16 bits, area
// indexes 3 and -1 are outside 0..2, and data is null. None of these may change area 0.
TEST_F(Ring, RecordsThatCannotFitAndUnknownAreasAreIgnored) {
  run_in_thread([] {
    std::vector<uint8_t> big(kSpace, 0x5A);
    const std::vector<uint8_t> before = area_bytes(0);
    common_log(0, big.data(), static_cast<uint16_t>(kSpace - 7), 0);  // one byte too many
    common_log(0, big.data(), 0xFFFF, 0);                            // length word would wrap
    common_log(0, big.data(), 4, 3);
    common_log(0, big.data(), 4, -1);
    common_log(0, nullptr, 4, 0);
    EXPECT_EQ(area_bytes(0), before);
    // kSpace - 8 data bytes plus the 8-byte header fill the record space exactly, so next lands on
    // kSpace.
    common_log(0, big.data(), static_cast<uint16_t>(kSpace - 8), 0);  // fills the space exactly
    EXPECT_EQ(basekit::read_area_header(area_bytes(0).data()).next, kSpace);
  });
}

// ---------------------------------------------------------------------------
// A reference model of one area, written from the ring's rules on its own:
// a byte image of the record space plus a mask of the bytes that hold tick
// counts (which the model cannot know).

class RingModel {
 public:
  // The record space starts all zero, and no byte is marked as a tick byte.
  RingModel() : space_(kSpace, 0), tick_(kSpace, false) {}

  // Mirrors one common_log call: a record length of payload + 8, a wrap that zeroes the tail when
  // the record would overrun kSpace, and then moving oldest past enough old records to cover the
  // new length.
  void append(uint32_t code, const std::vector<uint8_t>& data) {
    const uint32_t len = static_cast<uint32_t>(data.size()) + 8;
    // An area whose writer is at 0 has no older records to track.
    if (next_ == 0) oldest_ = -1;
    uint32_t at = next_;
    if (at + len > kSpace) {
      std::fill(space_.begin() + at, space_.end(), 0);
      std::fill(tick_.begin() + at, tick_.end(), false);
      oldest_ = 0;
      at = 0;
      ++wraps_;
    }
    // The walk stops once the bytes passed reach len, or on a zero length word, which marks the
    // end of the records and sends oldest to 0; with records of 108 and len 16, one step gives
    // oldest = oldest + 108.
    if (oldest_ >= 0) {
      uint32_t p = static_cast<uint32_t>(oldest_);
      // The sum is masked to 16 bits, matching the 16-bit length field.
      uint32_t passed = 0;  // kept as a 16-bit sum
      while (true) {
        // A length word that would start past the space reads as 0, so the walk treats the end of
        // the space like an end mark.
        const uint16_t l = p + 2 <= kSpace ? word(p) : 0;
        if (l == 0) {
          p = 0;
          break;
        }
        if (passed >= len) break;
        passed = (passed + l) & 0xFFFF;
        p += l;
      }
      oldest_ = static_cast<int32_t>(p);
    }
    put16(at, static_cast<uint16_t>(len));
    // Only bits 16..27 of the code are stored as the module.
    put16(at + 2, static_cast<uint16_t>((code >> 16) & 0xFFF));
    // The real tick is unknown, so these four bytes are zeroed and masked out of comparisons.
    for (uint32_t i = 0; i < 4; ++i) {
      space_[at + 4 + i] = 0;
      tick_[at + 4 + i] = true;
    }
    for (uint32_t i = 0; i < data.size(); ++i) {
      space_[at + 8 + i] = data[i];
      tick_[at + 8 + i] = false;
    }
    // The length and module bytes may overwrite tick bytes of an older record, so their mask bits
    // must be cleared for the compare to check them.
    tick_[at] = tick_[at + 1] = tick_[at + 2] = tick_[at + 3] = false;
    next_ = at + len;
    records_.push_back({code, data});
  }

  int wraps() const { return wraps_; }
  int32_t oldest() const { return oldest_; }
  uint32_t next() const { return next_; }

  // Compares an area's bytes with the model; tick bytes are skipped.
  ::testing::AssertionResult matches(const std::vector<uint8_t>& area) const {
    const basekit::AreaHeader h = basekit::read_area_header(area.data());
    if (h.size != kArea || h.oldest != oldest_ || h.next != next_)
      return ::testing::AssertionFailure() << "header size " << h.size << " oldest " << h.oldest << " next "
                                           << h.next << ", model oldest " << oldest_ << " next " << next_;
    for (uint32_t i = 0; i < kSpace; ++i)
      if (!tick_[i] && area[36 + i] != space_[i])
        return ::testing::AssertionFailure() << "record space differs at offset " << i;
    return ::testing::AssertionSuccess();
  }

  struct Appended {
    uint32_t code;
    std::vector<uint8_t> data;
  };
  const std::vector<Appended>& records() const { return records_; }

 private:
  // Reads a little-endian 16-bit word from record space.
  uint16_t word(uint32_t p) const { return static_cast<uint16_t>(space_[p] | (space_[p + 1] << 8)); }
  void put16(uint32_t p, uint16_t v) {
    space_[p] = static_cast<uint8_t>(v);
    space_[p + 1] = static_cast<uint8_t>(v >> 8);
  }

  std::vector<uint8_t> space_;
  std::vector<bool> tick_;
  // Stays -1 until the first wrap.
  int32_t oldest_ = -1;
  uint32_t next_ = 0;
  int wraps_ = 0;
  std::vector<Appended> records_;
};

// The records of an area in age order: from the oldest to the end of the
// records, then from the first record to the write position.
std::vector<RingModel::Appended> record_chain(const std::vector<uint8_t>& area) {
  const basekit::AreaHeader h = basekit::read_area_header(area.data());
  std::vector<RingModel::Appended> out;
  auto walk = [&](uint32_t from, uint32_t to) {
    for (uint32_t p = from; p + 8 <= to;) {
      const basekit::RecordHeader r = basekit::read_record_header(area.data() + 36 + p);
      if (r.length < 8 || p + r.length > to) break;
      // Only the module is stored, so the code comes back as module << 16; callers compare it with
      // the original code & 0x0FFF0000.
      out.push_back({static_cast<uint32_t>(r.module) << 16,
                     std::vector<uint8_t>(area.begin() + 36 + p + 8, area.begin() + 36 + p + r.length)});
      p += r.length;
    }
  };
  // The older run at the tail exists only when oldest is positive and not before next; after a
  // wrap that put oldest back to 0, only the run from 0 is read.
  if (h.oldest > 0 && static_cast<uint32_t>(h.oldest) >= h.next) walk(static_cast<uint32_t>(h.oldest), kSpace);
  walk(0, h.next);
  return out;
}

std::vector<uint8_t> payload(int index, size_t size) {
  std::vector<uint8_t> d(size);
  // Each byte depends on the record index, so records of equal size still differ; values wrap
  // modulo 256.
  for (size_t i = 0; i < size; ++i) d[i] = static_cast<uint8_t>(index * 31 + i * 7 + 1);
  return d;
}

// T1 and T2 exist before the thread ends. After it ends, T2 must have moved to T3 and T1 to T2,
// and a new T1 must hold the three 8192-byte areas (24576 bytes); with LogFileCount 3 no T4
// appears.
TEST(LogFile, ThreadEndRotatesAndWritesTheRing) {
  testkit::Sandbox sb;
  sb.set_string(HKEY_LOCAL_MACHINE, kLogKey, "LogFileName", "T.txt");
  sb.set_dword(HKEY_LOCAL_MACHINE, kLogKey, "LogFileCount", 3);
  const std::string dir = sb.state_dir();
  ASSERT_EQ(plat::write_file_atomic(dir + "/T1.txt", "one", 3), 0u);
  ASSERT_EQ(plat::write_file_atomic(dir + "/T2.txt", "two", 3), 0u);

  RingModel model;
  const size_t sizes[] = {0, 1, 5, 24, 100, 333, 7, 64, 250, 3, 18, 999, 42};
  const uint32_t t0 = plat::unix_time32();
  run_in_thread([&] {
    int i = 0;
    // Logs until nine records have been written after the model's second wrap, cycling through the
    // 13 payload sizes, from 0 to 999 bytes.
    for (int after_second_wrap = 0; after_second_wrap < 9; ++i) {
      // The top bits 0xC and the low 0x1234 are not stored; i % 0xFFF keeps the module from 0 to
      // 0xFFE.
      const uint32_t code = 0xC0000000u | (static_cast<uint32_t>(i % 0xFFF) << 16) | 0x1234u;
      const std::vector<uint8_t> data = payload(i, sizes[i % 13]);
      model.append(code, data);
      common_log(code, data.data(), static_cast<uint16_t>(data.size()), 0);
      if (model.wraps() >= 2) ++after_second_wrap;
    }
    // Areas 1 and 2 each receive one record, so their next must be 5 + 8 = 13.
    common_log(0x00050000u, "area1", 5, 1);
    common_log(0x00060000u, "area2", 5, 2);
  });
  const uint32_t t1 = plat::unix_time32();

  std::vector<uint8_t> bytes;
  ASSERT_EQ(plat::read_file(dir + "/T3.txt", bytes), 0u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "two");
  ASSERT_EQ(plat::read_file(dir + "/T2.txt", bytes), 0u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "one");
  ASSERT_EQ(plat::read_file(dir + "/T1.txt", bytes), 0u);
  ASSERT_EQ(bytes.size(), 24576u);
  EXPECT_FALSE(plat::file_exists(dir + "/T4.txt"));

  const std::vector<uint8_t> area0(bytes.begin(), bytes.begin() + kArea);
  EXPECT_TRUE(model.matches(area0));
  const basekit::AreaHeader h = basekit::read_area_header(area0.data());
  EXPECT_GE(h.created, t0);
  EXPECT_LE(h.created, t1);

  // The chain, oldest first, is the newest records in the order they came.
  const std::vector<RingModel::Appended> chain = record_chain(area0);
  const auto& all = model.records();
  ASSERT_FALSE(chain.empty());
  ASSERT_LE(chain.size(), all.size());
  // The records surviving in the ring must be the newest ones, in the order they were logged.
  const size_t first = all.size() - chain.size();
  for (size_t i = 0; i < chain.size(); ++i) {
    EXPECT_EQ(chain[i].code, all[first + i].code & 0x0FFF0000u) << i;
    EXPECT_EQ(chain[i].data, all[first + i].data) << i;
  }

  // Areas 1 and 2 follow at 8192 and 16384.
  EXPECT_EQ(basekit::read_area_header(bytes.data() + kArea).next, 13u);
  EXPECT_EQ(0, std::memcmp(bytes.data() + kArea + 44, "area1", 5));
  EXPECT_EQ(0, std::memcmp(bytes.data() + 2 * kArea + 44, "area2", 5));
}

TEST(LogFile, NameWithoutDotOrWithFoldersStaysInTheStateFolder) {
  struct Case {
    const char* setting;
    const char* expect;
  };
  // Folder parts are dropped whatever the separator, and the file number goes before the last dot,
  // or at the end when the name has no dot.
  for (const Case& c : {Case{"trace", "trace1"}, Case{"..\\..\\evil.log", "evil1.log"},
                        Case{"../up.txt", "up1.txt"}, Case{"a.b.c", "a.b1.c"}}) {
    testkit::Sandbox sb;
    sb.set_string(HKEY_LOCAL_MACHINE, kLogKey, "LogFileName", c.setting);
    sb.set_dword(HKEY_LOCAL_MACHINE, kLogKey, "LogFileCount", 1);
    run_in_thread([] { common_log(0, "x", 1, 0); });
    EXPECT_TRUE(plat::file_exists(sb.state_dir() + "/" + c.expect)) << c.setting;
  }
}

// Threads that end together rotate one after the other: every log file is
// whole and none is lost.
TEST(LogFile, ThreadsEndingTogetherKeepEveryFile) {
  // Eight threads each log a one-byte mark to area 0 and wait at a barrier, so they all end
  // together. With room for 20 files, C1..C8 must each hold a distinct mark at byte 36 + 8, and
  // there must be no C9.
  testkit::Sandbox sb;
  sb.set_string(HKEY_LOCAL_MACHINE, kLogKey, "LogFileName", "C.log");
  sb.set_dword(HKEY_LOCAL_MACHINE, kLogKey, "LogFileCount", 20);
  constexpr int kThreads = 8;
  std::barrier ready(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&ready, i] {
      const uint8_t mark = static_cast<uint8_t>(i);
      common_log(0x00070000u, &mark, 1, 0);
      ready.arrive_and_wait();
    });
  }
  for (std::thread& t : threads) t.join();
  std::vector<bool> seen(kThreads, false);
  for (int n = 1; n <= kThreads; ++n) {
    std::vector<uint8_t> bytes;
    ASSERT_EQ(plat::read_file(sb.state_dir() + "/C" + std::to_string(n) + ".log", bytes), 0u) << n;
    ASSERT_EQ(bytes.size(), 24576u) << n;
    const uint8_t mark = bytes[36 + 8];
    ASSERT_LT(mark, kThreads);
    EXPECT_FALSE(seen[mark]) << "thread " << int{mark} << " written twice";
    seen[mark] = true;
  }
  EXPECT_FALSE(plat::file_exists(sb.state_dir() + "/C" + std::to_string(kThreads + 1) + ".log"));
}

}  // namespace
