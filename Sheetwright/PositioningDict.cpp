// The positioning features and dictionary: the matcher's parameters and the
// feature block made at start, the anchor patterns and ignore areas read
// back from the dictionary file, and the dictionary made at save.
//
// Index
//   SystemMatcher, SystemFileSteps   the shipped calls behind the interfaces
//   LoadPositioningFeatures          trw_loadparam, trw_makeftr (location 1940)
//   BuildPositioningList             the field list handed to trw_makedict2
//   WritePositioningDictionary       the dictionary or its placeholder (1941)
//   RestorePositioningDictionary     frames from the stored list (1942)
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Sheetwright/Positioning.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/errreport.h"
#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/errtext.h"
#include "platform/memory.h"

namespace sheetwright {

namespace {

constexpr uint32_t kLocFeatures = 1940;
constexpr uint32_t kLocWrite = 1941;
constexpr uint32_t kLocRestore = 1942;
constexpr uint32_t kErrDictWrite = 0xE0002C05u;
constexpr uint32_t kErrDictRead = 0xE0002C02u;
constexpr uint32_t kErrInternalCD2 = 0xE0002CD2u;
constexpr uint32_t kMatcherMask = 0xF000FFFFu;
constexpr char kPlaceholder[] = "SKL FILE DUMMY DATA!!";
constexpr size_t kPlaceholderSize = sizeof kPlaceholder - 1;  // 21, no terminator

constexpr const char* kHintAnchors = "\n\n帳票に不具合な点が無ければ、ｱﾝｶｰﾊﾟﾀｰﾝを手動で設定してみてください。";
constexpr const char* kHintFewAnchors = "\n\n帳票認識時にｴﾗｰが発生する場合は、ｱﾝｶｰﾊﾟﾀｰﾝを手動で設定してみてください。";

// Sheet matching is not used when the form has a sheet record whose two
// methods both lack bit 0.
bool NoSheetMatching(const CTBFMT_HEAD& head) {
  const CTBFMT_FSHT* fsht = head.head_Get_fshtcp();
  return fsht && !(fsht->fsht_Get_idrcg() & 1) && !(fsht->fsht_Get_pagercg() & 1);
}

void ReportMatcher(PositioningMatcher& matcher, uint32_t code, uint16_t step, uint32_t location,
                   const char* hint = nullptr) {
  char text[4096] = {};
  matcher.Message(code, text, sizeof text);
  std::string message = text;
  if (hint) message += hint;
  g_ErrBlock.code = code;
  g_ErrBlock.subcode = step;
  ReportError(code, location, &g_ErrBlock, 8, message.c_str());
}

void ReportPath(uint32_t code, uint16_t step, uint32_t location, const std::string& path,
                const std::string& reason) {
  ReportFileReason(code, location, path, reason);
  g_ErrBlock.code = code;
  g_ErrBlock.subcode = step;
  PutErrDetailText(g_ErrBlock, 0, path.c_str(), 32);
  ReportError(code, location, &g_ErrBlock, 40);
}

void ReportCount(uint32_t code, uint16_t step, uint32_t location, uint32_t value) {
  g_ErrBlock.code = code;
  g_ErrBlock.subcode = step;
  PutErrDetail32(g_ErrBlock, 0, value);
  ReportError(code, location, &g_ErrBlock, 24);
}

uint8_t KindOfFieldFrame(uint32_t type, bool ident) {
  switch (type) {
    case FT_HANK:
    case FT_HJPN: return ident ? 8 : 1;
    case FT_TANK:
    case FT_TJPN: return ident ? 8 : 5;
    case FT_MARK: return 2;
    case FT_IMAG: return 3;
    case FT_PREPRINT: return 6;
    case FT_POSMARK: return 7;
    case FT_IGNORE: return 4;
    default: return 1;
  }
}

}  // namespace

PositioningMatcher& SystemMatcher() {
  static PositioningMatcher matcher;
  return matcher;
}

uint32_t FileSteps::WriteWholeFile(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return plat::win32_from_errno(errno);
  const size_t wrote = size ? std::fwrite(data, 1, size, f) : 0;
  const int err = errno;
  const bool closed = std::fclose(f) == 0;
  if (wrote != size) return plat::win32_from_errno(err ? err : EIO);
  if (!closed) return plat::win32_from_errno(errno ? errno : EIO);
  return 0;
}

uint32_t FileSteps::DeleteFileIfAny(const std::string& path) {
  if (std::remove(path.c_str()) == 0 || errno == ENOENT) return 0;
  return plat::win32_from_errno(errno);
}

uint32_t FileSteps::RenameOver(const std::string& from, const std::string& to, int* error) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return 0;
  if (error) *error = errno;
  return plat::win32_from_errno(errno);
}

