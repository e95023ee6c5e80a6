// The matcher's image record operations: making, copying, combining and
// freeing 1-bit buffers described by TRW_IMAGE records; and the dictionary's
// image codec, which stores images and byte planes in coded form.
//
// Buffers made here come in three kinds: heap buffers (malloc/free) of bits
// alone, virtual-memory blocks of bits alone, and single virtual-memory blocks
// holding the record followed by its bits (image_valloc). The receiver frees a
// virtual-memory block with one vm_free of the block.
//
// "0 / -1" results: 0 success, -1 allocation failure (bits left null).
// None of the operations checks that bytes per line covers the width; the
// exports check the records they receive from callers.
#pragma once
#include <cstdint>

#include "pagematch/trw.h"

namespace trw {

// image_logic_op operations.
enum : int32_t { kLogicXor = 1, kLogicAnd = 2, kLogicOr = 3, kLogicAndNot = 4, kLogicNot = 5 };

int32_t image_set_record(TRW_IMAGE* img, uint8_t* bits, int32_t width, int32_t height, int32_t bytes,
                         uint32_t xdpi, uint32_t ydpi);
// Zeroes bytes per line x height bytes.
int32_t image_clear(TRW_IMAGE* img);
// Fills the record and takes an uncleared heap buffer (free() releases it).
int32_t image_create(TRW_IMAGE* img, int32_t width, int32_t height, int32_t bytes, uint32_t xdpi,
                     uint32_t ydpi);
// image_create with 32-bit rows: bytes per line = ((width + 31) / 32) * 4.
int32_t image_create32(TRW_IMAGE* img, int32_t width, int32_t height, uint32_t xdpi, uint32_t ydpi);
// A new heap buffer the size of the model's, with the model's record.
int32_t image_alloc_like(TRW_IMAGE* img, const TRW_IMAGE* model);
// One zero-filled virtual-memory block: the model's record, then its bits
// (bits word pointing just past the record). *out receives the block, null
// on failure.
int32_t image_valloc(TRW_IMAGE** out, const TRW_IMAGE* model);
// Frees a heap buffer made above and nulls the bits word.
void image_free(TRW_IMAGE* img);

// Copies the common rows and, of each, the common bytes.
int32_t image_copy(TRW_IMAGE* dst, const TRW_IMAGE* src);
// Operations 1 XOR, 2 AND, 3 OR, 4 AND NOT, 5 NOT (the source's bits are
// ignored, its size still bounds the area); others change nothing.
int32_t image_logic_op(TRW_IMAGE* dst, const TRW_IMAGE* src, int32_t op);
int32_t image_xor(TRW_IMAGE* dst, const TRW_IMAGE* src);
int32_t image_and(TRW_IMAGE* dst, const TRW_IMAGE* src);
int32_t image_or(TRW_IMAGE* dst, const TRW_IMAGE* src);
int32_t image_invert(TRW_IMAGE* dst);
// dst := src AND NOT mask over the common area (whole 32-bit words of the
// least width, never past the least bytes per line).
int32_t image_mask_out(TRW_IMAGE* dst, const TRW_IMAGE* src, const TRW_IMAGE* mask);

// ---------------------------------------------------------------------------
// The dictionary codec
//
//   mode 242  1-bit images in the one-dimensional Modified Huffman code of
//             ITU-T T.4: per row an end-of-line code, then the run lengths
//             alternately white and black, starting with white; after the
//             last row six end-of-line codes. Bits are packed most
//             significant first, so the length is a multiple of 4.
//   mode 225  bytes in a byte run-length code: a count byte c of 1-127 is
//             followed by c literal bytes; any other count but 128 by one
//             byte repeated (1 - c) mod 256 times.
//   mode 249  the rows' significant bytes, uncoded and unpadded.
// ---------------------------------------------------------------------------
enum : uint8_t { kImlMH = 242, kImlRunLength = 225, kImlRaw = 249 };

// A coded image: the source's record and the coded bytes.
struct IML_CODE {
  const uint8_t* bits;  // the source's bits, kept for information only
  uint32_t width;       // pixels per row
  uint32_t height;      // rows
  int32_t bytes;        // bytes per line of the source
  uint32_t xdpi;
  uint32_t ydpi;
  uint32_t length;      // bytes of coded data
  uint32_t capacity;    // bytes available for coded data (read from a file: its length)
  uint8_t mode;
  uint8_t spare[3];
  const uint8_t* data;  // the coded bytes: behind the record in a block from
                        // iml_encode, anywhere in a record made by a reader
};

// Codes `src` in `mode`. *out receives one heap block (record followed by
// its data) that iml_free releases; null on failure. A source with no bytes
// (height x bytes per line 0) gives a record alone, length 0, in any mode.
// Returns 0; 0xE0002402 for an unknown mode ("UNKNOWN MODE" trace entry),
// for a record whose rows do not hold its width, or for mode 242 or 249 data
// past the capacity; 0xC0000008 when memory runs out or mode 225 data passes
// the capacity. The capacity is the larger of 127964 bytes and the source's
// size.
uint32_t iml_encode(const TRW_IMAGE* src, IML_CODE** out, uint8_t mode);
void iml_free(IML_CODE* code);

// Decodes `code` into `out`: 32-bit rows (bytes per line ((width + 31) / 32)
// x 4), padding bits 0, bits a heap buffer (free()) or null when the image
// has no bytes. Returns 0; 0xE0002440 when the data is broken (a row without
// its leading end-of-line code, runs past or short of the width, an invalid
// code, a repeat past the row, a count of 128, data that ends early, more
// than the data could hold); 0xE0002402 for an unknown mode; 0xC0000008 when
// memory runs out. On failure out's bits are null.
uint32_t iml_decode(const IML_CODE* code, TRW_IMAGE* out);

// The mode-242 code tables are constant data made once, on first use: these
// make them now and give them back, and share nothing mutable.
int32_t mh_tables_build();
void mh_tables_free();

// The writer state of the coded data.
struct IML_BITS {
  uint8_t* out;       // coded data
  uint32_t length;    // bytes written
  uint32_t capacity;  // bytes available
  uint32_t word;      // bits collected, most significant first
  int32_t count;      // bits in `word`
};
// Appends the low `nbits` (at most 16) bits of `code`, most significant
// first; whole 32-bit words go out as 4 bytes, most significant byte first.
// Returns 0, or -1 (nothing appended) when a word would pass the capacity.
int32_t bits_put(IML_BITS* w, uint32_t code, int32_t nbits);

// Transposes a 16 x 16 pattern of 32 bytes in place: 16 little-endian 16-bit
// rows, the most significant bit column 0; row r, column c becomes row c,
// column r. Twice gives the pattern back.
void pattern_transpose(uint8_t* pattern);

}  // namespace trw
