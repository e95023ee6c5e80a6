// Q4vaRecRect: one rectangle of the current page read without a definition,
// as a row of characters or as a row of equal mark boxes.
//
//   Q4vaRecRect      checks the records, runs one reading, and leaves the
//                    page in byte order 1 whatever happened;
//   read_characters  the field record from the template, the smoothing of a
//                    printed rectangle, the driver call, the answer;
//   read_marks       the boxes, the mark library's call, the answer.
//
// Every value of the request and the answer is checked before the page is
// touched, so a refused call leaves the page as it was.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "control/APIs/pgctx.h"
#include "control/APIs/pgrect.h"
#include "control/common/code_cnv.h"
#include "control/common/ins_sort.h"
#include "control/image/pgframe.h"
#include "control/image/pimg.h"
#include "control/moji/fldmojrslt.h"
#include "platform/registry.h"

namespace pgctl {
namespace {

constexpr uint32_t kRecRect = 0x109;
constexpr uint32_t kModChars = 0x183;
constexpr uint32_t kModMarks = 0x185;
constexpr uint32_t kModSmooth = 0x144;

constexpr uint32_t kBadRecord = 0x01800057u;
constexpr uint32_t kBadKind = 0x01810057u;
constexpr uint32_t kNoPart = 0xC1810008u;
constexpr uint32_t kBadChars = 0x01830057u;
constexpr uint32_t kNoCharMemory = 0xC1830008u;
constexpr uint32_t kBadMarks = 0x01850057u;
constexpr uint32_t kPoorImage = 0xE0002800u;
constexpr uint32_t kFarDistance = 0x7FFFFFFFu;
// Candidate places a result record holds.
constexpr uint32_t kRecordCandidates = 10;

bool one_byte_codes(uint32_t code_kind) { return code_kind == 1 || code_kind == 2; }
bool known_code_kind(uint32_t code_kind) {
  return code_kind == 1 || code_kind == 2 || code_kind == 16 || code_kind == 32;
}

// The answer's arrays, written by index.
struct AnswerArrays {
  PGCTL_RECANS& a;
  void code(uint32_t place, uint32_t value) const {
    if (one_byte_codes(a.code_kind))
      static_cast<uint8_t*>(a.codes)[place] = static_cast<uint8_t>(value);
    else
      static_cast<uint16_t*>(a.codes)[place] = static_cast<uint16_t>(value);
  }
  void place(uint32_t i, uint32_t k, uint32_t value, uint32_t distance) const {
    const uint32_t at = i * a.candidates + k;
    code(at, value);
    a.distances[at] = distance;
  }
};

// ---------------------------------------------------------------------------
// Characters

struct CharPlan {
  FLDFMT fmt{};
  uint32_t smoothing = 0;  // PREPIXEL mode; kind 1 only
  std::vector<uint8_t> restriction;
};

// The template the reading starts from: 256 zero bytes when none is set.
FLDFMT read_template() {
  const std::string key = std::string(plat::kFamilyKey) + "\\OUTPUT";
  std::vector<uint8_t> value;
  uint8_t bytes[kFldfmtStoredSize] = {};
  if (plat::reg_read_binary(HKEY_LOCAL_MACHINE, key.c_str(), "BaseFieldFormat0", value) == 0)
    std::memcpy(bytes, value.data(), std::min<size_t>(value.size(), kFldfmtStoredSize));
  FLDFMT f{};
  fldfmt_read(bytes, f);
  return f;
}

// The allowed characters as half-width kana, converted to EBCDIC and sorted.
std::vector<uint8_t> sorted_restriction(const char* charset) {
  const size_t len = std::min<size_t>(std::strlen(charset), 1023);
  std::vector<char> half(2 * len + 3, 0);
  cnv_zen_to_hankana(charset, half.data());
  const size_t half_len = std::strlen(half.data());
  // One placeholder byte in front: the sort's sentinel.
  std::vector<unsigned char> conv(2 * half_len + 2, 0);
  cnv_str_by_kind(reinterpret_cast<char*>(conv.data() + 1), half.data(), 1);
  conv[0] = ' ';
  ins_sort(conv.data());
  const size_t n = std::strlen(reinterpret_cast<const char*>(conv.data() + 1));
  std::vector<uint8_t> out(conv.begin() + 1, conv.begin() + 1 + static_cast<std::ptrdiff_t>(n));
  out.push_back(0);
  return out;
}

// Builds the field record; raises kBadChars for any value out of range.
void plan_characters(const PGCTL_RECRECT& r, const PGCTL_RECREQ& q, const PGCTL_RECANS& a, const CImage& page,
                     CharPlan& plan) {
  FLDFMT& f = plan.fmt;
  f = read_template();
  const uint32_t w = page.GetWidth(), h = page.GetHeight();
  if (r.x1 == 0 && r.y1 == 0 && r.x2 == 0 && r.y2 == 0 && r.x3 == 0 && r.y3 == 0) {
    const auto W = static_cast<uint16_t>(w), H = static_cast<uint16_t>(h);
    f.corners[0] = {0, 0};
    f.corners[1] = {0, H};
    f.corners[2] = {W, 0};
    f.corners[3] = {W, H};
  } else {
    const auto x1 = static_cast<uint16_t>(r.x1), y1 = static_cast<uint16_t>(r.y1);
    const auto x2 = static_cast<uint16_t>(r.x2), y2 = static_cast<uint16_t>(r.y2);
    const auto x3 = static_cast<uint16_t>(r.x3), y3 = static_cast<uint16_t>(r.y3);
    if (!(x2 < w && y3 < h && x1 <= x2 && x3 <= x2 && y1 <= y3 && y2 <= y3)) raise(kBadChars);
    f.corners[0] = {x1, y1};
    f.corners[1] = {x3, y3};
    f.corners[2] = {x2, y2};
    f.corners[3] = {x2, y3};
  }

  switch (q.kind) {
    case 1:
      f.kind = 0x60;
      switch (q.variant) {
        case 2: f.cut_flags = 159; plan.smoothing = 2; break;
        case 4: f.cut_flags = 284; f.font_code = 2; plan.smoothing = 1; break;
        case 8: f.cut_flags = 284; f.font_code = 4; plan.smoothing = 1; break;
        default: raise(kBadChars);
      }
      break;
    case 2: f.kind = 0xA0; f.cut_flags = 0; break;
    default: f.kind = 0x90; f.cut_flags = 0; break;
  }

  if (q.kind == 8) {
    f.category = static_cast<uint16_t>(q.kind8_word & 0xFFFF);
    f.category2 = static_cast<uint16_t>(q.kind8_word >> 16);
  } else {
    if (q.option > 1) raise(kBadChars);
    if (q.option == 1 && q.kind == 2) f.cut_flags |= 0x4;
    if (q.charset != nullptr) {
      try {
        plan.restriction = sorted_restriction(q.charset);
      } catch (const std::bad_alloc&) {
        raise(kNoCharMemory);
      }
    } else {
      f.category = static_cast<uint16_t>(q.category & 0xFFFF);
    }
  }

  if (q.candidates > 7) raise(kBadChars);
  if (q.candidates == 0) {
    f.rcg_flags |= 1;
    f.strictness = 1;
  } else {
    f.strictness = static_cast<uint16_t>(q.candidates);
  }
  if (a.candidates < 1 || a.candidates > 20 || !known_code_kind(a.code_kind)) raise(kBadChars);
  // The driver writes at most 136 output characters, and a one-byte code
  // kind takes two outputs a character.
  const uint32_t outputs_each = a.code_kind == 1 ? 2 : 1;
  if (q.count < 1 || static_cast<uint64_t>(q.count) * outputs_each > kFieldPositionLimit) raise(kBadChars);
  f.positions = static_cast<uint16_t>(q.count);
  f.outputs = static_cast<uint16_t>(q.count * outputs_each);
  f.out_code = output_code(a.code_kind);
  f.restriction = plan.restriction.empty() ? nullptr : plan.restriction.data();
}

// Smooths the printed rectangle of the page in place (module 0x144).
void smooth(CImage& page, const FLDFMT& f, uint32_t mode) {
  IPP_BOX box{f.corners[0].x, f.corners[0].y, f.corners[2].x, f.corners[1].y};
  if (static_cast<uint32_t>(box.right) == page.GetWidth()) --box.right;
  if (static_cast<uint32_t>(box.bottom) == page.GetHeight()) --box.bottom;
  page.Swap(CImage::kOrderByte);
  TRW_IMAGE view{};
  pimg_SetTrwImage(&page, &view);
  print("スムージング  処理領域サイズ %d×%d \n          開始\n", box.right - box.left + 1, box.bottom - box.top + 1);
  const uint32_t start = tick();
  IPP_SMOOTH block{0, mode, 0, 0};
  const int rc = engines().ImgSmooth(&view, &box, &block);
  if (rc < 0) {
    const uint32_t code = rc == kIppNoMemory ? 0xC1440008u : 0x01440057u;
    fail(kModSmooth, code);
    raise(code);
  }
  print("          終了  所要時間 = %d[ms]\n", static_cast<int>(elapsed_ms(start)));
}

// Every place of every character rejected: the answer of a page too poor to read.
void answer_all_rejected(PGCTL_RECANS& a, uint32_t asked) {
  const AnswerArrays arrays{a};
  a.count = std::min(a.capacity, asked);
  a.flags = a.count != 0 ? 1u : 0u;
  for (uint32_t i = 0; i < a.count; ++i) {
    a.status[i] = 1;
    for (uint32_t k = 0; k < a.candidates; ++k) arrays.place(i, k, a.filler, kFarDistance);
  }
}

void answer_characters(PGCTL_RECANS& a, const FLDRSLT_HDR* result, uint32_t area_size) {
  const AnswerArrays arrays{a};
  const auto* recs = reinterpret_cast<const FLDRSLT_REC*>(result + 1);
  const uint32_t held = std::min<uint32_t>(result->records, (area_size - sizeof(FLDRSLT_HDR)) / sizeof(FLDRSLT_REC));
  a.count = std::min(a.capacity, held);
  a.flags = 0;
  for (uint32_t i = 0; i < a.count; ++i) {
    const bool rejected = (recs[i].flags & 0x2) != 0;
    a.status[i] = rejected ? 1 : 0;
    if (rejected) a.flags |= 1;
    for (uint32_t k = 0; k < a.candidates; ++k) {
      if (k < kRecordCandidates)
        arrays.place(i, k, recs[i].cand[k].code, recs[i].cand[k].score);
      else
        arrays.place(i, k, a.filler, kFarDistance);
    }
  }
}

// The character reading (module 0x183). Raises its failures; answers the
// driver's code when it is the poor-image code, else 0.
uint32_t read_characters(PGCTL_CONTEXT& ctx, const PGCTL_RECRECT& r, const PGCTL_RECREQ& q, PGCTL_RECANS& a) {
  CImage& page = *ctx.page;
  std::unique_ptr<CharPlan> plan(new (std::nothrow) CharPlan);
  if (!plan) raise(kNoPart);
  plan_characters(r, q, a, page, *plan);
  FLDFMT& f = plan->fmt;
  if (q.kind == 1) smooth(page, f, plan->smoothing);

  const uint32_t size = f.outputs * static_cast<uint32_t>(sizeof(FLDRSLT_REC)) + sizeof(FLDRSLT_HDR);
  std::unique_ptr<uint8_t[]> area(new (std::nothrow) uint8_t[size]());
  if (!area) raise(kNoCharMemory);

  // The driver reads the page in word order.
  page.Swap(CImage::kOrderWord);
  uint32_t xdpi = 0, ydpi = 0;
  page.GetDpi(&xdpi, &ydpi);
  IMGDESC desc{};
  desc.flags = 16;
  desc.skew = 8192;
  desc.x_resolution = static_cast<uint16_t>(xdpi);
  desc.y_resolution = static_cast<uint16_t>(ydpi);
  desc.page_width = static_cast<uint16_t>(page.GetWidth());
  desc.page_height = static_cast<uint16_t>(page.GetHeight());
  desc.page_row_bytes = static_cast<uint16_t>(page.GetBytesPerLine());
  desc.page_bits = page.GetBits();
  f.image = &desc;
  f.result = nullptr;
  FLDFMT* list[2] = {&f, nullptr};
  const uint32_t rc = engines().FieldRcgCntl(list, ctx.dic_list, area.get(), size);
  if (rc == kPoorImage) {
    set_code(rc);
    trace(kModChars, rc);
    answer_all_rejected(a, q.count);
    return rc;
  }
  if (rc != 0) {
    set_code(rc);
    trace(kModChars, rc);
    raise(rc);
  }
  // The result sits at the area's start unless the driver says otherwise
  // inside the area.
  const uint8_t* res = reinterpret_cast<const uint8_t*>(f.result);
  if (res == nullptr || res < area.get() || res + sizeof(FLDRSLT_HDR) > area.get() + size) res = area.get();
  answer_characters(a, reinterpret_cast<const FLDRSLT_HDR*>(res),
                    size - static_cast<uint32_t>(res - area.get()));
  trace(kModChars, last_code());
  return 0;
}

// ---------------------------------------------------------------------------
// Marks

uint32_t blank_code(uint32_t code_kind) {
  switch (code_kind) {
    case 1: return 0x20;
    case 2: return 0x40;
    case 16: return 0x4040;
    default: return 0x8140;
  }
}

// The mark reading (module 0x185).
void read_marks(PGCTL_CONTEXT& ctx, const PGCTL_RECRECT& r, const PGCTL_RECREQ& q, PGCTL_RECANS& a) {
  CImage& page = *ctx.page;
  auto param = std::make_unique<TRW_PARAM>();
  const TRW_STATUS loaded = engines().LoadParam(param.get());
  if (TRW_FAILED(loaded)) {
    set_code(loaded);
    trace(kModMarks, loaded);
    raise(loaded);
  }
  const int64_t left = std::min(r.x1, r.x3), top = std::min(r.y1, r.y2);
  const int64_t right = r.x2, bottom = r.y3;
  if (left < 0 || top < 0 || right >= page.GetWidth() || bottom >= page.GetHeight() || right <= left ||
      bottom <= top)
    raise(kBadMarks);
  const uint32_t n = q.count;
  if (n == 0 || !known_code_kind(a.code_kind) || a.candidates < 1 || a.candidates > 20) raise(kBadMarks);
  const uint32_t boxes = std::min(n, a.capacity);
  if (boxes > UINT16_MAX) raise(kBadMarks);
  const int64_t width = (right - left) / n;

  std::vector<TRW_MRKRECT> rects;
  try {
    rects.resize(boxes);
  } catch (const std::bad_alloc&) {
    raise(kNoPart);
  }
  for (uint32_t i = 0; i < boxes; ++i) {
    const auto x0 = static_cast<uint16_t>(left + i * (width + 1));
    const auto x1 = static_cast<uint16_t>(x0 + width);
    TRW_MRKRECT& e = rects[i];
    e.corner[0] = {x0, static_cast<uint16_t>(top)};
    e.corner[1] = {x0, static_cast<uint16_t>(bottom)};
    e.corner[2] = {x1, static_cast<uint16_t>(bottom)};
    e.corner[3] = {x1, static_cast<uint16_t>(top)};
  }
  TRW_MRKINFO info{};
  info.markcnt = info.rectcnt = static_cast<uint16_t>(boxes);
  info.attr = kMarkAttrCheck;
  info.rects = rects.data();
  TRW_MRKINFO* list[2] = {&info, nullptr};

  page.Swap(CImage::kOrderByte);
  TRW_IMAGE view{};
  pimg_SetTrwImage(&page, &view);
  const TRW_STATUS rc = engines().ChkOvrMrks(nullptr, &view, list, param.get(), 0);
  if ((rc & 0xC0000000u) == 0xC0000000u) {
    set_code(rc);
    trace(kModMarks, rc);
    raise(rc);
  }

  const AnswerArrays arrays{a};
  a.count = boxes;
  a.flags = 0;
  for (uint32_t i = 0; i < boxes; ++i) {
    const uint8_t state = rects[i].state;
    uint32_t first = blank_code(a.code_kind);
    a.status[i] = 0;
    if (state == kMarkStateOn || state == kMarkStateOnAlt) {
      first = a.mark_code;
    } else if (state != kMarkStateOff) {
      // A box the library could not judge is neither marked nor blank.
      first = a.filler;
      a.status[i] = 1;
      a.flags |= 1;
    }
    arrays.place(i, 0, first, 0);
    for (uint32_t k = 1; k < a.candidates; ++k) arrays.place(i, k, a.filler, 0);
  }
  trace(kModChars, last_code());
}

}  // namespace
}  // namespace pgctl

