// CRRMan: the result management control (class RRMan of RESULTDESK).
//
// Holds one recognised page for the review controls of a form: the host
// sets the page image and its result text with SetPage, reads and edits
// field texts, statuses and the numbering identifier, and reads the result
// back. The editors and image views bind to it by Identifier (their
// RRManID), advise on its IRRClient connection point and read the result
// through IRRManPrivate. It is hidden at run time and draws its frame and
// identifier at design time. The page and its operations are the plain
// C++ model RRManModel; this widget converts texts and finds siblings.
#pragma once
#include <memory>

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include "OCX/RRMan/rrman_model.h"
#include "RCGCOMM/ctlcontrol.h"
#include "RCGCOMM/ctlprivate.h"

class CRRMan : public QWidget,
               public IRRManPrivate,
               public IConnectionPointContainer,
               private resultdesk::RRManSiblings {
  Q_OBJECT
  Q_INTERFACES(IRRManPrivate IConnectionPointContainer)
  Q_CLASSINFO("CoClass", "RRMan")
  Q_CLASSINFO("ClassID", "{F918DE41-4777-11D2-8A8F-0000E20DBE64}")
  Q_CLASSINFO("ProgID", "KorvantOpalith.RRMan.1")
  Q_CLASSINFO("VersionIndependentProgID", "KorvantOpalith.RRMan")
  Q_CLASSINFO("Description", "Korvant Opalith RRMan Class")
  Q_CLASSINFO("InterfaceID", "{F918DE40-4777-11D2-8A8F-0000E20DBE64}")
  Q_CLASSINFO("EventsID", "{F918DE43-4777-11D2-8A8F-0000E20DBE64}")
  Q_CLASSINFO("MiscStatus", "132497")
  Q_CLASSINFO("HelpFile", "Brevane.hlp")
  Q_CLASSINFO("HelpContext", "52")
  Q_CLASSINFO("PropertyPages", "{F918DE42-4777-11D2-8A8F-0000E20DBE64}")
  Q_PROPERTY(QString Identifier READ Identifier WRITE setIdentifier)

 public:
  explicit CRRMan(QWidget* parent = nullptr);
  ~CRRMan() override;

  QString Identifier() const;
  void setIdentifier(const QString& v);
  // The put with its HRESULT (the property's WRITE records it too).
  Q_INVOKABLE int putIdentifier(const QString& v);

  Q_INVOKABLE int SetPage(const QByteArray& Image, const QByteArray& Recog, short Mode, short& retcode);
  Q_INVOKABLE int GetPageStatus(short& retcode);
  Q_INVOKABLE int GetRecogData(QByteArray& Recog, int& RecogSize, short& retcode);
  Q_INVOKABLE int GetImageData(const QString& Field, QByteArray& Image, int& ImageSize, short& retcode);
  Q_INVOKABLE int GetFieldText(const QString& Field, QString& Text, short& retcode);
  Q_INVOKABLE int SetFieldText(const QString& Field, const QString& Text, short& retcode);
  Q_INVOKABLE int GetFieldStatus(const QString& Field, short& retcode);
  Q_INVOKABLE int SetFieldStatus(const QString& Field, short Status, short& retcode);
  Q_INVOKABLE int GetFormatName(QString& FormatName, short& retcode);
  Q_INVOKABLE int GetNumberingID(QString& Numb, short& retcode);
  Q_INVOKABLE int SetNumberingID(const QString& Numb, short& retcode);
  Q_INVOKABLE int DeleteCandidate(short& retcode);
  Q_INVOKABLE int LogicalCheck(short& retcode);
  Q_INVOKABLE int AboutBox();
  Q_INVOKABLE int Load(const QByteArray& stream);
  Q_INVOKABLE int Save(QByteArray& stream);
  Q_INVOKABLE int LoadBag(const QVariantMap& bag);
  Q_INVOKABLE int SaveBag(QVariantMap& bag);

  // IRRManPrivate
  int GetFieldResult(const QString& name, CRRField** out) override;
  int GetFieldImage(const QString& name, void** handle, RECT* rect) override;
  int EnumFieldName(QString& names) override;
  int GetFieldRect(const QString& name, RECT* rect) override;
  int GetFieldNameByPoint(const POINT* point, QString& name) override;
  int SelectNextField(int mask, const QString& name) override;
  int GetCharRects(const QString& name, std::vector<RECT>& rects) override;

  // IConnectionPointContainer
  int FindConnectionPoint(const char* iid, CtlConnectionPoint** point) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // RRManSiblings
  int view_begin() override;
  int view_open(const char* path, void** handle) override;
  int view_close(void* handle) override;
  void view_end() override;
  void update_editor(int kind, const std::string& field) override;
  int hand_focus(const std::string& field, int bits) override;
  void update_sinks() override;

  void connect_siblings();

  QString identifier_;
  ctl::CtlProperties props_;
  CtlConnectionPoint clients_;
  resultdesk::RRManModel model_;
  QObject* view_ = nullptr;  // the temporary image view of one call
};
