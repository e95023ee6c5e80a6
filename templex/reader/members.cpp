// The header's reading members, over the reading operations of tbreader.h.
#include "templex/reader/tbreader.h"

// Each member passes *this to the tbreader function of the same name and returns its answer
// unchanged.
int32_t CTBFMT_HEAD::head_Make_Class(const char* path, const char* errpath) {
  return tbreader::head_Make_Class(*this, path, errpath);
}
int32_t CTBFMT_HEAD::head_Text_search(const unsigned char* start, const unsigned char* end) {
  return tbreader::head_Text_search(*this, start, end);
}
int32_t CTBFMT_HEAD::err_Out_file(const char* path, int mode) {
  return tbreader::err_Out_file(*this, path, mode);
}
std::string CTBFMT_HEAD::head_Make_ErrList(int mode) const {
  return tbreader::head_Make_ErrList(*this, mode);
}
std::string CTBFMT_HEAD::head_Dump_Tree() { return tbreader::head_Dump_Tree(*this); }
// This member does not use *this. It answers the first byte in [start, end) that is neither a
// blank nor a tab, or null when there is none.
const char* CTBFMT_HEAD::head_TextDel_sptag(const char* start, const char* end) {
  return tbreader::head_TextDel_sptag(start, end);
}
// The count stops at the first blank, tab, CR, LF or '='. It is 0 for null pointers.
int CTBFMT_HEAD::head_TextGetLengthRSV_chr(const char* start, const char* end) {
  return tbreader::head_TextGetLengthRSV_chr(start, end);
}
