// The container side of the controls (ctlsite.h).
#include "RCGCOMM/ctlsite.h"

#include <QWidget>

#include "RCGCOMM/ctlerror.h"

namespace ctl {

IControlContainer* ctl_container(const QWidget* control) {
  // The search starts at the parent, so a control that answers IControlContainer itself is not its
  // own container.
  for (QWidget* up = control != nullptr ? control->parentWidget() : nullptr; up != nullptr;
       up = up->parentWidget()) {
    if (auto* container = qobject_cast<IControlContainer*>(up)) return container;
  }
  return nullptr;
}

bool ctl_user_mode(const QWidget* control) {
  IControlContainer* container = ctl_container(control);
  return container != nullptr && container->AmbientUserMode();
}

int ctl_property_changed(QWidget* control, int dispid, bool* dirty) {
  IControlContainer* container = ctl_container(control);
  // With no container the edit is allowed. A refusal leaves *dirty untouched and sends no change
  // notification.
  if (container != nullptr && !container->OnRequestEdit(control, dispid)) return S_FALSE;
  if (dirty != nullptr) *dirty = true;
  if (container != nullptr) container->OnChanged(control, dispid);
  // The redraw comes last, after the container has heard of the change.
  if (control != nullptr) control->update();
  return S_OK;
}

}  // namespace ctl
