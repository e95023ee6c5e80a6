// The page library's inside: the growable slot tables, the state of one open
// library (PGCTL_CONTEXT), the thin interface through which it reaches the
// recognition library and the sheet matcher, and the steps the exports share.
#pragma once
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/fldfmt.h"
#include "Edge_Extract/src/rimfind.h"
#include "common/VeskShare/VeskString.h"
#include "control/APIs/pgctl.h"
#include "control/common/cnvimgadr.h"
#include "control/image/cimage.h"
#include "outside/MARKSENSE/marksense.h"
#include "outside/PREPIXEL/prepixel.h"
#include "pagematch/trw.h"
#include "platform/named_objects.h"
#include "templex/tbformat.h"

namespace pgctl {

// A growable table of owned pointers: capacity, highest used index (-1 when
// empty) and the area. Reading above the highest index gives null; storing
// at or beyond the capacity grows the area to that index plus 256 entries.
template <class T>
class SlotTable {
 public:
  // Throws std::bad_alloc when the first area cannot be made.
  explicit SlotTable(uint32_t initial) : area_(initial) {}
  ~SlotTable() { DestroyAll(); }
  SlotTable(const SlotTable&) = delete;
  SlotTable& operator=(const SlotTable&) = delete;

  int32_t High() const { return high_; }
  size_t Capacity() const { return area_.size(); }
  T* Get(int32_t i) const {
    return i >= 0 && i <= high_ ? area_[static_cast<size_t>(i)].get() : nullptr;
  }
  // Stores `p` (taking it over) at `i`; false, with `p` not taken, when the
  // area cannot grow.
  bool Put(int32_t i, std::unique_ptr<T>& p) {
    if (i < 0) return false;
    if (static_cast<size_t>(i) >= area_.size()) {
      try {
        area_.resize(static_cast<size_t>(i) + 256);
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    area_[static_cast<size_t>(i)] = std::move(p);
    if (i > high_) high_ = i;
    return true;
  }
  // Destroys the element, stores null and lowers the highest index past
  // trailing nulls.
  void Erase(int32_t i) {
    if (i < 0 || i > high_) return;
    area_[static_cast<size_t>(i)].reset();
    while (high_ >= 0 && !area_[static_cast<size_t>(high_)]) --high_;
  }
  void DestroyAll() {
    for (int32_t i = high_; i >= 0; --i) area_[static_cast<size_t>(i)].reset();
    high_ = -1;
  }

 private:
  std::vector<std::unique_ptr<T>> area_;
  int32_t high_ = -1;
};

// A form slot's mapping of its restored matching dictionary in named shared
// memory (alignment fills it in; closing it ends this library's use).
struct DictMapping {
  plat::SharedMemory memory;
};

// The recognition library and the sheet matcher as the page library uses
// them; tests put a recording double in their place.
class Engines {
 public:
  virtual ~Engines() = default;
  virtual DIC_LIST* GetAreaOfDicList() = 0;
  virtual uint32_t Open(DIC_LIST* context) = 0;
  virtual uint32_t Close(DIC_LIST* context) = 0;
  virtual void FreeAreaOfDicList(DIC_LIST* context) = 0;
  virtual TRW_STATUS LoadParam(TRW_PARAM* param) = 0;

  // The matcher's and the edge library's entries used by alignment and
  // coordinate conversion. They forward to the real libraries unless a
  // double overrides them.
  virtual TRW_STATUS RestrDict(const void* blob, TRW_DICT** dict);
  virtual TRW_STATUS DicAddrPatch(TRW_DICT* dict);
  // Whether the matcher has its match step (looked up by name once per
  // process); Match2 is only called when it has.
  virtual bool HasMatch();
  virtual TRW_STATUS Match2(TRW_IMAGE* page, TRW_DICT* dict, TRW_REFMARKS* marks, TRW_PARAM* param,
                            TRW_IMAGE** corrected, TRW_POSGRID** grid);
  virtual TRW_STATUS GetPos(const TRW_POSGRID* grid, const TRW_POINT* form, TRW_POINT* page);
  virtual int EdgeExtract(EDGE_REQ* request);

  // The outside pre-processing and mark libraries, loaded by name at their
  // first use ("PREPIXEL.DLL", "MARKSENSE.DLL"). A library that cannot be
  // loaded answers -1 (pre-processing) or 0xC152007E (marks).
  virtual int ImgFvlcut(TRW_IMAGE* image, IPP_BOX* box);
  virtual int ImgSmooth(TRW_IMAGE* image, IPP_BOX* box, IPP_SMOOTH* block);
  virtual int ImgNoisecut(TRW_IMAGE* image, IPP_BOX* box, int32_t x_size, int32_t y_size);
  // The field recognition driver: field_rcg_cntl(fields, dic, null,
  // buffer, size, null).
  virtual uint32_t FieldRcgCntl(FLDFMT** fields, DIC_LIST* dic, void* buffer, uint32_t size);
  virtual TRW_STATUS ChkOvrMrks(const TRW_IMAGE* current, const TRW_IMAGE* work, TRW_MRKINFO** list,
                                const TRW_PARAM* param, int32_t pagemark_form);
};
Engines& engines();
// Null restores the real libraries.
void set_engines_for_test(Engines* e);

// The number of base field format kinds and the size of one template.
inline constexpr uint32_t kFldKinds = 5;
inline constexpr uint32_t kFldFmtSize = 256;

}  // namespace pgctl

// The state of one open library.
struct PGCTL_CONTEXT {
  PGCTL_CONTEXT() = default;
  PGCTL_CONTEXT(const PGCTL_CONTEXT&) = delete;
  PGCTL_CONTEXT& operator=(const PGCTL_CONTEXT&) = delete;

