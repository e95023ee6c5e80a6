// The Qt message box.
#include "Sheetwright/widgets/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "Sheetwright/MainFrameModel.h"
#include "Sheetwright/widgets/QtText.h"

namespace sheetwright {

// An empty caption falls back to the application title. The icon is Question when the
// MB_ICONQUESTION bit is set and Critical otherwise. The low four bits of the type choose
// Yes/No/Cancel, Yes/No, or a lone OK.
QMessageBox* MakeQtMessageBox(const MessageBoxRequest& r, QWidget* parent) {
  auto* box = new QMessageBox(parent);
  box->setWindowTitle(qs(r.caption.empty() ? AppTitle() : r.caption));
  box->setText(qs(r.text));
  box->setIcon((r.type & MB_ICONQUESTION) ? QMessageBox::Question : QMessageBox::Critical);
  switch (r.type & 0xF) {
    case MB_YESNOCANCEL:
      box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    case MB_YESNO:
      box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    default:
      box->setStandardButtons(QMessageBox::Ok);
      break;
  }
  if (r.type & MB_HELP) {
    QPushButton* help = box->addButton(QMessageBox::Help);
    // The button box would close the box on any click: the Help button
    // answers the request itself and the box stays.
    QObject::disconnect(help, &QAbstractButton::clicked, nullptr, nullptr);
    // The topic is copied by value, so the slot does not depend on the request still existing when
    // Help is clicked.
    const uint32_t topic = r.help;
    QObject::connect(help, &QAbstractButton::clicked, box, [topic] { ShowHelpTopic(topic); });
  }
  return box;
}

// The clicked standard button is mapped to its Win32 id. When no button was clicked, the box falls
// back to Cancel, then No, then OK, depending on which it has. For example, a Yes/No box closed
// from the title bar answers IDNO.
int RunQtMessageBox(QMessageBox* box) {
  box->exec();
  QAbstractButton* clicked = box->clickedButton();
  const QMessageBox::StandardButton b = clicked ? box->standardButton(clicked) : QMessageBox::NoButton;
  const bool has_cancel = box->button(QMessageBox::Cancel) != nullptr;
  const bool has_no = box->button(QMessageBox::No) != nullptr;
  switch (b) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Ok: return IDOK;
    default:
      // Closed by Escape or the window manager.
      return has_cancel ? IDCANCEL : has_no ? IDNO : IDOK;
  }
}

// Each request builds, runs and deletes its own box. A null `parent` function gives a box with no
// parent.
MessageBoxHandler QtMessageBoxHandler(QWidget* (*parent)()) {
  return [parent](const MessageBoxRequest& r) {
    QMessageBox* box = MakeQtMessageBox(r, parent ? parent() : nullptr);
    const int answer = RunQtMessageBox(box);
    delete box;
    return answer;
  };
}

}  // namespace sheetwright
