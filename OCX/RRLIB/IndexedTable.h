// IndexedTable<T>: an index of owned element pointers.
//
// The result tree keeps every list of children in one of these, and the
// review controls keep their tables of live control instances in it. The
// table owns what it holds: removing, clearing and destroying delete the
// elements. Slots between 0 and GetTail() may be null (PutAt can leave gaps,
// the shifts open and close them); slots above GetTail() are always null.
//
// Growth happens in large steps (PutAt: position + 256 slots, AddTail: 1024
// more, ShiftBackward: last + count + 255) so that appending one by one
// reallocates rarely. A growth that fails keeps the old index, answers 0 and
// sets the thread's last Windows error to 1.
//
// The capacity is what the table promises; memory is taken only for the
// slots in use, doubling from 4, so that the many tables
// of a result that hold nothing or a few elements cost no index at all (a
// page of a result has two tables, a field two more).
//
// The member definitions follow the class so that other libraries can use
// the table for their own element types, each instantiating it inside
// itself. The template carries no export mark: the library exports exactly
// the five instantiations of the result tree, declared at the end.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/errors.h"
#include "OCX/RRLIB/verdictlib_export.h"

template <class T>
class IndexedTable {
 public:
  // A table of `slots` slots (256 when not given), all null.
  explicit IndexedTable(int slots = 256);
  virtual ~IndexedTable();
  IndexedTable(const IndexedTable&) = delete;
  IndexedTable& operator=(const IndexedTable&) = delete;

  // Does nothing: the order of a table is the order of its slots.
  virtual void sort() {}

  // The element at `position`; null for a position below 0, above the tail
  // or on an empty slot.
  T* GetAt(int position) const;
  // The highest position in use; -1 when the table is empty.
  int GetTail() const { return m_last; }
  // Number of slots allocated.
  unsigned int GetCapacity() const { return m_capacity; }

  // Stores `element` at `position` (an element already there is not
  // deleted), growing the index to position + 256 slots first when needed;
  // raises the tail to the position. 1, or 0 when the index cannot grow or
  // the position is negative.
  int PutAt(T* element, int position);
  // Stores `element` at the tail + 1; 1, or 0 when the index cannot grow.
  int AddTail(T* element);
  // Deletes the element at `position`, clears the slot and lowers the tail
  // past null slots at the end. 0 when the slot is out of range or null.
  int RemoveAt(int position);
  // Deletes every element from the tail down to 0; the tail becomes -1. 1.
  int RemoveAll();
  // Closes a gap: moves the slots behind position + count - 1 down by
  // `count` and clears the slots freed at the end. Does not delete what it
  // moves over. 0 when the position is above the tail.
  int ShiftFoward(int position, int count);
  // Opens a gap of `count` null slots at `position`, moving the slots from
  // there to the tail up. 0 when the position is above the tail or the index
  // cannot grow (nothing changes then).
  int ShiftBackward(int position, int count);

 private:
  // Resizes the index to `slots` (capacity + 1024 when 0), zeroing new slots.
  QUORREL_HIDDEN int ReallocIndexTable(unsigned int slots);
  // The slots that lie in memory while the tail is `last`: none for an
  // empty table, else the tail's slot rounded up to a power of two (at
  // least 4; it never depends on the capacity, which may grow meanwhile).
  // Slots past the tail are null whether in memory or not.
  QUORREL_HIDDEN uint32_t InMemory(int32_t last) const;
  // Brings slots [0, slots) into memory (slots <= capacity <= 2^28), zeroed; 1, or
  // 0 with the last Windows error 1 when memory runs out.
  QUORREL_HIDDEN int Reserve(uint32_t slots);

  T** m_index;
  uint32_t m_capacity;
  int32_t m_last;
};

template <class T>
IndexedTable<T>::IndexedTable(int slots) : m_index(nullptr), m_capacity(slots > 0 ? static_cast<uint32_t>(slots) : 1u),
                                           m_last(-1) {}

template <class T>
uint32_t IndexedTable<T>::InMemory(int32_t last) const {
  if (last < 0 || m_index == nullptr) return 0;
  uint64_t n = 4;
  while (n < static_cast<uint64_t>(last) + 1) n *= 2;
  return static_cast<uint32_t>(n);
}

template <class T>
int IndexedTable<T>::Reserve(uint32_t slots) {
  const uint32_t have = InMemory(m_last);
  if (slots <= have && m_index != nullptr) return 1;
  uint64_t want = 4;
  while (want < slots) want *= 2;
  T** grown = static_cast<T**>(std::realloc(m_index, static_cast<size_t>(want) * sizeof(T*)));
  if (grown == nullptr) {
    plat::SetLastError(1);
    return 0;
  }
  // Slots between the tail and what was in memory are null already.
  std::memset(grown + have, 0, static_cast<size_t>(want - have) * sizeof(T*));
  m_index = grown;
  return 1;
}

