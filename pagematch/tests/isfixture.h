// Image-search fixtures: the text-only form and the application form with
// their filled pages, feature blocks and dictionaries (made once per form
// and resolution), the section TRW_mkisdic makes from the same inputs, and
// the reference marks an editor would give for a form's base marks.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "pagematch/isrch/src/isplace.h"
#include "pagematch/isrch/src/isrch.h"
#include "pagematch/reform/mkstage.h"
#include "pagematch/tests/matchfixture.h"
#include "pagematch/tests/mkfixture.h"
#include "testkit/formgen.h"

namespace pmtest {

enum class IsKind { text, text_marks, text_discs, app };

struct IsForm {
  testkit::AppForm form;
  testkit::FormCanvas filled;
  std::unique_ptr<MadeDict> made;
  std::vector<uint8_t> blob;
  // The section TRW_mkisdic makes from the inputs dictionary making gives it.
  TRW_ISDIC native{};
  TRW_STATUS native_status = 0;
  TRW_WINLIST* windows = nullptr;

  IsForm(testkit::AppForm f, uint32_t seed) : form(std::move(f)), filled(testkit::fill_application_form(form, seed)) {}
  IsForm(const IsForm&) = delete;
  IsForm& operator=(const IsForm&) = delete;
  ~IsForm() {
    trw::isdic_free(&native);
    std::free(windows);
  }
  int dpi() const { return form.canvas.dpi(); }
};

// The editor's reference marks for a form's three base marks (top left,
// top right, bottom left).
inline TRW_REFMARKS refmarks_of(const testkit::AppForm& f) {
  const testkit::FormBox& m0 = f.marks[0];
  const testkit::FormBox& m2 = f.marks[1];
  const testkit::FormBox& m1 = f.marks[2];
  TRW_REFMARKS r{};
  r.mark_width = m0.x2 - m0.x1 + 1;
  r.mark_height = m0.y2 - m0.y1 + 1;
  r.mark_x = m0.x1;
  r.mark_y = m0.y1;
  r.dist_lr = m2.x1 - m0.x2 - 1;
  r.dist_tb = m1.y1 - m0.y2 - 1;
  return r;
}

inline const IsForm& is_form(IsKind kind, int dpi) {
  static std::map<std::pair<int, int>, std::unique_ptr<IsForm>> made;
  std::unique_ptr<IsForm>& slot = made[{static_cast<int>(kind), dpi}];
  if (slot) return *slot;
  testkit::AppForm f = kind == IsKind::app          ? testkit::application_form(dpi)
                       : kind == IsKind::text_marks ? testkit::text_form(dpi, testkit::TextFormVariant::base_marks)
                       : kind == IsKind::text_discs ? testkit::text_form(dpi, testkit::TextFormVariant::discs)
                                                    : testkit::text_form(dpi);
  slot = std::make_unique<IsForm>(std::move(f), 7);
  IsForm& s = *slot;
  s.made = std::make_unique<MadeDict>(s.form.canvas, s.form.fields);
  if (TRW_FAILED(s.made->make_features())) return s;
  TRW_REFMARKS marks{};
  const bool with_marks = kind == IsKind::text_marks || kind == IsKind::app;
  if (with_marks) marks = refmarks_of(s.form);
  s.made->make_dict(with_marks ? &marks : nullptr);
  if (s.made->blob.p) {
    const auto* b = static_cast<const uint8_t*>(s.made->blob.p);
    s.blob.assign(b, b + s.made->blob_size());
  }
  const FTR_WORK* ftr = s.made->features.ftr();
  if (trw::mkdic_select_windows(ftr, &s.made->list, &s.made->param, &s.windows) == 0 && s.windows)
    s.native_status = trw::TRW_mkisdic(&ftr->image_a, &s.native, ftr->classes, ftr->cols, ftr->rows, s.windows,
                                       &s.made->param);
  return s;
}

// A scan of a form's filled page.
inline testkit::Scan is_scan(const IsForm& f, const ScanCase& k) { return scan_of(f.filled, k); }

}  // namespace pmtest
