// Post-check expressions through the certification library, loaded by name
// as the system loads it, and initialised with callbacks written here: a
// field lister over the definition and a describer that hands over data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/module.h"
#include "templex/tests/tx_helpers.h"

using namespace txtest;

namespace {

// Lister callback, registered in the second slot by start. It walks the head's field chain and
// copies each name with its terminator into buffer, packed end to end, with names[i] pointing at
// each copy. For names "A" and "B", names[0] is buffer, names[1] is buffer+2, and 4 bytes are
// used. It returns 0 when every name fits.
long list_fields(void* context, long* count, char** names, long capacity, char* buffer,
                 unsigned int size) {
  auto* h = static_cast<CTBFMT_HEAD*>(context);
  *count = 0;
  long n = 0;
  unsigned int used = 0;
  for (CTBFMT_FIELD* f = h->head_Get_fieldfcp(); f; f = f->fld_Get_np()) {
    const unsigned int need = f->fld_Get_namelen() + 1u;
    // The check comes before the copy, so an oversized list writes nothing past buffer or names.
    // On -2, *count keeps the 0 set above, because it is only filled in after the loop.
    if (used + need > size || n >= capacity) return -2;
    std::memcpy(buffer + used, static_cast<const char*>(f->fld_Get_constname()), need);
    names[n++] = buffer + used;
    used += need;
  }
  *count = n;
  return 0;
}

// Describer callback; its context is the fixture's data_ map. A name missing from the map gives
// -1. For a known name, field->columns is set to the value's full length and the value is copied
// into field->data.
long describe_field(void* context, char* name, PPR_RCGFLD* field) {
  auto* data = static_cast<std::map<std::string, std::string>*>(context);
  auto it = data->find(name);
  if (it == data->end()) return -1;
  field->columns = static_cast<uint32_t>(it->second.size());
  // snprintf cuts a value longer than field->data, but columns above still holds the uncut length.
  std::snprintf(field->data, sizeof(field->data), "%s", it->second.c_str());
  return 0;
}

// Each test loads the library afresh, resolves the three entry points by name, and releases them
// in the reverse order in TearDown.
class PostCheck : public TxTest {
 protected:
  void SetUp() override {
    lib_ = plat::load_library("PROOFRULE.dll");
    // A failed ASSERT only leaves SetUp. TearDown still runs, which is why it tests each pointer
    // before using it.
    ASSERT_NE(lib_, nullptr) << "the certification library is built beside templex";
    init_ = reinterpret_cast<PFN_PPR_init>(plat::get_proc(lib_, "PPR_init"));
    eval_ = reinterpret_cast<PFN_PPR_eval>(plat::get_proc(lib_, "PPR_eval"));
    end_ = reinterpret_cast<PFN_PPR_end>(plat::get_proc(lib_, "PPR_end"));
    ASSERT_TRUE(init_ && eval_ && end_);
  }
  void TearDown() override {
    // end_ is called before free_library, because its code lives inside the library being freed.
    if (end_) end_();
    if (lib_) plat::free_library(lib_);
  }
  void start(CTBFMT_HEAD& h) {
    // Callbacks and contexts pair by position. describe_field gets &data_ and list_fields gets &h.
    // The trailing nullptr ends the callback list.
    const PPR_CALLBACK callbacks[] = {reinterpret_cast<PPR_CALLBACK>(&describe_field),
                                      reinterpret_cast<PPR_CALLBACK>(&list_fields), nullptr};
    void* const contexts[] = {&data_, &h};
    // ASSERT_EQ in a void helper returns from start only; the calling test goes on.
    ASSERT_EQ(init_(callbacks, contexts), 0);
  }
  // Makes a handwritten recognition field and attaches the given check text. A refused check is
  // reported with EXPECT, and the field is returned anyway.
  CTBFMT_FIELD* field_with_check(CTBFMT_HEAD& h, const char* name, const char* chk) {
    CTBFMT_FIELD* f = make_field(h, name, tbf::RECOG, tbf::HAND_ANK);
    CTBFMT_POST* p = nullptr;
    EXPECT_EQ(U(f->fld_post_creat(chk, nullptr, nullptr, nullptr, &p, nullptr)), 0u) << name;
    return f;
  }