FileSteps& SystemFileSteps() {
  static FileSteps steps;
  return steps;
}

TRW_IMAGE WorkImageRecord(const ImageControl& control) {
  TRW_IMAGE image{};
  image.bits = control.GetWorkBits();
  image.width = control.GetWorkSize().cx;
  image.height = control.GetWorkSize().cy;
  image.bytes = static_cast<int32_t>(control.GetWorkLineBytes());
  image.xdpi = control.GetDpiX();
  image.ydpi = control.GetDpiY();
  return image;
}

void CSheetwrightView::LoadPositioningFeatures() {
  m_pMatcher->LoadParam(&m_TrwParam);
  if (m_pFeatures) {
    vm_free(m_pFeatures);
    m_pFeatures = nullptr;
  }
  TRW_IMAGE image = WorkImageRecord(m_Image);
  const TRW_STATUS rc = m_pMatcher->MakeFeatures(&image, &m_pFeatures, &m_TrwParam);
  if (rc == 0) return;
  const uint32_t masked = rc & kMatcherMask;
  ReportMatcher(*m_pMatcher, rc, 2, kLocFeatures, masked == 0xA0002580u ? kHintAnchors : nullptr);
  if (masked != 0xA0002580u && masked != 0xA0002581u && masked != 0xA0002583u) RequestExit(0xFFFFFFFFu);
}

int BuildPositioningList(CSheetwrightView& v, std::vector<TRW_FLDRECT>& list) {
  list.clear();
  for (const auto& p : v.m_PosFrameList) {
    uint8_t kind;
    switch (p->m_nType) {
      case FT_PREPRINT: kind = 6; break;
      case FT_POSMARK: kind = 7; break;
      case FT_IGNORE: kind = 4; break;
      default: continue;
    }
    TRW_FLDRECT e{};  // the spare bytes stay zero: the same form gives the same file
    e.left = p->m_rcDots.left;
    e.top = p->m_rcDots.top;
    e.right = p->m_rcDots.right;
    e.bottom = p->m_rcDots.bottom;
    e.kind = kind;
    list.push_back(e);
  }
  for (const auto& area : v.m_ReadAreaList) {
    if (area->m_nUsedBy == 0) continue;
    for (const auto& field : v.m_FieldList) {
      if (field->m_nNo != area->m_nUsedBy) continue;
      CTBFMT_FIELD* f = v.m_Head.head_field_searchNO(field->m_nNo);
      if (!f) {
        ReportCount(kErrInternalCD2, 3, kLocWrite, field->m_nNo);
        RequestExit(0xFFFFFFFFu);
        return 0;
      }
      if (!f->fld_Get_dcvfcp()) f->fld_dcvf_creat();
      const bool ident = (f->fld_Get_id() & 1) || f->fld_Get_dcvfcp()->dcvf_Get_identlen() != 0;
      TRW_FLDRECT e{};
      e.left = area->m_rcDots.left;
      e.top = area->m_rcDots.top;
      e.right = area->m_rcDots.right;
      e.bottom = area->m_rcDots.bottom;
      e.kind = KindOfFieldFrame(field->m_nType, ident);
      if ((area->m_nPpElm & 1) == 0) e.kind |= 0x80;
      list.push_back(e);
    }
  }
  return 1;
}

