// The editor's message box as a QMessageBox: the icon, buttons and Help
// button the request asks for. A Help button writes its topic to the trace
// console and leaves the box open (there is no help file).
#pragma once
#include "Sheetwright/msgbox.h"

class QWidget;
class QMessageBox;

namespace sheetwright {

// Builds the box for a request (not shown). The caller runs it.
QMessageBox* MakeQtMessageBox(const MessageBoxRequest& request, QWidget* parent);
// Runs a built box and answers its Win32 id.
int RunQtMessageBox(QMessageBox* box);
// A handler that shows every box as a QMessageBox over `parent`.
MessageBoxHandler QtMessageBoxHandler(QWidget* (*parent)());

}  // namespace sheetwright
