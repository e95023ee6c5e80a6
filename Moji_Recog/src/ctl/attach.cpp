// Library load: make the locks and probe the processor level once.
#include "Moji_Recog/src/Debug_Moji/debug_dump.h"
#include "Moji_Recog/src/common/ringlog.h"
#include "Moji_Recog/src/ctl/params.h"

namespace glyphcore {
namespace {

__attribute__((constructor)) void process_attach() {
  (void)ring_lock();
  (void)dump_lock();
  probe_processor_level();
}

}  // namespace
}  // namespace glyphcore
