// The definition model: the user program, the commands and the findings
// (CTBFMT_USRPRG, CTBFMT_CMND, CTBFMT_ERR).
//
// One record group of the model; templex/tbformat.h includes them all.
#pragma once
#include "templex/tbformat/page.h"

// Three record kinds of the definition model: a user-program record with three function/argument
// text pairs, a numbered command with one order text, and a finding with a code, a name and a text
// line. Every text is kept as a String with a uint16_t length word beside it, so a caller can
// learn the stored length without copying the text. Each record also holds a header pointer, link
// pointers or both, which it only stores. The whole-definition check builds its findings as a list
// that is walked from the header's first finding along err_Get_np. All three records copy by
// default, so a copy carries the same pointers.
class TEMPLEX_API CTBFMT_USRPRG {
 public:
  CTBFMT_USRPRG();
  ~CTBFMT_USRPRG() = default;
  CTBFMT_USRPRG(const CTBFMT_USRPRG&) = default;
  CTBFMT_USRPRG& operator=(const CTBFMT_USRPRG&) = default;

  // -1 bad function name, -2 bad argument, else 0.
  int usrprg_Chk_funcANDarg(const char* function, const char* argument) const;
  // A bad argument is stored as the empty text; the caller's text is left.
  int32_t usrprg_Put_func1(const char* function, const char* argument);
  int32_t usrprg_Put_func2(const char* function, const char* argument);
  int32_t usrprg_Put_func3(const char* function, const char* argument);

  void usrprg_Get_func1(unsigned char* out) const;
  void usrprg_Get_func2(unsigned char* out) const;
  void usrprg_Get_func3(unsigned char* out) const;
  void usrprg_Get_arg1(unsigned char* out) const;
  void usrprg_Get_arg2(unsigned char* out) const;
  void usrprg_Get_arg3(unsigned char* out) const;
  // The const getters index the fixed arrays directly: func1 and arg1 are slot 0, and func3 and
  // arg3 are slot 2. The references stay valid only while this record lives.
  const String& usrprg_Get_constfunc1() const { return func_[0]; }
  const String& usrprg_Get_constfunc2() const { return func_[1]; }
  const String& usrprg_Get_constfunc3() const { return func_[2]; }
  const String& usrprg_Get_constarg1() const { return arg_[0]; }
  const String& usrprg_Get_constarg2() const { return arg_[1]; }
  const String& usrprg_Get_constarg3() const { return arg_[2]; }
  // These return the length words stored beside the texts; they are not recomputed from the
  // Strings.
  uint16_t usrprg_Get_func1len() const { return funclen_[0]; }
  uint16_t usrprg_Get_func2len() const { return funclen_[1]; }
  uint16_t usrprg_Get_func3len() const { return funclen_[2]; }
  uint16_t usrprg_Get_arg1len() const { return arglen_[0]; }
  uint16_t usrprg_Get_arg2len() const { return arglen_[1]; }
  uint16_t usrprg_Get_arg3len() const { return arglen_[2]; }
  CTBFMT_HEAD* usrprg_Get_headp() const { return headp_; }
  // Only stores the pointer; nothing here makes the header refer to this record.
  void usrprg_Put_headp(CTBFMT_HEAD* p) { headp_ = p; }

 private:
  QUORREL_HIDDEN int32_t put_func(int i, const char* function, const char* argument, int32_t code);

  // Slot i of func_, arg_, funclen_ and arglen_ together describes one function/argument pair.
  String func_[3];
  String arg_[3];
  uint16_t funclen_[3];
  uint16_t arglen_[3];
  CTBFMT_HEAD* headp_;
};

class TEMPLEX_API CTBFMT_CMND {
 public:
  CTBFMT_CMND();
  ~CTBFMT_CMND() = default;
  CTBFMT_CMND(const CTBFMT_CMND&) = default;
  CTBFMT_CMND& operator=(const CTBFMT_CMND&) = default;

  int32_t cmnd_Chk_order(const char* text) const;
  int32_t cmnd_Put_order(const char* text);
  void cmnd_Get_order(unsigned char* out) const;
  const String& cmnd_Get_constorder() const { return order_; }
  uint16_t cmnd_Get_orderlen() const { return orderlen_; }
  uint32_t cmnd_Get_no() const { return no_; }
  CTBFMT_HEAD* cmnd_Get_headp() const { return headp_; }
  CTBFMT_CMND* cmnd_Get_bp() const { return bp_; }
  CTBFMT_CMND* cmnd_Get_np() const { return np_; }
  void cmnd_Put_no(uint32_t v) { no_ = v; }
  void cmnd_Put_headp(CTBFMT_HEAD* p) { headp_ = p; }
  void cmnd_Put_bp(CTBFMT_CMND* p) { bp_ = p; }
  // The setters only overwrite the link fields; keeping the other records consistent with them is
  // left to the caller.
  void cmnd_Put_np(CTBFMT_CMND* p) { np_ = p; }

 private:
  uint32_t no_;
  String order_;
  uint16_t orderlen_;
  CTBFMT_HEAD* headp_;
  CTBFMT_CMND* bp_;
  CTBFMT_CMND* np_;
};

class TEMPLEX_API CTBFMT_ERR {
 public:
  CTBFMT_ERR();
  ~CTBFMT_ERR() = default;
  CTBFMT_ERR(const CTBFMT_ERR&) = default;
  CTBFMT_ERR& operator=(const CTBFMT_ERR&) = default;

  void err_Put_code(int32_t code) { code_ = code; }
  void err_Put_name(const char* text);
  void err_Put_TextLine(uint32_t line) { line_ = line; }
  void err_Put_bp(CTBFMT_ERR* p) { bp_ = p; }
  void err_Put_np(CTBFMT_ERR* p) { np_ = p; }
  int32_t err_Get_code() const { return code_; }
  void err_Get_name(unsigned char* out) const;
  const String& err_Get_constname() const { return name_; }
  uint16_t err_Get_namelen() const { return namelen_; }
  uint32_t err_Get_TextLine() const { return line_; }
  CTBFMT_ERR* err_Get_bp() const { return bp_; }
  // The list head_AllCheck builds is walked through err_Get_np from the header's first finding,
  // and a null pointer ends the walk.
  CTBFMT_ERR* err_Get_np() const { return np_; }

 private:
  int32_t code_;
  String name_;
  uint16_t namelen_;
  uint32_t line_;
  CTBFMT_ERR* bp_;
  CTBFMT_ERR* np_;
};
