// Debug dumps of the recognition library (internal).
//
// Dumps go to the `Temporary` folder of the first open dictionary set, or to
// the state folder when there is none; each kind writes under the dump lock.
#pragma once
#include <mutex>
#include <string>

namespace glyphcore {

std::mutex& dump_lock();

// The folder for dump files, ending with a separator.
std::string dump_folder();

// Appends logging_buffer (all 0x10020 bytes) to the .LOG dump file of the
// process and clears it, so both rings start again at position 0. Errors
// are ignored.
void dump_trace_rings();

}  // namespace glyphcore
