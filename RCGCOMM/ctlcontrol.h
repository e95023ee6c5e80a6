// What the controls that serve one field of an RRMan (CharEdit, MarkEdit,
// ImgView) share, so that each keeps only what is its own:
//
//   CtlProperties      checked puts of a property table, the change protocol
//                      and persistence in the stream and bag forms
//   ctl_advise_rrman / ctl_unadvise_rrman
//                      the IRRClient connection on the RRMan of an RRManID
//   ctl_find_rrman, ctl_field_of, ctl_find_view, ctl_set_image_cursor,
//   ctl_show_popup, ctl_hide_popup
//                      the siblings an editor speaks to
//   ctl_ole_color, ctl_qfont, ctl_font_value, ctl_shift_mask
//                      the stored values in Qt's terms
//   ctl_about_box      the version box
//   ctl_serve_class_object, ctl_serve_table_page
//                      a library's class-object and property-page entries
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>
#include <QVariantMap>

#include "RCGCOMM/ctlprivate.h"
#include "RCGCOMM/proptable.h"
#include "RCGCOMM/rcgcomm_export.h"

class QWidget;
class CInstanceClassFactory;
class CtlPropertyPage;
class CRRField;

namespace ctl {

struct PageSpec;

// One control's property table and the rules of its puts. Every answer is
// also recorded as the control's last call (ctl_result with `source`).
class RCGCOMM_API CtlProperties {
 public:
  // `values` may be null (no value-name tables). `redraw` runs after a
  // stored change has been announced.
  CtlProperties(QWidget* control, const PropDesc* props, int count, const ValueNames* values, int value_count,
                const char* source, std::function<void()> redraw);

  // A short: refused at run time for a design-time-only row (0x800A017E),
  // refused outside its value-name table or its row's range (0x800A017C);
  // else stored and announced.
  int PutShort(short& member, short v, int dispid);
  // A colour: refused when it is no OLE_COLOR (0x800A017C).
  int PutColor(uint32_t& member, uint32_t v, int dispid);
  // A text: refused at run time for a design-time-only row, refused when
  // code page 932 cannot hold it (0x800A017C); a null text is stored empty.
  int PutText(QString& member, const QString& v, int dispid);
  // The font: a container that refuses the edit leaves it (S_OK); else
  // `font` takes the new face, size and style, `apply` shows it, and it is
  // marked dirty and announced.
  int PutFont(FontValue& font, const QFont& v, int dispid, const std::function<void()>& apply);

  // The change protocol of a stored value (request-edit, dirty, changed,
  // update), then the redraw.
  void Changed(int dispid);
  bool Dirty() const { return dirty_; }
  void SetDirty(bool on) { dirty_ = on; }
  bool* DirtyFlag() { return &dirty_; }

  // Persistence. `apply` assigns the values read in table order (as many
  // as were read); a load that stops answers the failing read.
  int Load(const QByteArray& stream, const std::function<void(const std::vector<PropValue>&)>& apply);
  int Save(QByteArray& stream, const std::vector<PropValue>& values, int cx, int cy);
  int LoadBag(const QVariantMap& bag, std::vector<PropValue> values,
              const std::function<void(const std::vector<PropValue>&)>& apply);
  int SaveBag(QVariantMap& bag, const std::vector<PropValue>& values);

  const PropDesc* Row(int dispid) const;
  const char* Source() const { return source_; }

 private:
  QWidget* control_;
  const PropDesc* props_;
  int count_;
  const ValueNames* values_;
  int value_count_;
  const char* source_;
  std::function<void()> redraw_;
  bool dirty_ = false;
};

// The RRMan whose Identifier is `rrman_id`, answering `iid`; null for an
// empty identifier or when there is none.
RCGCOMM_API QObject* ctl_find_rrman(const QString& rrman_id, const char* iid);
// Advises `sink` on that RRMan's IRRClient point, unless `*cookie` is set
// already or the identifier is empty (S_OK). The lookup's or the point's
// failure is answered.
RCGCOMM_API int ctl_advise_rrman(QObject* sink, const QString& rrman_id, uint32_t* cookie);
// Unadvises `*cookie` (S_OK when 0); a failure keeps the cookie.
RCGCOMM_API int ctl_unadvise_rrman(const QString& rrman_id, uint32_t* cookie);
// The field `field_name` of that RRMan's result when it is of type `type2`
// (1 RECOG, 2 MARK); null otherwise.
RCGCOMM_API CRRField* ctl_field_of(const QString& rrman_id, const QString& field_name, int type2);
// The first image view with these RRManID, FieldName and ImageAttr.
RCGCOMM_API IImgViewPrivate* ctl_find_view(const QString& rrman_id, const QString& field, int attr);
// An editor's cursor: to the page view, the field's own view and, while it
// is shown, the popup.
RCGCOMM_API void ctl_set_image_cursor(const QString& rrman_id, const QString& field_name, bool popup,
                                      const RECT& field, const RECT* at);
// Shows the popup view of `field_name` beside `editor`: true when shown.
RCGCOMM_API bool ctl_show_popup(QWidget* editor, const QString& rrman_id, const QString& field_name);
// Hides the popup view: false when there is none.
RCGCOMM_API bool ctl_hide_popup(const QString& rrman_id);

// An OLE_COLOR as a Qt colour: 0x00BBGGRR, or a system colour (5, the
// window, is white; the others black).
RCGCOMM_API QColor ctl_ole_color(uint32_t c);
RCGCOMM_API QFont ctl_qfont(const FontValue& f);
// `base` with the face, size and style of `font` (its charset kept).
RCGCOMM_API FontValue ctl_font_value(const QFont& font, const FontValue& base);
// The modifier bits of the key events: 1 Shift, 2 Ctrl, 4 Alt.
RCGCOMM_API short ctl_shift_mask(Qt::KeyboardModifiers m);

// The version box (dialog `dialog_id`, Shift-JIS caption and lines): S_OK.
RCGCOMM_API int ctl_about_box(QWidget* parent, const char* dialog_id, const char* caption, const char* const* lines,
                              int line_count, const char* source);

// A library's DllGetClassObject for its one class `own_clsid`.
RCGCOMM_API int ctl_serve_class_object(const char* clsid, const char* own_clsid, CInstanceClassFactory* factory,
                                       CInstanceClassFactory** out);
// A library's DllGetPropertyPage for its one table-driven page.
RCGCOMM_API int ctl_serve_table_page(const char* page_clsid, const char* own_page, const PageSpec* spec,
                                     const char* class_name, CtlPropertyPage** out);

}  // namespace ctl
