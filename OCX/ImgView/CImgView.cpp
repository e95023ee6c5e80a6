// The image view control (CImgView.h).
#include "OCX/ImgView/CImgView.h"

#include <cstring>
#include <iterator>
#include <string>

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "OCX/ImgView/engine.h"
#include "OCX/ImgView/imgview_texts.h"
#include "OCX/ImgView/pictshow.h"
#include "RCGCOMM/rcgcomm.h"
#include "platform/console.h"

using namespace pictshow;

namespace {

// Source name passed to every ctl_result and ctl_result_text call, so each result this control
// reports is attributed to the view.
constexpr const char* kSource = "CImgView";

// Win32 virtual-key codes of the keys the view handles.
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;

// Translates a Qt key event into the Win32-style key number carried by the KeyDown and KeyUp
// signals and used by the scrolling switch; Tab and Backtab both become VK_TAB, and Return and
// Enter both become VK_RETURN.
int virtual_key(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_PageUp:
      return VK_PRIOR;
    case Qt::Key_PageDown:
      return VK_NEXT;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Escape:
      return 0x1B;
    case Qt::Key_Delete:
      return 0x2E;
    case Qt::Key_Space:
      return 0x20;
    case Qt::Key_Shift:
      return 0x10;
    case Qt::Key_Control:
      return 0x11;
    case Qt::Key_Alt:
      return 0x12;
    default:
      break;
  }
  const int k = e->key();
  // Qt's codes for A–Z and 0–9 are their ASCII values, which are also the virtual-key numbers, so
  // these pass through unchanged.
  if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return k;
  // Function keys are numbered from 0x70 upward: F3 gives 0x70 + 2 = 0x72.
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 0x70 + (k - Qt::Key_F1);
  // Any other key keeps only the low 16 bits of its Qt code, so the result fits the short that the
  // signals carry.
  return k & 0xFFFF;
}

using ctl::ctl_ole_color;
using ctl::ctl_shift_mask;

// RECT right and bottom are exclusive while QRect's two-point form is inclusive, hence the minus
// one: {10, 20, 30, 40} becomes a QRect from (10,20) to (29,39), which is 20 by 20 pixels.
QRect qrect_exclusive(const RECT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

}  // namespace

CImgView::CImgView(QWidget* parent)
    : QAbstractScrollArea(parent),
      props_(this, kImgViewProps, kImgViewPropCount, nullptr, 0, kSource, nullptr) {
  // Binds the persisted members before any Load can run, so a stream loaded later fills these
  // fields.
  bind_properties();
  setFocusPolicy(Qt::StrongFocus);
  // Tracking on both the widget and its viewport delivers moves without a pressed button, so
  // mouseMoveEvent can switch the cursor shape.
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Empty ranges until an image arrives; setup_scroll_bars sets real ranges only for a fixed zoom.
  horizontalScrollBar()->setRange(0, 0);
  verticalScrollBar()->setRange(0, 0);
  // The held-button zoom repeats about sixty times a second.
  zoom_timer_.setInterval(16);
  connect(&zoom_timer_, &QTimer::timeout, this, [this] {
    // Runs only while the button that started it is held with the same
    // Shift state: its release and a Shift key stop the timer.
    if (zoom_button_ == Qt::NoButton) {
      stop_mouse_zoom();
      return;
    }
    // Repaints synchronously, so each step is drawn before the next zoom is applied.
    viewport()->repaint();
    // -1 makes zoom_step skip its frame hit test, so a held button keeps zooming instead of
    // clicking the frame now under the pointer.
    scroll_state_ = -1;
    if (!zoom_step(zoom_at_)) stop_mouse_zoom();
  });
  // Registers the view in the pictshow table; the destructor unregisters it.
  pictshow_table().RegisterInstance(this);
}

CImgView::~CImgView() {
  // The timer stops before Disconnect clears handle_, so no zoom step runs while the view is torn
  // down.
  zoom_timer_.stop();
  Disconnect();
  pictshow_table().UnregisterInstance(this);
}

// --- properties -------------------------------------------------------------
QString CImgView::FormatName() const {
  // Each getter reports S_OK through ctl_result and then returns the stored value.
  ctl::ctl_result(ctl::S_OK, kSource);
  return link_.format_name;
}
QString CImgView::FieldName() const {
  ctl::ctl_result(ctl::S_OK, kSource);
  return link_.field_name;
}
short CImgView::PaintZoom() const {
  ctl::ctl_result(ctl::S_OK, kSource);
  return paint_zoom_;
}
uint CImgView::FieldColor() const {
  ctl::ctl_result(ctl::S_OK, kSource);
  return field_color_;
}
short CImgView::ImageAttr() const {
  ctl::ctl_result(ctl::S_OK, kSource);
  return image_attr_;
}
short CImgView::ImageCursor() const {
  ctl::ctl_result(ctl::S_OK, kSource);
  return image_cursor_;
}
uint CImgView::CharColor() const {
  ctl::ctl_result(ctl::S_OK, kSource);
  return char_color_;
}
QString CImgView::RRManID() const {
  ctl::ctl_result(ctl::S_OK, kSource);
  return link_.rrman_id;
}

