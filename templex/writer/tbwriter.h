// The definition writer's operations over a CTBFMT_HEAD tree, inside
// libtemplex: the definition text, its line writers and the certification
// callbacks. Callers reach them through the header's members, whose
// declarations in tbformat.h state their results.
#pragma once
#include <cstdint>
#include <string>

#include "outside/PROOFRULE/proofrule.h"
#include "templex/tbformat.h"

namespace tbwriter {

// lytinf_Write turns a zero result of this call into 1 and any other result into 0.
int32_t head_Make_Text(CTBFMT_HEAD& head, const char* path, const char* errpath);
int32_t head_Make_Text_Detail(CTBFMT_HEAD& head, const char* path);
// Returns the bytes in a string rather than writing to a path, stamped with the caller's `when`.
std::string head_Make_TextBytes(CTBFMT_HEAD& head, uint32_t when);

// The line writers.
void head_Make_TextHeader(CTBFMT_HEAD& head, uint32_t when, std::string& buf);
// Each line writer receives the header plus, for most, one record, and works on the caller's buf;
// the header's members forward to them with *this.
void head_Make_Text_Body(CTBFMT_HEAD& head, const CTBFMT_BODY* body, std::string& buf);
void head_Make_Text_Ver(CTBFMT_HEAD& head, std::string& buf);
void head_Make_Text_Unit(CTBFMT_HEAD& head, std::string& buf);
void head_Make_Text_Model(CTBFMT_HEAD& head, const CTBFMT_MODEL* model, std::string& buf);
void head_Make_Text_Ftr(CTBFMT_HEAD& head, const CTBFMT_FTR* ftr, std::string& buf);
void head_Make_Text_Fsht(CTBFMT_HEAD& head, const CTBFMT_FSHT* fsht, std::string& buf);
void head_Make_Text_Extr(CTBFMT_HEAD& head, const CTBFMT_EXTR* extr, std::string& buf);
void head_Make_Text_Uprg(CTBFMT_HEAD& head, const CTBFMT_USRPRG* usrprg, std::string& buf);
void head_Make_Text_Cmnd(CTBFMT_HEAD& head, const CTBFMT_CMND* cmnd, std::string& buf);
void head_Make_Text_Dcvp(CTBFMT_HEAD& head, const CTBFMT_DCVP* dcvp, std::string& buf);
void head_Make_Text_Pmark(CTBFMT_HEAD& head, const CTBFMT_PMARK* pmark, std::string& buf);
void head_Make_Text_Field(CTBFMT_HEAD& head, const CTBFMT_FIELD* field, std::string& buf);
void head_Make_Text_Post(CTBFMT_HEAD& head, const CTBFMT_POST* post, std::string& buf);
// The _End writers take no record, only the header and the buffer.
void head_Make_Text_Post_End(CTBFMT_HEAD& head, std::string& buf);
void head_Make_Text_Rect(CTBFMT_HEAD& head, const CTBFMT_RECT* rect, std::string& buf);
void head_Make_Text_Char(CTBFMT_HEAD& head, const CTBFMT_CHAR* chr, std::string& buf);
void head_Make_Text_Rect_End(CTBFMT_HEAD& head, std::string& buf);
void head_Make_Text_Dcvf(CTBFMT_HEAD& head, const CTBFMT_DCVF* dcvf, std::string& buf);
void head_Make_Text_Dcvf_End(CTBFMT_HEAD& head, std::string& buf);
void head_Make_Text_Field_End(CTBFMT_HEAD& head, std::string& buf);
void head_Make_Text_Ai(CTBFMT_HEAD& head, const CTBFMT_AI* ai, std::string& buf);

// The certification callbacks.
long PPA_getlist(void* head, long* count, char** names, long capacity, char* buffer,
                 unsigned int size);
// Takes the same context word as PPA_getlist, a CTBFMT_HEAD pointer. Results are 0, -2 for too
// little room, -9 for a null argument, and -1 from PPA_getfield for an unknown name.
long PPA_getailist(void* head, PPA_AILIST* entries, long* count, long capacity);
long PPA_getfield(void* head, char* name, PPR_RCGFLD* field);

}  // namespace tbwriter
