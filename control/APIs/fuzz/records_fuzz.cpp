// Fuzz target: the page library's character and mark parts building their
// records from a form definition read from random text, over a small page,
// with doubles behind the field driver, the pre-processing library and the
// mark library.
//
// Input: one option byte, then the definition's body (Shift-JIS text after
// a fixed head that names a sheet ID). Option bits: 0x01 pass 1 (else 2),
// 0x02 code kind 16 (else 1), 0x04 `ImageFilter` 1, 0x08 the driver fails,
// 0x10 a negative clean-up answer, 0x20 mark answers of severity 3, and
// bits 6-7 `RectNearbyLimit` 0, 1, 3 or 40. A definition the reader
// refuses ends the input. The page has no alignment, so form points keep
// their coordinates (clamped to the page).
//
// The driver double checks what a driver relies on: a NULL-ended list of
// records, each with a descriptor, at most 136 positions and outputs, and a
// buffer that holds every record's result; chains (+140, +144, +148) point
// into the list; excluded lists end in 16 bytes of 0xFF. A fault aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "control/APIs/pgctx.h"
#include "control/image/pgframe.h"
#include "control/mark/fldmrkrslt.h"
#include "control/moji/fldmojrslt.h"
#include "platform/memory.h"
#include "platform/registry.h"
#include "templex/tbformat.h"

