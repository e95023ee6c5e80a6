// Running checkers find each other through endpoints (local sockets) in a
// folder of the state folder: each checker listens on one while it runs,
// and a starting one sends every endpoint the titles of the windows to
// close. Qt gives a program no list of other programs' windows.
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace sheetaudit {

// The folder of the endpoints.
QString EndpointFolder();

// Sends `titles` (in order) to every endpoint in the folder without waiting
// for an answer; removes the endpoints nobody listens on any more (left by
// a checker that died). Answers how many checkers were reached.
int CloseOtherInstances(const QStringList& titles);

// This checker's endpoint: a title received closes each of its top-level
// windows of exactly that title (at most 127 characters compared), in
// order, so an open error dialog closes before the main window.
class InstanceEndpoint : public QObject {
 public:
  explicit InstanceEndpoint(QObject* parent = nullptr);
  ~InstanceEndpoint() override;
  bool Listen();

 private:
  QLocalServer* server_ = nullptr;
  QString path_;
};

}  // namespace sheetaudit