  plat::Module lib_ = nullptr;
  PFN_PPR_init init_ = nullptr;
  PFN_PPR_eval eval_ = nullptr;
  PFN_PPR_end end_ = nullptr;
  // Values that describe_field hands to the library. Tests replace the whole map before each
  // evaluation.
  std::map<std::string, std::string> data_;
};

// Five checks name a field that does not exist. Mode 0 with room for four reports the first four
// in field order and changes nothing. Mode 1 then switches off every failing check.
TEST_F(PostCheck, ModeZeroStopsAtCapacityModeOneSwitchesOff) {
  CTBFMT_HEAD h;
  start(h);
  CTBFMT_FIELD* good = field_with_check(h, "A", "A + B = 5");
  make_field(h, "B", tbf::RECOG, tbf::HAND_ANK);
  for (int i = 1; i <= 5; ++i) {
    const std::string name = "F" + std::to_string(i);
    field_with_check(h, name.c_str(), "MISSING > 0");  // names no field of the form
  }
  // Exactly four entries: a fifth write would overrun the array.
  PPR_CERTINFO found[4];
  // The 0xEE fill means an entry the call never writes cannot pass the code != 0 check by
  // accident.
  std::memset(found, 0xEE, sizeof(found));
  int count = -1;
  // Capacity 4, mode 0: count stops at 4 although F5 also fails.
  EXPECT_EQ(U(h.head_ChkOrSet_postchk(found, 4, 0, &count)), 0u);
  EXPECT_EQ(count, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(found[i].code, 0) << i;
    EXPECT_EQ(std::string(found[i].field), "F" + std::to_string(i + 1));
    char text[256];
    EXPECT_GT(h.head_Get_PPRPT_Message(&found[i], text, sizeof(text)), 0);
  }
  // Nothing was switched off in mode 0.
  for (CTBFMT_FIELD* f = h.head_Get_fieldfcp(); f; f = f->fld_Get_np()) {
    if (f->fld_Get_postcp()) {
      EXPECT_EQ(f->fld_Get_postcp()->post_Get_chksts(), 1u);
    }
  }

  PPR_CERTINFO one;
  // With mode 1 and room for only one entry, count comes back 0 after the failing checks are
  // switched off.
  EXPECT_EQ(U(h.head_ChkOrSet_postchk(&one, 1, 1, &count)), 0u);
  EXPECT_EQ(count, 0);
  for (CTBFMT_FIELD* f = h.head_Get_fieldfcp(); f; f = f->fld_Get_np()) {
    if (!f->fld_Get_postcp()) continue;
    // Only A's check, which names the existing fields A and B, keeps status 1; F1 to F5 end at 0.
    EXPECT_EQ(f->fld_Get_postcp()->post_Get_chksts(), f == good ? 1u : 0u)
        << static_cast<const char*>(f->fld_Get_constname());
  }
  // Once switched-off checks are present, the head inquiry returns the same code as in
  // Setters.PostCheckTexts.
  EXPECT_EQ(U(h.head_Chk_MUKOPOST_inquiry()), 0x800061E1u);
}

TEST_F(PostCheck, CertificationRefusesMissingFieldsAndEvaluationComputes) {
  CTBFMT_HEAD h;
  start(h);
  CTBFMT_FIELD* a = field_with_check(h, "A", "LEN(A) = 3 AND NUM(A) > B");
  make_field(h, "B", tbf::RECOG, tbf::HAND_ANK);
  CTBFMT_POST* p = a->fld_Get_postcp();
  PPR_CERTINFO info;
  // The stored check names only A and B, both of which exist, so it certifies with code 0.
  EXPECT_EQ(U(p->post_Chk_chk(p->post_Get_constchk(), &info)), 0u);
  EXPECT_EQ(info.code, 0);
  // C names no field; info.token carries the unknown name.
  EXPECT_EQ(U(p->post_Chk_chk("A = C", &info)), 0u);
  EXPECT_NE(info.code, 0);
  EXPECT_STREQ(info.token, "C");
  EXPECT_EQ(U(p->post_Chk_chk("A = = 1", &info)), 0u);
  EXPECT_NE(info.code, 0);
  // An inactive check is not certified and reports no finding.
  p->post_Put_chksts(0);
  info.code = 123;
  EXPECT_EQ(U(p->post_Chk_chk("A = C", &info)), 0u);
  EXPECT_EQ(info.code, 0);

  struct Case {
    const char* a;
    const char* b;
    int32_t result;  // 0 holds, 1 does not
  };
  // Check is LEN(A) = 3 AND NUM(A) > B. "120"/"99": length 3 and 120 > 99, so it holds (0).
  // "120"/"120": 120 > 120 fails (1). "12": length 2 fails (1). "1X0": length 3, but the numeric
  // part fails (1).
  const Case cases[] = {{"120", "99", 0}, {"120", "120", 1}, {"12", "1", 1}, {"1X0", "0", 1}};
  for (const Case& k : cases) {
    // describe_field reads data_ through the pointer registered in start, so reassigning the map
    // is enough.
    data_ = {{"A", k.a}, {"B", k.b}};
    int32_t result = -1;
    // The result comes back through the first argument; "A" is the field whose check is evaluated.
    EXPECT_EQ(eval_(&result, "A", p->post_Get_constchk()), 0);
    EXPECT_EQ(result, k.result) << k.a << " " << k.b;
  }
}

TEST_F(PostCheck, FieldReferencesAskAndSwitchOff) {
  CTBFMT_HEAD h;
  start(h);
  CTBFMT_FIELD* a = make_field(h, "A", tbf::RECOG, tbf::HAND_ANK);
  CTBFMT_FIELD* g = field_with_check(h, "G", "A > 0");
  CTBFMT_FIELD* k = field_with_check(h, "K", "K > 0");
  // A has no check of its own, but G's check names A. Modes 0, 1 and 7 each return their own code.
  EXPECT_EQ(U(a->fld_Chk_postchk(0)), 0x8000611Cu);
  EXPECT_EQ(U(a->fld_Chk_postchk(1)), 0x8000611Bu);
  EXPECT_EQ(U(a->fld_Chk_postchk(7)), 0x8000611Fu);
  // K's check names only K itself, so it is not counted as a reference.
  EXPECT_EQ(U(k->fld_Chk_postchk(0)), 0u);  // its own check does not count
  // A knowledge record cannot take a field that another field's check names.
  CTBFMT_AI* ai = nullptr;
  uint32_t no = 0;
  ASSERT_EQ(U(h.head_ai_creat("AI", 1, 0, &ai, &no)), 0u);
  // Field-number lists are zero-terminated.
  const uint32_t yomi[] = {a->fld_Get_no(), 0};
  ASSERT_EQ(U(ai->ai_Put_yomino(yomi)), 0u);
  // Refused because G's check names A, the field this record links.
  EXPECT_EQ(U(ai->ai_Chk_postchk()), 0x8000611Eu);
  // Switching off clears G's check only; K's check does not name A and stays 1. Afterwards the
  // record check passes.
  EXPECT_EQ(U(ai->ai_Put_postchk_MUKO()), 0u);
  EXPECT_EQ(g->fld_Get_postcp()->post_Get_chksts(), 0u);
  EXPECT_EQ(k->fld_Get_postcp()->post_Get_chksts(), 1u);
  EXPECT_EQ(U(ai->ai_Chk_postchk()), 0u);

  // A field that goes switches off the checks of other fields that name it,
  // and only those.
  EXPECT_EQ(U(k->fld_Chk_postchk(1)), 0u);
  CTBFMT_FIELD* m = field_with_check(h, "M", "K = 1 OR A = 2");
  EXPECT_EQ(U(k->fld_Chk_postchk(1)), 0x8000611Bu);
  // Mode 1 switches off M's check, which names K, and leaves K's own check on.
  EXPECT_EQ(U(k->fld_Put_postchk_MUKO(1)), 0u);
  EXPECT_EQ(m->fld_Get_postcp()->post_Get_chksts(), 0u);
  EXPECT_EQ(k->fld_Get_postcp()->post_Get_chksts(), 1u);
  EXPECT_EQ(U(k->fld_Chk_postchk(1)), 0u);
}

}  // namespace
