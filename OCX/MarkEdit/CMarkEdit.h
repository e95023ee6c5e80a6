// CMarkEdit: the mark correction control (class MarkEdit of MARKFIX).
//
// Shows one MARK field of the page an RRMan holds as a list whose selection
// is the marks' check state, beside a 10-pixel strip in the field's status
// colour. The rules are MarkEditLogic's (markedit_logic.h); this widget
// paints its list model, feeds it clicks and keys, and speaks to the
// container, the RRMan and the image views.
#pragma once
#include <cstdint>

#include <QByteArray>
#include <QFont>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include "OCX/MarkEdit/markedit_logic.h"
#include "RCGCOMM/ctlcontrol.h"
#include "RCGCOMM/ctlprivate.h"
#include "RCGCOMM/proptable.h"

// The list widget, defined in CMarkEdit.cpp, that handles input and paints the model.
class CMarkEditList;

// A QWidget exposed to the container through its properties, invokable methods and signals. It
// also serves the RRMan as IRRClient, other controls through IMarkEditPrivate, and its own logic
// as MarkEditHost.
class CMarkEdit : public QWidget, public IRRClient, public IMarkEditPrivate, private markfix::MarkEditHost {
  Q_OBJECT
  Q_INTERFACES(IRRClient IMarkEditPrivate)
  Q_CLASSINFO("CoClass", "MarkEdit")
  Q_CLASSINFO("ClassID", "{BD790150-94D3-11D2-85D3-00A0C9847CF1}")
  Q_CLASSINFO("ProgID", "KorvantOpalith.MarkEdit.1")
  Q_CLASSINFO("VersionIndependentProgID", "KorvantOpalith.MarkEdit")
  Q_CLASSINFO("Description", "Korvant Opalith MarkEdit Class")
  Q_CLASSINFO("InterfaceID", "{BD79014F-94D3-11D2-85D3-00A0C9847CF1}")
  Q_CLASSINFO("EventsID", "{D0C2B5C2-9541-11D2-85D3-00A0C9847CF1}")
  Q_CLASSINFO("MiscStatus", "131473")
  Q_CLASSINFO("HelpFile", "Brevane.HLP")
  Q_CLASSINFO("HelpContext", "54")
  Q_CLASSINFO("PropertyPages", "{BD790151-94D3-11D2-85D3-00A0C9847CF1}")
  Q_PROPERTY(short Appearance READ Appearance WRITE setAppearance)
  Q_PROPERTY(short BorderStyle READ BorderStyle WRITE setBorderStyle)
  Q_PROPERTY(uint ForeColor READ ForeColor WRITE setForeColor)
  Q_PROPERTY(uint BackColor READ BackColor WRITE setBackColor)
  Q_PROPERTY(QFont Font READ Font WRITE setFont_)
  Q_PROPERTY(uint RejectBackColor READ RejectBackColor WRITE setRejectBackColor)
  Q_PROPERTY(uint LogicalBackColor READ LogicalBackColor WRITE setLogicalBackColor)
  Q_PROPERTY(short Columns READ Columns WRITE setColumns)
  Q_PROPERTY(short ListCount READ ListCount WRITE setListCount)
  Q_PROPERTY(short SelCount READ SelCount WRITE setSelCount)
  Q_PROPERTY(QString FormatName READ FormatName WRITE setFormatName)
  Q_PROPERTY(QString FieldName READ FieldName WRITE setFieldName)
  Q_PROPERTY(QString RRManID READ RRManID WRITE setRRManID)
  Q_PROPERTY(short FieldImage READ FieldImage WRITE setFieldImage)
  Q_PROPERTY(short MultiSelect READ MultiSelect WRITE setMultiSelect)

 public:
  explicit CMarkEdit(QWidget* parent = nullptr);
  ~CMarkEdit() override;

