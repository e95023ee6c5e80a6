// Reading a definition text into a CTBFMT_HEAD tree, and writing the error
// list of its findings.
//
// These are the header's reading operations. They take the header as their
// first argument and use only its public members, so they sit beside the
// record model; the member functions CTBFMT_HEAD::head_Make_Class and
// CTBFMT_HEAD::err_Out_file forward to them once the header declares them.
//
//   head_Make_Class     read a definition file (mapped read-only) into `head`
//   head_Text_search    read a definition text already in memory
//   err_Out_file        write the error list of `head` to a file
//   head_Make_ErrList   the error list's bytes, as err_Out_file writes them
//   head_Dump_Tree      every record's values as text, for checking by eye
//   head_TextDel_sptag, head_TextGetLengthRSV_chr   two small text routines
#pragma once
#include <cstdint>
#include <string>

#include "tbformat.h"

namespace tbreader {

// Reads the definition file `path` into `head`, which must be newly made
// (status bits 0 and 15 may be set: bit 0 with bit 15 stops after the
// sheet-ID field, bit 15 alone after the first field). Every finding becomes
// an error record of `head` with its line; when findings were recorded and
// `errpath` is given and not empty, the error list is written there.
// Paths are stored-path texts: `\` counts as `/`, drive letters go through
// DriveMap. Returns:
//   0            read and checked without findings
//   0xE3002600   no path, or no such file       0xE3002601  access denied
//   0xE3002602   the path is not valid (also longer than 519 bytes)
//   0xE3002603   any other failure to open or map the file (a 0-byte file too)
//   0xE3002605..0xE3002608  FMT_VER, FMT_UNIT, IMG or SHEET missing or wrong
//   0xE3002660   opened with others (status bit 0) and no sheet ID
//   0xE3002680   findings were recorded
//   0xC3000008   memory ran short
//   otherwise    the code of err_Out_file
// The caller owns `head` and every record read into it.
TEMPLEX_API int32_t head_Make_Class(CTBFMT_HEAD& head, const char* path, const char* errpath);

// Scans the text [start, end) into `head` as head_Make_Class does after
// mapping the file; the same codes, without the file-level ones
// 0xE3002600..0xE3002603 and without writing an error list.
TEMPLEX_API int32_t head_Text_search(CTBFMT_HEAD& head, const unsigned char* start,
                                     const unsigned char* end);

// Writes the error list of `head` to `path`: mode 0 asks for the reading form
// (with line numbers), which is used only while the header's current text
// line is not 0; any other mode gives the writing form. The file replaces an
// existing one only when complete. Returns 0, or 0xE4BC2611 (bad path),
// 0xE4BC2610 (access denied), 0xC4BC0070 (disk full), 0xE4BC2612 (other).
TEMPLEX_API int32_t err_Out_file(const CTBFMT_HEAD& head, const char* path, int mode);

// The bytes err_Out_file writes (Shift-JIS, CR LF line ends).
TEMPLEX_API std::string head_Make_ErrList(const CTBFMT_HEAD& head, int mode);

// A text dump of every record of the tree and of its error records, one
// value per `name=value` item, in list order (Shift-JIS, LF line ends).
TEMPLEX_API std::string head_Dump_Tree(CTBFMT_HEAD& head);

// The first byte in [start, end) that is neither a blank nor a TAB; null for
// an empty or all-blank range.
TEMPLEX_API const char* head_TextDel_sptag(const char* start, const char* end);
// The length of the word at `start` up to the first TAB, LF, CR, blank or '='
// (or `end`).
TEMPLEX_API int head_TextGetLengthRSV_chr(const char* start, const char* end);

}  // namespace tbreader
