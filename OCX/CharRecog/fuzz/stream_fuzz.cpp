// CharRecog's stream load over mutated streams, by its own property table:
// a load that stops anywhere keeps only whole values, and what was read
// whole writes back to a stream that reads again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OCX/CharRecog/charrecog_texts.h"
#include "RCGCOMM/propstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ctl::PropDesc* table = readpanel::kCharRecogProps;
  const int count = readpanel::kCharRecogPropCount;
  ctl::StreamRead read;
  const int hr = ctl::ctl_read_stream(data, size, table, count, read);
  if (read.values.size() > static_cast<size_t>(count)) __builtin_trap();
  if (hr != 0) return 0;
  const std::vector<uint8_t> again = ctl::ctl_write_stream(table, count, read.values, read.cx, read.cy);
  ctl::StreamRead twice;
  if (ctl::ctl_read_stream(again.data(), again.size(), table, count, twice) != 0) __builtin_trap();
  return 0;
}
