// A packed definition file of any bytes, split into temporary definition
// and dictionary files and the definitions checked as SetFormat checks
// them: nothing is trusted before it is checked, at most the file's count
// of records is written, and every file written is listed and deleted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OCX/CharRecog/deffiles.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    const std::string f = plat::state_folder() + "/packed-fuzz";
    (void)plat::make_dirs(f);
    return f;
  }();
  const std::string path = folder + "/input.kpf";
  if (plat::write_file_atomic(path, data, size, false) != 0) return 0;
  readpanel::PackedFile packed;
  if (packed.OpenPackedFile(path) != 0) return 0;
  uint32_t count = 0;
  if (packed.Count(count) != 0) return 0;
  std::vector<std::string> definitions, dictionaries;
  const uint32_t error = packed.SplitPackedFile(folder, definitions, dictionaries);
  packed.ClosePackedFile();
  if (definitions.size() > count || dictionaries.size() > definitions.size()) __builtin_trap();
  if (error == 0 && dictionaries.size() != count) __builtin_trap();
  (void)readpanel::CheckDefinitionFiles(definitions);
  readpanel::DeleteTemporaryDefinitions(definitions, dictionaries);
  return 0;
}
