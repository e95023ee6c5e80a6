// INKKANJI stand-in: the product's printed-kanji recogniser (libinkkanji.so,
// bound by the recognition library as "INKKANJI.dll").
//
// The field driver hands its control entry the batch's NULL-terminated list
// of field records. The stand-in reads every printed-kanji field of it (the
// driver's own test, judge_typeknj_field with strict 1; every other record
// is left as it is) with the recognition library's kanji features and
// comparison against a dictionary of its own:
//  - The characters' boxes. A field with character boxes (cut flags without
//    0x0004) is divided into its positions' equal cells; a free field is cut
//    by the projection of its text line into characters, at most its
//    positions: gaps between inked columns are the places a cut may fall,
//    and of the ways to join the pieces into characters no wider than
//    about one and a quarter line heights, the one whose characters the
//    dictionary reads best is chosen (each character's distance less the
//    member's cell offset, summed), so that the strokes of one kanji stay
//    together while two half-width characters come apart.
//  - Each character is normalised and measured as the library measures a
//    kanji (tagen_img_cut, get_ftr_hkanji with the member's projection),
//    compared with the member's classes that share a category bit with the
//    field (Vesk_MjRcg_HFreeKanji_Compare), and decided by the library's
//    plain decision (tagen_ccb_decide): raw candidates with their
//    distances, the decided codes and their scores, the reject and decided
//    state bits, as the result edit reads them. Positions past the
//    characters found are blank.
//  - It answers 0 when it has read every printed-kanji field; kInkNoMember
//    when the member cannot be found or is damaged, and kInkBadField when a
//    field record is damaged (no CCBs, no image, corners off the image):
//    the driver then rejects every printed-kanji field.
//
// The member, INKKANJI.dic, lies beside the installed dictionary set: the
// stand-in looks for it in the install folder of each open set listed under
// the recognition library's dictionary key (a further file of the install).
// Its layout is the stand-in's own:
//   +0   8 bytes "INKKNJ01"
//   +8   u32 number of parts (3)
//   +12  u32 cell offset of the free-field cut (distance units, f32 bits)
//   +16  3 × {u32 offset, u32 size}: the Bayes dictionary (the library's
//        kanji dictionary layout), its parameter header (the K3 layout) and
//        the class table (64-byte rows ended by a row of codes 0)
// Every part starts on a multiple of 32 bytes. The reader checks every size,
// count, offset and template a comparison follows before it trusts them.
//
// What it leaves out: the product recogniser's own dictionaries, proportional
// print, vertical writing, more than one text line in a field, characters
// that touch (a free field is cut only at blank columns), knowledge of
// words. A field with boxes is read between cell borders; boxes printed in
// black (the black-frame bit of the kind byte) are read inside their lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/diclist.h"
#include "platform/export.h"

#if defined(INKKANJI_BUILD)
#define INKKANJI_API QUORREL_EXPORT
#else
#define INKKANJI_API QUORREL_IMPORT
#endif

namespace inkkanji {

inline constexpr const char* kMemberName = "INKKANJI.dic";
// The further files an install of a built set copies beside its members
// (Vesk_MojiRecog_Install's list): every tool that installs a set passes
// it, so an installed set reads every kind of field it has a member for.
inline constexpr const char* kInstallFiles[] = {kMemberName, nullptr};
inline constexpr char kMagic[8] = {'I', 'N', 'K', 'K', 'N', 'J', '0', '1'};
inline constexpr size_t kHeadSize = 40;
inline constexpr uint32_t kParts = 3;
inline constexpr size_t kPartAlign = 32;

// Answers of the control entry besides 0.
inline constexpr uint32_t kInkNoMember = 0xE0007101u;
inline constexpr uint32_t kInkBadField = 0xE0007102u;

// A member checked and ready for the comparison; it points into `bytes`.
struct Member {
  std::vector<uint8_t> bytes;
  HKANJI_DIC_HOLDER holder{};
  const float* projection = nullptr;  // d rows of 392 values
  uint16_t dimension = 0;             // d
  uint32_t rows = 0;                  // class rows before the terminator
  float cell_offset = 0.0f;
};

// The member's writer and reader (a static library of their own, which the
// dictionary builder links too; not exported).
//
// The member's bytes from its three parts and the cell offset.
std::vector<uint8_t> member_bytes(const std::vector<uint8_t>& dictionary, const std::vector<uint8_t>& header,
                                  const std::vector<uint8_t>& table, float cell_offset);
// Checks `bytes` and makes them the member: 0, or kInkNoMember when any
// size, count, offset or template reference is out of place.
uint32_t member_open(std::vector<uint8_t> bytes, Member& out);

}  // namespace inkkanji

extern "C" {
// The control entry, as the recognition library binds it.
INKKANJI_API uint32_t Vesk_InkKanji_Main(FLDFMT** list);
}