// With design_only set, a call at run time is refused and the member is left unchanged; otherwise
// the value is stored and the change is announced along with the dirty flag.
int CImgView::put_text(QString& member, const QString& v, int dispid, bool design_only) {
  if (design_only && ctl::ctl_user_mode(this)) return ctl::ctl_result(ctl::CTL_E_SETNOTSUPPORTEDATRUNTIME, kSource);
  member = v;
  ctl::ctl_property_changed(this, dispid, props_.DirtyFlag());
  return ctl::ctl_result(ctl::S_OK, kSource);
}

// FormatName and RRManID may be set only at design time, while FieldName may also be set at run
// time.
void CImgView::setFormatName(const QString& v) { put_text(link_.format_name, v, kDispFormatName, true); }
void CImgView::setRRManID(const QString& v) { put_text(link_.rrman_id, v, kDispRRManID, true); }
void CImgView::setFieldName(const QString& v) {
  if (put_text(link_.field_name, v, kDispFieldName, false) != ctl::S_OK) return;
  if (ctl::ctl_user_mode(this)) {
    // At run time the view follows the new field at once.
    Connect();
    Update();
    ctl::ctl_result(ctl::S_OK, kSource);
  }
}
// PaintZoom 0 fits the image to the view, and any other value is used for both axes. With an image
// loaded, v = 0 sets scroll_state_ to 1, which setup_scroll_bars reads as "clear the ranges"; a
// nonzero v sets it to 0, which makes setup_scroll_bars build the ranges for the new zoom.
void CImgView::setPaintZoom(short v) {
  if (props_.PutShort(paint_zoom_, v, kDispPaintZoom) != ctl::S_OK) return;
  if (handle_ != nullptr) {
    zoom_ = Zoom{v, v};
    scroll_state_ = v == 0 ? 1 : 0;
    setup_scroll_bars();
    viewport()->update();
  }
}
void CImgView::setFieldColor(uint v) { props_.PutColor(field_color_, v, kDispFieldColor); }
void CImgView::setImageAttr(short v) { props_.PutShort(image_attr_, v, kDispImageAttr); }
void CImgView::setImageCursor(short v) { props_.PutShort(image_cursor_, v, kDispImageCursor); }
void CImgView::setCharColor(uint v) { props_.PutColor(char_color_, v, kDispCharColor); }

int CImgView::AboutBox() {
  return ctl::ctl_about_box(parentWidget(), "229", kAboutName, kSource);
}

// --- persistence ------------------------------------------------------------
// A load assigns the values quietly (no change is announced) and keeps a
// null text null; a new RRManID connects at run time.
void CImgView::bind_properties() {
  // Loaded values are assigned quietly, and a null text stays null, which matters because Update
  // treats a null FieldName differently from an empty one.
  props_.SetLoadRule(ctl::CtlProperties::LoadNotice::Quiet, ctl::CtlProperties::NullText::Kept);
  props_.Bind(kDispFormatName, link_.format_name);
  props_.Bind(kDispFieldName, link_.field_name);
  props_.Bind(kDispPaintZoom, paint_zoom_);
  props_.Bind(kDispFieldColor, field_color_);
  props_.Bind(kDispImageAttr, image_attr_);
  props_.Bind(kDispImageCursor, image_cursor_);
  props_.Bind(kDispCharColor, char_color_);
  // The callback runs when a load sets RRManID; at design time it does nothing.
  props_.Bind(kDispRRManID, link_.rrman_id, [this] {
    if (!ctl::ctl_user_mode(this)) return;
    Connect();
    Update();
  });
}

int CImgView::Load(const QByteArray& stream) {
  plat::cprintf("%s", kTextLoadTrace);
  return props_.Load(stream);
}

// The current width and height are passed to Save together with the bound values.
int CImgView::Save(QByteArray& stream) { return props_.Save(stream, width(), height()); }

int CImgView::LoadBag(const QVariantMap& bag) { return props_.LoadBag(bag); }

int CImgView::SaveBag(QVariantMap& bag) { return props_.SaveBag(bag); }

// --- the link to RRMan ------------------------------------------------------
QObject* CImgView::find_rrman(const char* iid) {
  QObject* found = nullptr;
  const int hr = FindInstanceByProperty(ctl::CLSID_RRMan, iid, "Identifier", link_.rrman_id, &found);
  return hr == ctl::S_OK ? found : nullptr;
}

// The advise cookie is kept in link_ so that Disconnect can undo the connection.
int CImgView::Connect() { return ctl::ctl_advise_rrman(this, link_.rrman_id, &link_.cookie); }

