// ADDRSAGE's entry: the postal list, loaded once per load of the library,
// and the address matcher.
#include "outside/ADDRSAGE/addrsage.h"

#include <type_traits>

#include "outside/ADDRSAGE/addr_match.h"
#include "outside/ADDRSAGE/postal_list.h"
#include "outside/NAMESAGE/sagekit.h"

namespace {

std::mutex g_lock;
std::unique_ptr<sage::PostalList> g_list;  // null until an open has read it
bool g_opened = false;

sage::Answer open_list(unsigned char*) {
  return sage::load_once(g_list, g_lock, "ADDRSAGE", "addrsage.lst", sage::read_postal_list);
}

sage::Answer process(unsigned char* blk, sage::WorkBuffer& work) {
  return {sage::correct_address(*g_list, blk + sage::block::kPostalCode, work), 0};
}

const sage::Steps g_steps{sage::kCommandProcessAddress, open_list, nullptr, process};

}  // namespace

// Callers bind the entry by name as SAGE_PROC: the two must stay one type.
static_assert(std::is_same_v<decltype(&aprkadr), SAGE_PROC>);

extern "C" int32_t aprkadr(unsigned char* block, unsigned char* work, unsigned char*) {
  return sage::run_entry(block, work, g_steps, g_opened);
}
