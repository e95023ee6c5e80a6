// The container side of the review controls.
//
// A host implements IControlContainer on a widget that holds the controls
// (usually its window); a control uses the nearest ancestor widget that
// answers it. Without one the control is at design time, with no one to
// ask for edits or tell of changes.
#pragma once
#include <QObject>
#include <QString>

#include "RCGCOMM/rcgcomm_export.h"

class QWidget;

class IControlContainer {
 public:
  virtual ~IControlContainer() = default;
  // The ambient UserMode: true at run time, false while a form is built.
  virtual bool AmbientUserMode() = 0;
  // The ambient display name of `control` (a null string when none).
  virtual QString AmbientDisplayName(QWidget* control) = 0;
  // May `control` change property `dispid`? False refuses (S_FALSE).
  virtual bool OnRequestEdit(QWidget* control, int dispid) = 0;
  // Property `dispid` of `control` has changed.
  virtual void OnChanged(QWidget* control, int dispid) = 0;
  // `control` took (true) or lost the focus.
  virtual void OnFocus(QWidget* control, bool got) = 0;
  // A key the control offers to its container (`shift`: 1 Shift, 2 Ctrl,
  // 4 Alt); true when the container took it.
  virtual bool TranslateAccelerator(QWidget* control, int key, int shift) = 0;
};
#define IID_IControlContainer_TEXT "{quorrel-control-container}"
Q_DECLARE_INTERFACE(IControlContainer, IID_IControlContainer_TEXT)

namespace ctl {

// The nearest ancestor of `control` (not the control itself) that answers
// IControlContainer; null when there is none.
RCGCOMM_API IControlContainer* ctl_container(const QWidget* control);
// The ambient UserMode of `control`: false without a container.
RCGCOMM_API bool ctl_user_mode(const QWidget* control);

// The change protocol after a property was stored: request-edit (a refusal
// skips the rest), then the dirty mark (`*dirty` = true), the change
// notification with `dispid` and the redraw. Answers S_OK, or S_FALSE when
// the container refused.
RCGCOMM_API int ctl_property_changed(QWidget* control, int dispid, bool* dirty);

}  // namespace ctl
