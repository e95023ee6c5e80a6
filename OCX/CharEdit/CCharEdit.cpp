// The character correction control (CCharEdit.h).
//
//   properties        puts with their checks and the container's protocol
//   methods           AboutBox, Refresh, LogicalCheck, persistence
//   siblings          the RRMan link, the image views, the popup
//   CCharEditBox      the edit box: painting from the model, input
#include "OCX/CharEdit/CCharEdit.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "OCX/CharEdit/charedit_texts.h"
#include "OCX/CharEdit/charfix.h"
#include "OCX/CharEdit/fieldtext.h"
#include "RCGCOMM/ctlvalues.h"
#include "RCGCOMM/rcgcomm.h"
#include "platform/console.h"

using namespace charfix;

namespace {

// Source name passed with every result this control reports through ctl_result and with the
// property helper, so each status is tagged with the control.
constexpr const char* kSource = "CCharEdit";
// Status reported by setText when the text cannot be converted or when the field refuses the
// change for any reason other than -2.
constexpr int CTL_E_PUTTEXT = static_cast<int>(0x800A0005u);

// Win32 virtual-key code of a Qt key.
int virtual_key(const QKeyEvent* e) {
  // Keys that have a virtual-key code of their own map through this table; for example, both Tab
  // and Backtab give VK_TAB, and both Return and Enter give VK_RETURN.
  switch (e->key()) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    default: break;
  }
  const int k = e->key();
  // Qt's key codes for A–Z and 0–9 equal their ASCII codes, which are also the virtual-key codes,
  // so these keys pass through unchanged.
  if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return k;
  // Function keys are numbered from 0x70 on; for example, F5 gives 0x70 + 4 = 0x74.
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 0x70 + (k - Qt::Key_F1);
  // Any other key keeps only the low 16 bits of its Qt code.
  return k & 0xFFFF;
}

using ctl::ctl_ole_color;
using ctl::ctl_shift_mask;

// Font the control starts with before any Font put or load: FixedSys, its size stored as 14 scaled
// by 10000 (140000), weight 400 and charset 128.
ctl::FontValue default_font() {
  ctl::FontValue f;
  f.face = u"FixedSys";
  f.size = 14 * 10000;
  f.weight = 400;
  f.charset = 128;
  return f;
}

// The two bytes of a code as a QString.
QString code_text(unsigned code) {
  // Splits a double-byte code high byte first; for example, code 0x82A0 becomes the bytes 0x82
  // then 0xA0.
  const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  return ctl::ctl_qstring(std::string_view(bytes, 2));
}

}  // namespace

// The edit box's input context. Only the open status reaches the input
// method (its switch for the box); the conversion bits are kept here.
class BoxInputContext : public InputContext {
 public:
  explicit BoxInputContext(QWidget* box) : box_(box) {}
  // The open status is the box's WA_InputMethodEnabled attribute itself, the same attribute that
  // inputMethodQuery reports for ImEnabled.
  bool OpenStatus() override { return box_->testAttribute(Qt::WA_InputMethodEnabled); }
  void SetOpenStatus(bool open) override {
    box_->setAttribute(Qt::WA_InputMethodEnabled, open);
    // A focused box tells the input method to re-query ImEnabled, so switching takes effect at
    // once instead of at the next focus change.
    if (box_->hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImEnabled);
  }
  uint32_t Conversion() override { return conversion_; }
  void SetConversion(uint32_t mode) override { conversion_ = mode; }

 private:
  QWidget* box_;
  // Conversion bits only round-trip through Conversion and SetConversion; nothing here passes them
  // to the input method.
  uint32_t conversion_ = IME_NATIVE | IME_FULLSHAPE | IME_ROMAN;
};

// --- the edit box -----------------------------------------------------------
// Painted from the edit model; every input goes to the control.
class CCharEditBox : public QWidget {
 public:
  // The box takes focus by click and by Tab, and starts with its input method switched on.
  explicit CCharEditBox(CCharEdit* owner) : QWidget(owner), owner_(owner) {
    setObjectName("edit");
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setCursor(Qt::IBeamCursor);
  }

