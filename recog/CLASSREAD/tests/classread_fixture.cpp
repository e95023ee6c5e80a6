// The recogniser's test fixtures (classread_fixture.h).
#include "recog/CLASSREAD/tests/classread_fixture.h"

#include <cstdio>
#include <cstring>

#include "Moji_Recog/src/dicfile.h"

namespace crtest {
namespace {

// Stand-ins for the class indexes and the parameter area: the entry only
// checks that the context holds them.
const CMP_CODETBL* g_index[256] = {};
// Shared by every Context and every Block built over one, so a block's k3 and its context's k3
// point at the same area unless a test nulls one of them.
uint8_t g_k3[128] = {};

}  // namespace

// Zero-fills `size` bytes, then copies the eight-byte head only as far as `size` reaches;
// image(kind, 6, 6) keeps the kind and just the top two bytes of the stated size. The stated size
// is written as given even when it differs from `size`, so tests can build images that claim more
// than they hold.
std::vector<uint8_t> image(uint16_t kind, uint32_t size, uint32_t stated) {
  std::vector<uint8_t> out(size, 0);
  const uint8_t head[8] = {0,
                           0,
                           static_cast<uint8_t>(kind >> 8),
                           static_cast<uint8_t>(kind),
                           static_cast<uint8_t>(stated >> 24),
                           static_cast<uint8_t>(stated >> 16),
                           static_cast<uint8_t>(stated >> 8),
                           static_cast<uint8_t>(stated)};
  std::memcpy(out.data(), head, size < 8 ? size : 8);
  return out;
}

// Only the first seven images are placed: image i goes both to dynamic slot i and to map slot
// kDicSlots - 7 + i. An empty image leaves both slots value-initialised, which is how a test
// leaves a gap in slot order. flags = 1 is the open state that tests clear to 0 for a closed
// context.
Context::Context(std::vector<std::vector<uint8_t>> dynamic) : dic(new DIC_LIST{}), images(std::move(dynamic)) {
  dic->flags = 1;
  dic->a4_index = g_index;
  dic->k2_index = g_index;
  dic->k3 = g_k3;
  for (size_t i = 0; i < images.size() && i < 7; ++i) {
    if (images[i].empty()) continue;
    dic->dynamic[i] = images[i].data();
    dic->map[glyphcore::kDicSlots - 7 + i].view = images[i].data();
    dic->map[glyphcore::kDicSlots - 7 + i].size = static_cast<uint32_t>(images[i].size());
  }
}

// Work and trace start filled with 0xCD so tests can see which bytes the entry cleared; k3 is
// copied from the context at construction, so later changes to the context's k3 do not reach the
// block.
Block::Block(DIC_LIST* dic, uint32_t kinds) : work(kHKanjiWorkSize, 0xCD), trace(kHKanjiTraceSize, 0xCD), postal(3) {
  block.categories = kinds;
  block.dic = dic;
  block.k3 = dic != nullptr ? dic->k3 : nullptr;
  block.work = work.data();
  block.work_size = static_cast<uint32_t>(work.size());
  block.trace = trace.data();
  block.trace_size = static_cast<uint32_t>(trace.size());
}

// Each trace record is eight bytes with the code in bytes 4-7 in host order; reading stops at the
// first zero code.
std::vector<uint32_t> Block::codes() const {
  std::vector<uint32_t> out;
  for (size_t at = 0; at + 8 <= trace.size(); at += 8) {
    uint32_t code;
    std::memcpy(&code, trace.data() + at + 4, 4);
    if (code == 0) break;
    out.push_back(code);
  }
  return out;
}

// Formats as 0x followed by eight upper-case hex digits, for example 0xA1018200, so failure
// messages show whole codes and masks.
std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

}  // namespace crtest
