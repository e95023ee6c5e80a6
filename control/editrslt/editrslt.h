// The result writer of a page's result object (module EditRslt): turns the
// outcome of one page's recognition into the tagged result document
// (OPALITH-PAGE 02.10, Shift-JIS) and writes it to the caller's file; the
// same writer without results writes a form's empty template.
//
// It works in two phases: one field record per field of the form is built in
// memory first (running each field's post-check through PROOFRULE), and
// only then is the document written. The document goes to a temporary file
// in the target's folder that replaces the target only when the whole
// document is written, so an older result survives every failure.
//
//   EditRslt               the writer
//   RsltFld                one field's record
//   PostChecks             PROOFRULE's three entries as the writer calls them
//   set_*_for_test         seams of the post-check library, the writes and
//                          the waits between write attempts
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/APIs/pgctx.h"
#include "control/common/cnvimgadr.h"
#include "control/mark/fldmrkrslt.h"
#include "control/moji/fldmojrslt.h"
#include "outside/PROOFRULE/proofrule.h"
#include "platform/files.h"
#include "templex/tbformat.h"

namespace pgctl {

// Writer modes: results and post-checks, the empty template, the form named
// by the caller.
inline constexpr uint32_t kWriteResults = 1;
inline constexpr uint32_t kWriteTemplate = 2;
inline constexpr uint32_t kWriteAssumed = 4;

// Type codes of a field record.
inline constexpr uint32_t kTypeRecog = 0x10000;
inline constexpr uint32_t kTypeMark = 0x20000;
inline constexpr uint32_t kTypeImage = 0x40000;

// One field of the document, ready to write.
struct RsltFld {
  std::string name;     // emptied when merged into a knowledge link
  std::string option;
  std::string content;  // the character or mark elements
  std::string source;   // SRC of an image field of attribute 1
  uint32_t seq = 0;
  uint32_t type = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  TRW_POINT corner[4] = {};  // top-left, top-right, bottom-left, bottom-right
  const String* check = nullptr;  // borrowed from the definition
  int32_t check_status = 1;
  uint32_t id_flag = 0;
  uint16_t status = 0;  // 0 OK, 1 REJECT, 2 LOGERR
  uint16_t mark_count = 0;
  int32_t dcv_key = 0;
  const String* dcv_ident = nullptr;  // borrowed; null when empty

  // Maps (field type, attribute) to the type code: 0x0172000D for a pair
  // without an element form.
  uint32_t SetType(uint16_t field_type, uint16_t attr);
  // 0x0174000D for a status above 2.
  uint32_t SetStatus(uint16_t s);
  // The box used when the field is united with a link's representative.
  CNV_RECT Box() const;
};

// PROOFRULE's entries as the writer calls them; bound by name
// ("PROOFRULE.DLL") at the first use. Members are null when the library or
// an entry is missing.
struct PostChecks {
  PFN_PPR_init init = nullptr;
  PFN_PPR_eval eval = nullptr;
  PFN_PPR_end end = nullptr;
};

class EditRslt {
 public:
  // The form, the mark part, the character part and the code kind must be
  // given, and the code kind must be 1 (JIS8) or 32 (Shift-JIS): else
  // Failure 0x01610057. `page` is the working page positions are held
  // inside (null for the template). Reads ProductCode.
  EditRslt(CTBFMT_HEAD* form, FldMrkRslt* marks, FldMojRslt* chars, const TRW_POSGRID* grid,
           const EDGE_POSREC* edge, const CImage* page, uint32_t code_kind);
  EditRslt(const EditRslt&) = delete;
  EditRslt& operator=(const EditRslt&) = delete;
  ~EditRslt();

  // Prepares the field records, runs the post-checks (mode bit 0) and
  // writes the document to `path`. 1, or 0 with the last code:
  //   0x01620057          no path
  //   0xE1622281          the folder does not exist (nothing written)
  //   0xE1622280          the target cannot be written (it keeps its bytes)
  //   0x01620000 + error  another refusal of the file
  //   0x016A000D          a knowledge link of a type other than 1, 2, 4
  //   0xC16B0070, 0x016B0000 + error, with 0x01690000 or 0x016A0000 or-ed
  //                       in for a field or link line: a write failed
  // plus the preparation codes (0x0162000D, 0x0172000D, 0x01630057,
  // 0x01640032, 0xE1652290) and the coordinate conversion's. Whatever
  // fails, a file of that name keeps its bytes. Running out of memory
  // raises Failure{8}.
  int Write(const char* path, uint32_t mode);

  // The field describer handed to PROOFRULE (context: the writer).
  static long FieldCallback(void* writer, char* name, PPR_RCGFLD* field);

  // The records by sequence number (tests).
  const RsltFld* Record(uint32_t seq) const;

 private:
  int prepare(CTBFMT_FIELD& field, RsltFld& rec);
  int prepare_recog(CTBFMT_FIELD& field, RsltFld& rec);
  int prepare_mark(CTBFMT_FIELD& field, RsltFld& rec);
  int prepare_image(CTBFMT_FIELD& field, RsltFld& rec);
  int field_box(const CTBFMT_FIELD& field, RsltFld& rec);
  void char_element(const FLDRSLT_REC& r, const CTBFMT_CAT& cats, std::string& out) const;
  void mark_element(const TRW_MRKRECT& e, const CTBFMT_RECT& rect, std::string& out) const;
  void template_elements(std::string& out) const;
  void merge_links();
  int write_document(plat::AtomicFile& file);
  std::string field_text(const RsltFld& rec) const;
  std::string link_line(const CTBFMT_AI& ai) const;
  std::string mark_text(const String& markon) const;
  bool linked_kanji(const CTBFMT_FIELD& field) const;
  RsltFld* record_of_number(uint32_t no) const;
  long describe(const char* name, PPR_RCGFLD* field) const;

  CTBFMT_HEAD* form_;
  FldMrkRslt* marks_;
  FldMojRslt* chars_;
  const TRW_POSGRID* grid_;
  const EDGE_POSREC* edge_;
  const CImage* page_;
  uint32_t code_kind_;
  int32_t index_ = 0;
  uint32_t mode_ = 0;
  int mark_form_ = 1;  // 2: marks as MARK elements
  uint32_t koho_ = 0;
  std::vector<std::unique_ptr<RsltFld>> slots_;
  int32_t high_ = -1;
  std::string blank_;
};

// Replaces the bound PROOFRULE entries (null restores the library's).
void set_post_checks_for_test(const PostChecks* entries);
// Writes of the document's chunks go through `write` (null restores the
// file's own); the waits between attempts through `wait`.
using ChunkWriter = uint32_t (*)(plat::AtomicFile& file, const void* data, size_t size);
void set_chunk_writer_for_test(ChunkWriter write);
void set_write_wait_for_test(void (*wait)(uint32_t ms));

}  // namespace pgctl
