// IndexedTable and Bstring: growth, gaps, shifts and ownership.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "OCX/RRLIB/Bstring.h"
#include "OCX/RRLIB/IndexedTable.h"
#include "platform/errors.h"

namespace {

// An element that counts its deletions.
struct Probe {
  explicit Probe(int v, int* deleted = nullptr) : value(v), deleted(deleted) {}
  ~Probe() {
    if (deleted) ++*deleted;
  }
  int value;
  int* deleted;
};

std::vector<int> values(const IndexedTable<Probe>& t) {
  std::vector<int> out;
  for (int i = 0; i <= t.GetTail(); ++i) out.push_back(t.GetAt(i) ? t.GetAt(i)->value : -1);
  return out;
}

void fill(IndexedTable<Probe>& t, int n, int* deleted = nullptr) {
  for (int i = 0; i < n; ++i) ASSERT_EQ(t.AddTail(new Probe(i, deleted)), 1);
}

TEST(IndexedTable, OrdinaryUseOwnsItsElements) {
  int deleted = 0;
  {
    IndexedTable<Probe> t;
    EXPECT_EQ(t.GetTail(), -1);
    EXPECT_EQ(t.GetCapacity(), 256u);
    EXPECT_EQ(t.GetAt(0), nullptr);
    fill(t, 3, &deleted);
    EXPECT_EQ(values(t), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(t.GetAt(-1), nullptr);
    EXPECT_EQ(t.GetAt(3), nullptr);
    EXPECT_EQ(t.RemoveAt(1), 1);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(t.RemoveAt(1), 0);  // already empty
    EXPECT_EQ(t.RemoveAt(7), 0);
  }
  EXPECT_EQ(deleted, 3);  // the destructor deletes what is left
}

TEST(IndexedTable, PutAtGrowsAndLeavesGaps) {
  IndexedTable<Probe> t;
  fill(t, 2);
  EXPECT_EQ(t.PutAt(new Probe(300), 300), 1);
  EXPECT_EQ(t.GetCapacity(), 556u);
  EXPECT_EQ(t.GetTail(), 300);
  EXPECT_EQ(t.GetAt(0)->value, 0);
  EXPECT_EQ(t.GetAt(1)->value, 1);
  EXPECT_EQ(t.GetAt(2), nullptr);
  EXPECT_EQ(t.GetAt(299), nullptr);
  EXPECT_EQ(t.PutAt(nullptr, -1), 0);
}

// A growth that cannot be had keeps the old slots and capacity, answers 0
// and sets the thread's last Windows error to 1.
TEST(IndexedTable, FailedGrowthChangesNothing) {
  IndexedTable<Probe> t;
  fill(t, 2);
  plat::SetLastError(0);
  Probe outside(7);
  EXPECT_EQ(t.PutAt(&outside, 0x7FFFFF00), 0);
  EXPECT_EQ(plat::GetLastError(), 1u);
  EXPECT_EQ(t.GetCapacity(), 256u);
  EXPECT_EQ(t.GetTail(), 1);
  EXPECT_EQ(values(t), (std::vector<int>{0, 1}));
}

TEST(IndexedTable, AddTailGrowsBy1024) {
  IndexedTable<Probe> t(2);
  fill(t, 3);
  EXPECT_EQ(t.GetCapacity(), 2u + 1024u);
  EXPECT_EQ(values(t), (std::vector<int>{0, 1, 2}));
}

TEST(IndexedTable, RemoveAtLowersTailPastNullSlots) {
  IndexedTable<Probe> t;
  t.PutAt(new Probe(0), 0);
  t.PutAt(new Probe(5), 5);
  EXPECT_EQ(t.RemoveAt(5), 1);
  EXPECT_EQ(t.GetTail(), 0);
  EXPECT_EQ(t.RemoveAt(0), 1);
  EXPECT_EQ(t.GetTail(), -1);
}

TEST(IndexedTable, Shifts) {
  {
    IndexedTable<Probe> t;
    fill(t, 10);
    // The caller takes out what ShiftFoward closes over.
    for (int i = 2; i < 5; ++i) t.RemoveAt(i);
    EXPECT_EQ(t.ShiftFoward(2, 3), 1);
    EXPECT_EQ(values(t), (std::vector<int>{0, 1, 5, 6, 7, 8, 9}));
    EXPECT_EQ(t.GetTail(), 6);
    t.PutAt(nullptr, 9);  // the slots behind the tail are null again
    EXPECT_EQ(values(t), (std::vector<int>{0, 1, 5, 6, 7, 8, 9, -1, -1, -1}));
  }
  {
    IndexedTable<Probe> t;
    fill(t, 10);
    EXPECT_EQ(t.ShiftBackward(2, 3), 1);
    EXPECT_EQ(t.GetTail(), 12);
    EXPECT_EQ(values(t), (std::vector<int>{0, 1, -1, -1, -1, 2, 3, 4, 5, 6, 7, 8, 9}));
  }
  {
    IndexedTable<Probe> t(10);  // a gap that reaches the capacity grows the index
    fill(t, 10);
    EXPECT_EQ(t.ShiftBackward(0, 1), 1);
    EXPECT_EQ(t.GetCapacity(), 9u + 1u + 255u);
    EXPECT_EQ(t.GetAt(10)->value, 9);
  }
  {
    // A count that reaches past the tail (even past the int range) closes the
    // gap up to the tail and moves nothing.
    IndexedTable<Probe> t;
    fill(t, 10);
    for (int i = 2; i < 10; ++i) {  // taken out by the caller; the tail stays 9
      delete t.GetAt(i);
      t.PutAt(nullptr, i);
    }
    ASSERT_EQ(t.GetTail(), 9);
    EXPECT_EQ(t.ShiftFoward(2, INT_MAX), 1);
    EXPECT_EQ(values(t), (std::vector<int>{0, 1}));
  }
  {
    IndexedTable<Probe> t;
    fill(t, 3);
    EXPECT_EQ(t.ShiftFoward(4, 1), 0);
    EXPECT_EQ(t.ShiftBackward(4, 1), 0);
    EXPECT_EQ(values(t), (std::vector<int>{0, 1, 2}));
  }
}

TEST(Bstring, AddAppendsBytesOrZeros) {
  Bstring b;
  EXPECT_EQ(b.GetLength(), 0u);
  EXPECT_EQ(b.GetString(), nullptr);
  EXPECT_EQ(b.Add("abc", 3), 0);
  EXPECT_EQ(b.Add(nullptr, 16), 0);
  ASSERT_EQ(b.GetLength(), 19u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.GetString()), 3), "abc");
  for (unsigned i = 3; i < 19; ++i) EXPECT_EQ(b.GetString()[i], 0);
  Bstring other("xy", 2);
  EXPECT_EQ(b.Add(other), 0);
  EXPECT_EQ(other.GetLength(), 2u);
  EXPECT_EQ(b.GetLength(), 21u);
  EXPECT_EQ(b.Add(b), 0);  // itself
  EXPECT_EQ(b.GetLength(), 42u);
  EXPECT_EQ(b.GetString()[40], 'x');
  // Its own bytes, while the buffer has to move to make room.
  Bstring full(4);
  EXPECT_EQ(full.Add("abcd", 4), 0);
  EXPECT_EQ(full.Add(full.GetString() + 1, 3), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(full.GetString()), full.GetLength()), "abcdbcd");
  b.Clear();
  EXPECT_EQ(b.GetLength(), 0u);
  EXPECT_NE(b.GetString(), nullptr);  // the buffer stays
}

TEST(Bstring, Realloc) {
  Bstring empty;
  EXPECT_EQ(empty.Realloc(0), 0);  // no memory, and none is made
  EXPECT_EQ(empty.GetString(), nullptr);
  Bstring b(8);
  EXPECT_EQ(b.Realloc(0), 0);
  EXPECT_EQ(b.Add("0123456789abcdef", 16), 0);
  EXPECT_EQ(b.Realloc(4), 0);  // exactly that capacity: the length follows
  EXPECT_EQ(b.GetLength(), 4u);
}

}  // namespace
