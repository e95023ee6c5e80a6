// The definition reader's operations over a CTBFMT_HEAD tree, inside
// libtemplex: reading a definition text, the error list of its findings and
// the tree dump. Callers reach them through the header's members, whose
// declarations in tbformat.h state their results.
#pragma once
#include <cstdint>
#include <string>

#include "templex/tbformat.h"

namespace tbreader {

int32_t head_Make_Class(CTBFMT_HEAD& head, const char* path, const char* errpath);
int32_t head_Text_search(CTBFMT_HEAD& head, const unsigned char* start, const unsigned char* end);
int32_t err_Out_file(const CTBFMT_HEAD& head, const char* path, int mode);
std::string head_Make_ErrList(const CTBFMT_HEAD& head, int mode);
std::string head_Dump_Tree(CTBFMT_HEAD& head);
const char* head_TextDel_sptag(const char* start, const char* end);
int head_TextGetLengthRSV_chr(const char* start, const char* end);

}  // namespace tbreader
