// The header's writing members and its static certification callbacks, over
// the functions of tbwriter.h.
#include "templex/writer/tbwriter.h"

#include "platform/clock.h"

// Each member here passes this header as the first argument of the tbwriter function of the same
// name and hands back its result unchanged, so the writer's result codes are the header's result
// codes.
int32_t CTBFMT_HEAD::head_Make_Text(const char* path, const char* errpath) {
  return tbwriter::head_Make_Text(*this, path, errpath);
}
int32_t CTBFMT_HEAD::head_Make_Text_Detail(const char* path) {
  return tbwriter::head_Make_Text_Detail(*this, path);
}
// The time stamp is the caller's `when` and not the clock, unlike the one-argument
// head_Make_TextHeader below.
std::string CTBFMT_HEAD::head_Make_TextBytes(uint32_t when) {
  return tbwriter::head_Make_TextBytes(*this, when);
}
void CTBFMT_HEAD::head_Make_TextHeader(std::string& buf) {
  // Stamps the header line with the current time as read by plat::unix_time32(); the two-argument
  // overload below takes the time from the caller instead.
  tbwriter::head_Make_TextHeader(*this, plat::unix_time32(), buf);
}
// Same writer as above with the time given explicitly, so two calls with the same `when` pass the
// writer the same stamp.
void CTBFMT_HEAD::head_Make_TextHeader(uint32_t when, std::string& buf) {
  tbwriter::head_Make_TextHeader(*this, when, buf);
}
void CTBFMT_HEAD::head_Make_Text_Body(const CTBFMT_BODY* body, std::string& buf) {
  tbwriter::head_Make_Text_Body(*this, body, buf);
}
void CTBFMT_HEAD::head_Make_Text_Ver(std::string& buf) { tbwriter::head_Make_Text_Ver(*this, buf); }
void CTBFMT_HEAD::head_Make_Text_Unit(std::string& buf) {
  tbwriter::head_Make_Text_Unit(*this, buf);
}
void CTBFMT_HEAD::head_Make_Text_Model(const CTBFMT_MODEL* model, std::string& buf) {
  tbwriter::head_Make_Text_Model(*this, model, buf);
}
void CTBFMT_HEAD::head_Make_Text_Ftr(const CTBFMT_FTR* ftr, std::string& buf) {
  tbwriter::head_Make_Text_Ftr(*this, ftr, buf);
}
void CTBFMT_HEAD::head_Make_Text_Fsht(const CTBFMT_FSHT* fsht, std::string& buf) {
  tbwriter::head_Make_Text_Fsht(*this, fsht, buf);
}
void CTBFMT_HEAD::head_Make_Text_Extr(const CTBFMT_EXTR* extr, std::string& buf) {
  tbwriter::head_Make_Text_Extr(*this, extr, buf);
}
void CTBFMT_HEAD::head_Make_Text_Uprg(const CTBFMT_USRPRG* usrprg, std::string& buf) {
  tbwriter::head_Make_Text_Uprg(*this, usrprg, buf);
}
void CTBFMT_HEAD::head_Make_Text_Cmnd(const CTBFMT_CMND* cmnd, std::string& buf) {
  tbwriter::head_Make_Text_Cmnd(*this, cmnd, buf);
}
void CTBFMT_HEAD::head_Make_Text_Dcvp(const CTBFMT_DCVP* dcvp, std::string& buf) {
  tbwriter::head_Make_Text_Dcvp(*this, dcvp, buf);
}
void CTBFMT_HEAD::head_Make_Text_Pmark(const CTBFMT_PMARK* pmark, std::string& buf) {
  tbwriter::head_Make_Text_Pmark(*this, pmark, buf);
}
void CTBFMT_HEAD::head_Make_Text_Field(const CTBFMT_FIELD* field, std::string& buf) {
  tbwriter::head_Make_Text_Field(*this, field, buf);
}
void CTBFMT_HEAD::head_Make_Text_Post(const CTBFMT_POST* post, std::string& buf) {
  tbwriter::head_Make_Text_Post(*this, post, buf);
}
void CTBFMT_HEAD::head_Make_Text_Post_End(std::string& buf) {
  tbwriter::head_Make_Text_Post_End(*this, buf);
}
void CTBFMT_HEAD::head_Make_Text_Rect(const CTBFMT_RECT* rect, std::string& buf) {
  tbwriter::head_Make_Text_Rect(*this, rect, buf);
}
void CTBFMT_HEAD::head_Make_Text_Char(const CTBFMT_CHAR* chr, std::string& buf) {
  tbwriter::head_Make_Text_Char(*this, chr, buf);
}
void CTBFMT_HEAD::head_Make_Text_Rect_End(std::string& buf) {
  tbwriter::head_Make_Text_Rect_End(*this, buf);
}
void CTBFMT_HEAD::head_Make_Text_Dcvf(const CTBFMT_DCVF* dcvf, std::string& buf) {
  tbwriter::head_Make_Text_Dcvf(*this, dcvf, buf);
}
void CTBFMT_HEAD::head_Make_Text_Dcvf_End(std::string& buf) {
  tbwriter::head_Make_Text_Dcvf_End(*this, buf);
}
void CTBFMT_HEAD::head_Make_Text_Field_End(std::string& buf) {
  tbwriter::head_Make_Text_Field_End(*this, buf);
}
void CTBFMT_HEAD::head_Make_Text_Ai(const CTBFMT_AI* ai, std::string& buf) {
  tbwriter::head_Make_Text_Ai(*this, ai, buf);
}

// Certification callback: `head` is the context word, a CTBFMT_HEAD pointer cast back inside, and
// a null head, count, names or buffer answers -9. Names are packed NUL-terminated into buffer with
// one pointer each in names. Running out of either `size` bytes or `capacity` pointers answers -2
// and leaves count at 0.
long CTBFMT_HEAD::PPA_getlist(void* head, long* count, char** names, long capacity, char* buffer,
                              unsigned int size) {
  return tbwriter::PPA_getlist(head, count, names, capacity, buffer, size);
}
// Gives one entry per linked field number, at most 3, 5 and 10 from a knowledge record's three
// groups. Only a group's first entry carries the group's count. Running past capacity answers -2
// and leaves count untouched.
long CTBFMT_HEAD::PPA_getailist(void* head, PPA_AILIST* entries, long* count, long capacity) {
  return tbwriter::PPA_getailist(head, entries, count, capacity);
}
// Answers -1 when no field has that name. Otherwise it fills columns and keyword and answers 0: a
// MARK field gets an empty category, and an IMAGE field's category is left as it was.
long CTBFMT_HEAD::PPA_getfield(void* head, char* name, PPR_RCGFLD* field) {
  return tbwriter::PPA_getfield(head, name, field);
}