int CImgView::Disconnect() {
  // Clearing handle_ makes kind_matches false, so the next paint shows the placeholder.
  handle_ = nullptr;
  viewport()->update();
  return ctl::ctl_unadvise_rrman(link_.rrman_id, &link_.cookie);
}

int CImgView::Update() {
  // Only a null FieldName skips the update; an empty one goes on to fetch.
  if (link_.field_name.isNull()) return ctl::S_OK;
  if (!has_window() && image_attr_ == kPopup) return ctl::S_OK;
  QObject* found = nullptr;
  int hr = FindInstanceByProperty(ctl::CLSID_RRMan, IID_IRRManPrivate_TEXT, "Identifier", link_.rrman_id, &found);
  if (hr != ctl::S_OK) return hr;
  // With no RRMan found, the call succeeds without touching the frames or the image.
  if (found == nullptr) return ctl::S_OK;
  auto* rrman = qobject_cast<IRRManPrivate*>(found);
  // The old frames are dropped before the fetch, so a failed fetch leaves no frames and mouse
  // handling stays off.
  frames_.clear();
  has_frames_ = false;
  hr = rrman->GetFieldImage(link_.field_name, &handle_, &field_rect_);
  if (hr == ctl::S_OK) {
    // Bit 2 is set only once; at that first successful fetch, bit 1 records whether the view was
    // visible, and PlacePopup later tests that bit.
    if (has_window() && (visibility_ & 2) == 0) {
      visibility_ = static_cast<uint16_t>(2 | (isVisible() ? 1 : 0));
    }
    // A popup stays disabled and hidden after a fetch; it appears only when its editor places it
    // with PlacePopup and shows it with Show.
    if (image_attr_ == kPopup) {
      setEnabled(false);
      hide();
      return hr;
    }
    try {
      if (whole_image()) {
        QString names;
        rrman->EnumFieldName(names);
        // The names come back as one string separated by NUL characters. The loop stops at the
        // first name whose rectangle cannot be read, and the frames collected before it are kept.
        for (const QString& name : names.split(QChar(0), Qt::SkipEmptyParts)) {
          RECT r{};
          if (rrman->GetFieldRect(name, &r) != ctl::S_OK) break;
          frames_.push_back(r);
        }
        has_frames_ = true;
      } else if (image_attr_ == kField) {
        CRRField* field = nullptr;
        // Character frames are taken only when the field has a result; otherwise has_frames_ stays
        // false and clicks are ignored.
        rrman->GetFieldResult(link_.field_name, &field);
        if (field != nullptr) {
          std::vector<RECT> rects;
          rrman->GetCharRects(link_.field_name, rects);
          frames_ = std::move(rects);
          has_frames_ = true;
        }
      }
    } catch (const std::bad_alloc&) {
      frames_.clear();
      has_frames_ = false;
      hr = ctl::CTL_E_OUTOFMEMORY;
    }
  }
  if (has_window() && image_attr_ != kPopup) {
    zoom_ = compute_zoom();
    // State 0 makes setup_scroll_bars rebuild the ranges for a fixed zoom.
    scroll_state_ = 0;
    setup_scroll_bars();
  }
  refresh_mark();
  viewport()->update();
  return hr;
}

int CImgView::MarkField(const QString& name) {
  marked_field_ = name;
  refresh_mark();
  viewport()->update();
  return ctl::ctl_result(ctl::S_OK, kSource);
}

void CImgView::refresh_mark() {
  // The mark is reset first, so an empty name, a missing RRMan or an unknown field all leave
  // nothing marked.
  marked_rect_ = RECT{};
  if (marked_field_.isEmpty()) return;
  QObject* found = nullptr;
  if (FindInstanceByProperty(ctl::CLSID_RRMan, IID_IRRManPrivate_TEXT, "Identifier", link_.rrman_id, &found) != ctl::S_OK ||
      found == nullptr)
    return;
  RECT r{};
  if (qobject_cast<IRRManPrivate*>(found)->GetFieldRect(marked_field_, &r) == ctl::S_OK) marked_rect_ = r;
}

// --- IImgViewPrivate --------------------------------------------------------
int CImgView::SetBuffer(void* image, RECT* rect, char* buffer, int size) {
  // Without a window the call returns 1 and the engine buffer is left unchanged.
  if (!has_window()) return 1;
  ts_setbuf(nullptr, image, rect, buffer, size);
  return ctl::S_OK;
}

int CImgView::OpenImage(char* path, void** handle) {
  // engine_start results are mapped as follows: 0 succeeds, -3 reports a full disk, -2 reports no
  // memory, and any other value reports a start failure.
  const int32_t r = engine_start(path, handle);
  switch (r) {
    case 0:
      return ctl::ctl_result(ctl::S_OK, kSource);
    case -3:
      return ctl::ctl_result_text(ctl::CTL_E_DISKFULL, "PICTSHOW Error Disk FULL", kSource);
    case -2:
      return ctl::ctl_result_text(ctl::CTL_E_OUTOFMEMORY, "PICTSHOW Error Momory FULL", kSource);
    default:
      // 1808 as a failure: as a bare number it would read as success.
      return ctl::ctl_result_text(ctl::hresult_from_win32(1808), "PICTSHOW Error TS_START", kSource);
  }
}

