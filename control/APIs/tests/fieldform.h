// A page of drawn fields (the field driver's page generator) turned into a
// form definition whose reading rectangles are the fields' rectangles, and
// the page library's two result parts over it, for the reading test and
// the benchmark.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/tests/fieldpage.h"
#include "control/APIs/tests/pgtest.h"
#include "control/moji/fldmojrslt.h"
#include "templex/tbformat.h"

namespace pgtest {

// The definition text (Shift-JIS, CR LF) of `page`: field i is named
// "F<i>" and has the attribute, rectangle type, columns and categories of
// the page's record; `marks` adds mark fields of one check box each.
// `noise` gives field i's noise size in 0.1 mm where it holds an entry
// other than -1 (else the definition's default applies).
std::string field_form_text(const gctest::FieldPage& page, const std::vector<gctest::PageField>& fields,
                            const std::vector<int>& noise = {});

using pgtest::ZeroTemplates;

// A form read from its text; null with `why` when the text is refused.
std::unique_ptr<CTBFMT_HEAD> form_from_text(const std::string& text, std::string& why);

}  // namespace pgtest
