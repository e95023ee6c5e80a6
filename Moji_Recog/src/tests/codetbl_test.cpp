// Conversion indexes, usable-row counts and work tables over class tables.
#include <gtest/gtest.h>

#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "platform/memory.h"

namespace {

// Builds a row whose jis is 0xA300 | ebcdic and whose ank is ebcdic - 0xC0, so for 0xF1 the 'J'
// key is 0xA3F1 and the 'A' key is 0x31, the values looked up below.
CMP_CODETBL row(uint8_t ebcdic, uint16_t sjis, uint32_t flags = 0, uint16_t variant = 1) {
  CMP_CODETBL r{};
  r.jis = static_cast<uint16_t>(0xA300 | ebcdic);
  r.sjis = sjis;
  r.ebcdic = ebcdic;
  r.ank = static_cast<uint8_t>(ebcdic - 0xC0);
  r.variant = variant;
  r.flags = flags;
  return r;
}

TEST(CodeTables, IndexTakesTheFirstUsableRowOfEachCode) {
  const std::vector<CMP_CODETBL> table = {
      row(0xF1, 0x8250, 0x80000000u),  // excluded
      row(0xF1, 0x8250, 0, 2),         // variant without bit 0
      row(0xF1, 0x8250),               // the one
      row(0xF1, 0x8250),               // a second row of the class
      row(0xF2, 0x8251, 0x20000000u, 0),  // never a candidate, but indexed
      CMP_CODETBL{},
  };
  // Index of kind 'E', keyed by each row's ebcdic code.
  CODETBL_INDEX* e = Make_Convert_Codetbl(table.data(), nullptr, 'E');
  ASSERT_NE(e, nullptr);
  // Rows 0 and 1 are passed over, so the slot names row 2; row 3, a later row of the same code,
  // does not replace it.
  EXPECT_EQ(e[0xF1], &table[2]);
  EXPECT_EQ(e[0xF2], &table[4]);
  EXPECT_EQ(e[0xF3], nullptr);
  EXPECT_EQ(Lookup_Convert_Codetbl(e, 0xF1), &table[2]);
  // An 'E' index has 256 slots, so a code above 255 finds nothing.
  EXPECT_EQ(Lookup_Convert_Codetbl(e, 0x8250), nullptr);  // beyond 256 slots
  // The block starts 64 bytes before the returned pointer: 64 + 256 slots.
  EXPECT_EQ(vm_size(reinterpret_cast<uint8_t*>(e) - 64), 64 + 256 * sizeof(CODETBL_INDEX));

  // The same block is reused for a kind of its size, replaced otherwise.
  EXPECT_EQ(Make_Convert_Codetbl(table.data(), e, 'A'), e);
  // The reused block now holds the 'A' index, keyed by ank, where 0x31 is row 2.
  EXPECT_EQ(e[0x31], &table[2]);
  // Kind 'S' needs a larger block, so a new one comes back; afterwards only s and j are freed.
  CODETBL_INDEX* s = Make_Convert_Codetbl(table.data(), e, 'S');
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Lookup_Convert_Codetbl(s, 0x8250), &table[2]);
  // 0x10000 is beyond the 16-bit code range, so nothing is found.
  EXPECT_EQ(Lookup_Convert_Codetbl(s, 0x10000), nullptr);
  CODETBL_INDEX* j = Make_Convert_Codetbl(table.data(), nullptr, 'J');
  EXPECT_EQ(Lookup_Convert_Codetbl(j, 0xA3F1), &table[2]);

  // 4 of the 5 rows count as usable.
  EXPECT_EQ(Set_Count_Codetbl(table.data()), 4u);
  void* work = Make_Work_Codetbl(table.data());
  ASSERT_NE(work, nullptr);
  // 8 bytes for each of the 5 rows, plus 64.
  EXPECT_EQ(vm_size(work), 5u * 8 + 64);

  // Each Free returns 1, also for null.
  EXPECT_EQ(Free_Convert_Codetbl(s), 1);
  EXPECT_EQ(Free_Convert_Codetbl(j), 1);
  EXPECT_EQ(Free_Work_Codetbl(work), 1);
}

TEST(CodeTables, NullAndEmptyTables) {
  const CMP_CODETBL empty[1] = {};
  EXPECT_EQ(Make_Convert_Codetbl(nullptr, nullptr, 'E'), nullptr);
  EXPECT_EQ(Set_Count_Codetbl(nullptr), 0u);
  EXPECT_EQ(Set_Count_Codetbl(empty), 0u);
  EXPECT_EQ(Make_Work_Codetbl(nullptr), nullptr);
  EXPECT_EQ(Make_Work_Codetbl(empty), nullptr);
  EXPECT_EQ(Free_Convert_Codetbl(nullptr), 1);
  EXPECT_EQ(Free_Work_Codetbl(nullptr), 1);
  EXPECT_EQ(Lookup_Convert_Codetbl(nullptr, 1), nullptr);
  // An empty table still gets an index, in which every lookup finds nothing.
  CODETBL_INDEX* e = Make_Convert_Codetbl(empty, nullptr, 'E');
  ASSERT_NE(e, nullptr);  // an index of no rows
  EXPECT_EQ(Lookup_Convert_Codetbl(e, 0), nullptr);
  Free_Convert_Codetbl(e);
}

}  // namespace
