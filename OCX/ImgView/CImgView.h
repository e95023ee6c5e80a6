// CImgView: the image view control (class ImgView of PICTSHOW).
//
// Shows the page image of an RRMan (found by RRManID) in one of three kinds
// (ImageAttr): the whole page with a frame around every field, one field
// (FieldName) with the image cursor, or a popup beside an editor. It zooms
// (PaintZoom, 0 fits the window), scrolls, zooms continuously while a
// mouse button is held outside the frames, and hands clicks on a frame to
// the editor of that field. Images, rectangles and names come from the
// RRMan through IRRManPrivate; the arithmetic is in imgview_model.h.
#pragma once
#include <cstdint>
#include <vector>

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include "OCX/ImgView/imgview_model.h"
#include "RCGCOMM/ctlcontrol.h"
#include "RCGCOMM/ctlprivate.h"
#include "RCGCOMM/proptable.h"

class CImgView : public QAbstractScrollArea, public IRRClient, public IImgViewPrivate {
  Q_OBJECT
  Q_INTERFACES(IRRClient IImgViewPrivate)
  Q_CLASSINFO("CoClass", "ImgView")
  Q_CLASSINFO("ClassID", "{EFB9B8B2-540D-11D2-922D-0000E20D1B17}")
  Q_CLASSINFO("ProgID", "KorvantOpalith.ImgView.1")
  Q_CLASSINFO("VersionIndependentProgID", "KorvantOpalith.ImgView")
  Q_CLASSINFO("Description", "Korvant Opalith ImgView Class")
  Q_CLASSINFO("InterfaceID", "{EFB9B8B1-540D-11D2-922D-0000E20D1B17}")
  Q_CLASSINFO("EventsID", "{EFB9B8B3-540D-11D2-922D-0000E20D1B17}")
  Q_CLASSINFO("MiscStatus", "131473")
  Q_CLASSINFO("HelpFile", "Brevane.HLP")
  Q_CLASSINFO("HelpContext", "55")
  Q_CLASSINFO("PropertyPages", "{CF937834-5761-11D2-9235-0000E20D1B17}")
  Q_PROPERTY(QString FormatName READ FormatName WRITE setFormatName)
  Q_PROPERTY(QString FieldName READ FieldName WRITE setFieldName)
  Q_PROPERTY(short PaintZoom READ PaintZoom WRITE setPaintZoom)
  Q_PROPERTY(uint FieldColor READ FieldColor WRITE setFieldColor)
  Q_PROPERTY(short ImageAttr READ ImageAttr WRITE setImageAttr)
  Q_PROPERTY(short ImageCursor READ ImageCursor WRITE setImageCursor)
  Q_PROPERTY(uint CharColor READ CharColor WRITE setCharColor)
  Q_PROPERTY(QString RRManID READ RRManID WRITE setRRManID)

 public:
  explicit CImgView(QWidget* parent = nullptr);
  ~CImgView() override;

  // Property accessors: each records its HRESULT as the last call.
  QString FormatName() const;
  QString FieldName() const;
  short PaintZoom() const;
  uint FieldColor() const;
  short ImageAttr() const;
  short ImageCursor() const;
  uint CharColor() const;
  QString RRManID() const;
  void setFormatName(const QString& v);
  void setFieldName(const QString& v);
  void setPaintZoom(short v);
  void setFieldColor(uint v);
  void setImageAttr(short v);
  void setImageCursor(short v);
  void setCharColor(uint v);
  void setRRManID(const QString& v);

  Q_INVOKABLE int AboutBox();
  // Persistence: the stream form (propstream.h) and the property bag.
  Q_INVOKABLE int Load(const QByteArray& stream);
  Q_INVOKABLE int Save(QByteArray& stream);
  Q_INVOKABLE int LoadBag(const QVariantMap& bag);
  Q_INVOKABLE int SaveBag(QVariantMap& bag);
  // A host's mark of the field it has chosen, on the whole page: that
  // field's frame is drawn three dots wide (an empty name removes it). Not
  // a property: nothing of it is stored.
  Q_INVOKABLE int MarkField(const QString& name);

  // IRRClient
  int Update() override;
  int Reserved1() override { return 0; }
  int Reserved2(int) override { return 0; }
  int Connect() override;
  int Disconnect() override;

  // IImgViewPrivate
  int SetBuffer(void* image, RECT* rect, char* buffer, int size) override;
  int Reserved3(int) override { return 0; }
  int Reserved4(int) override { return 0; }
  int OpenImage(char* path, void** handle) override;
  int CloseImage(void* handle) override;
  int SetField(const QString& name) override;
  int Show(int show) override;
  int SetCursorRects(const RECT* lead, const RECT* cursor) override;
  int PlacePopup(const RECT* editor) override;

 Q_SIGNALS:
  void Click();
  void DblClick();
  void KeyDown(short Keycode, short Shift);
  void KeyUp(short Keycode, short Shift);
  void KeyPress(short& Keyascii);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  int put_text(QString& member, const QString& v, int dispid, bool design_only);
  bool has_window() const;
  bool whole_image() const { return field_rect_.right < 0; }
  // The marked field's rectangle from the RRMan (none when it has none).
  void refresh_mark();
  bool kind_matches() const;
  pictshow::Zoom compute_zoom();
  void setup_scroll_bars();
  int scroll_x() const;
  int scroll_y() const;
  void set_scroll(int x, int y);
  int view_width() const;
  int view_height() const;
  // The origin of image coordinates on the screen: the scroll positions,
  // plus the field's corner when a field is shown.
  int origin_x() const;
  int origin_y() const;
  void paint_placeholder(class QPainter& painter);
  void paint_image(class QPainter& painter);
  bool zoom_step(const QPoint& at);
  void stop_mouse_zoom();
  void frame_clicked(int frame, POINT image_point);
  void tell_editor(const QString& field, POINT image_point);
  void scroll_key(int vk);
  void bind_properties();
  QObject* find_rrman(const char* iid);

  // Properties.
  ctl::FieldLink link_;
  short paint_zoom_ = 100;
  uint field_color_ = 0xFF0000;
  short image_attr_ = 1;
  short image_cursor_ = 1;
  uint char_color_ = 0x0000FF;
  ctl::CtlProperties props_;

  // State.
  void* handle_ = nullptr;
  RECT field_rect_ = pictshow::rect_of(-2);
  std::vector<RECT> frames_;
  QString marked_field_;
  RECT marked_rect_{};
  bool has_frames_ = false;
  RECT cursor_rect_ = pictshow::rect_of(-2);
  pictshow::Zoom zoom_;
  int scroll_state_ = 0;
  int popup_x_ = 0;
  int popup_y_ = 0;
  uint16_t visibility_ = 0;
  bool showing_ = false;  // inside Show: the resize a show delivers keeps the popup
  bool zoom_cursor_shown_ = false;

  // The mouse zoom while a button is held.
  QTimer zoom_timer_;
  Qt::MouseButton zoom_button_ = Qt::NoButton;
  bool zoom_shift_ = false;
  bool zoom_in_ = false;
  QPoint zoom_at_;
};
