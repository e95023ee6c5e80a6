// Library load: make the locks and probe the processor level once.
#include "Debug_Moji/debug_dump.h"
#include "common/ringlog.h"
#include "ctl/params.h"

namespace glyphcore {
namespace {

__attribute__((constructor)) void process_attach() {
  (void)ring_lock();
  (void)dump_lock();
  probe_processor_level();
}

}  // namespace
}  // namespace glyphcore
