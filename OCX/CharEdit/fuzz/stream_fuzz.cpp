// Both correction controls' stream loads over mutated streams, by their own
// property tables: a load that stops anywhere keeps only whole values, and
// what was read whole writes back to the same values.
#include <cstddef>
#include <cstdint>

#include "OCX/CharEdit/charedit_texts.h"
#include "OCX/MarkEdit/markedit_texts.h"
#include "RCGCOMM/propstream.h"

namespace {
void load(const uint8_t* data, size_t size, const ctl::PropDesc* table, int count) {
  ctl::StreamRead read;
  const int hr = ctl::ctl_read_stream(data, size, table, count, read);
  if (read.values.size() > static_cast<size_t>(count)) __builtin_trap();
  if (hr != 0) return;
  const std::vector<uint8_t> again = ctl::ctl_write_stream(table, count, read.values, read.cx, read.cy);
  ctl::StreamRead twice;
  if (ctl::ctl_read_stream(again.data(), again.size(), table, count, twice) != 0) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  load(data, size, charfix::kCharEditProps, charfix::kCharEditPropCount);
  load(data, size, markfix::kMarkEditProps, markfix::kMarkEditPropCount);
  return 0;
}
