// The model interface: what a model module adds to the record life cycle
// (spec and property initialisation, layout, extra settings), its hooks at
// open and close, and the type-1 unload step; with the helpers the modules
// share for vendor blocks and the endorser.
#pragma once
#include <cstddef>
#include <cstdint>

#include "twainio/SCANLINK/twint.h"

namespace scanlink {

struct ModelModule {
  void (*spec_init)(int type);
  void (*property_init)(int type);
  uint16_t (*layout)(int type);
  uint16_t (*apply_extra)(int type);
  void (*on_open)();
  void (*on_close)();
  void (*unload_sheet)();
};

const ModelModule& vesk_module();     // type 1
const ModelModule& palvine_module();  // type 2
const ModelModule& fenn_module();     // type 3
const ModelModule& dr3020_module();   // types 4 and 5

// What the model information blocks say, read by byte offset.
struct VeskInfo {
  bool endorser = false;  // +28 u16 non-zero
  bool duplex = false;    // +38 u32 non-zero
};
VeskInfo read_vesk_info(const uint8_t* block);  // 74 bytes
struct FennInfo {
  bool feeder = false;    // +12 "X7720"
  bool endorser = false;  // 'e' among +22..+31
};
FennInfo read_fenn_info(const uint8_t* block);  // 256 bytes

// The model hook of the sheet just completed (the type-1 unload step).
void model_unload_sheet();

// A vendor triplet DG_CONTROL / dat / msg with `block` as its data; the
// source's return code.
uint16_t vendor_triplet(uint16_t dat, uint16_t msg, void* block);

// DuplexSupported from CAP_DUPLEX for a source of protocol 1.7 on: 1 when it
// reads 1 or 2, else 0; -1 for an older source (the model decides).
int standard_duplex();

// --- endorser (twnumbering) ---
inline constexpr size_t kEndorserBytes = 64;
// The process-wide endorser records of types 1 and 3 (64 bytes each).
uint8_t* vesk_endorser_record();
uint8_t* fenn_endorser_record();
// The 64-byte endorser block for `text` (a numbering string or forced
// text) with printing `on`, from `record` and the current ScannerType.
void make_endorser_block(const char* text, bool on, const uint8_t* record, uint8_t* block);
// Makes the block and sends it (DG_CONTROL / 0x8003 / MSG_SET), unchecked.
void send_endorser(const char* text, bool on, const uint8_t* record);

}  // namespace scanlink
