// Shift-JIS model texts to and from the widgets' QString.
#pragma once
#include <QString>
#include <string>

#include "platform/text.h"

namespace sheetwright {

inline QString qs(const std::string& sjis) { return QString::fromStdString(plat::sjis_to_utf8(sjis)); }
inline QString qs(const char* sjis) { return qs(std::string(sjis ? sjis : "")); }

}  // namespace sheetwright
