// The common layer: trace ring, work-area set-up, allocation wrappers,
// rectangles, byte and string helpers, dictionary lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Moji_Recog/src/dicwrite.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "recog/KanjiFP/common/freeknj.h"

namespace {

// Each ring entry takes 8 bytes: a little-endian time at offset 0 and the code at offset 4, with
// entry n starting at byte 8n.
uint32_t code_at(const std::vector<uint8_t>& b, size_t entry) { return plat::get_le32(&b[entry * 8 + 4]); }
uint32_t time_at(const std::vector<uint8_t>& b, size_t entry) { return plat::get_le32(&b[entry * 8]); }

// The time is bounded by clock readings taken before and after the call, so any value in that
// window passes. An offset of 8 shows the write position advanced by one entry.
TEST(Ring, RecordsErrorsWithTheirTime) {
  std::vector<uint8_t> buffer(256, 0);
  HKANJI_RING ring;
  freeknj_log_init(buffer.data(), 256, &ring);
  const uint32_t before = plat::unix_time32();
  freeknj_log(&ring, 0xA8002024);
  EXPECT_EQ(code_at(buffer, 0), 0xA8002024u);
  EXPECT_GE(time_at(buffer, 0), before);
  EXPECT_LE(time_at(buffer, 0), plat::unix_time32());
  EXPECT_EQ(ring.offset, 8);
}

// A code is kept when bit 30 or bit 31 is set: 0x40000000 and 0x80000000 are recorded, while
// 0x3FFFFFFF and 0 are not.
TEST(Ring, RecordsOnlyCodesWithATopBit) {
  struct Case {
    uint32_t code;
    bool recorded;
  };
  for (const Case& c : {Case{0x3FFFFFFF, false}, Case{0x40000000, true}, Case{0x80000000, true},
                        Case{0x00000000, false}, Case{0x68002028, true}}) {
    std::vector<uint8_t> buffer(256, 0);
    HKANJI_RING ring;
    freeknj_log_init(buffer.data(), 256, &ring);
    freeknj_log(&ring, c.code);
    EXPECT_EQ(ring.offset == 8, c.recorded) << std::hex << c.code;
    EXPECT_EQ(code_at(buffer, 0), c.recorded ? c.code : 0u) << std::hex << c.code;
  }
}

// The usable size is rounded down to whole 8-byte entries, so 20 becomes 16 and 4 becomes 0; a
// negative size is kept as given. The buffer is filled with 0xCC plus 16 extra bytes, so any write
// past the usable part shows.
TEST(Ring, SizesBelowAnEntryRecordNothingAndPartialEntriesAreNeverSplit) {
  struct Case {
    int32_t size;
    int32_t usable;
  };
  for (const Case& c : {Case{4, 0}, Case{0, 0}, Case{-8, -8}, Case{8, 8}, Case{20, 16}, Case{256, 256}}) {
    std::vector<uint8_t> buffer(static_cast<size_t>(std::max(c.size, 0)) + 16, 0xCC);
    HKANJI_RING ring;
    freeknj_log_init(buffer.data(), c.size, &ring);
    EXPECT_EQ(ring.size, c.usable) << c.size;
    for (int i = 0; i < 5; ++i) freeknj_log(&ring, 0xE9012001);
    for (size_t i = static_cast<size_t>(std::max(c.usable, 0)); i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], 0xCC) << "byte " << i << " of a ring of " << c.size;
  }
}

// 256 bytes hold 32 entries. The 33rd code (low byte 0x21) wraps to entry 0 and moves offset back
// to 8, while entry 1 still holds the second code.
TEST(Ring, The33rdEntryOfA256ByteRingOverwritesTheFirst) {
  std::vector<uint8_t> buffer(256, 0);
  HKANJI_RING ring;
  freeknj_log_init(buffer.data(), 256, &ring);
  for (uint32_t i = 1; i <= 33; ++i) freeknj_log(&ring, 0xA0000000u + i);
  EXPECT_EQ(code_at(buffer, 0), 0xA0000021u);
  EXPECT_EQ(code_at(buffer, 1), 0xA0000002u);
  EXPECT_EQ(code_at(buffer, 31), 0xA0000020u);
  EXPECT_EQ(ring.offset, 8);
}

