// The mark correction control (CMarkEdit.h).
//
//   CMarkEditList     the list: painting from the model, clicks and keys
//   properties        puts with their checks and the container's protocol
//   methods           List, Selected, Refresh, LogicalCheck, persistence
//   siblings          the RRMan link, the image views, the popup, focus
#include "OCX/MarkEdit/CMarkEdit.h"

#include <algorithm>
#include <iterator>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "OCX/MarkEdit/markedit_texts.h"
#include "OCX/MarkEdit/markfix.h"
#include "RCGCOMM/ctlvalues.h"
#include "RCGCOMM/rcgcomm.h"

using namespace markfix;

namespace {

// Source name passed with every result reported through ctl_result, to the property table and to
// the about box.
constexpr const char* kSource = "CMarkEdit";

using ctl::ctl_ole_color;
using ctl::ctl_shift_mask;

// Turns a Qt key into the code that keyPressEvent switches on and that KeyDown and KeyUp carry.
// The listed keys get fixed codes, and any other key passes its Qt value cut to its low 16 bits.
int virtual_key(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    default: break;
  }
  return e->key() & 0xFFFF;
}

}  // namespace

// --- the list ---------------------------------------------------------------
class CMarkEditList : public QWidget {
 public:
  // The owner passes its focus to this list, so focus, key and mouse handling all live here rather
  // than in CMarkEdit.
  explicit CMarkEditList(CMarkEdit* owner) : QWidget(owner), owner_(owner) {
    setObjectName("list");
    setFocusPolicy(Qt::StrongFocus);
    // The input method stays off while the list has the focus.
    setAttribute(Qt::WA_InputMethodEnabled, false);
  }
  // Row height is the control font's line height plus 2 pixels, so a 16-pixel font gives 18-pixel
  // rows. Painting and hit testing must both use this value.
  int item_height() const { return QFontMetrics(owner_->look_.qfont).height() + 2; }
  // Pixels the border takes on each side: none without a border, 2 for a non-zero appearance, 1
  // otherwise. Item coordinates are offset by this amount.
  int inset() const {
    if (owner_->look_.border_style == 0) return 0;
    return owner_->look_.appearance != 0 ? 2 : 1;
  }
  // Hit test in model coordinates: the point is shifted by the inset and the client height is
  // reduced by both insets. Top is passed as 0 because the list is never scrolled here; the result
  // is -1 off the items.
  int item_at(const QPoint& p) const {
    return list().ItemAt(p.x() - inset(), p.y() - inset(), item_height(), height() - 2 * inset(), 0);
  }
  // The model is owned by the owner's logic; this widget keeps no item state of its own.
  ListModel& list() const { return owner_->logic_.List(); }

