// The restricted-vocabulary recogniser's core (static `classread_core`,
// internal): the entry road and what it checks, the dictionary lookup, the
// usable-character tests, the table of the recognition library's entries
// it calls, the postal-code service's binding, the dictionary list, and the
// seams of the two recognisers.
//
// Index
//   codes        kind flags, dictionary kinds, entry flags, trace codes
//   parameters   RegPara, regpara_from
//   dictionaries DicImage, find_dictionary, dic_stated_size
//   context      context_usable
//   characters   usable_for_address, usable_for_name
//   GLYPHCORE    GlyphcoreCalls, glyphcore_calls, set_glyphcore_calls
//   QUAYSIDE     QuaysideBinding, bind_quayside, unbind_quayside
//   recognisers  Call, recognise_name, recognise_address
//   entry        Blocks, dynamic_entry, end_text_blocks
//   list         dic_list, kDicListSize
#pragma once
#include <cstddef>
#include <cstdint>

#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/handoff.h"
#include "outside/QUAYSIDE/quayside.h"
#include "platform/module.h"
#include "recog/KanjiFP/common/freeknj.h"

namespace classread {

// Kind flags of the block: given name and surname; the address kinds.
inline constexpr uint32_t kKindName = 0x300;
inline constexpr uint32_t kKindAddress = 0x3F0C00;

// Dictionary kinds, big-endian at bytes 2-3 of each image.
inline constexpr uint16_t kDicAddress = 0xDC02;
inline constexpr uint16_t kDicName = 0xDC03;
inline constexpr uint16_t kDicPostal = 0xDC82;

// Entry flags: why the entry itself answered.
inline constexpr uint32_t kFlagKinds = 0x01;
inline constexpr uint32_t kFlagContext = 0x10;
inline constexpr uint32_t kFlagNoName = 0x11;
inline constexpr uint32_t kFlagNoAddress = 0x12;
// The entry's final trace: OR-ed with the entry flags.
inline constexpr uint32_t kTraceNegative = 0xE1018100u;
inline constexpr uint32_t kTracePositive = 0xA1018200u;

// ---------------------------------------------------------------------------
// RegPara as the call reads it: the 13 words of the exported block.
// ---------------------------------------------------------------------------
struct RegPara {
  int16_t word[13];
};
inline constexpr size_t kRegParaSize = 26;
// Word numbers.
inline constexpr int kAddressDustWidth = 0, kAddressDustHeight = 1;
inline constexpr int kNameDustWidth = 2, kNameDustHeight = 3;
inline constexpr int kSurnameByChar = 4, kGivenNameByChar = 5;
inline constexpr int kCheckPostal = 6, kNameOwnFirst = 7;
inline constexpr int kMaskOverride = 8;
// The 26 little-endian bytes of the block.
RegPara regpara_from(const uint8_t* block);

// ---------------------------------------------------------------------------
// Dictionaries.
// ---------------------------------------------------------------------------
struct DicImage {
  const uint8_t* data = nullptr;
  uint32_t size = 0;  // the mapped size
  explicit operator bool() const { return data != nullptr; }
};
// The first of DYNAMIC0 .. DYNAMIC6 whose kind is `kind`, when the context
// is open; none otherwise. An image too short to state its kind is passed
// over.
DicImage find_dictionary(const DIC_LIST* dic, uint16_t kind);
// Bytes 4-7 of an image, big-endian: the size it states; 0 when the image
// is too short to hold them.
uint32_t dic_stated_size(const DicImage& image);

// The block's context check: its parameter area, and an open context with
// both class indexes and its parameter area.
bool context_usable(const HKANJI_DYNAMIC_BLOCK& block);

// ---------------------------------------------------------------------------
// Usable-character tests: 0 or less takes part in matching (-1 an empty box
// whose expected code is known), 1 is skipped (dust, or an empty box).
// ---------------------------------------------------------------------------
int usable_for_address(const HKANJI_CHAR& record, const RegPara& para);
int usable_for_name(const HKANJI_CHAR& record, const RegPara& para);

// ---------------------------------------------------------------------------
// The recognition library's entries, called through one table so that tests
// can script the candidates.
// ---------------------------------------------------------------------------
struct GlyphcoreCalls {
  uint32_t (*compare)(const float* features, const uint16_t* codes, DIC_LIST* context, uint32_t wanted,
                      CCB_CAND* out, uint32_t mask);
  uint32_t (*compare_ext)(const float* features, const uint16_t* codes, DIC_LIST* context, uint32_t count,
                          CCB_CAND* out, uint16_t code, const FLDFMT* field, uint32_t mask);
  int (*change_mark)(HKANJI_DYNAMIC_BLOCK* block, HKANJI_CHAR* record, uint16_t code);
};
// The table in force: the recognition library's own unless a test set one.
const GlyphcoreCalls& glyphcore_calls();
// Null restores the recognition library's own. Tests only.
void set_glyphcore_calls(const GlyphcoreCalls* calls);

// ---------------------------------------------------------------------------
// The postal-code service around one address call.
// ---------------------------------------------------------------------------
struct QuaysideBinding {
  bool available = false;
  plat::Module module = nullptr;
  DicImage postal;
  ZipToAddressPathFn zip_to_path = nullptr;
  AddressPathToAddressFn path_to_address = nullptr;
  AddressPathToZipFn path_to_zip = nullptr;
};
// Loads the service and looks up its entries. It is available only with
// the library, the postal-code dictionary and all three entries, and when
// both images state a size within their mappings. A failed load or look-up
// offers the Windows error to the ring and leaves the service off.
QuaysideBinding bind_quayside(const DIC_LIST* dic, const DicImage& address, HKANJI_RING* ring);
// Frees the library if it was loaded.
void unbind_quayside(QuaysideBinding& binding);

// ---------------------------------------------------------------------------
// The recognisers. Each answers as the entry does (0 read, 1 not handled,
// negative error) and records its own trace codes.
// ---------------------------------------------------------------------------
struct Call {
  HKANJI_DYNAMIC_BLOCK& block;
  const RegPara& para;
  HKANJI_RING& ring;
  // The exported text blocks, each ended by two zero bytes.
  const char* groups;        // RegDic0
  const char* classes;       // RegDic1
  const char* patterns;      // RegDic2
};
int32_t recognise_name(const Call& call, const DicImage& names);
int32_t recognise_address(const Call& call, const DicImage& addresses, const QuaysideBinding& quayside);

// ---------------------------------------------------------------------------
// The entry.
// ---------------------------------------------------------------------------
struct Blocks {
  uint8_t* regpara;  // 26 bytes
  char* dic0;
  size_t dic0_size;
  char* dic1;
  size_t dic1_size;
  char* dic2;
  size_t dic2_size;
};
// Sets the last two bytes of each text block to 0, so that a text filled
// from the registry always ends.
void end_text_blocks(const Blocks& blocks);
// Vesk_HKanji_Dynamic over the given blocks.
int32_t dynamic_entry(HKANJI_DYNAMIC_BLOCK* block, const Blocks& blocks);

// Vesk_HKanji_Dynamic_Dic_List.
inline constexpr size_t kDicListSize = 781;
char* dic_list(char* list);

}  // namespace classread
