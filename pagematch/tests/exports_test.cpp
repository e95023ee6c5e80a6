// The shared library exports its interface under the names callers look up.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/memory.h"
#include "platform/module.h"
#include "testkit/golden.h"
#include "pagematch/trw.h"

namespace {

TEST(Exports, InterfaceNamesLoadByName) {
  // The built library has to be on disk; without it the assertion stops the test and reports the
  // folder searched.
  plat::Module m = plat::load_library("PAGEMATCH.dll");
  ASSERT_NE(m, nullptr) << "libpagematch.so not found in " << plat::library_folder();
  const char* names[] = {"trw_loadparam", "TRW_loadparam", "Get_trw_Message", "Get_TRW_Message",
                         "TRW_setallers", "TRW_image_rot90", "TRW_ImgRedOr", "TRW_edge_horz",
                         "TRW_edge_vert", "TRW_edge_all", "TRW_filter", "TRW_smooth", "TRW_noisecut_xy",
                         "trw_restrdict", "trw_restrdict2", "TRW_restrdict", "TRW_restrdict2",
                         "trw_dic_addrpatch", "TRW_addrpatch", "trw_getpos", "TRW_getpos"};
  // Every name in the list, in each spelling given, must resolve; the stream names the one that
  // fails.
  for (const char* n : names) EXPECT_NE(plat::get_proc(m, n), nullptr) << n;

  // The library's own message function gives the same bytes as the objects.
  using GetMessage = int32_t (*)(uint32_t, char*, uint32_t);
  auto get = reinterpret_cast<GetMessage>(plat::get_proc(m, "Get_TRW_Message"));
  ASSERT_NE(get, nullptr);
  char a[128], b[128];
  // The same message id goes through the library and through the linked-in function; both must
  // return 1 and fill identical text.
  EXPECT_EQ(get(0xE2862441, a, sizeof a), 1);
  EXPECT_EQ(Get_trw_Message(0xE2862441, b, sizeof b), 1);
  EXPECT_STREQ(a, b);

  // The library's restore gives the same block as the objects'.
  using Restore = TRW_STATUS (*)(const void*, TRW_DICT**);
  auto restore = reinterpret_cast<Restore>(plat::get_proc(m, "TRW_restrdict2"));
  ASSERT_NE(restore, nullptr);
  const std::vector<uint8_t> blob = testkit::read_bytes("golden/dict_small.bin");
  ASSERT_FALSE(blob.empty());
  TRW_DICT* lib = nullptr;
  TRW_DICT* own = nullptr;
  // The golden blob is restored twice, once through the library and once through the linked
  // objects; the sizes must agree, and the two blocks must match byte for byte over the size the
  // linked copy reports.
  ASSERT_EQ(restore(blob.data(), &lib), 0u);
  ASSERT_EQ(trw_restrdict(blob.data(), &own), 0u);
  const uint32_t size = TrwDictView(own).total_size();
  EXPECT_EQ(TrwDictView(lib).total_size(), size);
  EXPECT_EQ(std::memcmp(lib, own, size), 0);
  // Both blocks are released with vm_free, and the library is unloaded last.
  vm_free(lib);
  vm_free(own);
  plat::free_library(m);
}

}  // namespace
