// The sheet matcher as the editor sees it, and the file steps of a save.
//
// Both are thin interfaces over the real calls so that tests can put a
// recording matcher behind the positioning dictionary, and inject failures
// into the writes and renames of a save (a read-only folder does not fail
// for a process running as root).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pagematch/trw.h"

namespace sheetwright {

class ImageControl;

class PositioningMatcher {
 public:
  virtual ~PositioningMatcher() = default;
  virtual TRW_STATUS LoadParam(TRW_PARAM* param) { return trw_loadparam(param); }
  virtual TRW_STATUS MakeFeatures(TRW_IMAGE* image, void** features, TRW_PARAM* param) {
    return trw_makeftr(image, features, param);
  }
  virtual TRW_STATUS MakeDictionary(TRW_IMAGE* image, void* features, TRW_FLDRECT_LIST* fields,
                                    TRW_REFMARKS* marks, void** blob, TRW_PARAM* param) {
    return trw_makedict2(image, features, fields, marks, blob, param);
  }
  virtual TRW_STATUS RestoreDictionary(const void* blob, TRW_DICT** dictionary) {
    return trw_restrdict2(blob, dictionary);
  }
  virtual void Message(uint32_t code, char* buffer, uint32_t size) { Get_trw_Message(code, buffer, size); }
};

// The matcher the shipped editor uses.
PositioningMatcher& SystemMatcher();

// The matcher's record of the control's work copy.
TRW_IMAGE WorkImageRecord(const ImageControl& control);

class CSheetwrightView;
// The field list of the positioning dictionary: the anchors, then the used
// reading areas of every field. 0 after a reported failure that ends the
// program.
int BuildPositioningList(CSheetwrightView& view, std::vector<TRW_FLDRECT>& list);

class FileSteps {
 public:
  virtual ~FileSteps() = default;
  // Creates or truncates `path` and writes `size` bytes; 0, or a Win32
  // number when the file cannot be opened, a write is short or the close
  // fails.
  virtual uint32_t WriteWholeFile(const std::string& path, const void* data, size_t size);
  // Deletes a file; 0 also when there was none.
  virtual uint32_t DeleteFileIfAny(const std::string& path);
  // Renames `from` over `to` in one step; 0 or a Win32 number, with the
  // system's errno in `*error` when given.
  virtual uint32_t RenameOver(const std::string& from, const std::string& to, int* error = nullptr);
  // Writes the control's image to `path` in its own format; 0, or the
  // control's result (-6 when the image-file library failed, its status
  // word then on the control).
  virtual uint32_t SaveImage(ImageControl& image, const std::string& path);
};

// The file steps the shipped editor uses.
FileSteps& SystemFileSteps();

// A stored dictionary's length, header included, from its first 16 bytes.
uint64_t StoredDictionaryLength(const uint8_t* header);

// The field list of a stored dictionary's `size` bytes, restored through
// `matcher`: 0; kStoredDictShort when the bytes are fewer than the header
// says (the matcher never sees them); kStoredDictRefused when the matcher
// refused them, its code in `*matcher_code`.
inline constexpr uint32_t kStoredDictShort = 1;
inline constexpr uint32_t kStoredDictRefused = 2;
uint32_t RestoreStoredEntries(PositioningMatcher& matcher, const uint8_t* data, size_t size,
                              std::vector<TRW_FLDRECT>& out, TRW_STATUS* matcher_code = nullptr);

}  // namespace sheetwright