template <class T>
IndexedTable<T>::~IndexedTable() {
  RemoveAll();
  std::free(m_index);
}

template <class T>
T* IndexedTable<T>::GetAt(int position) const {
  if (position < 0 || position > m_last) return nullptr;
  return m_index[position];
}

template <class T>
int IndexedTable<T>::ReallocIndexTable(unsigned int slots) {
  uint64_t want = slots != 0 ? slots : static_cast<uint64_t>(m_capacity) + 1024u;
  if (want > 0x10000000u) {  // far beyond any result; keeps the byte size in range
    plat::SetLastError(1);
    return 0;
  }
  // Only the promise grows; slots come into memory as they are used.
  m_capacity = static_cast<uint32_t>(want);
  if (m_last >= static_cast<int32_t>(m_capacity)) m_last = static_cast<int32_t>(m_capacity) - 1;
  return 1;
}

template <class T>
int IndexedTable<T>::PutAt(T* element, int position) {
  if (position < 0) return 0;
  if (static_cast<uint32_t>(position) >= m_capacity &&
      !ReallocIndexTable(static_cast<unsigned int>(position) + 256u)) {
    return 0;
  }
  if (!Reserve(static_cast<uint32_t>(position) + 1u)) return 0;
  m_index[position] = element;
  if (position > m_last) m_last = position;
  return 1;
}

template <class T>
int IndexedTable<T>::AddTail(T* element) {
  if (static_cast<uint32_t>(m_last + 1) >= m_capacity && !ReallocIndexTable(0)) return 0;
  if (!Reserve(static_cast<uint32_t>(m_last) + 2u)) return 0;
  m_index[++m_last] = element;
  return 1;
}

template <class T>
int IndexedTable<T>::RemoveAt(int position) {
  if (position < 0 || position > m_last || m_index[position] == nullptr) return 0;
  T* element = m_index[position];
  m_index[position] = nullptr;
  while (m_last >= 0 && m_index[m_last] == nullptr) --m_last;
  delete element;
  return 1;
}

template <class T>
int IndexedTable<T>::RemoveAll() {
  for (int32_t i = m_last; i >= 0; --i) {
    T* element = m_index[i];
    m_index[i] = nullptr;
    delete element;
  }
  m_last = -1;
  return 1;
}

template <class T>
int IndexedTable<T>::ShiftFoward(int position, int count) {
  if (position < 0 || position > m_last) return 0;
  if (count <= 0) return 1;
  // The first slot that moves; in 64 bits, as position + count may not fit.
  const int64_t from = static_cast<int64_t>(position) + count;
  int32_t moved = 0;
  for (int64_t src = from; src <= m_last; ++src, ++moved) m_index[position + moved] = m_index[src];
  const int32_t new_last = position + moved - 1;
  for (int32_t i = new_last + 1; i <= m_last; ++i) m_index[i] = nullptr;
  m_last = new_last;
  return 1;
}

template <class T>
int IndexedTable<T>::ShiftBackward(int position, int count) {
  if (position < 0 || position > m_last) return 0;
  if (count <= 0) return 1;
  const int64_t needed = static_cast<int64_t>(m_last) + count;
  if (needed >= static_cast<int64_t>(m_capacity)) {
    if (needed + 255 > 0x10000000 || !ReallocIndexTable(static_cast<unsigned int>(needed + 255))) {
      plat::SetLastError(1);
      return 0;
    }
  }
  if (!Reserve(static_cast<uint32_t>(needed) + 1u)) return 0;
  for (int32_t i = m_last; i >= position; --i) m_index[i + count] = m_index[i];
  for (int32_t i = 0; i < count; ++i) m_index[position + i] = nullptr;
  m_last += count;
  return 1;
}

// The instantiations the library exports (defined in rr_elements.cpp). Their
// element classes are exported, and so must be what the instantiations for
// them are made of.
class VERDICTLIB_API CRRChar;
class VERDICTLIB_API CRRMark;
class VERDICTLIB_API CRRAi;
class VERDICTLIB_API CRRField;
class VERDICTLIB_API CRRPage;
extern template class VERDICTLIB_API IndexedTable<CRRChar>;
extern template class VERDICTLIB_API IndexedTable<CRRMark>;
extern template class VERDICTLIB_API IndexedTable<CRRAi>;
extern template class VERDICTLIB_API IndexedTable<CRRField>;
extern template class VERDICTLIB_API IndexedTable<CRRPage>;
