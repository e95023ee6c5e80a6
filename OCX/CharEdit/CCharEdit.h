// CCharEdit: the character correction control (class CharEdit of CHARFIX).
//
// Shows one RECOG field of the page an RRMan holds (found by RRManID and
// FieldName) in an edit box of its own, painted from the edit model, and
// turns what the operator does there into edits of the field: the rules are
// CharEditLogic's (charedit_logic.h); this widget shows its state, feeds it
// keys, characters, input-method commits, clicks and menu choices, and
// speaks to the container, the RRMan and the image views.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <QByteArray>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include "OCX/CharEdit/charedit_logic.h"
#include "OCX/CharEdit/imestate.h"
#include "RCGCOMM/ctlcontrol.h"
#include "RCGCOMM/ctlprivate.h"
#include "RCGCOMM/proptable.h"

// Declares a COM-visible widget (ActiveQt class info) that edits one recognised field, with
// sixteen properties, invokable methods and events for its container. It implements IRRClient so
// the RRMan can call Update, Connect and Disconnect, and ICharEditPrivate so sibling controls can
// move its caret or take focus. The edit box's events reach the box_* handlers, which feed the
// private CharEditLogic. The logic calls back through the CharEditHost overrides for the field,
// the events, the clipboard, next-field navigation and redraws, and those overrides read the
// property fields at each call.
class CCharEditBox;
class QMenu;

// CharEditHost is inherited privately, so code outside the class cannot call the host overrides
// through a CCharEdit; only the logic and the friend box reach them.
class CCharEdit : public QWidget, public IRRClient, public ICharEditPrivate, private charfix::CharEditHost {
  Q_OBJECT
  Q_INTERFACES(IRRClient ICharEditPrivate)
  Q_CLASSINFO("CoClass", "CharEdit")
  Q_CLASSINFO("ClassID", "{015A0C91-5247-11D2-85D3-00A0C9847CF1}")
  Q_CLASSINFO("ProgID", "KorvantOpalith.CharEdit.1")
  Q_CLASSINFO("VersionIndependentProgID", "KorvantOpalith.CharEdit")
  Q_CLASSINFO("Description", "Korvant Opalith CharEdit Class")
  Q_CLASSINFO("InterfaceID", "{015A0C90-5247-11D2-85D3-00A0C9847CF1}")
  Q_CLASSINFO("EventsID", "{26A96D80-57E9-11D2-85D3-00A0C9847CF1}")
  Q_CLASSINFO("MiscStatus", "131473")
  Q_CLASSINFO("HelpFile", "Brevane.HLP")
  Q_CLASSINFO("HelpContext", "53")
  Q_CLASSINFO("PropertyPages", "{015A0C92-5247-11D2-85D3-00A0C9847CF1}")
  Q_PROPERTY(short Appearance READ Appearance WRITE setAppearance)
  Q_PROPERTY(short BorderStyle READ BorderStyle WRITE setBorderStyle)
  Q_PROPERTY(uint ForeColor READ ForeColor WRITE setForeColor)
  Q_PROPERTY(uint BackColor READ BackColor WRITE setBackColor)
  Q_PROPERTY(QFont Font READ Font WRITE setFont_)
  Q_PROPERTY(QString Text READ Text WRITE setText)
  Q_PROPERTY(short Alignment READ Alignment WRITE setAlignment)
  Q_PROPERTY(uint RejectForeColor READ RejectForeColor WRITE setRejectForeColor)
  Q_PROPERTY(uint LogicalBackColor READ LogicalBackColor WRITE setLogicalBackColor)
  Q_PROPERTY(short IMEMode READ IMEMode WRITE setIMEMode)
  Q_PROPERTY(short Locked READ Locked WRITE setLocked)
  Q_PROPERTY(QString FieldName READ FieldName WRITE setFieldName)
  Q_PROPERTY(QString FormatName READ FormatName WRITE setFormatName)
  Q_PROPERTY(short FieldImage READ FieldImage WRITE setFieldImage)
  Q_PROPERTY(short Candidate READ Candidate WRITE setCandidate)
  Q_PROPERTY(QString RRManID READ RRManID WRITE setRRManID)

 public:
  explicit CCharEdit(QWidget* parent = nullptr);
  ~CCharEdit() override;

