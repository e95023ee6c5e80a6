// Work memory of the recognition library (internal).
//
// Every work area is asked with 16 bytes more than needed; those bytes hold
// where the area came from, so it always goes back there, also when the
// option word changed in between. Under Key bit 0x20000 areas come from the
// private heap, else from the C heap. Key bit 0x10000 asks for areas that
// live as long as the routine that takes them: a routine holds such an area
// in a WorkArea, which gives it back when the routine returns (a heap block,
// since these areas reach megabytes), and Moji_Recog_Memory_Delete leaves it
// alone.
#pragma once
#include <cstddef>
#include <cstdint>

namespace glyphcore {

// An area by the rule of the moment; `scoped` when the caller holds it in a
// WorkArea. Null without memory. The area is not cleared.
void* work_alloc(size_t size, bool scoped);
// Gives an area back to where it came from, whatever its kind.
void work_release(void* area);

// An area that lives until the end of the holding scope.
class WorkArea {
 public:
  explicit WorkArea(size_t size) : p_(work_alloc(size, true)) {}
  ~WorkArea() { work_release(p_); }
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;
  void* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  void* p_;
};

// Test hook. While a WorkMemWatch lives, every request for a work area is
// counted, the areas given back are counted, and the request numbered
// `fail_at` (1 = the first after the watch starts, 0 = none) answers null as
// if memory had run out. One watch at a time.
class WorkMemWatch {
 public:
  explicit WorkMemWatch(uint64_t fail_at = 0);
  ~WorkMemWatch();
  WorkMemWatch(const WorkMemWatch&) = delete;
  WorkMemWatch& operator=(const WorkMemWatch&) = delete;
  uint64_t requests() const;    // areas asked, the failed one included
  uint64_t taken() const;       // areas handed out
  uint64_t given_back() const;  // areas returned
  uint64_t outstanding() const { return taken() - given_back(); }
  void fail_at(uint64_t request);
};

}  // namespace glyphcore
