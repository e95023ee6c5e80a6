// The dropout passes against restored dictionaries under libFuzzer: any
// bytes as a positioning dictionary file, restored under the restore's
// length contract (the length word is cut to the input, as a caller that
// checked the file's size does). Every dictionary the restore accepts that
// has mesh nodes gets the identity mesh (each node at its own form
// position) and its frame lines, field regions and line-free image are
// erased from a small fixed page. The frame-line table and the regions of a
// restored dictionary are outside data: a fault here is a read outside them
// or a write outside the page.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pagematch/fuzz/smallpage.h"
#include "pagematch/reform/dropout.h"
#include "pagematch/reform/trwparam.h"
#include "pagematch/trw.h"
#include "platform/bytes.h"
#include "platform/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const pmfuzz::SmallPage page;
  if (size < 16 || size > UINT32_MAX) return 0;
  std::vector<uint8_t> blob(data, data + size);
  if (static_cast<uint64_t>(plat::get_le32(&blob[12])) + 16 > size)
    plat::put_le32(&blob[12], static_cast<uint32_t>(size - 16));
  TRW_DICT* dict = nullptr;
  if (trw_restrdict(blob.data(), &dict) != 0) return 0;
  const TrwDictView v(dict);
  // A match rejects a mesh without nodes before its dropout passes.
  if (v.coarse_map() != 0 && v.coarse_entries() != 0 && v.coarse_cols() > 0 && v.coarse_rows() > 0) {
    TRW_MESH mesh;
    mesh.cols = v.coarse_cols();
    mesh.rows = v.coarse_rows();
    std::vector<MESH_NODE> nodes(static_cast<size_t>(mesh.cols) * static_cast<size_t>(mesh.rows));
    for (int32_t r = 0; r < mesh.rows; ++r)
      for (int32_t c = 0; c < mesh.cols; ++c)
        nodes[static_cast<size_t>(r) * mesh.cols + c] =
            MESH_NODE{static_cast<int16_t>(8 * c), static_cast<int16_t>(8 * r), 0, 0, MESH_PLACED};
    mesh.nodes = nodes.data();
    mesh.ref = v.native(v.coarse_form());
    mesh.content = v.native(v.coarse_lineless());
    std::vector<uint8_t> src = page.bits, out = page.bits;
    TRW_IMAGE rec = pmfuzz::SmallPage::record(src);
    TRW_IMAGE drop = pmfuzz::SmallPage::record(out);
    TRW_PARAM param{};
    trw::param_defaults(&param);
    const uint32_t st = trw::run_dropout_passes(dict, mesh, &rec, &drop, &param);
    if (st == 0) {
      // The passes only erase.
      for (size_t i = 0; i < out.size(); ++i)
        if (out[i] & ~src[i]) __builtin_trap();
    }
    if (src != page.bits) __builtin_trap();
  }
  vm_free(dict);
  return 0;
}
