// The header's reading members, over the reading operations of tbreader.h.
#include "tbreader.h"

int32_t CTBFMT_HEAD::head_Make_Class(const char* path, const char* errpath) {
  return tbreader::head_Make_Class(*this, path, errpath);
}

int32_t CTBFMT_HEAD::err_Out_file(const char* path, int mode) {
  return tbreader::err_Out_file(*this, path, mode);
}
