// The endpoints of running checkers: one local socket each, removed when
// the checker ends.
#include "Sheetaudit/widgets/instances.h"

#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>
#include <memory>
#include <unistd.h>

#include "platform/files.h"

namespace sheetaudit {
namespace {

// Each title is cut to this many characters before comparing, on both sides, so two titles that
// differ only past that point count as equal.
constexpr int kTitleChars = 127;

void close_titled(const QString& title) {
  const QString wanted = title.left(kTitleChars);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->windowTitle().left(kTitleChars) == wanted) {
      // The close is queued, so it runs from the event loop after the socket's read handler has
      // returned; every visible top-level window whose cut title matches gets one.
      QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
    }
  }
}

}  // namespace

QString EndpointFolder() {
  return QString::fromStdString(plat::state_folder()) + QStringLiteral("/sheetaudit");
}

int CloseOtherInstances(const QStringList& titles) {
  QDir dir(EndpointFolder());
  int reached = 0;
  // QDir::System is needed because a Unix local socket is a system file, not a regular one; only
  // names starting with "checker-" are tried.
  const QStringList names = dir.entryList({QStringLiteral("checker-*")}, QDir::System | QDir::Files);
  for (const QString& name : names) {
    const QString path = dir.filePath(name);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(1000)) {
      // A refused connection or a missing server means the file outlived its checker, so it is
      // removed; a timeout leaves the file in place and only skips it.
      if (socket.error() == QLocalSocket::ConnectionRefusedError || socket.error() == QLocalSocket::ServerNotFoundError) {
        QFile::remove(path);
      }
      continue;
    }
    QByteArray bytes;
    // One newline-ended line per title, in the given order; the receiver acts on each line as soon
    // as it has arrived whole.
    for (const QString& t : titles) bytes += t.toUtf8() + '\n';
    socket.write(bytes);
    socket.flush();
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    ++reached;
  }
  return reached;
}

InstanceEndpoint::InstanceEndpoint(QObject* parent) : QObject(parent) {}

InstanceEndpoint::~InstanceEndpoint() {
  if (server_) server_->close();
}

bool InstanceEndpoint::Listen() {
  QDir().mkpath(EndpointFolder());
  // The process id keeps each checker's endpoint name distinct; a file left under the same name is
  // removed first, because listening fails while it exists.
  path_ = EndpointFolder() + QStringLiteral("/checker-%1").arg(getpid());
  QFile::remove(path_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(path_)) return false;
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
      // Each connection gets its own buffer, shared by the read and disconnect handlers, so a
      // title split across reads is joined before it is acted on; bytes after the last newline are
      // never acted on.
      auto buffer = std::make_shared<QByteArray>();
      auto take = [s, buffer] {
        *buffer += s->readAll();
        int nl;
        while ((nl = buffer->indexOf('\n')) >= 0) {
          close_titled(QString::fromUtf8(buffer->left(nl)));
          buffer->remove(0, nl + 1);
        }
      };
      connect(s, &QLocalSocket::readyRead, s, take);
      // Bytes still unread at disconnect are taken first; deleteLater keeps the socket alive until
      // its signal handler has returned.
      connect(s, &QLocalSocket::disconnected, s, [s, take] {
        take();
        s->deleteLater();
      });
    }
  });
  return true;
}

}  // namespace sheetaudit