  // Same metrics for painting, hit-testing and the IME cursor rectangle, so clicks land where text
  // is drawn; for example, a bordered 3-D box 100 wide gives an inset of 2, a left of 3 and an
  // area width of 94.
  EditMetrics metrics() const {
    EditMetrics m;
    const QFontMetrics fm(owner_->look_.qfont);
    m.width = [fm](std::string_view t) { return fm.horizontalAdvance(ctl::ctl_qstring(t)); };
    m.left = inset() + 1;
    m.area_width = width() - 2 * (inset() + 1);
    m.alignment = owner_->alignment_;
    return m;
  }
  int inset() const {
    if (owner_->look_.border_style == 0) return 0;
    return owner_->look_.appearance != 0 ? 2 : 1;
  }
  // Converts a pixel x into a byte offset of the edit text through the model's CharFromPos.
  int offset_at(int x) const { return owner_->logic_.Edit().CharFromPos(x, metrics()); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override { owner_->box_key_press(e); }
  void keyReleaseEvent(QKeyEvent* e) override { owner_->box_key_release(e); }
  void focusInEvent(QFocusEvent*) override { owner_->box_focus_in(); }
  void focusOutEvent(QFocusEvent*) override { owner_->box_focus_out(); }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    // button_down_ lets mouseMoveEvent extend the selection until release; Shift at press extends
    // it from the current anchor.
    owner_->button_down_ = true;
    setFocus(Qt::MouseFocusReason);
    owner_->logic_.Click(offset_at(e->position().toPoint().x()), (e->modifiers() & Qt::ShiftModifier) != 0);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (owner_->button_down_) owner_->logic_.Click(offset_at(e->position().toPoint().x()), true);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    // Click is emitted only after the press and drags have set the selection, and the drag ends
    // here.
    Q_EMIT owner_->Click();
    owner_->button_down_ = false;
    update();
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) Q_EMIT owner_->DblClick();
  }
  void contextMenuEvent(QContextMenuEvent* e) override {
    // The reason tells box_context_menu whether to move the caret under the mouse; a keyboard menu
    // keeps the caret where it is.
    owner_->box_context_menu(e->pos(), e->reason() == QContextMenuEvent::Mouse);
  }
  void inputMethodEvent(QInputMethodEvent* e) override { owner_->box_input_method(e); }
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
    if (query == Qt::ImCursorRectangle) {
      // The input method places its composition window at the caret: 2 pixels wide and as tall as
      // the control's font.
      const int x = owner_->logic_.Edit().PosFromChar(owner_->logic_.Edit().Caret(), metrics());
      return QRect(x, inset(), 2, QFontMetrics(owner_->look_.qfont).height());
    }
    if (query == Qt::ImEnabled) return testAttribute(Qt::WA_InputMethodEnabled);
    return QWidget::inputMethodQuery(query);
  }
  // Returning false keeps Tab inside the box, so it reaches box_key_press and is typed as
  // character 9.
  bool focusNextPrevChild(bool) override { return false; }  // Tab stays in the box

 private:
  CCharEdit* owner_;
};

void CCharEditBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const CharEditLogic& logic = owner_->logic_;
  // Layers are painted in order, each over the last: background (the logical-error colour while
  // LogicalError holds), text, rejected characters, selection, border, then caret.
  const QColor back = ctl_ole_color(logic.LogicalError() ? owner_->logical_back_color_ : owner_->look_.back_color);
  p.fillRect(rect(), back);
  p.setFont(owner_->look_.qfont);
  const QFontMetrics fm(owner_->look_.qfont);
  const EditMetrics m = metrics();
  const EditModel& edit = logic.Edit();
  const std::string& text = edit.Text();
  const int top = inset() + 1;
  const int baseline = top + fm.ascent();
  // Draws the byte range [from, to) at the model's positions, filling bg behind it first when
  // given; an empty or reversed range draws nothing.
  auto draw = [&](int from, int to, const QColor& fg, const QColor* bg) {
    if (to <= from) return;
    const int x0 = edit.PosFromChar(from, m);
    const int x1 = edit.PosFromChar(to, m);
    if (bg != nullptr) p.fillRect(QRect(x0, top, x1 - x0, fm.height()), *bg);
    p.setPen(fg);
    p.drawText(x0, baseline, ctl::ctl_qstring(std::string_view(text).substr(static_cast<size_t>(from), static_cast<size_t>(to - from))));
  };
  draw(0, static_cast<int>(text.size()), ctl_ole_color(owner_->look_.fore_color), nullptr);
  // Rejected characters outside the selection in their own colour.
  const QColor reject = ctl_ole_color(owner_->reject_fore_color_);
  for (const CharEditLogic::Rejected& r : logic.RejectedToDraw()) {
    // Each rejected character takes two bytes, so one whose pair runs past the text is skipped;
    // for example, with 6 bytes an offset of 5 needs 7 and is skipped.
    if (r.offset + 2 > static_cast<int>(text.size())) continue;
    const int x0 = edit.PosFromChar(r.offset, m);
    const int x1 = edit.PosFromChar(r.offset + 2, m);
    // The cell is cleared to the background first so the glyph drawn from the text does not show
    // under the one drawn from the rejected code.
    p.fillRect(QRect(x0, top, x1 - x0, fm.height()), back);
    p.setPen(reject);
    p.drawText(x0, baseline, code_text(r.code));
  }
  int s, e;
  edit.GetSel(&s, &e);
  const QColor highlight = palette().color(QPalette::Highlight);
  // The selection is drawn after the rejected characters, so a selected reject shows in highlight
  // colours.
  draw(s, e, palette().color(QPalette::HighlightedText), &highlight);
  // The border, then a frame of the background inside it.
  QRect inner = rect();
  if (owner_->look_.border_style != 0) {
    // Appearance 1 gives a sunken two-pixel border: grey and dark grey on top and left, white and
    // light grey on bottom and right.
    if (owner_->look_.appearance == 1) {
      p.setPen(QColor(128, 128, 128));
      p.drawLine(0, 0, width() - 1, 0);
      p.drawLine(0, 0, 0, height() - 1);
      p.setPen(Qt::white);
      p.drawLine(0, height() - 1, width() - 1, height() - 1);
      p.drawLine(width() - 1, 0, width() - 1, height() - 1);
      p.setPen(QColor(64, 64, 64));
      p.drawLine(1, 1, width() - 2, 1);
      p.drawLine(1, 1, 1, height() - 2);
      p.setPen(QColor(212, 208, 200));
      p.drawLine(1, height() - 2, width() - 2, height() - 2);
      p.drawLine(width() - 2, 1, width() - 2, height() - 2);
      inner = rect().adjusted(2, 2, -2, -2);
    } else {
      p.setPen(Qt::black);
      p.drawRect(rect().adjusted(0, 0, -1, -1));
      inner = rect().adjusted(1, 1, -1, -1);
    }
    // The background-coloured frame covers the pixel between the border and the text area, which
    // starts at inset + 1.
    p.setPen(back);
    p.drawRect(inner.adjusted(0, 0, -1, -1));
  }
  // The caret: a bar in insertion mode or over a selection, else a block
  // the width of the character under it.
  if (hasFocus()) {
    const QFontMetrics afm(owner_->look_.qfont);
    // CaretWidth receives an average character width of at least 1, so a font reporting 0 still
    // gets a visible caret.
    const int average = std::max(1, afm.averageCharWidth());
    const int w = logic.CaretWidth(average);
    const int x = edit.PosFromChar(edit.Caret(), m);
    // XOR with white inverts whatever lies under the caret, so it shows over any colours and the
    // character under a block caret stays readable.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(QRect(x, top, w, fm.height()), Qt::white);
  }
}

// --- construction -----------------------------------------------------------
CCharEdit::CCharEdit(QWidget* parent)
    : QWidget(parent),
      props_(this, kCharEditProps, kCharEditPropCount, kCharEditValues, kCharEditValueCount, kSource,
             [this] { Redraw(); }),
      logic_(this) {
  // look_.font holds the property value and look_.qfont the Qt font derived from it; the two
  // change together, as set_font_value keeps them.
  look_.font = default_font();
  look_.qfont = ctl::ctl_qfont(look_.font);
  box_ = new CCharEditBox(this);
  box_->setGeometry(rect());
  // IME mode changes act on the box through this context.
  input_context_ = std::make_unique<BoxInputContext>(box_);
  // Focus given to the control goes to the box, so keyboard and IME input arrive only there.
  setFocusProxy(box_);
  setFocusPolicy(Qt::StrongFocus);
  bind_properties();
  logic_.Reload();
  // Registration in the charfix table is undone in the destructor.
  charfix_table().RegisterInstance(this);
}

CCharEdit::~CCharEdit() {
  // The box goes first, while this is still a whole control.
  delete box_;
  box_ = nullptr;
  // Connect runs only in user mode (setFieldName, RRManID load), so Disconnect is limited to user
  // mode as well.
  if (ctl::ctl_user_mode(this)) Disconnect();
  // Clears the shared last-focus mark if it points here, so TakeFocus on another control never
  // compares against a destroyed one.
  if (charfix_last_focus() == this) charfix_last_focus() = nullptr;
  charfix_table().UnregisterInstance(this);
}

QWidget* CCharEdit::EditBox() const { return box_; }

// The box always covers the whole control.
void CCharEdit::resizeEvent(QResizeEvent*) { box_->setGeometry(rect()); }

void CCharEdit::focusInEvent(QFocusEvent*) {
  plat::cprintf("%s", kTraceSetFocus);
  box_->setFocus();
}