 protected:
  // The background follows the field's status colour, so a rejected or logically failed field
  // tints the whole list as well as the owner's strip.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor back = ctl_ole_color(owner_->status_colour());
    p.fillRect(rect(), back);
    p.setFont(owner_->look_.qfont);
    const int h = item_height();
    // With columns each item is one column wide; otherwise it spans the client width inside the
    // border.
    const int w = list().Columns() > 0 ? list().ColumnWidth() : width() - 2 * inset();
    for (int i = 0; i < list().Count(); ++i) {
      int x, y;
      // Positions come from the model, so they match the hit test in item_at.
      list().ItemOrigin(i, h, height() - 2 * inset(), 0, &x, &y);
      const QRect r(x + inset(), y + inset(), w, h);
      const bool selected = list().GetSel(i) == 1;
      if (selected) p.fillRect(r, palette().color(QPalette::Highlight));
      p.setPen(selected ? palette().color(QPalette::HighlightedText) : ctl_ole_color(owner_->look_.fore_color));
      p.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, ctl::ctl_qstring(list().Text(i)));
      // The dotted caret box is drawn only while the list has focus.
      if (hasFocus() && i == list().GetCaretIndex()) {
        p.setPen(QPen(ctl_ole_color(owner_->look_.fore_color), 1, Qt::DotLine));
        p.drawRect(r.adjusted(0, 0, -1, -1));
      }
    }
    if (owner_->look_.border_style != 0) {
      p.setPen(owner_->look_.appearance == 1 ? QColor(128, 128, 128) : QColor(Qt::black));
      p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
  }
  // Focus is taken first, for any button, so focusInEvent shows the popup before the click is
  // handled.
  void mousePressEvent(QMouseEvent* e) override {
    setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton) return;
    // A change in the model's selection calls the notify set in CMarkEdit's constructor, which
    // writes the marks' checks at once.
    list().Click(item_at(e->position().toPoint()), (e->modifiers() & Qt::ShiftModifier) != 0,
                 (e->modifiers() & Qt::ControlModifier) != 0);
    // Moves the image cursor to the mark now under the caret.
    owner_->logic_.ImageCursor();
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    // Applies the whole list again on release. When the press already wrote every check, nothing
    // differs and no Change is raised.
    owner_->logic_.ApplySelection(-1);
    Q_EMIT owner_->Click();
    update();
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    // DblClick is raised before the model sees the double click.
    Q_EMIT owner_->DblClick();
    list().DoubleClick(item_at(e->position().toPoint()));
  }
  void keyPressEvent(QKeyEvent* e) override {
    const int vk = virtual_key(e);
    const short shift = ctl_shift_mask(e->modifiers());
    // KeyDown is raised for every key before the list acts on it.
    Q_EMIT owner_->KeyDown(static_cast<short>(vk), shift);
    // Bit 0 of the shift mask extends the selection and bit 1 acts as Ctrl, as the model's KeyDown
    // expects.
    const bool ext = (shift & 1) != 0, ctrl = (shift & 2) != 0;
    switch (vk) {
      case 0x23: list().KeyDown(ListModel::Key::End, ext, ctrl); break;
      case 0x24: list().KeyDown(ListModel::Key::Home, ext, ctrl); break;
      // Left moves like Up, and Right moves like Down.
      case 0x25:
      case 0x26: list().KeyDown(ListModel::Key::Up, ext, ctrl); break;
      case 0x27:
      case 0x28: list().KeyDown(ListModel::Key::Down, ext, ctrl); break;
      case 0x0D: {
        // KeyPress takes its code by reference so a sink may change it, but Enter goes on whatever
        // the sink writes.
        short k = 13;
        Q_EMIT owner_->KeyPress(k);
        // Enter clears the shared last-focus record, then moves the caret to the next rejected
        // mark or passes on to the next field.
        markfix_last_focus() = nullptr;
        owner_->logic_.EnterNavigation();
        break;
      }
      case 0x09: {
        short k = 9;
        Q_EMIT owner_->KeyPress(k);
        break;
      }
      case 0x20: {
        short k = 32;
        Q_EMIT owner_->KeyPress(k);
        // Space toggles the caret item only if no sink changed the code from 32, so a sink cancels
        // the toggle by writing any other value.
        if (k == 32) list().KeyDown(ListModel::Key::Space, ext, ctrl);
        break;
      }
      default:
        // Other characters are offered to the sinks; the list has no use
        // for them.
        for (const QChar ch : e->text()) {
          // Control characters and DEL are not offered as KeyPress.
          if (ch.unicode() < 0x20 || ch.unicode() == 0x7F) continue;
          short k = static_cast<short>(ch.unicode());
          Q_EMIT owner_->KeyPress(k);
        }
        break;
    }
    // Only the navigation codes (End through Down) move the caret, so only they move the image
    // cursor.
    if (vk >= 0x23 && vk <= 0x28) owner_->logic_.ImageCursor();
    update();
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    // Auto-repeat raises KeyDown each time, but KeyUp is raised only on the real release.
    if (!e->isAutoRepeat()) Q_EMIT owner_->KeyUp(static_cast<short>(virtual_key(e)), ctl_shift_mask(e->modifiers()));
  }
  void focusInEvent(QFocusEvent*) override {
    // The container hears of the focus first; then the popup is shown and the cursor is drawn on
    // the caret's mark.
    if (IControlContainer* c = ctl::ctl_container(owner_)) c->OnFocus(owner_, true);
    owner_->show_popup();
    owner_->logic_.ImageCursor();
    update();
  }
  void focusOutEvent(QFocusEvent*) override {
    if (IControlContainer* c = ctl::ctl_container(owner_)) c->OnFocus(owner_, false);
    // On focus loss the image cursor falls back to the field alone before the popup is hidden.
    owner_->logic_.ImageCursorNone();
    owner_->hide_popup();
    update();
  }
  // Returning false keeps Tab inside the list, so it reaches keyPressEvent as a KeyPress of 9
  // instead of moving focus.
  bool focusNextPrevChild(bool) override { return false; }

 private:
  CMarkEdit* owner_;
};

