// The two message tables of the definition model (tbmsg_tables.cpp).
// Only the lookups in tbmsg.cpp and their tests read them directly.
#pragma once
#include "templex/msg/tbmsg.h"

// 14 file-level rows, then a row whose code is 0.
extern const TbmsgRow kTbmsgFileRows[];
// 364 record-level rows, then a row whose code is 0.
extern const TbmsgRow kTbmsgRecordRows[];
