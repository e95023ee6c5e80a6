// What every source module does alike: identity texts, the status answer,
// and the events that tell the application a page is ready (a message posted
// to its window, which MSG_PROCESSEVENT then claims).
#pragma once
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/window.h"
#include "twainio/twaindefs.h"

namespace twsrc {

// Identity texts: cut to 32 characters, zero-filled.
inline void copy_text(TW_STR32& dst, const std::string& s) {
  std::memset(dst, 0, sizeof dst);
  std::memcpy(dst, s.data(), std::min(s.size(), sizeof(TW_STR32) - 2));
}

inline void fill_identity(TW_IDENTITY& id, const char* info, uint16_t protocol_major, uint16_t protocol_minor,
                          const std::string& manufacturer, const std::string& family, const std::string& name) {
  id.Version.MajorNum = 1;
  id.Version.Language = TWLG_USA;
  id.Version.Country = TWCY_USA;
  copy_text(id.Version.Info, info);
  id.ProtocolMajor = protocol_major;
  id.ProtocolMinor = protocol_minor;
  id.SupportedGroups = DG_CONTROL | DG_IMAGE;
  copy_text(id.Manufacturer, manufacturer);
  copy_text(id.ProductFamily, family);
  copy_text(id.ProductName, name);
}

// DAT_STATUS: the condition of the last failure, which the answer clears.
inline TW_UINT16 answer_status(TW_UINT16& condition, void* data) {
  if (!data) return TWRC_FAILURE;
  static_cast<TW_STATUS*>(data)->ConditionCode = condition;
  condition = TWCC_SUCCESS;
  return TWRC_SUCCESS;
}

// The event side of one open source.
struct Events {
  uint32_t message = 0;  // the module's own window message
  TW_UINT32 id = 0;      // the source's Id, carried in wParam
  plat::HWND parent = nullptr;
  bool show_ui = false;
  bool close_posted = false;
  int pending = 0;

  // MSG_ENABLEDS: one event for the first page (or for the close request
  // when there is none).
  void enable(const TW_USERINTERFACE& ui, int pages) {
    parent = ui.hParent;
    show_ui = ui.ShowUI != 0;
    close_posted = false;
    pending = pages;
    plat::PostMessage(parent, message, id, 0);
  }
  // MSG_PROCESSEVENT: claims the source's own message.
  TW_UINT16 process(TW_EVENT* ev) const {
    if (!ev || !ev->pEvent || ev->pEvent->message != message || ev->pEvent->wParam != id) return TWRC_NOTDSEVENT;
    ev->TWMessage = (close_posted || pending == 0) ? MSG_CLOSEDSREQ : MSG_XFERREADY;
    return TWRC_DSEVENT;
  }
  // After MSG_ENDXFER: with its user interface shown, the source asks to be
  // closed after the last page, as a person closing its dialog would.
  void pages_left(int n) {
    pending = n;
    if (n == 0 && show_ui && !close_posted) {
      close_posted = true;
      plat::PostMessage(parent, message, id, 0);
    }
  }
};

}  // namespace twsrc
