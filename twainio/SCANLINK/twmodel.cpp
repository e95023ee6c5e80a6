// The model modules' hooks into the record life cycle. A generic source
// (type 0) has none of its own: the standard steps serve it.
#include "twainio/SCANLINK/twint.h"

namespace scanlink {

namespace {
int g_forced_type = 0;
}

void model_reset_forced_type() { g_forced_type = 0; }
int model_scanner_type() { return g_forced_type; }
void model_spec_init() {}
void model_property_init() {}
uint16_t model_layout() { return set_status(TWST_CAPFAIL); }
uint16_t model_apply_extra() { return 0; }
void model_on_open() {}
void model_on_close() {}

}  // namespace scanlink