  // Property accessors: each records its HRESULT as the last call.
  short Appearance() const;
  short BorderStyle() const;
  uint ForeColor() const;
  uint BackColor() const;
  QFont Font() const;
  QString Text();
  short Alignment() const;
  uint RejectForeColor() const;
  uint LogicalBackColor() const;
  short IMEMode() const;
  short Locked() const;
  QString FieldName() const;
  QString FormatName() const;
  short FieldImage() const;
  short Candidate() const;
  QString RRManID() const;
  void setAppearance(short v);
  void setBorderStyle(short v);
  void setForeColor(uint v);
  void setBackColor(uint v);
  void setFont_(const QFont& v);
  void setText(const QString& v);
  void setAlignment(short v);
  void setRejectForeColor(uint v);
  void setLogicalBackColor(uint v);
  void setIMEMode(short v);
  void setLocked(short v);
  void setFieldName(const QString& v);
  void setFormatName(const QString& v);
  void setFieldImage(short v);
  void setCandidate(short v);
  void setRRManID(const QString& v);

  Q_INVOKABLE int AboutBox();
  Q_INVOKABLE int Refresh();
  Q_INVOKABLE int LogicalCheck(short& result);
  // Persistence: the stream form (propstream.h) and the property bag.
  Q_INVOKABLE int Load(const QByteArray& stream);
  Q_INVOKABLE int Save(QByteArray& stream);
  Q_INVOKABLE int LoadBag(const QVariantMap& bag);
  Q_INVOKABLE int SaveBag(QVariantMap& bag);

  // IRRClient
  int Update() override;
  int Reserved1() override { return 0; }
  int Reserved2(int) override { return 0; }
  int Connect() override;
  int Disconnect() override;

  // ICharEditPrivate
  int SelectCharAtPoint(const POINT* imagePoint) override;
  int TakeFocus(int statusBits) override;
  int ResetLastFocus() override;

  // What the edit box shows (for the review window and tests).
  const charfix::CharEditLogic& Logic() const { return logic_; }
  QWidget* EditBox() const;

 Q_SIGNALS:
  void Click();
  void DblClick();
  void KeyDown(short Keycode, short Shift);
  void KeyUp(short Keycode, short Shift);
  // The argument is a reference, so a receiver may rewrite the code. Char and ImeChar carry on
  // with the value the receiver leaves, and a value above 0xFF is then treated as a two-byte code.
  void KeyPress(short& Keyascii);
  void Change();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  // Friendship lets the edit box forward its key, focus, context-menu and input-method events to
  // the private box_* handlers.
  friend class CCharEditBox;

  // CharEditHost
  CRRField* Field() override;
  bool EditHasFocus() override;
  // A nonzero Locked value permits editing. At 0, Char, ImeChar and CandidateMenu return without
  // changing anything.
  bool EditAllowed() override { return locked_ != 0; }
  // At Candidate 0, CandidateMenu returns an empty list, so no candidate menu is offered.
  bool CandidateOn() override { return candidate_ != 0; }
  void ClearLastFocus() override;
  void FireKeyDown(short key, short shift) override { Q_EMIT KeyDown(key, shift); }
  void FireKeyPress(short& key) override { Q_EMIT KeyPress(key); }
  void FireChange() override { Q_EMIT Change(); }
  void SelectNextField() override;
  void SetImageCursor(const RECT& field, const RECT* ch) override;
  std::string ClipboardText() override;
  void SetClipboardText(const std::string& text) override;
  void Redraw() override;

  // The edit box's events.
  void box_key_press(class QKeyEvent* e);
  void box_key_release(class QKeyEvent* e);
  void box_focus_in();
  void box_focus_out();
  void box_context_menu(const QPoint& at, bool mouse);
  void box_input_method(class QInputMethodEvent* e);

  void show_popup();
  void hide_popup();
  void activate();
  void apply_ime_attributes();
  void set_font_value(const ctl::FontValue& f);
  void bind_properties();

  // Properties.
  ctl::StockLook look_;
  ctl::FieldLink link_;
  short alignment_ = 0;
  // The same default as the RejectForeColor row in kCharEditProps.
  uint reject_fore_color_ = 0x0000FF;
  // The same default as the LogicalBackColor row in kCharEditProps.
  uint logical_back_color_ = 0xFFFF00;
  short ime_mode_ = 0;
  // 1 means editable, matching the default in the property table, whose value names are 0 and 1.
  short locked_ = 1;
  short field_image_ = 1;
  short candidate_ = 1;
  ctl::CtlProperties props_;

  // State.
  charfix::CharEditLogic logic_;
  charfix::ImeState ime_;
  std::unique_ptr<charfix::InputContext> input_context_;
  CCharEditBox* box_ = nullptr;
  // QPointer turns null when the menu object is deleted, so a menu already gone is seen as absent
  // rather than dangling.
  QPointer<QMenu> menu_;
  bool popup_shown_ = false;
  bool button_down_ = false;
  bool composing_ = false;
};
