// Fuzz target: the install-list parser and the member checks.
//
// The input is read as an install list (every directive and member line),
// then as a member file of every row of the member table, and as a bare
// payload of every content form. None of them may read past the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace glyphcore;
  // Exact-size copy, so any read past the end is caught.
  const std::vector<uint8_t> copy(data, data + size);
  const uint8_t* p = copy.empty() ? nullptr : copy.data();

  const InstallList list = ipl_parse(p, copy.size());
  size_t names = 0;
  for (const IplMember& m : list.members) names += dic_find_member(m.name) != nullptr;
  std::string value;
  for (const char* word : {"Key", "Title", "Open Flag", "Member"})
    (void)ipl_find_value(p, copy.size(), word, value);

  for (const DicMemberRow& row : dic_member_table()) (void)dic_validate_member(row, p, copy.size());
  for (DicContent c : {DicContent::Any, DicContent::CodeTable, DicContent::ClassTable,
                       DicContent::ClassRecords, DicContent::BayesAnk, DicContent::BayesKanji,
                       DicContent::Printed, DicContent::BayesParams, DicContent::BarCodes,
                       DicContent::ParamDirectory, DicContent::Patterns, DicContent::WordList,
                       DicContent::KanjiParams})
    (void)dic_validate_payload(c, p, copy.size());
  return names > 1000000 ? 1 : 0;
}
