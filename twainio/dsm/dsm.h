// Our TWAIN source manager, libtwain_32.so ("TWAIN_32.DLL"), entered through
// DSM_Entry.
//
// Settings under HKEY_LOCAL_MACHINE\SOFTWARE\Korvant\Quorrel\TwainDSM:
//   Modules      the source modules in order, names separated by ';'
//                ("TWDS_VIRTUAL.DLL;TWDS_SANE.DLL"), loaded by name
//   Default      ProductName of the default source (else the first)
//   UserSelect   the user's choice in the selection "dialog": a ProductName;
//                empty cancels; absent chooses the default source
//   ScriptFolder the virtual source's scripts
//   LogFile      a file that gets one line per triplet
//   Refills      hopper refills by the operator (the virtual source)
//
// A source module exports DS_Entry with the manager's signature. The
// manager calls it with no destination for the module's own triplets:
// DAT_PARENT MSG_OPENDSM / MSG_CLOSEDSM when the manager opens and closes,
// DAT_IDENTITY MSG_GETFIRST / MSG_GETNEXT to list its sources (one module
// may present several). With a destination, the source's identity carries
// the Id that the manager gave at MSG_OPENDS, the only way the module tells
// its open sources apart.
//
// A module may export DS_VendorSize(dat, msg): the bytes of its vendor
// triplet's data, which the log prints in hex.
#pragma once
#include "twainio/twaindefs.h"

inline constexpr const char* kTwainDsmKey = "SOFTWARE\\Korvant\\Quorrel\\TwainDSM";

using TW_VENDORSIZEPROC = TW_UINT32 (*)(TW_UINT16 dat, TW_UINT16 msg);

extern "C" {
__attribute__((visibility("default"))) TW_UINT16 DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest,
                                                           TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                                           void* data);
}
