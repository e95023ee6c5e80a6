// What the controls that serve one field of an RRMan (CharEdit, MarkEdit,
// ImgView) share, so that each keeps only what is its own:
//
//   CtlProperties      checked puts of a property table, the change protocol
//                      and persistence in the stream and bag forms, read
//                      from and written to the members bound to its rows
//   StockLook, FieldLink
//                      the members every field editor or view holds alike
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
  // The bindings hold this object's address.
  CtlProperties(const CtlProperties&) = delete;
  CtlProperties& operator=(const CtlProperties&) = delete;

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

  // --- persistence ---------------------------------------------------------
  // Each persisted row is bound to what holds its value in the control, so
  // the stream and bag forms are written from the control and read into it
  // by the one routine here. A load assigns each value read, in table
  // order, runs the row's `after` (the side effect its put would have) and
  // then announces the change unless the control loads quietly. A row with
  // no binding persists its default and takes nothing on load.
  enum class LoadNotice { Announce, Quiet };
  // A null text read becomes "" (Empty) or stays null (Kept); a Kept member
  // that is null is also saved as a null text.
  enum class NullText { Empty, Kept };
  void SetLoadRule(LoadNotice notice, NullText null_text);
  void Bind(int dispid, short& member, std::function<void()> after = {});
  void Bind(int dispid, uint32_t& member, std::function<void()> after = {});
  void Bind(int dispid, QString& member, std::function<void()> after = {});
  void Bind(int dispid, FontValue& member, std::function<void()> after = {});
  // A row whose value is computed (`get`) and taken through a function of
  // the control (`set`; null: the row is saved only, and a load skips it).
  void Bind(int dispid, std::function<PropValue()> get, std::function<void(const PropValue&)> set);
  // Runs after each load that got as far as assigning, with the number of
  // values assigned (0 when the first read failed).
  void OnLoaded(std::function<void(size_t assigned)> done);

  // The stream form: a load that stops answers the failing read, with what
  // was read before assigned; a save writes every row and clears Dirty.
  int Load(const QByteArray& stream);
  int Save(QByteArray& stream, int cx, int cy);
  // The bag form: names the bag lacks keep the control's value; a value of
  // the wrong kind ends the load with nothing assigned.
  int LoadBag(const QVariantMap& bag);
  int SaveBag(QVariantMap& bag);
  // The bound values in table order.
  std::vector<PropValue> Values() const;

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

  struct Binding {
    std::function<PropValue()> get;
    std::function<void(const PropValue&)> set;
  };
  void bind(int dispid, Binding binding);
  void assign(const std::vector<PropValue>& values);
  QString loaded_text(const PropValue& v) const;
  PropValue text_value(const QString& text) const;

  std::vector<Binding> bindings_;  // one per table row
  LoadNotice notice_ = LoadNotice::Announce;
  NullText null_text_ = NullText::Empty;
  std::function<void(size_t)> loaded_;
};

// The stock look of a field editor: the members behind Appearance,
// BorderStyle, ForeColor, BackColor and Font (and the font as Qt shows it).
struct StockLook {
  short appearance = 1;
  short border_style = 1;
  uint32_t fore_color = 0x000000;
  uint32_t back_color = 0xFFFFFF;
  FontValue font;
  QFont qfont;
};
// Binds the five stock rows to `look`; `font_changed` runs after a loaded
// font is assigned.
RCGCOMM_API void ctl_bind_stock(CtlProperties& props, StockLook& look, std::function<void()> font_changed);

// The field an editor or view serves: the names that find it on its RRMan
// and the advise cookie on that RRMan.
struct FieldLink {
  QString format_name = QStringLiteral("");
  QString field_name = QStringLiteral("");
  QString rrman_id = QStringLiteral("");
  uint32_t cookie = 0;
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

// The version box (dialog `dialog_id`): the kit, the control's own name
// (Shift-JIS) and the version, under the shared caption. S_OK.
RCGCOMM_API int ctl_about_box(QWidget* parent, const char* dialog_id, const char* control_name, const char* source);

// A library's DllGetClassObject for its one class `own_clsid`.
RCGCOMM_API int ctl_serve_class_object(const char* clsid, const char* own_clsid, CInstanceClassFactory* factory,
                                       CInstanceClassFactory** out);
// A library's DllGetPropertyPage for its one table-driven page.
RCGCOMM_API int ctl_serve_table_page(const char* page_clsid, const char* own_page, const PageSpec* spec,
                                     const char* class_name, CtlPropertyPage** out);

}  // namespace ctl