// --- construction -----------------------------------------------------------
CMarkEdit::CMarkEdit(QWidget* parent)
    : QWidget(parent),
      props_(this, kMarkEditProps, kMarkEditPropCount, kMarkEditValues, kMarkEditValueCount, kSource,
             [this] { Redraw(); }),
      logic_(this) {
  // Default font fields, turned into qfont by ctl_qfont; a persisted Font replaces them.
  look_.font.face = u"FixedSys";
  look_.font.size = 14 * 10000;
  look_.font.weight = 400;
  look_.font.charset = 128;
  look_.qfont = ctl::ctl_qfont(look_.font);
  // Binding before the list exists is harmless, because layout_list returns while list_ is null.
  bind_properties();
  list_ = new CMarkEditList(this);
  // Focus given to the control goes to the list.
  setFocusProxy(list_);
  setFocusPolicy(Qt::StrongFocus);
  // The model starts in the MultiSelect default mode.
  logic_.List().SetMode(multi_select_);
  // Any selection change from user input is written to the marks immediately. The notification
  // code is ignored, so a double click also triggers this.
  logic_.List().SetNotify([this](int) { logic_.ApplySelection(-1); });
  // The control stays registered in the shared instance table until the destructor removes it.
  markfix_table().RegisterInstance(this);
}

CMarkEdit::~CMarkEdit() {
  // The list is deleted first and set to null, so Redraw and ListHasFocus, which can run while
  // disconnecting, see no list.
  delete list_;
  list_ = nullptr;
  // Only run-time instances connect, so only they disconnect.
  if (ctl::ctl_user_mode(this)) Disconnect();
  // Clears the shared last-focus record so it cannot point at this freed control.
  if (markfix_last_focus() == this) markfix_last_focus() = nullptr;
  markfix_table().UnregisterInstance(this);
}

QWidget* CMarkEdit::ListBox() const { return list_; }

// Picks the background by the logic's status: 2 (logical error) uses LogicalBackColor, 1
// (rejected) uses RejectBackColor, and anything else uses BackColor.
uint CMarkEdit::status_colour() const {
  switch (logic_.StatusColour()) {
    case 2: return logical_back_color_;
    case 1: return reject_back_color_;
    default: return look_.back_color;
  }
}

void CMarkEdit::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ctl_ole_color(status_colour()));
  // At design time layout_list hides the list, so the field name is drawn in its place.
  if (!ctl::ctl_user_mode(this)) {
    p.setFont(look_.qfont);
    p.setPen(ctl_ole_color(look_.fore_color));
    p.drawText(rect(), Qt::AlignCenter, link_.field_name);
  }
}

// The list beside the strip, cut to whole columns; the control takes the
// list's extent.
void CMarkEdit::layout_list() {
  // laying_out_ stops the re-entry that resize() can cause through resizeEvent; list_ is null
  // during construction.
  if (laying_out_ || list_ == nullptr) return;
  laying_out_ = true;
  // One less than the height is passed because ComputeLayout adds one back, so the list gets the
  // full height.
  const Layout l = ComputeLayout(width(), height() - 1, columns_, look_.appearance, look_.border_style);
  list_->setGeometry(l.list_x, 0, l.list_width, l.list_height);
  logic_.List().SetColumns(columns_);
  logic_.List().SetColumnWidth(l.column_width);
  // The control snaps to the width the list was cut to.
  if (l.control_width != width()) resize(l.control_width, height());
  // The list is shown only in user mode.
  list_->setVisible(ctl::ctl_user_mode(this));
  laying_out_ = false;
}

void CMarkEdit::resizeEvent(QResizeEvent*) { layout_list(); }

