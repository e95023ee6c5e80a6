// PERSONSAGE's entry: the list that each open names, and the name matcher
// it shares with NAMESAGE.
#include "outside/PERSONSAGE/personsage.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

#include "outside/NAMESAGE/name_list.h"
#include "outside/NAMESAGE/name_match.h"
#include "outside/NAMESAGE/sagekit.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace {

std::unique_ptr<sage::NameList> g_list;  // the list of the open group
bool g_opened = false;

sage::Answer open_list(unsigned char* blk) {
  g_list.reset();
  const char* text = reinterpret_cast<const char*>(blk + sage::block::kDictPath);
  const size_t room = sage::block::kPersonalSize - sage::block::kDictPath;
  const size_t length = strnlen(text, room);
  if (length == room) return sage::failure(plat::kErrorBadPathname);
  if (length == 0) return sage::failure(plat::kErrorFileNotFound);
  std::string path;
  if (const uint32_t e = plat::resolve_path(std::string_view(text, length), path)) return sage::failure(e);
  auto list = std::make_unique<sage::NameList>();
  if (const uint32_t e = sage::read_name_list(path, *list)) return sage::failure(e);
  g_list = std::move(list);
  return {};
}

void close_list() { g_list.reset(); }

sage::Answer process(unsigned char*, sage::WorkBuffer& work) {
  return {sage::correct_name(*g_list, sage::NameMode::kEither, work), 0};
}

const sage::Steps g_steps{sage::kCommandProcess, open_list, close_list, process};

}  // namespace

// Callers bind the entry by name as SAGE_PROC: the two must stay one type.
static_assert(std::is_same_v<decltype(&aprkper), SAGE_PROC>);

extern "C" int32_t aprkper(unsigned char* block, unsigned char* work, unsigned char*) {
  return sage::run_entry(block, work, g_steps, g_opened);
}
