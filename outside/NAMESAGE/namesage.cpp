// NAMESAGE's entry: the name list, loaded once per load of the library,
// and the name matcher.
#include "outside/NAMESAGE/namesage.h"

#include <type_traits>

#include "outside/NAMESAGE/name_list.h"
#include "outside/NAMESAGE/name_match.h"
#include "outside/NAMESAGE/sagekit.h"

namespace {

std::mutex g_lock;
std::unique_ptr<sage::NameList> g_list;  // null until an open has read it
bool g_opened = false;

sage::Answer open_list(unsigned char*) {
  return sage::load_once(g_list, g_lock, "NAMESAGE", "namesage.lst", sage::read_name_list);
}

sage::Answer process(unsigned char* blk, sage::WorkBuffer& work) {
  const uint8_t mode = blk[sage::block::kNameMode];
  if (mode > 2) return {sage::kFailed, sage::kWordBadArgument};
  return {sage::correct_name(*g_list, static_cast<sage::NameMode>(mode), work), 0};
}

const sage::Steps g_steps{sage::kCommandProcess, open_list, nullptr, process};

}  // namespace

// Callers bind the entry by name as SAGE_PROC: the two must stay one type.
static_assert(std::is_same_v<decltype(&aprknam), SAGE_PROC>);

extern "C" int32_t aprknam(unsigned char* block, unsigned char* work, unsigned char*) {
  return sage::run_entry(block, work, g_steps, g_opened);
}