// --- properties -------------------------------------------------------------
short CMarkEdit::Appearance() const { return ctl::ctl_result(0, kSource), look_.appearance; }
// Each getter uses the comma operator: ctl_result is called with 0 and its value discarded, then
// the field is returned.
short CMarkEdit::BorderStyle() const { return ctl::ctl_result(0, kSource), look_.border_style; }
uint CMarkEdit::ForeColor() const { return ctl::ctl_result(0, kSource), look_.fore_color; }
uint CMarkEdit::BackColor() const { return ctl::ctl_result(0, kSource), look_.back_color; }
QFont CMarkEdit::Font() const { return ctl::ctl_result(0, kSource), look_.qfont; }
uint CMarkEdit::RejectBackColor() const { return ctl::ctl_result(0, kSource), reject_back_color_; }
uint CMarkEdit::LogicalBackColor() const { return ctl::ctl_result(0, kSource), logical_back_color_; }
short CMarkEdit::Columns() const { return ctl::ctl_result(0, kSource), columns_; }
short CMarkEdit::ListCount() const { return ctl::ctl_result(0, kSource), static_cast<short>(logic_.ListCount()); }
short CMarkEdit::SelCount() const { return ctl::ctl_result(0, kSource), static_cast<short>(logic_.SelCount()); }
QString CMarkEdit::FormatName() const { return ctl::ctl_result(0, kSource), link_.format_name; }
QString CMarkEdit::FieldName() const { return ctl::ctl_result(0, kSource), link_.field_name; }
QString CMarkEdit::RRManID() const { return ctl::ctl_result(0, kSource), link_.rrman_id; }
short CMarkEdit::FieldImage() const { return ctl::ctl_result(0, kSource), field_image_; }
short CMarkEdit::MultiSelect() const { return ctl::ctl_result(0, kSource), multi_select_; }

void CMarkEdit::setAppearance(short v) {
  // PutShort answers 0 when the value was stored, and only then is the layout redone.
  if (props_.PutShort(look_.appearance, v, ctl::kDispStockAppearance) == 0) layout_list();
}
void CMarkEdit::setBorderStyle(short v) {
  if (props_.PutShort(look_.border_style, v, ctl::kDispStockBorderStyle) == 0) layout_list();
}
void CMarkEdit::setForeColor(uint v) { props_.PutColor(look_.fore_color, v, ctl::kDispStockForeColor); }
void CMarkEdit::setBackColor(uint v) { props_.PutColor(look_.back_color, v, ctl::kDispStockBackColor); }
void CMarkEdit::setRejectBackColor(uint v) { props_.PutColor(reject_back_color_, v, kDispRejectBackColor); }
void CMarkEdit::setLogicalBackColor(uint v) { props_.PutColor(logical_back_color_, v, kDispLogicalBackColor); }
void CMarkEdit::setColumns(short v) {
  if (props_.PutShort(columns_, v, kDispColumns) == 0) layout_list();
}
// Writes to the counts answer CTL_E_SETNOTSUPPORTED and change nothing.
void CMarkEdit::setListCount(short) { ctl::ctl_result(ctl::CTL_E_SETNOTSUPPORTED, kSource); }
void CMarkEdit::setSelCount(short) { ctl::ctl_result(ctl::CTL_E_SETNOTSUPPORTED, kSource); }
void CMarkEdit::setFormatName(const QString& v) { props_.PutText(link_.format_name, v, kDispFormatName); }
void CMarkEdit::setRRManID(const QString& v) { props_.PutText(link_.rrman_id, v, kDispRRManID); }
void CMarkEdit::setFieldImage(short v) { props_.PutShort(field_image_, v, kDispFieldImage); }
void CMarkEdit::setMultiSelect(short v) {
  // A new mode changes what the list can hold, so the model's mode is set and the list is reloaded
  // from the marks.
  if (props_.PutShort(multi_select_, v, kDispMultiSelect) != 0) return;
  logic_.List().SetMode(multi_select_);
  load();
}
void CMarkEdit::setFieldName(const QString& v) {
  // A changed field name reconnects and reloads only at run time; at design time only the painted
  // name changes.
  if (props_.PutText(link_.field_name, v, kDispFieldName) != ctl::S_OK) return;
  if (ctl::ctl_user_mode(this)) {
    Connect();
    Update();
  }
  // Reports S_OK for the put whatever Connect or Update returned.
  ctl::ctl_result(ctl::S_OK, kSource);
}

void CMarkEdit::setFont_(const QFont& v) {
  // The callback that PutFont runs rebuilds qfont from the stored font.
  props_.PutFont(look_.font, v, ctl::kDispStockFont, [this] { look_.qfont = ctl::ctl_qfont(look_.font); });
}

// --- methods ----------------------------------------------------------------
int CMarkEdit::List(short nIndex, QString& text) {
  std::string t;
  // The text is converted even on failure. GetList clears it first, so a bad index yields an empty
  // string with S_FALSE.
  const int hr = logic_.GetList(nIndex, t);
  text = ctl::ctl_qstring(t);
  return ctl::ctl_result(hr, kSource);
}

int CMarkEdit::Selected(short nIndex, short& value) {
  return ctl::ctl_result(logic_.GetSelected(nIndex, value), kSource);
}

