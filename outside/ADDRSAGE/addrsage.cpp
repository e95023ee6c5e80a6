// ADDRSAGE's entry: the postal list, loaded once per load of the library,
// and the address matcher.
#include "outside/ADDRSAGE/addrsage.h"

#include <memory>
#include <mutex>

#include "outside/ADDRSAGE/addr_match.h"
#include "outside/ADDRSAGE/postal_list.h"
#include "outside/NAMESAGE/sagekit.h"

namespace {

std::mutex g_lock;
std::unique_ptr<sage::PostalList> g_list;  // null until an open has read it
bool g_opened = false;

sage::Answer open_list(unsigned char*) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_list) return {};
  std::string path;
  if (const uint32_t e = sage::list_path("ADDRSAGE", "addrsage.lst", path)) return sage::failure(e);
  auto list = std::make_unique<sage::PostalList>();
  if (const uint32_t e = sage::read_postal_list(path, *list)) return sage::failure(e);
  g_list = std::move(list);
  return {};
}

sage::Answer process(unsigned char* blk, sage::WorkBuffer& work) {
  return {sage::correct_address(*g_list, blk + sage::block::kPostalCode, work), 0};
}

const sage::Steps g_steps{sage::kCommandProcessAddress, open_list, nullptr, process};

}  // namespace

extern "C" int32_t aprkadr(unsigned char* block, unsigned char* work, unsigned char*) {
  return sage::run_entry(block, work, g_steps, g_opened);
}