// One byte under kWorkAreaMinimum returns -1 and writes to neither buffer. At full size, both the
// work area and the trace are zeroed.
TEST(WorkArea, RefusesOneByteShortAndZeroesAreaAndTraceOtherwise) {
  std::vector<uint8_t> work(freeknj::kWorkAreaMinimum + 100, 0x5A);
  std::vector<uint8_t> trace(256, 0x5A);
  EXPECT_EQ(freeknj_ctl_memory(work.data(), freeknj::kWorkAreaMinimum - 1, trace.data(), trace.size()), -1);
  EXPECT_EQ(work[0], 0x5A);
  EXPECT_EQ(trace[0], 0x5A);
  EXPECT_EQ(freeknj_ctl_memory(work.data(), work.size(), trace.data(), trace.size()), 0);
  EXPECT_EQ(std::count(work.begin(), work.end(), 0), static_cast<long>(work.size()));
  EXPECT_EQ(std::count(trace.begin(), trace.end(), 0), static_cast<long>(trace.size()));
}

// Ten bytes are requested and 42 checked, so each block must be zeroed for 32 bytes past its size.
// With fail_alloc 1, the second allocation (counting from 0) fails and the third succeeds.
// fail_release 0 makes the first release return -1. allocs counts all three attempts, including
// the failed one.
TEST(Allocation, BlocksAreZeroedWithSpareAndTheHookFailsTheChosenOne) {
  auto* p = static_cast<uint8_t*>(freeknj_malloc(10));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 42; ++i) EXPECT_EQ(p[i], 0);  // 32 spare bytes
  freeknj_free(p);
  auto* v = static_cast<uint8_t*>(freeknj_valloc(10));
  ASSERT_NE(v, nullptr);
  for (int i = 0; i < 42; ++i) EXPECT_EQ(v[i], 0);
  EXPECT_EQ(freeknj_vfree(v), 0);
  EXPECT_EQ(freeknj_vfree(nullptr), 0);

  freeknj::AllocFault fault;
  fault.fail_alloc = 1;
  fault.fail_release = 0;
  freeknj::set_alloc_fault(&fault);
  void* a = freeknj_valloc(8);
  void* b = freeknj_malloc(8);
  void* c = freeknj_malloc(8);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(freeknj_vfree(a), -1);
  freeknj_free(c);
  freeknj::set_alloc_fault(nullptr);
  EXPECT_TRUE(fault.hit);
  EXPECT_EQ(fault.allocs, 3);
}

// The fields are valid, zero, end, point and line. {5,2,1,7}, with left past right, is invalid and
// nothing else. {-1,-1,-1,-1} is the end marker and still counts as valid, a point and a line.
// {1,2,5,2} has top equal to bottom, so it is a line but not a point.
TEST(Rectangles, Predicates) {
  struct Case {
    FREEKNJ_RECT r;
    int valid, zero, end, point, line;
  };
  for (const Case& c : {Case{{0, 0, 0, 0}, 1, 1, 0, 1, 1}, Case{{-1, -1, -1, -1}, 1, 0, 1, 1, 1},
                        Case{{1, 2, 5, 2}, 1, 0, 0, 0, 1}, Case{{5, 2, 1, 7}, 0, 0, 0, 0, 0},
                        Case{{1, 2, 3, 4}, 1, 0, 0, 0, 0}}) {
    EXPECT_EQ(freeknj_rect_valid(&c.r), c.valid);
    EXPECT_EQ(freeknj_rect_is_zero(&c.r), c.zero);
    EXPECT_EQ(freeknj_rect_is_end(&c.r), c.end);
    EXPECT_EQ(freeknj_rect_is_point(&c.r), c.point);
    EXPECT_EQ(freeknj_rect_is_line(&c.r), c.line);
  }
  FREEKNJ_RECT d{0, 0, 10, 10};
  const FREEKNJ_RECT s{-5, 3, 4, 20};
  // The union takes the lower left and top and the higher right and bottom: left min(-5,0)=-5, top
  // min(3,0)=0, right max(4,10)=10, bottom max(20,10)=20.
  freeknj_rect_union(&s, &d);
  EXPECT_EQ(d.left, -5);
  EXPECT_EQ(d.top, 0);
  EXPECT_EQ(d.right, 10);
  EXPECT_EQ(d.bottom, 20);
  freeknj_rect_copy(&s, &d);
  EXPECT_EQ(d.bottom, 20);
  EXPECT_EQ(d.left, -5);
  freeknj_rect_clear(&d);
  EXPECT_EQ(freeknj_rect_is_zero(&d), 1);
}

