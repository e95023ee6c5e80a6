// The result management control's model, in plain C++ without Qt: the
// page (result tree, page-image file and display handle) and every
// operation of RRMan on it, with its result codes. The widget CRRMan turns
// automation calls into these, converting texts to Shift-JIS first; what
// the model needs of its siblings (the temporary image view, the editors)
// it asks through RRManSiblings.
//
// Texts in and out are Shift-JIS. Methods answer the control's retcode.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OCX/RRLIB/RcgResult.h"

namespace resultdesk {

// Result codes.
inline constexpr short kDone = 0;
inline constexpr short kInvalidRequest = 5;
inline constexpr short kNoMemory = 7;
inline constexpr short kCutFailed = 57;
inline constexpr short kImageWriteFailed = 61;
inline constexpr short kNoPage = 1025;
inline constexpr short kNoImage = 1026;
inline constexpr short kBufferTooSmall = 1027;
inline constexpr short kNoField = 1028;
inline constexpr short kCheckFailed = 1029;
inline constexpr short kViewFailed = 1030;
inline constexpr short kFileError = 1031;

// What the model needs of the sibling controls.
class RRManSiblings {
 public:
  virtual ~RRManSiblings() = default;
  // Makes a temporary, unsited image view; 0 or its failure.
  virtual int view_begin() = 0;
  virtual int view_open(const char* path, void** handle) = 0;
  virtual int view_close(void* handle) = 0;
  virtual void view_end() = 0;
  // Tells the first editor of `kind` (1 RECOG: a CharEdit, 2 MARK: a
  // MarkEdit) whose FieldName is `field` to refresh.
  virtual void update_editor(int kind, const std::string& field) = 0;
  // Hands the focus to the first CharEdit, else MarkEdit, of `field`: its
  // TakeFocus result, or 1 when the field has no editor.
  virtual int hand_focus(const std::string& field, int bits) = 0;
  // Every advised sibling refreshes.
  virtual void update_sinks() = 0;
};

class RRManModel {
 public:
  explicit RRManModel(RRManSiblings* siblings);
  ~RRManModel();
  RRManModel(const RRManModel&) = delete;
  RRManModel& operator=(const RRManModel&) = delete;

  // Closes the held handle through a temporary view and deletes the
  // page-image file (the control's destruction).
  void Release();

  short SetPage(const uint8_t* image, size_t image_size, const char* recog, size_t recog_size, short mode);
  short GetPageStatus();
  // `size` is the caller's buffer size in and the size needed out; `out`
  // receives the text with its NUL when it fits.
  short GetRecogData(std::vector<char>& out, int32_t& size);
  short GetImageData(const std::string& field, std::vector<uint8_t>& out, int32_t& size);
  short GetFieldText(const std::string& field, std::string& text);
  short SetFieldText(const std::string& field, const std::string& text);
  short GetFieldStatus(const std::string& field);
  short SetFieldStatus(const std::string& field, short status);
  short GetFormatName(std::string& name);
  short GetNumberingID(std::string& numbering);
  short SetNumberingID(const std::string& numbering);
  short DeleteCandidate();
  short LogicalCheck();

  // The private service (HRESULTs).
  int GetFieldResult(const std::string& name, CRRField** out);
  int GetFieldImage(const std::string& name, void** handle, RECT* rect);
  // The names in field order.
  int EnumFieldName(std::vector<std::string>& names);
  int GetFieldRect(const std::string& name, RECT* rect);
  int GetFieldNameByPoint(const POINT& point, std::string& name, bool& found);
  int SelectNextField(int mask, const std::string& name);
  int GetCharRects(const std::string& name, std::vector<RECT>& rects);

  // For tests and the widget.
  bool has_result() const { return result_ != nullptr; }
  bool has_image() const { return handle_ != nullptr; }
  const std::string& image_file() const { return image_file_; }
  CRcgResult* result() { return result_.get(); }

  // At most 20 bytes of a numbering identifier, never half a character.
  static std::string cut_numbering(const std::string& numbering);
  // The field's rectangle as a RECT.
  static RECT field_rect(const CRRField* field);

 private:
  CRRPage* page0() const;
  CRRField* find(const std::string& name) const;
  short write_image_file(const uint8_t* image, size_t size);

  RRManSiblings* siblings_;
  std::unique_ptr<CRcgResult> result_;
  std::string image_file_;
  void* handle_ = nullptr;
};

}  // namespace resultdesk
