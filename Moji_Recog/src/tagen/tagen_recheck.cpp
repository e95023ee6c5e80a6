// Second looks of the decision cycle.
//
// Index
//   engines      tagen_rule_engine (the rule-engine table)
//   printed      tanks_char, tanks_regpara_write (REREADER and its block)
//   handwritten  hanks_char, hanks_rule_run, hanks_string_check
//
// A printed ANK character that the plain decision rejected, and whose
// class row asks for it, is read again by another engine on a copy of its
// CCB; the copy's answer is taken when it agrees with a candidate. A
// handwritten ANK character is judged with its class record's strictness
// and then, as the record asks, by the DP chain, a string check against its
// candidates and a rule engine.
#include <cstring>
#include <memory>

#include "Moji_Recog/src/ctl/dllbind.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/pair/pair.h"
#include "Moji_Recog/src/recog/elmanks.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "Moji_Recog/src/taiou/taiou.h"
#include "platform/bytes.h"

namespace glyphcore {
namespace {

constexpr int kLogHanks = 0x8899;
constexpr int kLogTanks = 0x889A;
constexpr int kSlotA5 = 5;

// Class-row flags (+20) of printed ANK.
constexpr uint32_t kRowSecondLook = 0x0001;
constexpr uint32_t kRowPromote = 0x0002;
constexpr uint32_t kRowRuleProgram = 0x0004;
constexpr uint32_t kRowReReader = 0x0008;

// Class-record flags.
constexpr uint16_t kRecGoOnAfterPass = 0x0002;
constexpr uint16_t kRecStringCheck = 0x0004;
constexpr uint16_t kRecNormalisedRule = 0x0008;
constexpr uint16_t kRecStrictness = 0x0010;
constexpr uint16_t kRecDpChain = 0x0020;
constexpr uint16_t kRecRejectOnly = 0x0200;
// Flags of the class-record member's head.
constexpr uint16_t kA5RejectOnly = 0x0004;
constexpr uint16_t kA5RuleSkipsReject = 0x0008;
constexpr uint16_t kA5NoDp = 0x0010;

constexpr uint16_t kModeSkipReject = 0x0200;
constexpr uint16_t kCopyKeeps = 0x1804;

// The engines of the rule-engine table: the rule-program interpreter, the
// pair rules and their entry through the string check; place 3 is empty.
constexpr RuleEngineFn kRuleEngines[4] = {elmanks, pair_check, pair_entry, nullptr};

// REREADER: the library, its entry and its one parameter block.
constexpr const char* kReReaderLibrary = "REREADER.dll";
constexpr const char* kReReaderEntry = "Type_ANKS_ReRecog_J";
constexpr REGPARA_ROW kReReaderBlocks[] = {
    {"Type_ANKS_ReRecog_RegPara_J", "Type_ANKS_ReRecog_SizeRegPara_J", REG_BINARY},
    {nullptr, nullptr, 0}};

uint8_t first_code(const CCB& ccb) {
  return ccb.decided_count == 0 ? 0 : static_cast<uint8_t>(ccb.decided[0].code);
}

// A copy for another engine: only the image, features and last-of-field
// state bits are kept, and it holds no decided candidates yet.
std::unique_ptr<CCB> engine_copy(const CCB& ccb) {
  auto copy = std::make_unique<CCB>(ccb);
  copy->state &= kCopyKeeps;
  copy->decided_count = 0;
  return copy;
}

bool copy_failed(const CCB& copy) {
  return (copy.state & kCcbRejected) != 0 || copy.decided_count == 0;
}

// The engine a printed row asks for; null with `*load` false for none.
// `*load` true asks for REREADER.
RuleEngineFn printed_engine(const CCB& ccb, uint32_t row_flags, bool* load, bool* none) {
  *load = false;
  *none = false;
  if ((row_flags & kRowRuleProgram) != 0) return kRuleEngines[0];
  if ((row_flags & kRowReReader) != 0) {
    *load = true;
    return nullptr;
  }
  // The pair rules tell apart only characters wider than 0.7 of their height.
  uint32_t width = ccb.ink[2];
  uint32_t height = ccb.ink[3];
  if ((ccb.mode & 0x0004) != 0) height *= 2;
  else if ((ccb.mode & 0x0008) != 0) width *= 2;
  if (static_cast<uint64_t>(width) * 10 > static_cast<uint64_t>(height) * 7) return kRuleEngines[1];
  *none = true;
  return nullptr;
}

uint16_t a5_flags(const CCB& ccb) {
  return plat::get_le16(ccb.dic->a5);
}

}  // namespace

RuleEngineFn tagen_rule_engine(uint32_t number) {
  return number < 4 ? kRuleEngines[number] : nullptr;
}

uint32_t tanks_regpara_write(HKEY root, const char* settings_path) {
  return DLL_RegPara_Operate(root, settings_path, 'W', nullptr, kReReaderLibrary, kReReaderEntry,
                             kReReaderBlocks);
}

uint32_t tanks_char(CCB* ccb) {
  if (ccb->decided_count < 2 || (ccb->state & kCcbCompared) == 0 ||
      (ccb->state & kCcbRejected) == 0 || ccb->raw.count == 0 || ccb->class_table == nullptr)
    return 0;
  const uint32_t row_flags = ccb->class_table[ccb->raw.cand[0].row].flags;
  if ((row_flags & kRowSecondLook) == 0) return 0;
  ocr_log(7, kLogTanks, 0, 0);

  bool load = false, none = false;
  RuleEngineFn engine = printed_engine(*ccb, row_flags, &load, &none);
  plat::Module module = nullptr;
  if (load) {
    engine = reinterpret_cast<RuleEngineFn>(
        Get_Dll_Function_Address(&module, kReReaderLibrary, kReReaderEntry));
    if (engine == nullptr) {  // no REREADER: the character stays rejected
      ocr_log(0, kLogTanks, 0x80, 0);
      return 0;
    }
    DLL_RegPara_Read(module, kReReaderBlocks);
  } else if (none) {
    ocr_log(0, kLogTanks, 0x80, 0);
    return 0;
  } else if (engine == nullptr) {
    return ocr_erset(kLogTanks, kRuleEngineEmpty, 0, 0, nullptr);
  }

  uint16_t history = 0x2000;
  ccb->state &= static_cast<uint16_t>(~kCcbRejected);
  auto copy = engine_copy(*ccb);
  copy->strictness = 5;
  const DIC_LIST* dic = ccb->dic;
  const uint32_t rc = engine(copy.get(), dic != nullptr ? dic->a1 : nullptr,
                             dic != nullptr ? dic->a2 : nullptr, ccb);
  if (rc != 0) {
    // An engine that failed has given no verdict: the character stays rejected.
    ccb->state |= kCcbRejected;
  } else {
    if (copy_failed(*copy)) {
      ccb->state |= kCcbRejected;
    } else {
      history |= 0x6000;
      const uint8_t code = first_code(*copy);
      if (code != first_code(*ccb)) {
        uint32_t found = 0;
        if ((row_flags & kRowPromote) != 0)
          for (uint32_t i = 1; i < ccb->decided_count && i < 8 && found == 0; ++i)
            if (static_cast<uint8_t>(ccb->decided[i].code) == code) found = i;
        if (found != 0) {
          history |= 0xE000;
          cand_swap(ccb, 0, found);
        } else {
          ccb->state |= kCcbRejected;
        }
      }
    }
  }
  if (module != nullptr) Get_Dll_Function_Address(&module, nullptr, nullptr);
  ccb->history |= history;
  ocr_log(0, kLogTanks, 0x80, static_cast<int32_t>(rc));
  return rc;
}

uint32_t hanks_rule_run(CCB* ccb, CCB* copy, const IMGDESC* image, int form, uint32_t engine) {
  const RuleEngineFn fn = tagen_rule_engine(engine);
  if (fn == nullptr) return kRuleEngineEmpty;
  if ((ccb->image_state & 0x06) != form) {
    ccb->history |= 0x0010;
    if (const uint32_t rc = tagen_img_cut(ccb, form, image); rc != 0) return rc;
  }
  ccb->history |= 0x0020;
  std::memcpy(static_cast<void*>(copy), ccb, sizeof(CCB));
  copy->state &= kCopyKeeps;
  copy->decided_count = 0;
  const bool skip = ccb->dic != nullptr && ccb->dic->a5 != nullptr &&
                    (a5_flags(*ccb) & kA5RuleSkipsReject) != 0;
  if (skip) copy->mode |= kModeSkipReject;
  else copy->mode &= static_cast<uint16_t>(~kModeSkipReject);
  const DIC_LIST* dic = ccb->dic;
  const uint32_t rc = fn(copy, dic != nullptr ? dic->a1 : nullptr, dic != nullptr ? dic->a2 : nullptr, ccb);
  ccb->rule_bytes[0] = first_code(*ccb);
  ccb->rule_bytes[1] = first_code(*copy);
  return rc;
}

int hanks_string_check(CCB* ccb, const uint8_t* record) {
  ccb->history |= 0x0008;
  const DicClassRecord r = dic_class_record_read(record);
  const uint8_t* area = ccb->dic->a5 + kDpRowsEnd;
  uint64_t at = r.first_string;
  for (uint32_t s = 0; s < r.strings; ++s) {
    if (at + 1 > kClassStringArea) return static_cast<int>(kStringOverrun);
    const uint32_t length = area[at];
    if (at + 1 + length > kClassStringArea) return static_cast<int>(kStringOverrun);
    const uint8_t* codes = area + at + 1;
    at += 1 + length;
    if (ccb->decided_count < length || length > 8) continue;
    bool all = true;
    for (uint32_t k = 0; k < length && all; ++k) {
      bool seen = false;
      for (uint32_t i = 0; i < length && !seen; ++i)
        seen = static_cast<uint8_t>(ccb->decided[i].code) == codes[k];
      all = seen;
    }
    if (all) return 0;
  }
  return -1;
}

uint32_t hanks_char(CCB* ccb, const IMGDESC* image) {
  uint16_t step = 2;
  uint32_t rc = 0;
  const uint8_t* record = ccb_class_record(ccb);
  const bool have_a5 = ccb->dic != nullptr && ccb->dic->a5 != nullptr &&
                       ccb->dic->map[kSlotA5].size >= kDicHeaderSize + kClassRecordsSize;
  auto reject = [&] { ccb->state |= kCcbRejected; };
  if (record != nullptr && have_a5 && (ccb->state & kCcbCompared) != 0) {
    ocr_log(7, kLogHanks, 0, 0);
    const DicClassRecord rec = dic_class_record_read(record);
    const uint16_t head = a5_flags(*ccb);
    ccb->mode &= static_cast<uint16_t>(~kModeSkipReject);
    const int a = tagen_reject_test(*ccb, (rec.flags & kRecStrictness) != 0 ? ccb->strictness : 0);
    if (a == 0) ccb->history |= 0x0002;
    if (a == 0 && (rec.flags & kRecGoOnAfterPass) == 0) goto done;
    if (a == -1) {
      reject();
      goto done;
    }
    if ((head & kA5RejectOnly) != 0 || (rec.flags & kRecRejectOnly) != 0) {
      if (a != 0) reject();
      goto done;
    }
    if ((head & kA5NoDp) == 0 && (rec.flags & kRecDpChain) != 0) {
      const uint32_t t = hanks_taio(ccb, &step, image);
      if (t == 0) goto done;
      if (t != 1) {
        rc = t;
        goto done;
      }
    }
    ccb->history |= 0x0004;
    step = 3;
    if ((rec.flags & kRecStringCheck) != 0) {
      const int s = hanks_string_check(ccb, record);
      if (s == -1) {
        if (a != 0) reject();
        goto done;
      }
      if (s > 0) {
        rc = ocr_erset(kLogHanks, kStringOverrunCode, static_cast<int32_t>(kStringOverrunCode), 0, nullptr);
        goto done;
      }
    }
    {
      auto copy = std::make_unique<CCB>();
      rc = hanks_rule_run(ccb, copy.get(), image,
                          (rec.flags & kRecNormalisedRule) != 0 ? 4 : 2, rec.engine);
      if (rc != 0) goto done;
      step = 5;
      if (copy_failed(*copy)) {
        reject();
      } else {
        step = 4;
        if (cand_promote(ccb, first_code(*copy), rec.promotion) < 0) reject();
      }
    }
  done:
    ocr_log(0, kLogHanks, 0x80, static_cast<int32_t>(rc));
  }
  ccb->step = static_cast<uint16_t>(step | ((ccb->state & kCcbRejected) != 0 ? 0x80 : 0));
  return rc;
}

}  // namespace glyphcore