int CSheetwrightView::WritePositioningDictionary(const std::string& path) {
  // A form that does not use sheet matching keeps a placeholder.
  if (NoSheetMatching(m_Head)) {
    if (m_pFileSteps->WriteWholeFile(path, kPlaceholder, kPlaceholderSize) != 0) {
      ReportPath(kErrDictWrite, 1, kLocWrite, path, "the positioning dictionary cannot be written");
      return 0;
    }
    return 1;
  }
  // The fields and anchors the dictionary describes.
  std::vector<TRW_FLDRECT> entries;
  if (BuildPositioningList(*this, entries) == 0) return 0;
  TRW_FLDRECT_LIST list{static_cast<uint32_t>(entries.size()), entries.empty() ? nullptr : entries.data()};
  // The matcher makes the dictionary; too few anchors is only a warning
  // when it still made one.
  TRW_IMAGE image = WorkImageRecord(m_Image);
  void* blob = nullptr;
  TRW_REFMARKS* marks = m_RefMarks.mark_width != 0 ? &m_RefMarks : nullptr;
  const TRW_STATUS rc = m_pMatcher->MakeDictionary(&image, m_pFeatures, &list, marks, &blob, &m_TrwParam);
  if (rc != 0) {
    const uint32_t masked = rc & kMatcherMask;
    const char* hint = masked == 0xA0002582u ? kHintFewAnchors : masked == 0xE0002420u ? kHintAnchors : nullptr;
    ReportMatcher(*m_pMatcher, rc, 4, kLocWrite, hint);
    if (masked != 0xA0002582u || !blob) {
      vm_free(blob);
      return 0;
    }
  }
  // The file is the blob exactly; a short write would leave a truncated
  // temporary that the save renames over the good dictionary.
  const size_t size = static_cast<size_t>(plat::get_le32(static_cast<const uint8_t*>(blob) + 12)) + 16;
  const uint32_t wrote = m_pFileSteps->WriteWholeFile(path, blob, size);
  // The blob is the matcher's, freed whatever the write did.
  vm_free(blob);
  if (wrote != 0) {
    ReportPath(kErrDictWrite, 5, kLocWrite, path, "the positioning dictionary cannot be written: " + plat::error_message(wrote));
    return 0;
  }
  return 1;
}

void CSheetwrightView::RestorePositioningDictionary() {
  // Only an existing definition that uses sheet matching has one.
  if (NoSheetMatching(m_Head) || m_app.m_bExisting == 0) return;
  const std::string& path = m_app.m_pszDictName;
  auto end = [] { RequestExit(0xFFFFFFFFu); };
  // The file's size is checked against its header before anything is
  // allocated: a short file, or the placeholder read by mistake, is a file
  // that cannot be read.
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    ReportPath(kErrDictRead, 1, kLocRestore, path, FileReadReason(path, "the file cannot be opened"));
    return end();
  }
  struct stat st {};
  uint8_t header[16] = {};
  const bool sized = fstat(fileno(f), &st) == 0 && st.st_size >= 16 && std::fread(header, 1, 16, f) == 16;
  const uint64_t length = StoredDictionaryLength(header);
  if (!sized || static_cast<uint64_t>(st.st_size) < length) {
    std::fclose(f);
    ReportPath(kErrDictRead, 1, kLocRestore, path,
               FileReadReason(path, "not a positioning dictionary: shorter than its header says (a form aligned by sheet matching needs the dictionary the editor saved with it)"));
    return end();
  }
  std::vector<uint8_t> buffer;
  try {
    buffer.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    std::fclose(f);
    ReportCount(kErrNoMemory, 2, kLocRestore, static_cast<uint32_t>(length));
    return end();
  }
  std::memcpy(buffer.data(), header, 16);
  const bool read = std::fread(buffer.data() + 16, 1, buffer.size() - 16, f) == buffer.size() - 16;
  std::fclose(f);
  if (!read) {
    ReportPath(kErrDictRead, 1, kLocRestore, path, "the positioning dictionary cannot be read to its end");
    return end();
  }
  // Anchors and ignore areas come back as frames; fields come
  // from the definition and base marks from its extraction record.
  std::vector<TRW_FLDRECT> entries;
  TRW_STATUS rc = 0;
  if (RestoreStoredEntries(*m_pMatcher, buffer.data(), buffer.size(), entries, &rc) != 0) {
    ReportMatcher(*m_pMatcher, rc, 3, kLocRestore);
    return end();
  }
  buffer.clear();
  for (const TRW_FLDRECT& e : entries) {
    uint32_t type;
    switch (e.kind & 0x1F) {
      case 4: type = FT_IGNORE; break;
      case 6: type = FT_PREPRINT; break;
      case 7: type = FT_POSMARK; break;
      default: continue;
    }
    m_nCurType = type;
    CFrameRec* area = AddFrame(0, "", 0, 0, 0, e.left, e.top, e.right, e.bottom, FL_READAREA, 0, 0, 0);
    if (!area) {
      ReportError(kErrNoMemory, kLocRestore, nullptr, 0);
      return end();
    }
    area->m_bSelected = 0;
    CFrameRec* frame = AddFrame(0, "", 0, 0, 0, e.left, e.top, e.right, e.bottom, FL_POSITION, 0, 0, 0);
    if (!frame) {
      ReportError(kErrNoMemory, kLocRestore, nullptr, 0);
      return end();
    }
    frame->m_bSelected = 0;
    frame->m_nPpElm = 0;
  }
}

}  // namespace sheetwright
