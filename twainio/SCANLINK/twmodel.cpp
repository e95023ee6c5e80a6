// The model modules' hooks into the record life cycle, chosen by the
// scanner type. A generic source (type 0) has none of its own: the standard
// steps serve it.
#include "twainio/SCANLINK/twmodel.h"

namespace scanlink {

namespace {
const ModelModule* module_of(int type) {
  switch (type) {
    case 1: return &vesk_module();
    case 2: return &palvine_module();
    case 3: return &fenn_module();
    case 4:
    case 5: return &dr3020_module();
    default: return nullptr;
  }
}
int type() { return spec().ScannerType; }
}  // namespace

void model_spec_init() {
  if (const ModelModule* m = module_of(type())) m->spec_init(type());
}
void model_property_init() {
  if (const ModelModule* m = module_of(type())) m->property_init(type());
}
uint16_t model_layout() {
  const ModelModule* m = module_of(type());
  return m ? m->layout(type()) : set_status(TWST_CAPFAIL);
}
uint16_t model_apply_extra() {
  const ModelModule* m = module_of(type());
  return m ? m->apply_extra(type()) : 0;
}
void model_on_open() {
  if (const ModelModule* m = module_of(type()); m && m->on_open) m->on_open();
}
void model_on_close() {
  if (const ModelModule* m = module_of(type()); m && m->on_close) m->on_close();
}
void model_unload_sheet() {
  if (const ModelModule* m = module_of(type()); m && m->unload_sheet) m->unload_sheet();
}

uint16_t vendor_triplet(uint16_t dat, uint16_t msg, void* block) {
  return send_to_source(DG_CONTROL, dat, msg, block);
}

int standard_duplex() {
  const TW_IDENTITY& ds = session().ds;
  if (ds.ProtocolMajor * 256 + ds.ProtocolMinor < 0x107) return -1;
  double duplex = 0;
  if (get_number(MSG_GET, CAP_DUPLEX, duplex) != TWRC_SUCCESS) return 0;
  return (duplex == 1 || duplex == 2) ? 1 : 0;
}

}  // namespace scanlink
