// Trace records of the record operations: entry and exit records in form B,
// checked byte for byte in the calling thread's trace area 2.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "common/VeskShare/basekit.h"
#include "templex/tests/tx_helpers.h"

using namespace txtest;

namespace {

struct Record {
  uint16_t module;
  std::vector<uint8_t> data;
};

// The records of area 2 of the calling thread, oldest first (a fresh thread's
// area has not wrapped).
std::vector<Record> area2_records() {
  std::vector<Record> out;
  tagVESKTLS* block = GetVeskTLS();
  if (!block || !block->log) return out;
  const uint8_t* area = block->log->GetLogAreas()->area[2];
  const uint32_t size = block->log->GetLogAreas()->size[2];
  if (!area) return out;
  uint32_t at = LogSupport::kHeaderSize;
  while (at + 8 <= size) {
    const uint16_t len = static_cast<uint16_t>(area[at] | (area[at + 1] << 8));
    if (len == 0 || at + len > size) break;
    const uint16_t module = static_cast<uint16_t>(area[at + 2] | (area[at + 3] << 8));
    out.push_back({module, std::vector<uint8_t>(area + at + 8, area + at + len)});
    at += len;
  }
  return out;
}

class Trace : public TxTest {};

TEST_F(Trace, RectangleDeleteWritesEntryAndExitInFormB) {
  CTBFMT_HEAD h;
  CTBFMT_FIELD* f = make_field(h, "F", tbf::RECOG, tbf::HAND_ANK);
  std::vector<Record> got;
  int32_t rc = 0;
  std::thread worker([&] {
    rc = f->fld_rect_delete(7);
    got = area2_records();
  });
  worker.join();
  EXPECT_EQ(U(rc), 0x800070E4u);
  // 24 data bytes: kind | 0x20, 15 zero bytes, two 16-bit values 0, the
  // third value (little-endian).
  const std::vector<uint8_t> entry = {0x21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0,    0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0};
  const std::vector<uint8_t> exit = {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0,
                                     0,    0, 0, 0, 0, 0, 0, 0, 0xE4, 0x70, 0x00, 0x80};
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].module, 0x401u);
  EXPECT_EQ(got[0].data, entry);
  EXPECT_EQ(got[1].module, 0x401u);
  EXPECT_EQ(got[1].data, exit);
}

}  // namespace
