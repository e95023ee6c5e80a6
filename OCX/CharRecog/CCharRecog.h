// CCharRecog: the recognition control (class CharRecog of READPANEL).
//
// Lets a host have pages recognised by the engine program: the host sets
// ReadSeerPath, starts the engine (Init), hands over definitions
// (SetFormat) and a layout dictionary (SetLayoutDict), then calls Recognize,
// which blocks and emits Recognized once for every page; inside the handler
// GetResult, SID, FormatName and PageStatus give the page's result.
// Terminate ends the engine. It is hidden at run time and draws its frame
// and name at design time. The rules are CharRecogModel's; this widget
// converts texts and speaks to the container.
#pragma once
#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include "OCX/CharRecog/charrecog_model.h"
#include "RCGCOMM/ctlcontrol.h"
#include "RCGCOMM/proptable.h"

class CCharRecog : public QWidget {
  Q_OBJECT
  Q_CLASSINFO("CoClass", "CharRecog")
  Q_CLASSINFO("ClassID", "{F61DD661-5688-11D2-8A9B-0000E20DBE64}")
  Q_CLASSINFO("ProgID", "KorvantOpalith.CharRecog.1")
  Q_CLASSINFO("VersionIndependentProgID", "KorvantOpalith.CharRecog")
  Q_CLASSINFO("Description", "Korvant Opalith CharRecog Class")
  Q_CLASSINFO("InterfaceID", "{F61DD660-5688-11D2-8A9B-0000E20DBE64}")
  Q_CLASSINFO("EventsID", "{F61DD662-5688-11D2-8A9B-0000E20DBE64}")
  Q_CLASSINFO("MiscStatus", "132497")
  Q_CLASSINFO("HelpFile", "Brevane.hlp")
  Q_CLASSINFO("HelpContext", "51")
  Q_CLASSINFO("PropertyPages", "{094E86A3-5E4A-11D2-8AA4-0000E20DBE64}")
  Q_PROPERTY(QString ReadSeerPath READ ReadSeerPath WRITE setReadSeerPath)
  Q_PROPERTY(int ReadSeerTermCode READ ReadSeerTermCode WRITE setReadSeerTermCode)
  Q_PROPERTY(short AI READ AI WRITE setAI)
  Q_PROPERTY(QString SID READ SID WRITE setSID)
  Q_PROPERTY(QString FormatName READ FormatName WRITE setFormatName)
  Q_PROPERTY(short PageStatus READ PageStatus WRITE setPageStatus)

 public:
  explicit CCharRecog(QWidget* parent = nullptr);
  ~CCharRecog() override;

  QString ReadSeerPath() const;
  int ReadSeerTermCode() const;
  short AI() const;
  // Null without a result page.
  QString SID() const;
  QString FormatName() const;
  short PageStatus() const;
  void setReadSeerPath(const QString& v);
  void setAI(short v);
  // The read-only properties: a write answers 0x800A017F.
  void setReadSeerTermCode(int v);
  void setSID(const QString& v);
  void setFormatName(const QString& v);
  void setPageStatus(short v);

  // The puts with their HRESULT (the properties' WRITEs record it too).
  Q_INVOKABLE int putReadSeerPath(const QString& v);
  Q_INVOKABLE int putAI(short v);

  Q_INVOKABLE int Init(short& retcode);
  Q_INVOKABLE int SetFormat(const QString& FormatPath, short& retcode);
  Q_INVOKABLE int SetLayoutDict(const QString& DictPath, short& retcode);
  Q_INVOKABLE int Recognize(const QString& ImagePath, short StartPage, short PageCount, short& retcode);
  Q_INVOKABLE int Terminate();
  Q_INVOKABLE int GetResult(QByteArray& Recog, int RecogSize, QByteArray& Image, int ImageSize, short& retcode);
  Q_INVOKABLE int AboutBox();
  Q_INVOKABLE int Load(const QByteArray& stream);
  Q_INVOKABLE int Save(QByteArray& stream);
  Q_INVOKABLE int LoadBag(const QVariantMap& bag);
  Q_INVOKABLE int SaveBag(QVariantMap& bag);

  const readpanel::CharRecogModel& Model() const { return model_; }

 Q_SIGNALS:
  void Recognized(int RcgTextSize, int PageImageSize, int ExitCode, short PageNum);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void bind_properties();

  QString read_seer_path_;
  ctl::CtlProperties props_;
  readpanel::CharRecogModel model_;
};