int CImgView::CloseImage(void* handle) {
  // Any nonzero result from engine_end becomes a failure HRESULT.
  if (engine_end(handle) != 0) {
    return ctl::ctl_result_text(ctl::hresult_from_win32(1840), "PICTSHOW Error TS_END", kSource);
  }
  return ctl::ctl_result(ctl::S_OK, kSource);
}

int CImgView::SetField(const QString& name) {
  link_.field_name = name;
  const int hr = Update();
  // Afterwards FieldName is the empty string, not null, so later Update calls no longer stop at
  // the null check, and the placeholder shows the whole-page or popup text.
  link_.field_name = QStringLiteral("");
  return hr;
}

int CImgView::Show(int show) {
  if (!has_window()) return 1;
  const bool was = isVisible();
  // showing_ tells resizeEvent that a resize delivered by this show must not hide the popup again.
  showing_ = true;
  setVisible(show != 0);
  showing_ = false;
  // Returns 1 if the view was visible before the call and 0 if not; it also returns 1 when there
  // is no window.
  return was ? 1 : 0;
}

int CImgView::SetCursorRects(const RECT* lead, const RECT* cursor) {
  // A popup with no image and no rectangles has nothing to do.
  if (image_attr_ == kPopup && handle_ == nullptr && lead == nullptr && cursor == nullptr) return ctl::S_OK;
  if (handle_ == nullptr || !has_window()) return ctl::S_OK;
  const bool fixed = paint_zoom_ != 0;
  // Pass 1 handles the lead rectangle and pass 2 handles the cursor. When no cursor is given, pass
  // 2 reuses the stored one, and if that has no height the call returns early without changing
  // cursor_rect_.
  for (int pass = 1; pass <= 2; ++pass) {
    RECT r{};
    if (pass == 1) {
      if (lead == nullptr) continue;
      r = *lead;
    } else if (cursor != nullptr) {
      r = *cursor;
    } else {
      if (cursor_rect_.bottom <= 0) return ctl::S_OK;
      r = cursor_rect_;
    }
    // An all-zero cursor means no cursor, so it never scrolls the view.
    const bool none = pass == 2 && r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
    bool changed = false;
    // Only a fixed zoom scrolls; in fit mode the whole content is already in view.
    if (fixed && !none) {
      // A field image has its origin at the field's top-left corner, so the rectangles are shifted
      // into field coordinates before the scroll positions are computed.
      const int ox = whole_image() ? 0 : field_rect_.left;
      const int oy = whole_image() ? 0 : field_rect_.top;
      int x = scroll_into_view(r.left - ox, r.right - ox, scroll_x(), zoom_.x, view_width());
      const int y = scroll_into_view(r.top - oy, r.bottom - oy, scroll_y(), zoom_.y, view_height());
      // When both rectangles are given, the horizontal position is adjusted again by
      // keep_cursor_visible, using the lead and the cursor in field coordinates.
      if (pass == 2 && lead != nullptr) {
        RECT l = *lead;
        RECT c = r;
        l.left -= ox; l.right -= ox; c.left -= ox; c.right -= ox;
        x = keep_cursor_visible(l, c, x, zoom_.x, view_width());
      }
      if (x != scroll_x() || y != scroll_y()) {
        set_scroll(x, y);
        viewport()->update();
        changed = true;
      }
    }
    // If pass 2 scrolled, it has already repainted, so the loop ends.
    if (changed && pass == 2) break;
    // If pass 1 did not scroll, it is not repainted.
    if (!changed && pass == 1) continue;
    // The pass's rectangle and the old cursor are repainted.
    viewport()->update();
  }
  // The stored cursor becomes the given one, or rect_of(-2) when none is given.
  cursor_rect_ = cursor != nullptr ? *cursor : rect_of(-2);
  viewport()->update();
  return ctl::S_OK;
}

int CImgView::PlacePopup(const RECT* editor) {
  if (editor == nullptr) return ctl::S_OK;
  // No placement is done when bit 1 of visibility_ was set at the first fetch.
  if ((visibility_ & 1) != 0) return ctl::S_OK;
  // The editor hands over its screen rectangle; the popup is placed in its
  // parent's coordinates, which are the screen's only for a window at the
  // screen's corner.
  RECT local = *editor;
  if (QWidget* parent = parentWidget(); parent != nullptr) {
    const QPoint at = parent->mapFromGlobal(QPoint(editor->left, editor->top));
    // The width and height are computed in 64 bits so that the subtraction cannot overflow 32
    // bits.
    const int64_t w = int64_t{editor->right} - editor->left, h = int64_t{editor->bottom} - editor->top;
    local = RECT{at.x(), at.y(), static_cast<int32_t>(at.x() + w), static_cast<int32_t>(at.y() + h)};
  }
  // The field height is passed inclusive: a field from top 100 to bottom 139 gives 40.
  const RECT place = popup_place(local, field_rect_.bottom - field_rect_.top + 1, paint_zoom_);
  setGeometry(place.left, place.top, place.right - place.left, place.bottom - place.top);
  // The popup is lowered below its sibling widgets.
  lower();
  return ctl::S_OK;
}