namespace {

constexpr int kDpi = 240;
constexpr uint32_t kWidth = 800, kHeight = 600;

void require(bool ok) {
  if (!ok) std::abort();
}

struct Doubles final : pgctl::Engines {
  bool driver_fails = false;
  int cleanup_answer = 0;
  TRW_STATUS mark_answer = 0;
  mutable uint8_t last_sum = 0;
  DIC_LIST* GetAreaOfDicList() override { return nullptr; }
  uint32_t Open(DIC_LIST*) override { return 0; }
  uint32_t Close(DIC_LIST*) override { return 0; }
  void FreeAreaOfDicList(DIC_LIST*) override {}
  TRW_STATUS LoadParam(TRW_PARAM*) override { return 0; }
  int ImgFvlcut(TRW_IMAGE* v, IPP_BOX* b) override { return check_view(v, b); }
  int ImgSmooth(TRW_IMAGE* v, IPP_BOX* b, IPP_SMOOTH* s) override {
    require(s != nullptr && s->mode <= 2);
    return check_view(v, b);
  }
  int ImgNoisecut(TRW_IMAGE* v, IPP_BOX* b, int32_t, int32_t) override { return check_view(v, b); }
  int check_view(const TRW_IMAGE* v, const IPP_BOX* b) const {
    require(v != nullptr && b != nullptr && v->bits != nullptr);
    require(v->width == static_cast<int32_t>(kWidth) && v->height == static_cast<int32_t>(kHeight));
    // Reading the whole view finds a view shorter than it says.
    uint8_t sum = 0;
    for (size_t i = 0; i < static_cast<size_t>(v->bytes) * static_cast<size_t>(v->height); ++i) sum ^= v->bits[i];
    last_sum = sum;
    return cleanup_answer;
  }
  uint32_t FieldRcgCntl(FLDFMT** fields, DIC_LIST* dic, void* buffer, uint32_t size) override {
    require(fields != nullptr && dic != nullptr && buffer != nullptr);
    std::set<const FLDFMT*> listed;
    for (FLDFMT** p = fields; *p != nullptr; ++p) listed.insert(*p);
    uint64_t need = 0;
    for (FLDFMT** p = fields; *p != nullptr; ++p) {
      const FLDFMT& f = **p;
      require(f.image != nullptr && f.positions <= 136 && f.outputs <= 136);
      for (const FLDFMT* link : {f.next, f.reading, f.postal}) require(link == nullptr || listed.count(link) == 1);
      if (f.excluded != nullptr) {
        const int32_t* e = f.excluded;
        while (!(e[0] == -1 && e[1] == -1 && e[2] == -1 && e[3] == -1)) e += 4;
      }
      if (f.restriction != nullptr) require(std::strlen(reinterpret_cast<const char*>(f.restriction)) < 256);
      need += uint64_t{f.outputs} * 52 + 8;
    }
    require(need <= size);
    if (driver_fails) return 0xB0070001;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (FLDFMT** p = fields; *p != nullptr; ++p) {
      (*p)->result = reinterpret_cast<FLDRSLT_HDR*>(out);
      const uint32_t bytes = (*p)->outputs * 52u + 8;
      std::memset(out, 0, bytes);
      out += bytes;
    }
    return 0;
  }
  TRW_STATUS ChkOvrMrks(const TRW_IMAGE*, const TRW_IMAGE* work, TRW_MRKINFO** list, const TRW_PARAM*,
                        int32_t) override {
    require(work != nullptr && list != nullptr && *list != nullptr);
    return mark_answer;
  }
};

std::unique_ptr<CImage> page() {
  const uint32_t stride = (kWidth + 31) / 32 * 4;
  auto* bits = static_cast<uint8_t*>(vm_alloc(size_t{stride} * kHeight));
  for (uint32_t i = 0; i < stride * kHeight; ++i) bits[i] = static_cast<uint8_t>((i * 2654435761u) >> 29);
  return std::make_unique<CImage>(bits, kWidth, stride, kHeight, kDpi, kDpi, 0, 0, 0, 1);
}

// Empty templates of all five kinds, as fldfmt_write writes them.
struct Templates {
  std::vector<uint8_t> area[5];
  pgctl::BaseFormats formats;
  Templates() {
    for (int k = 0; k < 5; ++k) {
      uint8_t bytes[kFldfmtStoredSize];
      fldfmt_write(FLDFMT{}, bytes);
      area[k].assign(bytes, bytes + kFldfmtStoredSize);
      formats.base[k] = area[k].data();
      formats.count[k] = 1;
    }
  }
};

void set_dword(const char* subkey, const char* name, uint32_t value) {
  const std::string key = std::string(plat::kFamilyKey) + subkey;
  require(plat::reg_set_value(HKEY_LOCAL_MACHINE, key.c_str(), name, REG_DWORD, &value, sizeof value) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];
  std::string text =
      "<FMT_VER VER=3>\r\n<FMT_UNIT X=240 Y=240>\r\n<IMG SRC=\"f.tif\">\r\n<SHEET SRC=\"f.skl\">\r\n"
      "<FMT_BODY TITLE=\"f\">\r\n<FMT_SHT ID_RCG=PATTERN PAGE_RCG=PATTERN SID=\"1234\">\r\n";
  text.append(reinterpret_cast<const char*>(data + 1), size - 1);
  CTBFMT_HEAD form;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  if (form.head_Text_search(p, p + text.size()) != 0 || form.head_Get_fldcnt() == 0) return 0;

  constexpr uint32_t kLimits[4] = {0, 1, 3, 40};
  set_dword("\\OUTPUT", "ImageFilter", (options & 0x04) ? 1 : 0);
  set_dword("\\RESULT", "RectNearbyLimit", kLimits[options >> 6]);

  Doubles doubles;
  doubles.driver_fails = (options & 0x08) != 0;
  doubles.cleanup_answer = (options & 0x10) ? -1 : 0;
  doubles.mark_answer = (options & 0x20) ? 0xC1520001 : 0;
  pgctl::set_engines_for_test(&doubles);
  static const Templates templates;
  static uint8_t no_dictionary;
  DIC_LIST* dic = reinterpret_cast<DIC_LIST*>(&no_dictionary);
  TRW_PARAM param{};
  try {
    auto current = page();
    auto work = page();
    const uint32_t count = form.head_Get_fldcnt();
    pgctl::FldMrkRslt marks(current.get(), work.get(), pgctl::kPageMethodNone, nullptr, &param, nullptr, count);
    pgctl::FldMojRslt chars(&marks, current.get(), work.get(), pgctl::kPageMethodNone, nullptr, nullptr, &param, dic,
                            count, (options & 0x02) ? 16 : 1, templates.formats);
    const int pass = (options & 0x01) ? 1 : 2;
    if (chars.Recognise(form, pass) == 1) {
      for (int32_t i = 0; i <= chars.High(); ++i) require(chars.Result(i) != nullptr);
      if (pass == 2) marks.Recognise(form);
    }
  } catch (const pgctl::Failure&) {
    // A part that cannot be built raises its code; nothing else may.
  }
  pgctl::set_engines_for_test(nullptr);
  return 0;
}
