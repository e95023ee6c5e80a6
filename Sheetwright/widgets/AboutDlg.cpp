// The about box.
#include "Sheetwright/widgets/AboutDlg.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "Sheetwright/MainFrameModel.h"
#include "Sheetwright/SheetwrightApp.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"
#include "Sheetwright/widgets/QtText.h"

namespace sheetwright {

// Builds the about box: the title is the about command's menu text cut before its first '(', then
// a standard style icon at 32 by 32, the AboutVersionText label and an OK button wired to accept.
// F1 shows help topic 0 instead of reaching QDialog; other keys go on to it. OnAppAbout logs
// kLocAbout before running the box modally on the stack.
CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(qs(CommandMenuText(ID_APP_ABOUT)).section('(', 0, 0));
  auto* layout = new QVBoxLayout(this);
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32, 32));
  layout->addWidget(icon);
  layout->addWidget(new QLabel(qs(AboutVersionText()), this));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

void CAboutDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    ShowHelpTopic(0);  // the help contents
    return;
  }
  QDialog::keyPressEvent(event);
}

void OnAppAbout(QWidget* parent) {
  LogLocation(kLocAbout);
  CAboutDlg dlg(parent);
  dlg.exec();
}

}  // namespace sheetwright
