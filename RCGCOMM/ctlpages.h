// The property frame and its pages.
//
// A control names its pages in its class information ("PropertyPages": the
// page class identifiers, separated by ';'); each page comes from the
// library that serves it through its `DllGetPropertyPage` entry:
//
//   extern "C" int DllGetPropertyPage(const char* page_clsid, CtlPropertyPage** out);
//
// The frame is a QDialog with a QTabWidget: the control's pages, then the
// stock colour page when the controls have colour properties, with OK,
// Cancel and Apply. A page's "dirty and validate" status enables Apply.
// Every dialog control carries its resource id as its object name.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>

#include "RCGCOMM/ctlerror.h"
#include "RCGCOMM/proptable.h"
#include "RCGCOMM/rcgcomm_export.h"

class QDialog;

// What a page tells its frame.
class CtlPageSite {
 public:
  virtual ~CtlPageSite() = default;
  // 1 dirty, 2 validate (3 both: Apply becomes enabled), 0 clean.
  virtual void OnStatusChange(int flags) = 0;
};

class CtlPropertyPage {
 public:
  virtual ~CtlPropertyPage() = default;
  // The page's dialog (created on first use, owned by the page until the
  // frame takes it into its tabs).
  virtual QWidget* Widget() = 0;
  virtual QString Title() = 0;
  virtual void SetPageSite(CtlPageSite* site) = 0;
  // The objects the page edits; fills the page when its dialog exists.
  virtual int SetObjects(const std::vector<QObject*>& objects) = 0;
  // Writes the page's values into the objects: 0, or E_FAIL.
  virtual int Apply() = 0;
  virtual bool IsPageDirty() = 0;
  // A help request for the page (F1 on a control gives its own context).
  virtual void Help() = 0;
};

// What every page shares: the objects it edits, its site, its dirty state
// and one ownership rule for its dialog. The dialog is made on first use
// (Build lays out its controls, Fill shows the objects' values); a frame's
// tabs take it over, and a page deletes a dialog that no window took, so a
// dialog is neither leaked nor deleted twice.
class RCGCOMM_API CtlPageBase : public CtlPropertyPage {
 public:
  CtlPageBase() = default;
  CtlPageBase(const CtlPageBase&) = delete;
  CtlPageBase& operator=(const CtlPageBase&) = delete;
  ~CtlPageBase() override;
  QWidget* Widget() final;
  void SetPageSite(CtlPageSite* site) override { site_ = site; }
  // Keeps the objects and fills the dialog when it exists: Fill's answer.
  int SetObjects(const std::vector<QObject*>& objects) override;
  bool IsPageDirty() override { return dirty_; }

 protected:
  // Lays out the page's controls on `page`, a new dialog without parent.
  virtual void Build(QWidget* page) = 0;
  // Shows the objects' values: 0, or the failure of a property read.
  virtual int Fill() = 0;
  // The operator changed a value: dirty, and the frame may offer Apply.
  void MarkDirty();
  // The page holds the objects' values again; `status` goes to the site
  // unless it is kTellNobody.
  static constexpr int kTellNobody = -1;
  void MarkClean(int status);
  const std::vector<QObject*>& Objects() const { return objects_; }
  bool HasWidget() const { return widget_ != nullptr; }

 private:
  std::vector<QObject*> objects_;
  CtlPageSite* site_ = nullptr;
  QPointer<QWidget> widget_;  // cleared when the dialog's owner deletes it
  bool dirty_ = false;
};

namespace ctl {
// The first `limit` bytes of `text` in Shift-JIS, never half a character
// (the text itself when code page 932 cannot hold it).
RCGCOMM_API QString ctl_cut_sjis(const QString& text, size_t limit);
}  // namespace ctl

// The body of a library's `DllGetPropertyPage` when it serves one page
// class: a new `Page` when `page_clsid` is `own_clsid`.
template <class Page>
int CtlServePropertyPage(const char* page_clsid, const char* own_clsid, CtlPropertyPage** out) {
  if (out == nullptr) return ctl::E_POINTER;
  *out = nullptr;
  if (page_clsid == nullptr || std::string(page_clsid) != own_clsid) {
    return ctl::CLASS_E_CLASSNOTAVAILABLE;
  }
  *out = new Page;
  return ctl::S_OK;
}

// A new table-driven page (the correction controls' pages) over `spec`,
// which must outlive it, for the objects of class `class_name` (others are
// skipped). The caller owns the page.
RCGCOMM_API CtlPropertyPage* CtlCreateTablePage(const ctl::PageSpec* spec, const char* class_name);

// The page of `page_clsid` from its library: 0, or the loader's failure.
RCGCOMM_API int CtlCreatePropertyPage(const char* page_clsid, CtlPropertyPage** out);

// A property frame (not yet shown) over `objects` with the pages the
// first object names, plus the stock colour page. The caller owns it; the
// frame owns its pages. Null when no page can be made.
RCGCOMM_API QDialog* CtlOpenPropertyFrame(QWidget* parent, const std::vector<QObject*>& objects);

// The help request of a dialog control: its context number goes to the
// trace console.
RCGCOMM_API void CtlShowHelp(unsigned int context);

// F1 on `page` or on one of `controls` asks for help with the context
// `context_of` gives for the object name of the widget that had it (the
// dialog control's id, or the page's own). The filter lives as long as
// `page`.
RCGCOMM_API void CtlHelpOnF1(QWidget* page, const std::vector<QWidget*>& controls,
                             unsigned int (*context_of)(const QString& id));