// --- geometry ---------------------------------------------------------------
bool CImgView::has_window() const { return parentWidget() != nullptr || isVisible(); }

// An image is drawn only if the fetched handle matches the kind asked for: a whole-page view needs
// a whole image, and any other kind needs a field image.
bool CImgView::kind_matches() const {
  if (handle_ == nullptr) return false;
  return image_attr_ == kWholePage ? whole_image() : !whole_image();
}

Zoom CImgView::compute_zoom() {
  // A fixed zoom is used as it stands; otherwise the content size is fitted to the viewport, and
  // the current zoom is passed along with it.
  if (paint_zoom_ != 0) return Zoom{paint_zoom_, paint_zoom_};
  int32_t w = 0, h = 0;
  if (whole_image()) {
    if (handle_ != nullptr) engine_ranges(handle_, 0, 0, &w, &h);
  } else {
    content_size(false, 0, 0, field_rect_, &w, &h);
  }
  return fit_zoom(w, h, viewport()->width(), viewport()->height(), zoom_);
}

void CImgView::setup_scroll_bars() {
  if (image_attr_ == kPopup) return;
  // States 0 and -1 rebuild the ranges once and then set the state to 1, so paints and timer steps
  // in between keep the ranges they have.
  if (paint_zoom_ != 0 && scroll_state_ <= 0) {
    scroll_state_ = 1;
    int32_t iw = 0, ih = 0;
    if (whole_image() && handle_ != nullptr) engine_ranges(handle_, 100, 100, &iw, &ih);
    int32_t cw = 0, ch = 0;
    content_size(whole_image(), iw, ih, field_rect_, &cw, &ch);
    const int32_t pw = scroll_page(view_width(), zoom_.x);
    const int32_t ph = scroll_page(view_height(), zoom_.y);
    // A range of 0..content with a page: the last position shows the end.
    horizontalScrollBar()->setPageStep(std::max(pw, 1));
    // Example: content 1000 wide with a page of 300 gives the range 0..701. The ranges never go
    // below 0, and the page step is at least 1.
    horizontalScrollBar()->setRange(0, std::max(0, cw - pw + 1));
    verticalScrollBar()->setPageStep(std::max(ph, 1));
    verticalScrollBar()->setRange(0, std::max(0, ch - ph + 1));
  } else if (paint_zoom_ == 0 && scroll_state_ == 1) {
    scroll_state_ = 0;
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
  } else if (paint_zoom_ == 0) {
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
  }
}

// A popup has no scroll bars, so it keeps its offsets in popup_x_ and popup_y_.
int CImgView::scroll_x() const { return image_attr_ == kPopup ? popup_x_ : horizontalScrollBar()->value(); }
int CImgView::scroll_y() const { return image_attr_ == kPopup ? popup_y_ : verticalScrollBar()->value(); }
void CImgView::set_scroll(int x, int y) {
  if (image_attr_ == kPopup) {
    // Popup offsets are kept from going below 0 and have no upper limit; scroll bar values are
    // held to the range by QScrollBar itself.
    popup_x_ = std::max(x, 0);
    popup_y_ = std::max(y, 0);
    return;
  }
  horizontalScrollBar()->setValue(x);
  verticalScrollBar()->setValue(y);
}

int CImgView::view_width() const {
  if (image_attr_ == kPopup) return viewport()->width();
  // The scroll bar extent is subtracted whether or not a bar is shown: width 400 with an extent of
  // 16 gives 385.
  return width() + 1 - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}
int CImgView::view_height() const {
  if (image_attr_ == kPopup) return viewport()->height();
  return height() + 1 - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// Image coordinate drawn at viewport x = 0: the scroll offset, plus the field's left edge for a
// field image.
int CImgView::origin_x() const { return scroll_x() + (whole_image() ? 0 : field_rect_.left); }
int CImgView::origin_y() const { return scroll_y() + (whole_image() ? 0 : field_rect_.top); }

// --- drawing ----------------------------------------------------------------
void CImgView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), Qt::white);
  // If there is no window or the image kind does not match, the placeholder is painted instead.
  if (kind_matches() && has_window()) {
    paint_image(painter);
  } else {
    paint_placeholder(painter);
  }
}

