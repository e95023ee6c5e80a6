// The editor's boxes are the platform's message box; the editor installs
// its Qt box (or the program-run script's answers) as the handler.
#pragma once
#include "platform/msgbox.h"

namespace sheetwright {

using plat::DefaultAnswer;
using plat::IDCANCEL;
using plat::IDNO;
using plat::IDOK;
using plat::IDYES;
using plat::MB_HELP;
using plat::MB_ICONQUESTION;
using plat::MB_ICONSTOP;
using plat::MB_OK;
using plat::MB_OKCANCEL;
using plat::MB_YESNO;
using plat::MB_YESNOCANCEL;
using plat::MessageBoxHandler;
using plat::MessageBoxRequest;
using plat::SetMessageBoxHandler;
using plat::ShowHelpTopic;
using plat::ShowMessageBox;

}  // namespace sheetwright
