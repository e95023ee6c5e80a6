// Dictionary-making fixtures: the blank forms as matcher images, their
// field lists, the feature block and the dictionary blob made from them,
// each released with the fixture.
#pragma once
#include <cstdint>
#include <vector>

#include "pagematch/reform/ftrpass.h"
#include "pagematch/tests/linefixture.h"
#include "pagematch/trw.h"
#include "platform/memory.h"
#include "testkit/formgen.h"

namespace pmtest {

// A virtual-memory block released with the holder.
struct VmBlock {
  void* p = nullptr;
  VmBlock() = default;
  VmBlock(const VmBlock&) = delete;
  VmBlock& operator=(const VmBlock&) = delete;
  ~VmBlock() { vm_free(p); }
  void** out() {
    vm_free(p);
    p = nullptr;
    return &p;
  }
  const FTR_WORK* ftr() const { return trw::ftr_block_record(p); }
};

inline std::vector<TRW_FLDRECT> field_rects(const std::vector<testkit::FormField>& fields) {
  std::vector<TRW_FLDRECT> out;
  for (const testkit::FormField& f : fields)
    out.push_back(TRW_FLDRECT{f.box.x1, f.box.y1, f.box.x2, f.box.y2, static_cast<uint8_t>(f.kind), {0, 0, 0}});
  return out;
}

// The application form at 200 dpi, made once.
inline const testkit::AppForm& app_form(int dpi) {
  if (dpi == 400) {
    static const testkit::AppForm f = testkit::application_form(400);
    return f;
  }
  return app_form_200();
}

// A form's feature block and dictionary, made with the default parameters.
struct MadeDict {
  PageImage img;
  TRW_PARAM param = default_param();
  std::vector<TRW_FLDRECT> rects;
  TRW_FLDRECT_LIST list{};
  VmBlock features, blob;
  TRW_STATUS ftr_status = 0, dict_status = 0;

  explicit MadeDict(const testkit::FormCanvas& c, const std::vector<testkit::FormField>& fields)
      : img(PageImage::of(c)), rects(field_rects(fields)) {
    list = TRW_FLDRECT_LIST{static_cast<uint32_t>(rects.size()), rects.empty() ? nullptr : rects.data()};
  }
  TRW_STATUS make_features() { return ftr_status = trw_makeftr(&img.rec, features.out(), &param); }
  TRW_STATUS make_dict(TRW_REFMARKS* marks = nullptr) {
    return dict_status = trw_makedict2(&img.rec, features.p, &list, marks, blob.out(), &param);
  }
  uint32_t blob_size() const { return blob.p ? plat::get_le32(static_cast<const uint8_t*>(blob.p) + 12) + 16 : 0; }
};

}  // namespace pmtest