// At design time the control shows its field's name over its background.
void CCharEdit::paintEvent(QPaintEvent*) {
  // The box is shown only in user mode; at design time it is hidden and the control paints itself.
  box_->setVisible(ctl::ctl_user_mode(this));
  if (box_->isVisible()) return;
  QPainter p(this);
  p.fillRect(rect(), ctl_ole_color(look_.back_color));
  if (look_.border_style != 0) {
    p.setPen(look_.appearance == 1 ? QColor(128, 128, 128) : QColor(Qt::black));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  p.setFont(look_.qfont);
  p.setPen(ctl_ole_color(look_.fore_color));
  p.drawText(rect(), Qt::AlignCenter, link_.field_name);
}

// --- properties -------------------------------------------------------------
short CCharEdit::Appearance() const { return ctl::ctl_result(0, kSource), look_.appearance; }
// Each getter first reports S_OK; the comma operator then discards that result and returns the
// member.
short CCharEdit::BorderStyle() const { return ctl::ctl_result(0, kSource), look_.border_style; }
uint CCharEdit::ForeColor() const { return ctl::ctl_result(0, kSource), look_.fore_color; }
uint CCharEdit::BackColor() const { return ctl::ctl_result(0, kSource), look_.back_color; }
QFont CCharEdit::Font() const { return ctl::ctl_result(0, kSource), look_.qfont; }
short CCharEdit::Alignment() const { return ctl::ctl_result(0, kSource), alignment_; }
uint CCharEdit::RejectForeColor() const { return ctl::ctl_result(0, kSource), reject_fore_color_; }
uint CCharEdit::LogicalBackColor() const { return ctl::ctl_result(0, kSource), logical_back_color_; }
short CCharEdit::IMEMode() const { return ctl::ctl_result(0, kSource), ime_mode_; }
short CCharEdit::Locked() const { return ctl::ctl_result(0, kSource), locked_; }
QString CCharEdit::FieldName() const { return ctl::ctl_result(0, kSource), link_.field_name; }
QString CCharEdit::FormatName() const { return ctl::ctl_result(0, kSource), link_.format_name; }
short CCharEdit::FieldImage() const { return ctl::ctl_result(0, kSource), field_image_; }
short CCharEdit::Candidate() const { return ctl::ctl_result(0, kSource), candidate_; }
QString CCharEdit::RRManID() const { return ctl::ctl_result(0, kSource), link_.rrman_id; }

QString CCharEdit::Text() {
  QString text(QStringLiteral(""));
  if (CRRField* f = Field()) {
    String s;
    f->GetText(&s);
    // Converts the field's text using its stated length; with no field the result is an empty
    // string, still reported as S_OK.
    text = ctl::ctl_qstring(std::string_view(s, s.GetLength()));
  }
  ctl::ctl_result(0, kSource);
  return text;
}

// Each put hands the member and its dispatch id to the property helper, whose checks decide
// whether the value is stored and announced; Redraw follows through the helper's callback.
void CCharEdit::setAppearance(short v) { props_.PutShort(look_.appearance, v, ctl::kDispStockAppearance); }
void CCharEdit::setBorderStyle(short v) { props_.PutShort(look_.border_style, v, ctl::kDispStockBorderStyle); }
void CCharEdit::setForeColor(uint v) { props_.PutColor(look_.fore_color, v, ctl::kDispStockForeColor); }
void CCharEdit::setBackColor(uint v) { props_.PutColor(look_.back_color, v, ctl::kDispStockBackColor); }
void CCharEdit::setRejectForeColor(uint v) { props_.PutColor(reject_fore_color_, v, kDispRejectForeColor); }
void CCharEdit::setLogicalBackColor(uint v) { props_.PutColor(logical_back_color_, v, kDispLogicalBackColor); }
void CCharEdit::setAlignment(short v) { props_.PutShort(alignment_, v, kDispAlignment); }
void CCharEdit::setFieldImage(short v) { props_.PutShort(field_image_, v, kDispFieldImage); }
void CCharEdit::setCandidate(short v) { props_.PutShort(candidate_, v, kDispCandidate); }
void CCharEdit::setFormatName(const QString& v) { props_.PutText(link_.format_name, v, kDispFormatName); }
void CCharEdit::setRRManID(const QString& v) { props_.PutText(link_.rrman_id, v, kDispRRManID); }

void CCharEdit::setLocked(short v) {
  // The box is read-only while Locked is 0 and editable otherwise, applied only when the put
  // succeeded.
  if (props_.PutShort(locked_, v, kDispLocked) == ctl::S_OK) logic_.Edit().SetReadOnly(locked_ == 0);
}

void CCharEdit::setFont_(const QFont& v) {
  // The callback keeps look_.qfont in step with the stored font value and repaints the box.
  props_.PutFont(look_.font, v, ctl::kDispStockFont, [this] { set_font_value(look_.font); });
}

void CCharEdit::set_font_value(const ctl::FontValue& f) {
  look_.font = f;
  look_.qfont = ctl::ctl_qfont(f);
  box_->update();
}

void CCharEdit::setIMEMode(short v) {
  // The old mode is kept so ModePut can move from it to the new one, acting on the input context
  // only in user mode while the box has focus.
  const short old = ime_mode_;
  if (props_.PutShort(ime_mode_, v, kDispIMEMode) != ctl::S_OK) return;
  apply_ime_attributes();
  ime_.ModePut(*input_context_, old, v, ctl::ctl_user_mode(this) && box_->hasFocus());
  ctl::ctl_result(ctl::S_OK, kSource);
}

// On Linux the input method can only be switched on or off for the box (the
// open status) and told to offer Latin input: the kana, width and roman
// bits stay the input-method state's own.
void CCharEdit::apply_ime_attributes() {
  // box_ is null once the destructor has started, so a late call does nothing.
  if (box_ == nullptr) return;
  // Only IME modes 7 and 8 ask the input method for Latin-only input; every other mode clears the
  // hint.
  box_->setInputMethodHints(ime_mode_ == 7 || ime_mode_ == 8 ? Qt::ImhLatinOnly : Qt::ImhNone);
  if (box_->hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImHints);
}

void CCharEdit::setFieldName(const QString& v) {
  if (props_.PutText(link_.field_name, v, kDispFieldName) != ctl::S_OK) return;
  // In user mode a new field name advises the RRMan again and reloads the box from the newly named
  // field.
  if (ctl::ctl_user_mode(this)) {
    Connect();
    Update();
  }
  ctl::ctl_result(ctl::S_OK, kSource);
}

void CCharEdit::setText(const QString& v) {
  std::string sjis;
  // A text code page 932 cannot hold would empty the field: refused whole.
  if (!ctl::ctl_sjis(v, sjis)) {
    ctl::ctl_result(CTL_E_PUTTEXT, kSource);
    return;
  }
  CRRField* f = Field();
  if (f == nullptr) {
    ctl::ctl_result(ctl::S_OK, kSource);
    return;
  }
  // Replaces the whole field, from character 0 through its count, with the converted text.
  const long r = f->ChangeString(0, static_cast<int>(f->GetCount()), sjis.c_str());
  if (r != 0) {
    // -2 is reported as out of memory, and any other nonzero result as CTL_E_PUTTEXT; the model
    // stays as it was.
    ctl::ctl_result(r == -2 ? ctl::CTL_E_OUTOFMEMORY : CTL_E_PUTTEXT, kSource);
    return;
  }
  // The reload makes the field's own (widened) text the reference of the
  // next commit, whatever width the given text had.
  logic_.Reload();
  // Text is announced as changed only after the field accepted it.
  props_.Changed(ctl::kDispStockText);
  ctl::ctl_result(ctl::S_OK, kSource);
}

// --- methods ----------------------------------------------------------------
int CCharEdit::AboutBox() {
  return ctl::ctl_about_box(parentWidget(), "201", kAboutName, kSource);
}

int CCharEdit::Refresh() {
  // Reloads the model from the field before repainting, so the box shows the field's current
  // state.
  logic_.Reload();
  box_->update();
  return ctl::ctl_result(ctl::S_OK, kSource);
}

int CCharEdit::LogicalCheck(short& result) {
  CRRField* f = Field();
  if (f == nullptr) {
    // 1537 means no field was found and 1538 that the field's check failed; both also report
    // E_FAIL.
    result = 1537;
    return ctl::ctl_result(ctl::E_FAIL, kSource);
  }
  long status = 0;
  if (f->LogicalCheck(&status) != 0) {
    result = 1538;
    return ctl::ctl_result(ctl::E_FAIL, kSource);
  }
  logic_.Reload();
  box_->update();
  // Otherwise the result is bit 1 of the status, 0 or 2; for example, status 3 gives 2.
  result = static_cast<short>(status & 2);
  return ctl::ctl_result(ctl::S_OK, kSource);
}

// --- persistence ------------------------------------------------------------
// Each value loaded is assigned and announced as a put is, with the put's
// own side effect; Text is saved from the field and dropped on load.
void CCharEdit::bind_properties() {
  ctl::ctl_bind_stock(props_, look_, [this] { set_font_value(look_.font); });
  props_.Bind(
      ctl::kDispStockText,
      [this] {
        ctl::PropValue v;
        v.type = ctl::PropType::Bstr;
        // Text is saved in its UTF-16 form, read from the field at save time.
        v.text = Text().toStdU16String();
        return v;
      },
      nullptr);
  props_.Bind(kDispAlignment, alignment_);
  props_.Bind(kDispRejectForeColor, reject_fore_color_);
  props_.Bind(kDispLogicalBackColor, logical_back_color_);
  props_.Bind(kDispIMEMode, ime_mode_, [this] { apply_ime_attributes(); });
  props_.Bind(kDispLocked, locked_, [this] { logic_.Edit().SetReadOnly(locked_ == 0); });
  props_.Bind(kDispFieldName, link_.field_name);
  props_.Bind(kDispFormatName, link_.format_name);
  props_.Bind(kDispFieldImage, field_image_);
  props_.Bind(kDispCandidate, candidate_);
  // FieldName has no load callback, so after a load it is RRManID's callback that connects and
  // reloads, and only in user mode.
  props_.Bind(kDispRRManID, link_.rrman_id, [this] {
    if (!ctl::ctl_user_mode(this)) return;
    Connect();
    Update();
  });
}

int CCharEdit::Load(const QByteArray& stream) {
  return props_.Load(stream);
}

// The stream also records the control's width and height.
int CCharEdit::Save(QByteArray& stream) { return props_.Save(stream, width(), height()); }

int CCharEdit::LoadBag(const QVariantMap& bag) { return props_.LoadBag(bag); }

int CCharEdit::SaveBag(QVariantMap& bag) { return props_.SaveBag(bag); }

// --- the RRMan and the image views ------------------------------------------
CRRField* CCharEdit::Field() { return ctl::ctl_field_of(link_.rrman_id, link_.field_name, 1); }

// False once the box has been deleted.
bool CCharEdit::EditHasFocus() { return box_ != nullptr && box_->hasFocus(); }

void CCharEdit::ClearLastFocus() { charfix_last_focus() = nullptr; }

void CCharEdit::SelectNextField() {
  if (auto* man = qobject_cast<IRRManPrivate*>(ctl::ctl_find_rrman(link_.rrman_id, IID_IRRManPrivate_TEXT))) {
    man->SelectNextField(3, link_.field_name);
  }
}

void CCharEdit::SetImageCursor(const RECT& field, const RECT* ch) {
  // The image cursor marks the field image only while FieldImage is nonzero and the popup is up.
  ctl::ctl_set_image_cursor(link_.rrman_id, link_.field_name, field_image_ != 0 && popup_shown_, field, ch);
}

std::string CCharEdit::ClipboardText() {
  // Characters code page 932 lacks are left out, one by one.
  std::string out;
  const QString text = QGuiApplication::clipboard()->text();
  for (qsizetype i = 0; i < text.size();) {
    // Steps by code point: a surrogate pair is converted as one character, a lone unit alone; for
    // example, "A😀B" gives "AB".
    const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    std::string piece;
    if (ctl::ctl_sjis(text.mid(i, n), piece)) out += piece;
    i += n;
  }
  return out;
}

void CCharEdit::SetClipboardText(const std::string& text) {
  QGuiApplication::clipboard()->setText(ctl::ctl_qstring(text));
}

void CCharEdit::Redraw() {
  // Called by the property helper after each change; guarded because the box may already be gone.
  if (box_ != nullptr) box_->update();
}

void CCharEdit::show_popup() {
  if (field_image_ == 0 || Field() == nullptr) return;
  // popup_shown_ changes only when the show or hide call reports success, and SetImageCursor reads
  // it.
  if (ctl::ctl_show_popup(this, link_.rrman_id, link_.field_name)) popup_shown_ = true;
}

void CCharEdit::hide_popup() {
  if (field_image_ == 0 || Field() == nullptr) return;
  if (ctl::ctl_hide_popup(link_.rrman_id)) popup_shown_ = false;
}

int CCharEdit::Update() {
  // Same as Refresh, but returns S_OK without reporting a result through ctl_result.
  logic_.Reload();
  box_->update();
  return ctl::S_OK;
}

// The advise cookie is kept in link_ for Disconnect.
int CCharEdit::Connect() { return ctl::ctl_advise_rrman(this, link_.rrman_id, &link_.cookie); }

int CCharEdit::Disconnect() { return ctl::ctl_unadvise_rrman(link_.rrman_id, &link_.cookie); }

// --- the private interface --------------------------------------------------
void CCharEdit::activate() {
  box_->setFocus(Qt::OtherFocusReason);
}

int CCharEdit::SelectCharAtPoint(const POINT* imagePoint) {
  CRRField* f = Field();
  // With no field or no point the box is not activated.
  if (f == nullptr || imagePoint == nullptr) return ctl::S_OK;
  for (int i = 0; i < f->GetCount(); ++i) {
    const CRRChar* ch = f->GetChars()->GetAt(i);
    if (ch == nullptr) continue;
    XY2 r;
    ch->GetXy2(&r);
    // The first character whose box contains the point (edges included) gets the caret placed
    // before it; with no hit the caret stays, but the box is activated either way.
    if (imagePoint->x >= r.l && imagePoint->x <= r.r && imagePoint->y >= r.u && imagePoint->y <= r.d) {
      logic_.CaretBeforeChar(i);
      break;
    }
  }
  activate();
  return ctl::S_OK;
}

int CCharEdit::TakeFocus(int statusBits) {
  if (Field() == nullptr) return ctl::S_OK;
  auto reset_marks = [] {
    // The done flag lets only the first MarkEdit instance reset its last-focus mark.
    ForEachInstance(ctl::CLSID_MarkEdit, [done = false](QObject* o) mutable {
      if (done) return;
      done = true;
      if (auto* m = qobject_cast<IMarkEditPrivate*>(o)) m->ResetLastFocus();
    });
  };
  if (isVisible()) {
    charfix_last_focus() = nullptr;
    reset_marks();
    // Bits 0 and 1 of the status send the caret to the first rejected character before focusing.
    if ((statusBits & 3) != 0) logic_.CaretToFirstRejected();
    activate();
    return ctl::S_OK;
  }
  if (charfix_last_focus() == this) {
    // A whole cycle of hidden controls has passed.
    charfix_last_focus() = nullptr;
    reset_marks();
    return ctl::S_OK;
  }
  // Only the first hidden control of a cycle is recorded, so when focus comes round to it again
  // the check above ends the cycle.
  if (charfix_last_focus() == nullptr) charfix_last_focus() = this;
  const int end = static_cast<int>(logic_.Edit().Text().size());
  // A hidden control puts its caret at the end of its text and enters navigation instead of taking
  // focus.
  logic_.Edit().SetSel(end, end);
  logic_.EnterNavigation();
  return ctl::S_OK;
}

int CCharEdit::ResetLastFocus() {
  charfix_last_focus() = nullptr;
  return ctl::S_OK;
}

// --- input ------------------------------------------------------------------
void CCharEdit::box_key_press(QKeyEvent* e) {
  const int vk = virtual_key(e);
  const short shift = ctl_shift_mask(e->modifiers());
  if ((shift & 4) != 0) {
    // A key held with Alt is a system key: KeyDown, and Alt+Backspace never
    // reaches the edit box.
    Q_EMIT KeyDown(static_cast<short>(vk), shift);
    return;
  }
  // The container sees every key but the arrows first.
  const bool arrow = vk == VK_LEFT || vk == VK_UP || vk == VK_RIGHT || vk == VK_DOWN;
  // In user mode the container may take the key as an accelerator; a key it takes goes no further.
  if (!arrow && ctl::ctl_user_mode(this)) {
    if (IControlContainer* c = ctl::ctl_container(this); c != nullptr && c->TranslateAccelerator(this, vk, shift)) {
      return;
    }
  }
  // KeyDown always reaches the model before the character the key makes, in the order the system
  // would send them.
  logic_.KeyDown(vk, shift);
  // The character the key makes, as the system would send it.
  if (vk == VK_RETURN) {
    logic_.Char(13);
  } else if (vk == VK_BACK) {
    // Ctrl+Backspace gives 127, plain Backspace 8.
    logic_.Char((shift & 2) != 0 ? 127 : 8);
  } else if (vk == VK_TAB) {
    logic_.Char(9);
  } else if ((shift & 2) != 0) {
    // Ctrl with a letter gives its control code (Ctrl+C is 3); Ctrl with any other key makes no
    // character.
    if (vk >= 'A' && vk <= 'Z') logic_.Char(static_cast<unsigned>(vk - 'A' + 1));
  } else {
    // Each UTF-16 unit of the key's text is converted on its own; one byte is typed as a
    // character, two as an IME code.
    const QString text = e->text();
    for (qsizetype i = 0; i < text.size(); ++i) {
      std::string sjis;
      if (!ctl::ctl_sjis(text.mid(i, 1), sjis) || sjis.empty()) continue;
      if (sjis.size() == 1) {
        logic_.Char(static_cast<uint8_t>(sjis[0]));
      } else {
        logic_.ImeChar(CFieldText::CodeOf(sjis.data()));
      }
    }
  }
  box_->update();
}

void CCharEdit::box_key_release(QKeyEvent* e) {
  // Auto-repeat releases are dropped, so KeyUp fires once per physical release, emitted before the
  // model sees it.
  if (e->isAutoRepeat()) return;
  Q_EMIT KeyUp(static_cast<short>(virtual_key(e)), ctl_shift_mask(e->modifiers()));
  logic_.KeyUp(virtual_key(e), ctl_shift_mask(e->modifiers()));
}

void CCharEdit::box_focus_in() {
  plat::cprintf("%s", kTraceSetFocusEdit);
  // The container learns of the focus before the popup, image cursor and IME mode are applied for
  // this field.
  if (IControlContainer* c = ctl::ctl_container(this)) c->OnFocus(this, true);
  show_popup();
  logic_.ImageCursor();
  apply_ime_attributes();
  ime_.Apply(*input_context_, ime_mode_);
  box_->update();
}

void CCharEdit::box_focus_out() {
  plat::cprintf("%s", kTraceKillFocusEdit);
  if (IControlContainer* c = ctl::ctl_container(this)) c->OnFocus(this, false);
  logic_.ImageCursorNone();
  hide_popup();
  // The IME state is saved as focus leaves, before the next focus-in applies the mode again.
  ime_.Save(*input_context_);
  box_->update();
}

void CCharEdit::box_input_method(QInputMethodEvent* e) {
  // composing_ stays true while a preedit string is shown.
  composing_ = !e->preeditString().isEmpty();
  const QString commit = e->commitString();
  for (qsizetype i = 0; i < commit.size();) {
    const qsizetype n = commit.at(i).isHighSurrogate() && i + 1 < commit.size() ? 2 : 1;
    std::string sjis;
    // A character code page 932 lacks is skipped; the others are typed.
    if (ctl::ctl_sjis(commit.mid(i, n), sjis) && !sjis.empty()) {
      // One byte is typed as a character and two as a double-byte code; for example, a committed
      // "あ" becomes one ImeChar.
      logic_.ImeChar(sjis.size() == 1 ? static_cast<uint8_t>(sjis[0]) : CFieldText::CodeOf(sjis.data()));
    }
    i += n;
  }
  box_->update();
  e->accept();
}

void CCharEdit::box_context_menu(const QPoint& at, bool mouse) {
  // The candidate menu needs Candidate nonzero and Locked nonzero.
  if (candidate_ == 0 || locked_ == 0) return;
  if (mouse) {
    if (!box_->hasFocus()) activate();
    if (Field() == nullptr) return;
    // The last character boundary whose caret lies left of the point.
    const EditMetrics m = box_->metrics();
    const CFieldText ft(logic_.Edit().Text());
    int offset = 0;
    // Scans character boundaries from the end, including the end of the text, and takes the last
    // one not right of the click; for example, boundaries at x 3, 15 and 27 with a click at 20
    // give the one at 15.
    for (int n = ft.GetCount(); n >= 0; --n) {
      const int x = logic_.Edit().PosFromChar(ft.GetOffset(n), m);
      if (x >= 0 && x <= at.x()) {
        offset = ft.GetOffset(n);
        break;
      }
    }
    logic_.Edit().SetSel(offset, offset);
  }
  // The box is repainted even when there are no candidates, since CandidateMenu may have changed
  // the model.
  const std::vector<unsigned> codes = logic_.CandidateMenu();
  box_->update();
  if (codes.empty()) return;
  // The previous menu is deleted first, so one menu at most exists, owned by the box.
  delete menu_;
  menu_ = new QMenu(box_);
  menu_->setObjectName("candidates");
  menu_->setFont(look_.qfont);
  for (size_t i = 0; i < codes.size(); ++i) {
    QAction* a = menu_->addAction(code_text(codes[i]));
    // Each action carries a number from 106 up and applies its candidate by index i, captured by
    // value.
    a->setData(static_cast<int>(106 + i));
    connect(a, &QAction::triggered, this, [this, i] {
      logic_.ApplyCandidate(static_cast<int>(i));
      box_->update();
    });
  }
  // The menu opens under the control, its left edge after the character.
  const EditMetrics m = box_->metrics();
  const int index = logic_.CandidateIndex();
  const CFieldText ft(logic_.Edit().Text());
  // Index + 1 gives the boundary after the candidate's character.
  const int x = logic_.Edit().PosFromChar(ft.GetOffset(index + 1), m);
  menu_->popup(box_->mapToGlobal(QPoint(x, height())));
  // popup does not block, so the image cursor is shown again while the menu is open.
  logic_.ImageCursor();
}