  short Appearance() const;
  short BorderStyle() const;
  uint ForeColor() const;
  uint BackColor() const;
  QFont Font() const;
  uint RejectBackColor() const;
  uint LogicalBackColor() const;
  short Columns() const;
  short ListCount() const;
  short SelCount() const;
  QString FormatName() const;
  QString FieldName() const;
  QString RRManID() const;
  short FieldImage() const;
  short MultiSelect() const;
  void setAppearance(short v);
  void setBorderStyle(short v);
  void setForeColor(uint v);
  void setBackColor(uint v);
  void setFont_(const QFont& v);
  void setRejectBackColor(uint v);
  void setLogicalBackColor(uint v);
  void setColumns(short v);
  // The counts are read-only: a write answers 0x800A017F.
  void setListCount(short v);
  void setSelCount(short v);
  void setFormatName(const QString& v);
  void setFieldName(const QString& v);
  void setRRManID(const QString& v);
  void setFieldImage(short v);
  void setMultiSelect(short v);

  // The indexed properties.
  Q_INVOKABLE int List(short nIndex, QString& text);
  // Selected is read and written through this pair; both return a result code and pass the value
  // by reference.
  Q_INVOKABLE int Selected(short nIndex, short& value);
  Q_INVOKABLE int putSelected(short nIndex, short value);

  Q_INVOKABLE int AboutBox();
  Q_INVOKABLE int Refresh();
  Q_INVOKABLE int LogicalCheck(short& result);
  Q_INVOKABLE int Load(const QByteArray& stream);
  Q_INVOKABLE int Save(QByteArray& stream);
  Q_INVOKABLE int LoadBag(const QVariantMap& bag);
  Q_INVOKABLE int SaveBag(QVariantMap& bag);

  // IRRClient
  int Update() override;
  // The reserved IRRClient slots do nothing and answer 0.
  int Reserved1() override { return 0; }
  int Reserved2(int) override { return 0; }
  // Connect advises the RRMan named by RRManID, and Disconnect undoes it with the same cookie.
  int Connect() override;
  int Disconnect() override;

  // IMarkEditPrivate
  int SelectMarkAtPoint(const POINT* imagePoint) override;
  int TakeFocus(int statusBits) override;
  int ResetLastFocus() override;

  QWidget* ListBox() const;
  // Read-only access to the logic, whose list model holds the selection and the caret.
  const markfix::MarkEditLogic& Logic() const { return logic_; }

 Q_SIGNALS:
  void Click();
  void DblClick();
  void KeyDown(short Keycode, short Shift);
  void KeyUp(short Keycode, short Shift);
  // Sinks receive the code by reference and may change it; Space is acted on only if it stays 32.
  void KeyPress(short& Keyascii);
  // Raised once for each mark whose check changed, with that mark's index.
  void Change(short nIndex);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The list reads look_, logic_ and the popup helpers directly.
  friend class CMarkEditList;

  // MarkEditHost
  CRRField* Field() override;
  bool ListHasFocus() override;
  // The logic calls this for each changed mark.
  void FireChange(short index) override { Q_EMIT Change(index); }
  void SelectNextField() override;
  void SetImageCursor(const RECT& field, const RECT* mark) override;
  void Redraw() override;

  void layout_list();
  void load();
  void show_popup();
  void hide_popup();
  uint status_colour() const;
  void bind_properties();

  ctl::StockLook look_;
  ctl::FieldLink link_;
  // Default status colours, used until a put or a load replaces them.
  uint reject_back_color_ = 0x0000FF;
  uint logical_back_color_ = 0xFFFF00;
  short columns_ = 0;
  // When non-zero, the popup and the image cursor may appear.
  short field_image_ = 1;
  // Starts in model mode 1, multiple selection.
  short multi_select_ = 1;
  // Built before logic_ and list_ with a callback that redraws; its bindings are made in the
  // constructor body.
  ctl::CtlProperties props_;

  markfix::MarkEditLogic logic_;
  // Owned here and deleted by the destructor; null until the constructor creates it.
  CMarkEditList* list_ = nullptr;
  // True while a popup this control showed is up.
  bool popup_shown_ = false;
  // Guards layout_list against re-entry through resize.
  bool laying_out_ = false;
};
