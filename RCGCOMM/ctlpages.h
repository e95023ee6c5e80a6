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
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "RCGCOMM/ctlerror.h"
#include "RCGCOMM/proptable.h"
#include "RCGCOMM/rcgcomm_export.h"

class QDialog;
class QWidget;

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
