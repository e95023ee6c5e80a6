// TEMPLEX: the form-definition record model.
//
// A form definition lives in memory as a tree of format records rooted at one
// CTBFMT_HEAD. The header creates, finds, orders and deletes its children; every
// record checks its own values with exact status codes (0x8000TTEE) and reads
// its defaults from the registry key HKEY_LOCAL_MACHINE
// SOFTWARE\Korvant\Quorrel\TBFormat at each call. Post-check expressions are
// certified through the certification library PROOFRULE, loaded by name.
//
// Contents, one record group a header under templex/tbformat/:
//   base.h     RECT_POINT, the field types, reading kinds and rectangle types
//   cat.h      CTBFMT_CAT               character-category set (value semantics)
//   rect.h     CTBFMT_CHAR, CTBFMT_RECT per-column and reading-rectangle records
//   field.h    CTBFMT_FIELD             one field with its rectangle list, and its
//              CTBFMT_DCVF, CTBFMT_POST document-imaging and post-check records
//   ai.h       CTBFMT_AI                knowledge-processing link between fields
//   page.h     CTBFMT_BODY, _MODEL, _FTR, _FSHT, _EXTR, _PMARK, _DCVP   page-level records
//   program.h  CTBFMT_USRPRG, _CMND, _ERR                 program, commands, findings
//   head.h     CTBFMT_HEAD              the root: lists, counters, whole-definition
//              checks, reading and writing the definition text
//   lytinf.h   CTBFMT_LYTINF            the definition file handle
//
// Conventions shared by every record:
//   - Checks and checked setters return a signed 32-bit code, 0 on success; a
//     refused value leaves the record unchanged unless the member says otherwise.
//   - `Put_X(value, flag)` forms store without any check when flag is 0.
//   - `Get_X(unsigned char* out)` copies a text with its NUL; the caller gives
//     at least `Get_Xlen() + 1` bytes.
//   - A tree is freed by deleting its header. Records that own children (the
//     header, a field, a rectangle) cannot be copied; the category set can.
//   - One thread uses one tree at a time; nothing here locks.
#pragma once

#include "templex/tbformat/base.h"
#include "templex/tbformat/cat.h"
#include "templex/tbformat/rect.h"
#include "templex/tbformat/field.h"
#include "templex/tbformat/ai.h"
#include "templex/tbformat/page.h"
#include "templex/tbformat/program.h"
#include "templex/tbformat/head.h"
#include "templex/tbformat/lytinf.h"
