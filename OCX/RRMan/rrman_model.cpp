// The result management control's model (rrman_model.h).
//
//   SetPage            the page's image file, display handle and result
//   GetRecogData ...   the host's reads and edits of the result
//   GetFieldImage ...  the siblings' private service
//
// Trace lines go to the trace console in Shift-JIS.
#include "OCX/RRMan/rrman_model.h"

#include <cstring>
#include <new>

#include "OCX/RRMan/tiffop.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

namespace resultdesk {
namespace {

// These are the HRESULTs of the private service methods; the host-facing methods return short
// codes such as kDone instead.
constexpr int S_OK = 0;
constexpr int E_INVALIDARG = static_cast<int>(0x80070057u);
constexpr int E_FAIL = static_cast<int>(0x80004005u);
constexpr int E_OUTOFMEMORY = static_cast<int>(0x8007000Eu);

// Field types as GetType2 reports them; the same values are also passed to update_editor as the
// editor kind.
constexpr unsigned short kRecog = 1;
constexpr unsigned short kMark = 2;
constexpr unsigned short kImage = 4;

// A new empty file in the state folder named with the control's prefix,
// created exclusively with owner-only permission.
uint32_t new_temp_file(std::string& path) {
  // The descriptor closes when fd goes out of scope, so only the path is kept and the file is
  // later reopened by name.
  plat::UniqueFd fd;
  return plat::create_unique_file(plat::state_folder(), "RSD", path, fd);
}

// The number of characters of a Shift-JIS text, a double-byte one counting
// once.
int count_chars(const char* text) {
  // Example: "A" followed by one two-byte character counts 2. A lead byte directly before the
  // terminator counts as one character, so the loop never steps past the terminator.
  int n = 0;
  for (const char* p = text; *p != '\0'; ++p, ++n) {
    if (plat::sjis_lead(static_cast<uint8_t>(*p)) && p[1] != '\0') ++p;
  }
  return n;
}

}  // namespace

// siblings_ is not owned. It must outlive the model, since the destructor's Release may call it.
RRManModel::RRManModel(RRManSiblings* siblings) : siblings_(siblings) {}

RRManModel::~RRManModel() { Release(); }

// The result is dropped first. The view handle is closed only if view_begin succeeds, but it is
// cleared either way. The temporary page file is deleted, so the next SetPage creates a new one.
void RRManModel::Release() {
  result_.reset();
  if (handle_ != nullptr && siblings_->view_begin() == S_OK) {
    siblings_->view_close(handle_);
    siblings_->view_end();
  }
  handle_ = nullptr;
  if (!image_file_.empty()) {
    (void)plat::delete_file(image_file_);
    image_file_.clear();
  }
}

// The field methods use the first page of a result only.
CRRPage* RRManModel::page0() const { return result_ != nullptr ? result_->m_pages.GetAt(0) : nullptr; }

CRRField* RRManModel::find(const std::string& name) const {
  CRRPage* page = page0();
  return page != nullptr ? page->FindField(name.c_str()) : nullptr;
}

// XY2's l, u, r, d become the RECT's left, top, right, bottom.
RECT RRManModel::field_rect(const CRRField* field) {
  XY2 xy{};
  field->GetXy2(&xy);
  return RECT{xy.l, xy.u, xy.r, xy.d};
}

// Keeps at most 20 bytes and never splits a two-byte character, stopping at an embedded NUL.
// Example: 19 single bytes followed by a two-byte character would make 21 bytes, so the pair is
// dropped and 19 bytes remain. A lead byte as the input's last byte is kept as one byte.
std::string RRManModel::cut_numbering(const std::string& numbering) {
  std::string kept;
  for (size_t i = 0; i < numbering.size() && numbering[i] != '\0';) {
    const bool two = plat::sjis_lead(static_cast<uint8_t>(numbering[i])) && i + 1 < numbering.size();
    const size_t width = two ? 2 : 1;
    if (kept.size() + width > 20) break;
    kept.append(numbering, i, width);
    i += width;
  }
  return kept;
}

// --- SetPage ----------------------------------------------------------------
short RRManModel::write_image_file(const uint8_t* image, size_t size) {
  // The file is created for the first image only; later pages overwrite the same path until
  // Release clears it.
  if (image_file_.empty()) {
    std::string path;
    const uint32_t error = new_temp_file(path);
    if (error != 0) {
      plat::cprintf("CRRMan::GetFieldImage, イメージ一時ファイルの作成に失敗 %08x\n", error);
      return kImageWriteFailed;
    }
    image_file_ = path;
  }
  // Written whole under a temporary name and renamed over the page file.
  const uint32_t error = plat::write_file_atomic(image_file_, image, size, false);
  if (error != 0) {
    plat::cprintf("CRRMan::GetFieldImage,イメージの一時ファイルへの書き込みに失敗 %08x\n", error);
    return kImageWriteFailed;
  }
  return kDone;
}

short RRManModel::SetPage(const uint8_t* image, size_t image_size, const char* recog, size_t recog_size,
                          short mode) {
  plat::cprintf("CRRMan::SetPage()\n");
  // Only mode 0 is accepted. Every path after a successful view_begin calls view_end once.
  if (mode != 0) return kInvalidRequest;
  if (siblings_->view_begin() != S_OK) return kViewFailed;
  // handle_ is cleared before the close result is checked, so a failed close is not tried again on
  // the next call. The old handle is closed before its file is overwritten.
  if (handle_ != nullptr) {
    const int hr = siblings_->view_close(handle_);
    handle_ = nullptr;
    if (hr != S_OK) {
      siblings_->view_end();
      return kViewFailed;
    }
  }
  if (image != nullptr && image_size != 0) {
    uint32_t start = plat::GetTickCount();
    const short written = write_image_file(image, image_size);
    if (written != kDone) {
      siblings_->view_end();
      return written;
    }
    plat::cprintf("一時イメージファイルの作成時間 = %d\n", static_cast<int>(plat::GetTickCount() - start));
    start = plat::GetTickCount();
    void* handle = nullptr;
    const int hr = siblings_->view_open(image_file_.c_str(), &handle);
    if (hr != S_OK) {
      siblings_->view_end();
      return kViewFailed;
    }
    handle_ = handle;
    plat::cprintf("一時イメージファイルの展開時間 = %d", static_cast<int>(plat::GetTickCount() - start));
  }
  // The old result is dropped even when no result text is given. An image-only call therefore
  // leaves no result, while an image-less call leaves no handle open.
  siblings_->view_end();
  result_.reset();
  if (recog != nullptr && recog_size != 0) {
    const uint32_t start = plat::GetTickCount();
    CRcgResult* made = new (std::nothrow) CRcgResult();
    if (made == nullptr) return kNoMemory;
    result_.reset(made);
    short line = 0, column = 0;
    long code = 0;
    // A uint32_t thrown by Analyze is treated as out of memory. On any parse error result_ keeps
    // the object that failed, the message box shows the code with its line and column, and the
    // sinks are not updated.
    try {
      code = result_->Analyze(recog, &line, &column);
    } catch (uint32_t) {
      code = RR_ERR_MEMORY;
    }
    if (code != 0) {
      RRLIB_MessageBox(code, line, column);
      return kInvalidRequest;
    }
    plat::cprintf("認識結果展開時間 = %d\n", static_cast<int>(plat::GetTickCount() - start));
  }
  // Clients are told only after the image and the result were both set.
  siblings_->update_sinks();
  return kDone;
}

short RRManModel::GetPageStatus() {
  CRRPage* page = page0();
  if (page == nullptr) return kNoPage;
  return static_cast<short>(page->GetStatus());
}

// --- the result -------------------------------------------------------------
short RRManModel::GetRecogData(std::vector<char>& out, int32_t& size) {
  // size is both the caller's capacity on input and the byte count on output, and it is zeroed
  // when nothing is written. An input format other than 2 returns kDone with size 0.
  if (result_ == nullptr) {
    size = 0;
    return kNoPage;
  }
  if (result_->GetInputFormat() != 2) {
    size = 0;
    return kDone;
  }
  const uint32_t start = plat::GetTickCount();
  // A first guess at the text's length, so that writing rarely grows it.
  uint64_t estimate = 100;
  // A recognition field with n characters adds 435 + 135·(n−1): 10 characters add 1650 and none
  // adds 300. A mark field with m marks adds 450 + 150·(m−1), an image field 560, any other field
  // 300, and each page 15.
  for (int p = 0; p <= result_->m_pages.GetTail(); ++p) {
    CRRPage* page = result_->m_pages.GetAt(p);
    if (page == nullptr) continue;
    estimate += 15;
    for (int f = 0; f <= page->m_fields.GetTail(); ++f) {
      CRRField* field = page->m_fields.GetAt(f);
      if (field == nullptr) continue;
      switch (field->GetType2()) {
        case kRecog: estimate += 135 * (static_cast<int64_t>(field->GetChars()->GetTail() + 1) - 1) + 435; break;
        case kMark: estimate += 150 * (static_cast<int64_t>(field->GetMarks()->GetTail() + 1) - 1) + 450; break;
        case kImage: estimate += 560; break;
        default: estimate += 300; break;
      }
    }
  }
  std::string text;
  try {
    // The 64-bit estimate is capped at 0x10000000 before it is given to String.
    String written(static_cast<unsigned int>(std::min<uint64_t>(estimate, 0x10000000u)));
    if (result_->WriteString(&written) != 0) {
      size = 0;
      return kNoMemory;
    }
    // The length comes from String rather than from a terminator, so embedded NULs are kept.
    text.assign(static_cast<const char*>(written), written.GetLength());
  } catch (uint32_t) {
    size = 0;
    return kNoMemory;
  } catch (const std::bad_alloc&) {
    size = 0;
    return kNoMemory;
  }
  plat::cprintf("RRMan::GetRecogData()認識結果出力 = %d[ms]\n", static_cast<int>(plat::GetTickCount() - start));
  // size always becomes the needed count including the terminator, even when it is too small, so
  // the caller can retry with it. Example: 99 characters need 100 bytes.
  const int64_t needed = static_cast<int64_t>(text.size()) + 1;
  const int32_t have = size;
  size = static_cast<int32_t>(needed);
  if (have < needed) return kBufferTooSmall;
  out.assign(text.begin(), text.end());
  out.push_back('\0');
  return kDone;
}

short RRManModel::GetImageData(const std::string& field, std::vector<uint8_t>& out, int32_t& size) {
  // The capacity is read first and size is cleared at once, so every early error reports 0. With
  // an empty name the rectangle stays all zero; otherwise it is the field's box.
  const int32_t have = size;
  size = 0;
  if (handle_ == nullptr) return kNoImage;
  RECT rect{0, 0, 0, 0};
  if (!field.empty()) {
    if (result_ == nullptr || page0() == nullptr) return kNoPage;
    CRRField* f = find(field);
    if (f == nullptr) return kNoField;
    rect = field_rect(f);
  }
  std::string cut;
  if (new_temp_file(cut) != 0) return kCutFailed;
  short code = kDone;
  const uint32_t r = TIFFop_CutRect(image_file_.c_str(), cut.c_str(), &rect);
  // A cut result of 8 maps to kNoMemory and any other nonzero result to kCutFailed. The cut file
  // is deleted on every path once it exists.
  if (r != 0) {
    code = r == 8 ? kNoMemory : kCutFailed;
  } else {
    std::vector<uint8_t> bytes;
    const uint32_t error = plat::read_file(cut, bytes);
    if (error != 0) {
      code = kFileError;
    } else {
      size = static_cast<int32_t>(bytes.size());
      // As in GetRecogData, size reports the file's length even when the capacity is too small,
      // and out is left untouched then.
      if (static_cast<int64_t>(bytes.size()) > have) {
        code = kBufferTooSmall;
      } else {
        out = std::move(bytes);
      }
    }
  }
  (void)plat::delete_file(cut);
  return code;
}

short RRManModel::GetFieldText(const std::string& field, std::string& text) {
  if (page0() == nullptr) return kNoPage;
  CRRField* f = find(field);
  if (f == nullptr) return kNoField;
  // Only recognition fields carry text; mark and image fields give kInvalidRequest.
  if (f->GetType2() != kRecog) return kInvalidRequest;
  try {
    String t;
    f->GetText(&t);
    text.assign(static_cast<const char*>(t), t.GetLength());
  } catch (uint32_t) {
    return kNoMemory;
  }
  return kDone;
}

short RRManModel::SetFieldText(const std::string& field, const std::string& text) {
  if (page0() == nullptr) return kNoPage;
  CRRField* f = find(field);
  if (f == nullptr) return kNoField;
  if (f->GetType2() != kRecog) return kInvalidRequest;
  try {
    String current;
    f->GetText(&current);
    // ChangeString replaces count characters from position 0, which is the whole current text;
    // count is in characters, not bytes.
    const int count = count_chars(current);
    // Replacing nothing by nothing is no edit.
    if (count != 0 || !text.empty()) {
      if (f->ChangeString(0, count, text.c_str()) != 0) return kNoMemory;
    }
  } catch (uint32_t) {
    return kNoMemory;
  }
  siblings_->update_editor(kRecog, field);
  return kDone;
}

short RRManModel::GetFieldStatus(const std::string& field) {
  if (page0() == nullptr) return kNoPage;
  CRRField* f = find(field);
  if (f == nullptr) return kNoField;
  // The field's own status, with the reject bit added when any character or mark is rejected.
  unsigned short status = f->GetStatus();
  for (int i = 0; i <= f->GetChars()->GetTail(); ++i) {
    CRRChar* c = f->GetChars()->GetAt(i);
    if (c != nullptr && c->GetStatus() == RR_STATUS_REJECT) status |= RR_STATUS_REJECT;
  }
  for (int i = 0; i <= f->GetMarks()->GetTail(); ++i) {
    CRRMark* m = f->GetMarks()->GetAt(i);
    if (m != nullptr && m->GetStatus() == RR_STATUS_REJECT) status |= RR_STATUS_REJECT;
  }
  return static_cast<short>(status);
}

short RRManModel::SetFieldStatus(const std::string& field, short status) {
  if (page0() == nullptr) return kNoPage;
  CRRField* f = find(field);
  if (f == nullptr) return kNoField;
  // Bit 0 of status chooses reject (1, 3) or OK (0, 2) for every character and mark. The field
  // itself stores 0, 1, or 2 for both 2 and 3; so 3 rejects every element and stores 2.
  if (status < 0 || status > 3) return kInvalidRequest;
  const unsigned char element = (status & 1) != 0 ? RR_STATUS_REJECT : RR_STATUS_OK;
  const unsigned short whole = status == 0 ? 0 : status == 1 ? 1 : 2;
  for (int i = 0; i <= f->GetChars()->GetTail(); ++i) {
    if (CRRChar* c = f->GetChars()->GetAt(i)) c->PutStatus(element);
  }
  for (int i = 0; i <= f->GetMarks()->GetTail(); ++i) {
    if (CRRMark* m = f->GetMarks()->GetAt(i)) m->PutStatus(element);
  }
  f->PutStatus(whole);
  // Image fields have no editor to refresh.
  if (f->GetType2() == kRecog || f->GetType2() == kMark) siblings_->update_editor(f->GetType2(), field);
  return kDone;
}

short RRManModel::GetFormatName(std::string& name) {
  CRRPage* page = page0();
  if (page == nullptr) return kNoPage;
  const String* label = page->m_class.GetLabel();
  name = label != nullptr ? std::string(static_cast<const char*>(*label), label->GetLength()) : std::string();
  return kDone;
}

short RRManModel::GetNumberingID(std::string& numbering) {
  // With an open image the numbering is read from the image file rather than from the result. The
  // buffer is zero-filled and strnlen keeps the read inside its 32 bytes.
  if (handle_ != nullptr) {
    char buffer[32] = {};
    if (TIFFop_GetNumbering(image_file_.c_str(), buffer, sizeof buffer) != 0) {
      return kFileError;
    }
    numbering.assign(buffer, strnlen(buffer, sizeof buffer));
    return kDone;
  }
  CRRPage* page = page0();
  if (page == nullptr) return kNoPage;
  const String* n = page->GetNumbering();
  numbering = n != nullptr ? std::string(static_cast<const char*>(*n), n->GetLength()) : std::string();
  return kDone;
}

// The text is cut to 20 bytes, then written to the image file and to the page, each only when it
// exists; kNoPage comes only when neither exists. A failed file write leaves the page unchanged.
short RRManModel::SetNumberingID(const std::string& numbering) {
  const std::string kept = cut_numbering(numbering);
  CRRPage* page = page0();
  if (handle_ == nullptr && page == nullptr) return kNoPage;
  if (handle_ != nullptr) {
    if (TIFFop_SetNumbering(image_file_.c_str(), kept.c_str()) != 0) {
      return kFileError;
    }
  }
  if (page != nullptr) {
    try {
      page->PutNumbering(String(kept.c_str()));
    } catch (uint32_t) {
      return kNoMemory;
    }
  }
  return kDone;
}

short RRManModel::DeleteCandidate() {
  if (result_ == nullptr) return kNoPage;
  // Acts on the whole result, not only the first page.
  result_->DeleteCandidate();
  return kDone;
}

short RRManModel::LogicalCheck() {
  CRRPage* page = page0();
  if (page == nullptr) return kNoPage;
  // Field statuses are ORed and bit 0 is cleared at the end, so statuses 1 and 2 return 2. The
  // first failing check returns kCheckFailed, and fields checked before it stay checked. Editors
  // are refreshed only for recognition and mark fields whose returned status differs from the
  // status before the check.
  unsigned long all = 0;
  for (int i = 0; i <= page->m_fields.GetTail(); ++i) {
    CRRField* f = page->m_fields.GetAt(i);
    if (f == nullptr) continue;
    const unsigned short before = f->GetStatus();
    long status = 0;
    if (f->LogicalCheck(&status) != 0) return kCheckFailed;
    all |= static_cast<unsigned long>(status);
    if (static_cast<unsigned short>(status) != before && (f->GetType2() == kRecog || f->GetType2() == kMark)) {
      siblings_->update_editor(f->GetType2(), std::string(static_cast<const char*>(*f->GetName())));
    }
  }
  return static_cast<short>(all & ~1ul);
}

// --- the private service ----------------------------------------------------
int RRManModel::GetFieldResult(const std::string& name, CRRField** out) {
  plat::cprintf("RRMan::GetFieldResult() %s\n", name.c_str());
  *out = nullptr;
  // With no result the answer is S_OK with a null field; with a result, an unknown name gives
  // E_INVALIDARG.
  if (result_ == nullptr) return S_OK;
  *out = find(name);
  return *out != nullptr ? S_OK : E_INVALIDARG;
}

int RRManModel::GetFieldImage(const std::string& name, void** handle, RECT* rect) {
  plat::cprintf("RRMan : GetFieldImage() %s\n", name.c_str());
  *handle = nullptr;
  *rect = RECT{0, 0, 0, 0};
  CRRField* f = nullptr;
  // An empty name skips the field lookup. An open page image wins: its handle is returned with the
  // field's box, or all −1 for an empty name. Otherwise only an image field of image type 4 or 8
  // yields its own handle, with its box moved to the origin (width by height).
  if (!name.empty()) {
    if (result_ == nullptr) return S_OK;
    f = find(name);
    if (f == nullptr) {
      plat::cprintf("CRRMan::GetFieldImage,指定されたフィールドは存在しない\n");
      return E_INVALIDARG;
    }
  }
  if (handle_ != nullptr) {
    *handle = handle_;
    *rect = f != nullptr ? field_rect(f) : RECT{-1, -1, -1, -1};
    return S_OK;
  }
  if (f != nullptr && f->GetType2() == kImage && (f->GetImgType() == 4 || f->GetImgType() == 8)) {
    *handle = const_cast<void*>(f->GetIThandle());
    const RECT r = field_rect(f);
    *rect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
  }
  return S_OK;
}

int RRManModel::EnumFieldName(std::vector<std::string>& names) {
  plat::cprintf("RRMan : EnumFieldName() \n");
  // Names in field order; a missing page leaves the list empty with S_OK.
  names.clear();
  CRRPage* page = page0();
  if (page == nullptr) return S_OK;
  for (int i = 0; i <= page->m_fields.GetTail(); ++i) {
    if (CRRField* f = page->m_fields.GetAt(i)) names.emplace_back(static_cast<const char*>(*f->GetName()));
  }
  return S_OK;
}

int RRManModel::GetFieldRect(const std::string& name, RECT* rect) {
  plat::cprintf("RRMan : GetFieldRect() %s\n", name.c_str());
  *rect = RECT{0, 0, 0, 0};
  if (result_ == nullptr) return S_OK;
  CRRField* f = find(name);
  if (f == nullptr) return E_INVALIDARG;
  *rect = field_rect(f);
  return S_OK;
}

// The first field in page order whose box contains the point wins, and edges count as inside. No
// page gives S_OK with found false; a page with no hit gives E_FAIL.
int RRManModel::GetFieldNameByPoint(const POINT& point, std::string& name, bool& found) {
  plat::cprintf("RRMan : GetFieldNameByPoint()\n");
  found = false;
  name.clear();
  CRRPage* page = page0();
  if (page == nullptr) return S_OK;
  for (int i = 0; i <= page->m_fields.GetTail(); ++i) {
    CRRField* f = page->m_fields.GetAt(i);
    if (f == nullptr) continue;
    const RECT r = field_rect(f);
    if (point.x >= r.left && point.x <= r.right && point.y >= r.top && point.y <= r.bottom) {
      name = static_cast<const char*>(*f->GetName());
      found = true;
      return S_OK;
    }
  }
  return E_FAIL;
}

int RRManModel::SelectNextField(int mask, const std::string& name) {
  CRRPage* page = page0();
  if (page == nullptr) return S_OK;
  const int last = page->m_fields.GetTail();
  // If several fields share the name, k ends on the last of them. The method returns S_OK whether
  // or not any sibling took the focus.
  int k = -1;
  for (int i = 0; i <= last; ++i) {
    CRRField* f = page->m_fields.GetAt(i);
    if (f != nullptr && std::strcmp(*f->GetName(), name.c_str()) == 0) k = i;
  }
  // After k to the last, then from the first through k itself; with no
  // such name, every field from the first.
  for (int step = 0; step <= last; ++step) {
    // Example: with 5 fields and k = 2, i runs 3, 4, 0, 1, 2; with k = −1 it runs 0 to 4.
    const int i = (k + 1 + step) % (last + 1);
    CRRField* f = page->m_fields.GetAt(i);
    if (f == nullptr) continue;
    // A field qualifies when its status shares a bit with mask, and the shared bits are what the
    // sibling receives.
    const int bits = mask & f->GetStatus();
    if (bits == 0) continue;
    const int hr = siblings_->hand_focus(std::string(static_cast<const char*>(*f->GetName())), bits);
    if (hr == S_OK) return hr;
  }
  return S_OK;
}

int RRManModel::GetCharRects(const std::string& name, std::vector<RECT>& rects) {
  plat::cprintf("RRMan : GetCharRects() %s\n", name.c_str());
  rects.clear();
  // Rectangles in element order, for characters or for marks. Other field types give an empty
  // list, and an allocation failure clears any partial list.
  if (result_ == nullptr) return S_OK;
  CRRField* f = find(name);
  if (f == nullptr) return E_INVALIDARG;
  try {
    XY2 xy{};
    if (f->GetType2() == kRecog) {
      for (int i = 0; i <= f->GetChars()->GetTail(); ++i) {
        if (CRRChar* c = f->GetChars()->GetAt(i)) {
          c->GetXy2(&xy);
          rects.push_back(RECT{xy.l, xy.u, xy.r, xy.d});
        }
      }
    } else if (f->GetType2() == kMark) {
      for (int i = 0; i <= f->GetMarks()->GetTail(); ++i) {
        if (CRRMark* m = f->GetMarks()->GetAt(i)) {
          m->GetXy2(&xy);
          rects.push_back(RECT{xy.l, xy.u, xy.r, xy.d});
        }
      }
    }
  } catch (const std::bad_alloc&) {
    rects.clear();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace resultdesk