  pgctl::SlotTable<String> dict_paths{260};
  pgctl::SlotTable<pgctl::DictMapping> dict_mappings{64};
  uint32_t open_mappings = 0;
  pgctl::SlotTable<String> form_paths{260};
  pgctl::SlotTable<CTBFMT_HEAD> forms{64};
  String layout_path{260u};
  std::unique_ptr<pgctl::DictMapping> layout_mapping;  // the layout dictionary's shared memory
  DIC_LIST* dic_list = nullptr;
  char image_path[260] = {};
  char source_name[64] = {};
  uint32_t page_flags = 0;
  std::unique_ptr<CImage> page;
  std::unique_ptr<CImage> work_page;
  void* position_grid = nullptr;
  TRW_PARAM trw_param{};
  EDGE_POSREC edge_record{};
  bool has_edge_record = false;  // edge detection filled edge_record
  uint32_t allocated_block = 0;
  uint8_t* fmt_base[pgctl::kFldKinds] = {};
  uint32_t fmt_count[pgctl::kFldKinds] = {};
  TRW_REFMARKS refmarks{};

  ~PGCTL_CONTEXT();
};

// Page flags.
inline constexpr uint32_t kPageSet = 1;       // set by Q4vaSetPage
inline constexpr uint32_t kPageFromFile = 2;  // opened by Q4vaOpenPage
inline constexpr uint32_t kPageWriteBack = 4; // turned or cleared by alignment: written back at close

namespace pgctl {

// Forms (forms.cpp).
// Opens one form into the lowest free slot (returned through `slot` first):
// 1, or 0 with the last code and a trace record.
int open_one_form(PGCTL_CONTEXT* ctx, const char* path, int partial, int32_t* slot);
void close_one_slot(PGCTL_CONTEXT* ctx, int32_t slot);
// Reads a partially read form in full: closes its slot and opens its path
// again; the new slot (the lowest free one) through `slot`. 1 or 0.
int expand_partial_form(PGCTL_CONTEXT* ctx, int32_t* slot);
// The error list path of a definition path, and its matching dictionary
// path (empty when the form has none).
std::string error_list_path(const char* path);
std::string dictionary_path(const char* path, const CTBFMT_HEAD& form);
// Base field formats: read when the context is built (raises 0xC0000008),
// released with it.
void read_base_formats(PGCTL_CONTEXT* ctx);
void release_base_formats(PGCTL_CONTEXT* ctx);

// Marks the current page as turned or cleared by alignment: a page from a
// file is then written back over its file when it is closed (pages.cpp).
void mark_page_for_write_back(PGCTL_CONTEXT* ctx);

// The library's message seam (messages.cpp): a lookup that fails as a
// resource load would (for tests of the fixed texts); 0 restores.
void set_message_lookup_failure_for_test(uint32_t windows_error);

}  // namespace pgctl