int CMarkEdit::putSelected(short nIndex, short value) {
  // At design time PutSelected checks the index but changes nothing.
  const int hr = logic_.PutSelected(nIndex, value, ctl::ctl_user_mode(this));
  // This is the value the logic names CTL_E_INVALIDPROPERTYARRAYINDEX. It returns at once, without
  // telling the container or redrawing, while S_FALSE and S_OK both notify.
  if (hr == static_cast<int>(0x800A017Du)) return ctl::ctl_result(hr, kSource);
  if (IControlContainer* c = ctl::ctl_container(this)) c->OnChanged(this, kDispSelected);
  Redraw();
  return ctl::ctl_result(hr, kSource);
}

int CMarkEdit::AboutBox() {
  return ctl::ctl_about_box(parentWidget(), "201", kAboutName, kSource);
}

void CMarkEdit::load() {
  // Reloads the list from the field, then schedules a repaint of both the control and the list.
  logic_.Load();
  Redraw();
}

int CMarkEdit::Refresh() {
  load();
  // repaint() paints at once, whereas the update() inside load only scheduled a paint.
  repaint();
  return ctl::ctl_result(ctl::S_OK, kSource);
}

int CMarkEdit::LogicalCheck(short& result) {
  CRRField* f = Field();
  if (f == nullptr) {
    // Each failure gets its own result code alongside E_FAIL: one when there is no field, another
    // when the field's check fails.
    result = 2049;
    return ctl::ctl_result(ctl::E_FAIL, kSource);
  }
  long status = 0;
  if (f->LogicalCheck(&status) != 0) {
    result = 2050;
    return ctl::ctl_result(ctl::E_FAIL, kSource);
  }
  // The list and the status colour are reloaded after the check.
  load();
  // Only bit 1 of the status is returned, so the result is 0 or 2.
  result = static_cast<short>(status & 2);
  return ctl::ctl_result(ctl::S_OK, kSource);
}

// --- persistence ------------------------------------------------------------
// Each value loaded is assigned and announced as a put is; a new RRManID
// connects at run time, and the list is laid out once at the end.
void CMarkEdit::bind_properties() {
  // Stock properties bind to look_, and after a font is loaded qfont is rebuilt.
  ctl::ctl_bind_stock(props_, look_, [this] { look_.qfont = ctl::ctl_qfont(look_.font); });
  props_.Bind(kDispRejectBackColor, reject_back_color_);
  props_.Bind(kDispLogicalBackColor, logical_back_color_);
  props_.Bind(kDispColumns, columns_);
  props_.Bind(kDispFormatName, link_.format_name);
  props_.Bind(kDispFieldName, link_.field_name);
  // A loaded RRManID connects and reloads at run time, as setFieldName does for a put.
  props_.Bind(kDispRRManID, link_.rrman_id, [this] {
    if (!ctl::ctl_user_mode(this)) return;
    Connect();
    Update();
  });
  props_.Bind(kDispFieldImage, field_image_);
  // A loaded mode reaches the model before the list is laid out or loaded.
  props_.Bind(kDispMultiSelect, multi_select_, [this] { logic_.List().SetMode(multi_select_); });
  // The list is laid out once after the whole load rather than once per property.
  props_.OnLoaded([this](size_t) { layout_list(); });
}

int CMarkEdit::Load(const QByteArray& stream) {
  return props_.Load(stream);
}

// The current size is saved along with the properties.
int CMarkEdit::Save(QByteArray& stream) { return props_.Save(stream, width(), height()); }

int CMarkEdit::LoadBag(const QVariantMap& bag) { return props_.LoadBag(bag); }

int CMarkEdit::SaveBag(QVariantMap& bag) { return props_.SaveBag(bag); }

// --- the RRMan and the image views ------------------------------------------
CRRField* CMarkEdit::Field() { return ctl::ctl_field_of(link_.rrman_id, link_.field_name, 2); }

// Returns false while the list does not exist, so the logic skips the image cursor.
bool CMarkEdit::ListHasFocus() { return list_ != nullptr && list_->hasFocus(); }

void CMarkEdit::SelectNextField() {
  // The RRMan with this ID is looked up and asked to select the next field; if none is found
  // nothing happens.
  if (auto* man = qobject_cast<IRRManPrivate*>(ctl::ctl_find_rrman(link_.rrman_id, IID_IRRManPrivate_TEXT))) {
    man->SelectNextField(3, link_.field_name);
  }
}

