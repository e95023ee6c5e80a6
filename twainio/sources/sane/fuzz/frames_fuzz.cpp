// Fuzz target: the SANE source's frames, over a fake device.
//
// The source module is linked with a SANE of the target's own: one device
// without options whose frame parameters and data come from the input.
// Input: format, depth, pixels per line (16 bits), bytes per line (16 bits),
// a chunk length for reads, a status for the last read, then the frame's
// bytes. Each input opens the device, transfers one page natively and
// closes it again; the page must come out as a block or a failure, never a
// read outside the frame.
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/globalmem.h"
#include "twainio/sources/common/source.h"

extern "C" TW_UINT16 DS_Entry(TW_IDENTITY*, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                              void* data);

namespace {

struct Frame {
  SANE_Parameters parameters{};
  std::vector<uint8_t> bytes;
  size_t at = 0;
  size_t chunk = 1;
  SANE_Status last = SANE_STATUS_EOF;
};
Frame g_frame;

int g_handle;
const SANE_Device kDevice{"fake", "Quorrel", "frame feeder", "virtual device"};
const SANE_Device* kDevices[] = {&kDevice, nullptr};
const SANE_Option_Descriptor kCount{SANE_NAME_NUM_OPTIONS, "", "", SANE_TYPE_INT, SANE_UNIT_NONE,
                                    sizeof(SANE_Word), SANE_CAP_SOFT_DETECT, SANE_CONSTRAINT_NONE, {}};

}  // namespace

extern "C" {
SANE_Status sane_init(SANE_Int* version, SANE_Auth_Callback) {
  if (version) *version = SANE_VERSION_CODE(1, 0, 0);
  return SANE_STATUS_GOOD;
}
void sane_exit() {}
SANE_Status sane_get_devices(const SANE_Device*** list, SANE_Bool) {
  *list = kDevices;
  return SANE_STATUS_GOOD;
}
SANE_Status sane_open(SANE_String_Const, SANE_Handle* h) {
  *h = &g_handle;
  return SANE_STATUS_GOOD;
}
void sane_close(SANE_Handle) {}
const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle, SANE_Int n) {
  return n == 0 ? &kCount : nullptr;
}
SANE_Status sane_control_option(SANE_Handle, SANE_Int n, SANE_Action action, void* value, SANE_Int*) {
  if (n != 0 || action != SANE_ACTION_GET_VALUE) return SANE_STATUS_INVAL;
  *static_cast<SANE_Word*>(value) = 1;
  return SANE_STATUS_GOOD;
}
SANE_Status sane_get_parameters(SANE_Handle, SANE_Parameters* p) {
  *p = g_frame.parameters;
  return SANE_STATUS_GOOD;
}
SANE_Status sane_start(SANE_Handle) {
  g_frame.at = 0;
  return SANE_STATUS_GOOD;
}
SANE_Status sane_read(SANE_Handle, SANE_Byte* data, SANE_Int max, SANE_Int* length) {
  *length = 0;
  if (g_frame.at >= g_frame.bytes.size()) return g_frame.last;
  const size_t n = std::min({g_frame.chunk, g_frame.bytes.size() - g_frame.at, static_cast<size_t>(max)});
  std::memcpy(data, g_frame.bytes.data() + g_frame.at, n);
  g_frame.at += n;
  *length = static_cast<SANE_Int>(n);
  return SANE_STATUS_GOOD;
}
void sane_cancel(SANE_Handle) {}
SANE_Status sane_set_io_mode(SANE_Handle, SANE_Bool) { return SANE_STATUS_UNSUPPORTED; }
SANE_Status sane_get_select_fd(SANE_Handle, SANE_Int*) { return SANE_STATUS_UNSUPPORTED; }
SANE_String_Const sane_strstatus(SANE_Status) { return "status"; }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  static const bool opened = [] {
    TW_IDENTITY app{};
    return DS_Entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr) == TWRC_SUCCESS;
  }();
  if (!opened) return 0;
  SANE_Parameters& p = g_frame.parameters;
  p.format = static_cast<SANE_Frame>(data[0] % 6);
  p.last_frame = SANE_TRUE;
  p.depth = data[1] % 20;
  p.pixels_per_line = data[2] | (data[3] << 8);
  p.bytes_per_line = data[4] | (data[5] << 8);
  p.lines = -1;
  g_frame.chunk = 1 + data[6] * 97u;
  g_frame.last = data[7] % 4 == 0 ? SANE_STATUS_JAMMED : SANE_STATUS_EOF;
  g_frame.bytes.assign(data + 8, data + size);

  TW_IDENTITY app{}, device{};
  device.Id = 1;
  std::strcpy(device.ProductName, "fake");
  if (DS_Entry(&app, &device, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &device) != TWRC_SUCCESS) return 0;
  TW_HANDLE page = nullptr;
  if (DS_Entry(&app, &device, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &page) == TWRC_XFERDONE && page)
    plat::GlobalFree(page);
  TW_IMAGEINFO info{};
  (void)DS_Entry(&app, &device, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
  TW_PENDINGXFERS pending{};
  (void)DS_Entry(&app, &device, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
  (void)DS_Entry(&app, &device, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &device);
  return 0;
}
