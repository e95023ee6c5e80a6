// The definition model: the knowledge-processing link between fields
// (CTBFMT_AI).
//
// One record group of the model; templex/tbformat.h includes them all.
#pragma once
#include "templex/tbformat/field.h"

// Knowledge-processing link: up to 3 postal-code, 5 reading and 10 kanji
// fields, held as field numbers and as their names joined by ':'.
class TEMPLEX_API CTBFMT_AI {
 public:
  CTBFMT_AI();
  ~CTBFMT_AI() = default;
  CTBFMT_AI(const CTBFMT_AI&) = default;
  CTBFMT_AI& operator=(const CTBFMT_AI&) = default;

  int32_t ai_Chk_name(const char* name) const;
  int32_t ai_Chk_name_toLast(const CTBFMT_AI* first, const char* name) const;
  int32_t ai_Chk_type(uint16_t type) const;
  int32_t ai_Chk_prsdict(const char* path) const;
  int32_t ai_Chk_FLDcombi(const CTBFMT_AI* record) const;
  int ai_Chk_overlap(uint32_t fieldno) const;
  int32_t ai_Chk_postchk() const;

  int32_t ai_Put_name(const char* name);
  void ai_Put_name(const char* name, uint16_t flag);
  int32_t ai_Put_type(uint16_t type);
  void ai_Put_type(uint16_t type, uint16_t flag);
  int32_t ai_Put_dcs(uint16_t value);
  void ai_Put_dcs(uint16_t value, uint16_t flag);
  int32_t ai_Put_prsdic(const char* path);
  // Groups from field-number lists ended by 0. A refused list leaves the
  // group as it was before the call.
  int32_t ai_Put_zipno(const uint32_t* numbers);
  int32_t ai_Put_yomino(const uint32_t* numbers);
  int32_t ai_Put_knjno(const uint32_t* numbers);
  int32_t ai_Put_postchk_MUKO();
  void ai_Put_no(uint32_t v) { no_ = v; }
  void ai_Put_headp(CTBFMT_HEAD* p) { headp_ = p; }
  void ai_Put_bp(CTBFMT_AI* p) { bp_ = p; }
  void ai_Put_np(CTBFMT_AI* p) { np_ = p; }

  void ai_Get_zip(unsigned char* out) const;
  void ai_Get_yomi(unsigned char* out) const;
  void ai_Get_knj(unsigned char* out) const;
  void ai_Get_zipno(uint32_t* out) const;
  void ai_Get_yomino(uint32_t* out) const;
  void ai_Get_knjno(uint32_t* out) const;
  uint16_t ai_Get_zipFLDcnt() const { return grp_[0].count; }
  uint16_t ai_Get_yomiFLDcnt() const { return grp_[1].count; }
  uint16_t ai_Get_knjFLDcnt() const { return grp_[2].count; }
  uint16_t ai_Get_ziplen() const { return grp_[0].joinedlen; }
  uint16_t ai_Get_yomilen() const { return grp_[1].joinedlen; }
  uint16_t ai_Get_knjlen() const { return grp_[2].joinedlen; }
  uint16_t ai_Get_prsdiclen() const { return prsdiclen_; }
  uint32_t ai_Get_no() const { return no_; }
  void ai_Get_name(unsigned char* out) const;
  const String& ai_Get_constname() const { return name_; }
  uint16_t ai_Get_namelen() const { return namelen_; }
  uint16_t ai_Get_type() const { return type_; }
  uint16_t ai_Get_dcs() const { return dcs_; }
  void ai_Get_prsdic(unsigned char* out) const;
  const String& ai_Get_constprsdic() const { return prsdic_; }
  CTBFMT_HEAD* ai_Get_headp() const { return headp_; }
  CTBFMT_AI* ai_Get_bp() const { return bp_; }
  CTBFMT_AI* ai_Get_np() const { return np_; }
  // The i-th name (1 for the first) of a group out of its joined text.
  int32_t ai_Get_APzip(int i, unsigned char* out) const;
  int32_t ai_Get_APyomi(int i, unsigned char* out) const;
  int32_t ai_Get_APknj(int i, unsigned char* out) const;
  uint16_t ai_Get_APziplen(int i) const;
  uint16_t ai_Get_APyomilen(int i) const;
  uint16_t ai_Get_APknjlen(int i) const;

 private:
  struct Group {
    String joined;
    uint32_t numbers[10];
    uint16_t lens[10];
    uint16_t count;
    uint16_t joinedlen;
  };
  QUORREL_HIDDEN int32_t put_group(int g, const uint32_t* numbers);
  QUORREL_HIDDEN int32_t get_ap(int g, int i, unsigned char* out) const;
  QUORREL_HIDDEN bool holds(uint32_t fieldno) const;
  template <typename F>
  QUORREL_HIDDEN int32_t for_linked_fields(F&& f) const;

  uint32_t no_;
  String name_;
  uint16_t namelen_;
  uint16_t type_;
  uint16_t dcs_;
  Group grp_[3];  // postal code, reading, kanji
  String prsdic_;
  uint16_t prsdiclen_;
  CTBFMT_HEAD* headp_;
  CTBFMT_AI* bp_;
  CTBFMT_AI* np_;
};