// freeknj_strncpy writes a terminator right after the n copied characters and never pads, so
// dst[4] and dst[3] keep their 'x'.
TEST(Strings, HelpersKeepTheirExactSemantics) {
  char dst[16];
  std::memset(dst, 'x', sizeof dst);
  EXPECT_EQ(freeknj_strncpy(dst, "abcdef", 3), dst);
  EXPECT_STREQ(dst, "abc");
  EXPECT_EQ(dst[4], 'x');  // no zero padding
  std::memset(dst, 'x', sizeof dst);
  freeknj_strncpy(dst, "ab", 5);
  EXPECT_STREQ(dst, "ab");
  EXPECT_EQ(dst[3], 'x');
  freeknj_strcpy(dst, "ab");
  freeknj_strcat(dst, "cd");
  freeknj_strncat(dst, "efgh", 2);
  EXPECT_STREQ(dst, "abcdef");
  EXPECT_EQ(freeknj_strlen(dst), 6u);
  EXPECT_EQ(freeknj_strnlen(dst, 4), 4u);
  EXPECT_EQ(freeknj_strnlen(dst, 40), 6u);

  const uint16_t list[] = {0xC5D4, 0xB6E8, 0};
  EXPECT_EQ(freeknj_wcschr(list, 0xB6E8), list + 1);
  // Searching for 0 returns nullptr rather than the terminator's address.
  EXPECT_EQ(freeknj_wcschr(list, 0), nullptr);
  EXPECT_EQ(freeknj_wcschr(list, 0x1234), nullptr);
  EXPECT_EQ(freeknj_bswap16(0x1234), 0x3412);
  EXPECT_EQ(freeknj_bswap32(0x12345678u), 0x78563412u);

  // The forward byte copy repeats bytes when the destination overlaps above
  // the source.
  char run[8] = "ab-----";
  // The copy runs forward one byte at a time, so once the destination overlaps above the source it
  // rereads bytes it just wrote, and "ab" repeats.
  freeknj_memcpy(run + 2, run, 5);
  EXPECT_STREQ(run, "abababa");
  // Only the low byte of the value is stored: 0x141 writes 0x41.
  freeknj_memset(run, 0x141, 3);
  EXPECT_EQ(run[0], 0x41);
  EXPECT_EQ(run[2], 0x41);
  EXPECT_EQ(run[3], 'b');
}

// freeknj_dic_body adds the little-endian offset at byte 32 of a slot to the slot's address.
// Directory entries are 16 bytes each, key k sits in entry k-1, and its offset is at byte 8. The
// default f4 directory answers keys 1 to 4 and has no key 5.
TEST(Dictionary, BodyAndDirectoryEntries) {
  std::vector<uint8_t> slot(64, 0);
  plat::put_le32(&slot[32], 48);
  EXPECT_EQ(freeknj_dic_body(slot.data()), slot.data() + 48);
  EXPECT_EQ(freeknj_dic_body(nullptr), nullptr);

  const std::vector<uint8_t> f4 = dicw::f4_bytes({});
  for (int key = 1; key <= 4; ++key) {
    const uint8_t* entry = freeknj_dic_find(f4.data(), key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_EQ(static_cast<size_t>(entry - f4.data()), plat::get_le32(&f4[16 * (key - 1) + 8]));
  }
  EXPECT_EQ(freeknj_dic_find(f4.data(), 5), nullptr);
  EXPECT_EQ(freeknj_dic_find(nullptr, 1), nullptr);
}

}  // namespace
