// Loses one allocation, either of this program's own or one made for Qt's
// D-Bus library, on a thread Qt starts, so that Qt Core's frames are on
// the allocation's stack either way. Run under run-qt, LeakSanitizer must
// report the first and suppress the second.
//
//   leak_probe ours|qtdbus
#include <QCoreApplication>
#include <QDBusError>
#include <QThread>
#include <cstring>
#include <new>

namespace {

char* volatile kept = nullptr;

__attribute__((noinline)) void leak_of_our_own() {
  kept = new char[64];
  kept = nullptr;
}

// The error's name is a string that Qt Core allocates for the D-Bus
// library's constructor, so a frame of Qt Core comes first on its stack, as
// on that of the data of Qt's D-Bus thread. The error's bytes are wiped
// instead of destroyed, so nothing points at the string.
__attribute__((noinline)) void leak_inside_qt_dbus() {
  alignas(QDBusError) unsigned char place[sizeof(QDBusError)];
  new (place) QDBusError(QDBusError::Failed, QString());
  explicit_bzero(place, sizeof place);
}

// Qt Core's thread start calls run(), so its frame is right below ours.
class Probe : public QThread {
 public:
  explicit Probe(void (*leak)()) : leak_(leak) {}

 private:
  void run() override { leak_(); }
  void (*leak_)();
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2 || (std::strcmp(argv[1], "ours") != 0 && std::strcmp(argv[1], "qtdbus") != 0)) return 2;
  Probe thread(std::strcmp(argv[1], "ours") == 0 ? leak_of_our_own : leak_inside_qt_dbus);
  thread.start();
  thread.wait();
  return 0;
}