void CMarkEdit::SetImageCursor(const RECT& field, const RECT* mark) {
  // The views show the cursor only when FieldImage is on and the popup is up.
  ctl::ctl_set_image_cursor(link_.rrman_id, link_.field_name, field_image_ != 0 && popup_shown_, field, mark);
}

// Both widgets repaint, because the owner's strip and the list share the status colour.
void CMarkEdit::Redraw() {
  update();
  if (list_ != nullptr) list_->update();
}

void CMarkEdit::show_popup() {
  // The popup is shown only with FieldImage on and a field present, and popup_shown_ is set only
  // when the show succeeds.
  if (field_image_ == 0 || Field() == nullptr) return;
  if (ctl::ctl_show_popup(this, link_.rrman_id, link_.field_name)) popup_shown_ = true;
}

void CMarkEdit::hide_popup() {
  if (field_image_ == 0 || Field() == nullptr) return;
  if (ctl::ctl_hide_popup(link_.rrman_id)) popup_shown_ = false;
}

// IRRClient callback: reloads the list from the field and repaints at once.
int CMarkEdit::Update() {
  load();
  repaint();
  return ctl::S_OK;
}

// The advise cookie is kept in link_ so that Disconnect can use it.
int CMarkEdit::Connect() { return ctl::ctl_advise_rrman(this, link_.rrman_id, &link_.cookie); }

int CMarkEdit::Disconnect() { return ctl::ctl_unadvise_rrman(link_.rrman_id, &link_.cookie); }

// --- the private interface --------------------------------------------------
int CMarkEdit::SelectMarkAtPoint(const POINT* imagePoint) {
  // Without a field or a point, nothing moves and focus stays where it is.
  CRRField* f = Field();
  if (f == nullptr || imagePoint == nullptr) return ctl::S_OK;
  // Scans every mark slot; the first mark whose rectangle holds the point, edges included, gets
  // the caret.
  for (int i = 0; i <= f->GetMarks()->GetTail(); ++i) {
    const CRRMark* m = f->GetMarks()->GetAt(i);
    if (m == nullptr) continue;
    XY2 r;
    m->GetXy2(&r);
    if (imagePoint->x >= r.l && imagePoint->x <= r.r && imagePoint->y >= r.u && imagePoint->y <= r.d) {
      logic_.CaretToMark(i);
      break;
    }
  }
  // Focus goes to the list even when no mark was hit, which shows the popup and draws the cursor.
  list_->setFocus(Qt::OtherFocusReason);
  return ctl::S_OK;
}

int CMarkEdit::TakeFocus(int statusBits) {
  // Without a field the call does nothing.
  if (Field() == nullptr) return ctl::S_OK;
  auto reset_chars = [] {
    // Only the first CharEdit instance visited has its last focus reset; the done flag stops the
    // rest.
    ForEachInstance(ctl::CLSID_CharEdit, [done = false](QObject* o) mutable {
      if (done) return;
      done = true;
      if (auto* c = qobject_cast<ICharEditPrivate*>(o)) c->ResetLastFocus();
    });
  };
  // When visible, the control takes focus, and the caret goes to the first rejected mark if either
  // of the low two status bits is set.
  if (isVisible()) {
    markfix_last_focus() = nullptr;
    reset_chars();
    if ((statusBits & 3) != 0) {
      const int first = logic_.FirstRejected();
      if (first >= 0) logic_.CaretToMark(first);
    }
    list_->setFocus(Qt::OtherFocusReason);
    list_->update();
    return ctl::S_OK;
  }
  // When hidden and already the recorded control, the record is cleared and the call stops instead
  // of passing focus on again.
  if (markfix_last_focus() == this) {
    markfix_last_focus() = nullptr;
    reset_chars();
    return ctl::S_OK;
  }
  // Otherwise this control is recorded if none is, the caret is put on the last item, and
  // navigation runs. No rejected mark follows the last one, so when the list holds every mark the
  // call moves on to the next field.
  if (markfix_last_focus() == nullptr) markfix_last_focus() = this;
  if (logic_.List().Count() > 0) logic_.CaretToMark(logic_.List().Count() - 1);
  logic_.EnterNavigation();
  return ctl::S_OK;
}

int CMarkEdit::ResetLastFocus() {
  markfix_last_focus() = nullptr;
  return ctl::S_OK;
}