extern "C" {

int Q4vaRecRect(PGCTL_LIBRARY* block, const PGCTL_RECRECT* rect, const PGCTL_RECREQ* request,
                PGCTL_RECANS* answer) {
  using namespace pgctl;
  print("VeskRecRect() start\n");
  clear_stale(false);
  if (!block || !rect || !request || !answer) return fail(kRecRect, 0xC1090057u);
  PGCTL_CONTEXT* ctx = block->context;
  uint32_t code = 0;
  try {
    if (request->size != kRecRequestSize || answer->size != kRecAnswerSize || !ctx || !ctx->page ||
        !ctx->dic_list)
      raise(kBadRecord);
    if (answer->capacity != 0 && (!answer->status || !answer->codes || !answer->distances)) raise(kBadRecord);
    switch (request->kind) {
      case 1:
      case 2:
      case 8: read_characters(*ctx, *rect, *request, *answer); break;
      case 4: read_marks(*ctx, *rect, *request, *answer); break;
      default: raise(kBadKind);
    }
  } catch (const Failure& f) {
    code = f.code;
  } catch (const std::bad_alloc&) {
    code = 0xC1090008u;
  }
  // Whatever the reading did to it, the page goes back to its documented order.
  if (ctx && ctx->page) ctx->page->Swap(CImage::kOrderByte);
  if (code != 0) return fail(kRecRect, code);
  trace(kRecRect, last_code());
  print("VeskRecRect() success\n");
  return 1;
}

}  // extern "C"