void CImgView::paint_image(QPainter& painter) {
  // The engine lock is held for the whole render and the frame drawing.
  std::lock_guard<std::recursive_mutex> hold(engine_lock());
  // State 0 recomputes the fitted zoom and the scroll ranges before drawing.
  if (scroll_state_ == 0) {
    zoom_ = compute_zoom();
    setup_scroll_bars();
  }
  const int sx = scroll_x();
  const int sy = scroll_y();
  const RECT bounds{0, 0, viewport()->width(), viewport()->height()};
  int32_t iw = 0, ih = 0;
  // The whole image's size is read only in fit mode; otherwise iw and ih stay 0.
  if (whole_image() && paint_zoom_ == 0) engine_ranges(handle_, 0, 0, &iw, &ih);
  RECT area = paint_area(whole_image(), paint_zoom_ == 0, bounds, sx, sy, iw, ih, field_rect_, zoom_);
  RECT target = bounds;
  // One-bit raster the size of the viewport: index 0 is white and index 1 is black, and fill(0)
  // clears it to white.
  QImage raster(bounds.right, bounds.bottom, QImage::Format_Mono);
  // An empty viewport gives a null image, and then only the white fill is shown.
  if (raster.isNull()) return;
  raster.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  raster.fill(0);
  TS_RASTER r{raster.bits(), bounds.right, bounds.bottom, static_cast<size_t>(raster.bytesPerLine())};
  // If rendering fails, nothing is drawn over the white fill, not even the frames.
  if (engine_prints(&r, handle_, &area, &target, zoom_.x, zoom_.y) < 0) return;
  painter.drawImage(0, 0, raster);

  const int ox = origin_x();
  const int oy = origin_y();
  auto frame = [&](const RECT& image_rect, uint colour) {
    painter.setPen(QPen(ctl_ole_color(colour), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(qrect_exclusive(screen_rect(image_rect, ox, oy, zoom_)));
  };
  if (image_attr_ == kPopup) {
    painter.setPen(QPen(ctl_ole_color(field_color_), 1));
    painter.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
  } else if (whole_image()) {
    for (const RECT& f : frames_) {
      // The frames end at the first one without a positive right and bottom edge.
      if (f.right <= 0 || f.bottom <= 0) break;
      frame(f, field_color_);
    }
    // The marked field is outlined 3 pixels wide over the 1-pixel frames.
    if (marked_rect_.right > 0 && marked_rect_.bottom > 0) {
      painter.setPen(QPen(ctl_ole_color(field_color_), 3));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(qrect_exclusive(screen_rect(marked_rect_, ox, oy, zoom_)));
    }
  } else if (paint_zoom_ != 0) {
    frame(field_rect_, field_color_);
  }
  // The character cursor is drawn only when ImageCursor is 1 and the cursor has a height.
  if (cursor_rect_.bottom > 0 && image_cursor_ == 1) frame(cursor_rect_, char_color_);
}

void CImgView::paint_placeholder(QPainter& painter) {
  // Scroll ranges are cleared because there is no image to scroll.
  if (has_window()) {
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
  }
  painter.setPen(QPen(Qt::black, 1));
  painter.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
  QString text;
  if (link_.field_name.isEmpty()) {
    if (image_attr_ == kWholePage) text = ctl::ctl_qstring(kTextWholePage);
    if (image_attr_ == kPopup) text = ctl::ctl_qstring(kTextPopup);
  } else if (image_attr_ == kField) {
    std::string sjis;
    // The field name is shown only if it converts to SJIS in fewer than 1000 bytes; with a
    // nonempty FieldName, the whole-page and popup views show only the suffix.
    if (ctl::ctl_sjis(link_.field_name, sjis) && sjis.size() < 1000) text = link_.field_name;
  }
  text += QStringLiteral("[i]");
  painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextSingleLine, text);
}

// --- mouse ------------------------------------------------------------------
void CImgView::mousePressEvent(QMouseEvent* event) {
  // Click is emitted for every left press, before any of the checks below.
  if (event->button() == Qt::LeftButton) Q_EMIT Click();
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
  // A popup, a view with no image, or a view without frames does not zoom or hit-test.
  if (image_attr_ == kPopup || handle_ == nullptr || !has_frames_) return;
  const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
  // Left with Shift or right without Shift zooms in, so a plain left press zooms out.
  zoom_in_ = (event->button() == Qt::LeftButton && shift) || (event->button() == Qt::RightButton && !shift);
  zoom_button_ = event->button();
  zoom_shift_ = shift;
  zoom_at_ = event->position().toPoint();
  // The timer starts only if the first step reports that more steps can follow.
  if (zoom_step(zoom_at_)) zoom_timer_.start();
}

bool CImgView::zoom_step(const QPoint& at) {
  // Only the first step hit-tests the frames. A hit is passed to frame_clicked and returns false,
  // so the timer never starts.
  if (scroll_state_ != -1) {
    const POINT p = image_point(at.x(), at.y(), origin_x(), origin_y(), zoom_);
    const int hit = hit_frame(frames_, p);
    if (hit >= 0) {
      frame_clicked(hit, p);
      return false;
    }
  }
  // In fit mode a press only hit-tests; it never zooms.
  if (paint_zoom_ == 0) return false;
  if (!zoom_cursor_shown_) {
    viewport()->setCursor(Qt::CrossCursor);
    zoom_cursor_shown_ = true;
  }
  int32_t iw = 0, ih = 0;
  if (whole_image()) {
    engine_ranges(handle_, 100, 100, &iw, &ih);
  } else {
    content_size(false, 0, 0, field_rect_, &iw, &ih);
  }
  bool more = true;
  // Whether the content fits the view at the current zoom is passed to mouse_zoom_step, which
  // returns the new zoom and sets more to false when zooming should stop.
  const bool fits = image_fits(iw, ih, paint_zoom_, view_width(), view_height());
  paint_zoom_ = static_cast<short>(mouse_zoom_step(zoom_in_, paint_zoom_, fits, &more));
  zoom_ = Zoom{paint_zoom_, paint_zoom_};
  // State 0 makes setup_scroll_bars rebuild the ranges for the new zoom.
  scroll_state_ = 0;
  setup_scroll_bars();
  viewport()->update();
  return more;
}

void CImgView::stop_mouse_zoom() {
  zoom_timer_.stop();
  // Clearing the button makes a timer tick that is still queued stop as well.
  zoom_button_ = Qt::NoButton;
}

void CImgView::frame_clicked(int frame, POINT image_point) {
  const RECT hit = frames_[static_cast<size_t>(frame)];
  // At a fixed zoom, the clicked frame is scrolled into view first.
  if (paint_zoom_ != 0) {
    const int ox = whole_image() ? 0 : field_rect_.left;
    const int oy = whole_image() ? 0 : field_rect_.top;
    set_scroll(scroll_into_view(hit.left - ox, hit.right - ox, scroll_x(), zoom_.x, view_width()),
               scroll_into_view(hit.top - oy, hit.bottom - oy, scroll_y(), zoom_.y, view_height()));
    viewport()->update();
  }
  // On a whole image, RRMan names the field under the point, and the editor for that field is
  // told; nothing happens if no field is found.
  if (whole_image()) {
    auto* rrman = qobject_cast<IRRManPrivate*>(find_rrman(IID_IRRManPrivate_TEXT));
    if (rrman == nullptr) return;
    QString name;
    if (rrman->GetFieldNameByPoint(&image_point, name) == ctl::S_OK && !name.isNull()) tell_editor(name, image_point);
    return;
  }
  // On a field image, the clicked character frame becomes the cursor and is repainted at once,
  // before the editor is told.
  cursor_rect_ = hit;
  viewport()->repaint();
  tell_editor(link_.field_name, image_point);
}

void CImgView::tell_editor(const QString& field, POINT image_point) {
  // The first editor whose RRManID and FieldName both match: a CharEdit,
  // else a MarkEdit.
  const char* classes[] = {ctl::CLSID_CharEdit, ctl::CLSID_MarkEdit};
  const char* iids[] = {IID_ICharEditPrivate_TEXT, IID_IMarkEditPrivate_TEXT};
  for (int k = 0; k < 2; ++k) {
    QObject* editor = nullptr;
    // Only the first instance matching both properties is taken, and later instances are skipped.
    // A CharEdit that matches means MarkEdits are not searched.
    ForEachInstance(classes[k], [&](QObject* one) {
      if (editor != nullptr) return;
      bool a = false, b = false;
      if (CompareDispatchProperty(one, "RRManID", link_.rrman_id, &a) != ctl::S_OK || !a) return;
      if (CompareDispatchProperty(one, "FieldName", field, &b) != ctl::S_OK || !b) return;
      editor = CtlQuery(one, iids[k]);
    });
    if (editor == nullptr) continue;
    if (k == 0) {
      qobject_cast<ICharEditPrivate*>(editor)->SelectCharAtPoint(&image_point);
    } else {
      qobject_cast<IMarkEditPrivate*>(editor)->SelectMarkAtPoint(&image_point);
    }
    return;
  }
}

void CImgView::mouseReleaseEvent(QMouseEvent* event) {
  // Only releasing the button that started the zoom stops it; the move handling then updates the
  // cursor shape at the release point.
  if (event->button() == zoom_button_) stop_mouse_zoom();
  mouseMoveEvent(event);
}

void CImgView::mouseMoveEvent(QMouseEvent* event) {
  if (image_attr_ == kPopup || handle_ == nullptr || !has_frames_) return;
  const QPoint at = event->position().toPoint();
  const POINT p = image_point(at.x(), at.y(), origin_x(), origin_y(), zoom_);
  const bool over = hit_frame(frames_, p) >= 0;
  // At a fixed zoom, the cross cursor shows over empty space; over a frame, or in fit mode, the
  // normal cursor returns.
  if (!over && paint_zoom_ != 0) {
    if (!zoom_cursor_shown_) {
      viewport()->setCursor(Qt::CrossCursor);
      zoom_cursor_shown_ = true;
    }
  } else if (zoom_cursor_shown_) {
    viewport()->unsetCursor();
    zoom_cursor_shown_ = false;
  }
}

void CImgView::mouseDoubleClickEvent(QMouseEvent* event) {
  Q_EMIT DblClick();
  QAbstractScrollArea::mouseDoubleClickEvent(event);
}

// --- keys and scrolling -----------------------------------------------------
void CImgView::scroll_key(int vk) {
  const bool popup = image_attr_ == kPopup;
  const int h = viewport()->height();
  const int w = viewport()->width();
  // A popup has no scroll bars, so its maximum is left unbounded.
  const int vmax = popup ? INT32_MAX : verticalScrollBar()->maximum();
  const int hmax = popup ? INT32_MAX : horizontalScrollBar()->maximum();
  int x = scroll_x();
  int y = scroll_y();
  switch (vk) {
    case VK_PRIOR: y = scroll_step(kPageUp, y, h, vmax, 0); break;
    case VK_NEXT: y = scroll_step(kPageDown, y, h, vmax, 0); break;
    // End and Home scroll by a page horizontally, while Page Up and Page Down scroll vertically.
    case VK_END: x = scroll_step(kPageDown, x, w, hmax, 0); break;
    case VK_HOME: x = scroll_step(kPageUp, x, w, hmax, 0); break;
    case VK_UP: y = scroll_step(kLineUp, y, h, vmax, 0); break;
    case VK_DOWN: y = scroll_step(kLineDown, y, h, vmax, 0); break;
    case VK_LEFT: x = scroll_step(kLineUp, x, w, hmax, 0); break;
    case VK_RIGHT: x = scroll_step(kLineDown, x, w, hmax, 0); break;
    default: return;
  }
  set_scroll(x, y);
  viewport()->update();
}

void CImgView::keyPressEvent(QKeyEvent* event) {
  const int vk = virtual_key(event);
  const short shift = ctl_shift_mask(event->modifiers());
  const bool arrow = vk == VK_LEFT || vk == VK_UP || vk == VK_RIGHT || vk == VK_DOWN;
  // The container sees every other key first, as an accelerator.
  if (!arrow) {
    IControlContainer* container = ctl::ctl_container(this);
    if (container != nullptr && container->TranslateAccelerator(this, vk, shift)) return;
  }
  // Pressing Shift during a held-button zoom stops it, because the Shift state decided the zoom
  // direction.
  if (zoom_button_ != Qt::NoButton && vk == 0x10) stop_mouse_zoom();  // Shift changed
  // KeyDown is emitted for every key the container did not take, Tab included.
  Q_EMIT KeyDown(static_cast<short>(vk), shift);
  if (vk == VK_TAB) return;
  switch (vk) {
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME:
    case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
      scroll_key(vk);
      return;
    default:
      break;
  }
  const QString text = event->text();
  // A key that produces one character also emits KeyPress. Character 127 ends there, accepted,
  // while every other key is ignored so it travels on to the parent.
  if (text.size() == 1) {
    short ch = static_cast<short>(text.at(0).unicode());
    Q_EMIT KeyPress(ch);
    if (ch == 127) return;
  }
  event->ignore();
}

// Without this, QAbstractScrollArea would use Tab to move the focus before keyPressEvent sees it.
bool CImgView::event(QEvent* event) {
  // Tab reaches the control's key handling (which swallows it) instead of
  // moving the focus.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void CImgView::keyReleaseEvent(QKeyEvent* event) {
  // Releasing Shift also stops a held-button zoom.
  if (zoom_button_ != Qt::NoButton && event->key() == Qt::Key_Shift) stop_mouse_zoom();
  // KeyUp carries the same key numbers as KeyDown.
  Q_EMIT KeyUp(static_cast<short>(virtual_key(event)), ctl_shift_mask(event->modifiers()));
}

void CImgView::focusOutEvent(QFocusEvent* event) {
  // The image cursor shows only while the view (or its editor) has the focus.
  if (event->reason() != Qt::OtherFocusReason) {
    cursor_rect_ = rect_of(-2);
    viewport()->update();
  }
  QAbstractScrollArea::focusOutEvent(event);
}

void CImgView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A moved popup hides; its editor places and shows it. A hidden widget
  // gets its resize only when it is shown, and hiding it then would undo
  // the very show that delivers it.
  if (image_attr_ == kPopup && handle_ != nullptr && !showing_) hide();
  if (handle_ != nullptr && image_attr_ != kPopup) {
    zoom_ = compute_zoom();
    // In fit mode only the zoom is recomputed; a fixed zoom also rebuilds its scroll ranges.
    if (paint_zoom_ != 0) scroll_state_ = 0;
    setup_scroll_bars();
  }
}

// Painting reads the scroll positions directly, so a repaint is enough and no pixels need to be
// moved.
void CImgView::scrollContentsBy(int, int) { viewport()->update(); }
