// RIMFIND, the sheet-edge library: finds where a sheet scanned over a dark
// backing lies in its image (the top and left edges with their slope and the
// top-left corner, or three printed base marks) and carries form points
// between definition and page coordinates.
//
// Images are 1 bit per dot, 1 = black, lines of `line_bytes` bytes read as
// 16-bit little-endian words whose first dot is bit 15 (word order). A caller
// that holds its image with the first dot in the high bit of each byte
// exchanges the two bytes of every word before the call and back afterwards.
//
// Index
//   records    EDGE_POINT, EDGE_REQ, LREDG_REQ, SHEET_AREA, EDGE_WORK (opaque)
//   requests   Vesk_Edge_Extract
//   searches   Vesk_Edge_Main, upedg_ext_cntl, lredg_ext_cntl, sheet_img_point
//   data       image_entoru_extern_flag (logging_buffer, logging_buffer_size
//              and the common helpers come from the shared helper build,
//              declared in glyphcore_helpers.h)
//
// Status codes: severity 2 with the customer bit, module 4 for the sheet
// search (0xA004Exxx, 0x800407xx for a failed parameter check) and module 5
// for the row search (0xA005Exxx, 0x800508xx).
#pragma once
#include <cstdint>

#include "platform/export.h"

#if defined(RIMFIND_BUILD)
#define RIMFIND_API QUORREL_EXPORT
#else
#define RIMFIND_API QUORREL_IMPORT
#endif

extern "C" {

// A point in dots, mapped in place.
struct EDGE_POINT {
  int32_t x;
  int32_t y;
};

// The request and result of Vesk_Edge_Extract, in caller memory. Fields in
// the order the page API and the editor know them; reserved fields are not
// read.
struct EDGE_REQ {
  uint8_t mode;               // 0, 'l', 'p', 'L', 'P', 'E' (see Vesk_Edge_Extract)
  uint8_t reserved1[7];
  uint8_t* image;             // first byte of the page, word order
  uint16_t line_bytes;        // bytes per line (even); the scan width is line_bytes x 8
  uint16_t dpi_x;
  uint16_t dpi_y;
  uint16_t width;             // image width in dots
  uint16_t height;            // image height in lines
  uint8_t reserved2[2];
  double markw;               // expected base-mark width in dots; 0 without base marks
  double markh;               // expected base-mark height in dots
  double lrdist;              // expected gap between the left and right base marks
  double ubdist;              // expected gap between the top and bottom base marks; may be 0
  double swdth;               // expected sheet width in dots; 0 when unknown
  double shigh;               // expected sheet height in dots; 0 when unknown
  uint16_t top_disable;       // margins of each side that the search skips
  uint16_t bottom_disable;
  uint16_t left_disable;
  uint16_t right_disable;
  uint16_t pos_x;             // out: top-left corner (edge method) or base mark (mark method)
  uint16_t pos_y;
  uint16_t found_lrdist;      // out: measured mark gaps (mark method), else 0
  uint16_t found_ubdist;
  uint16_t found_swdth;       // out: measured sheet size (edge method), else 0
  uint16_t found_shigh;
  uint32_t status;            // out: 0, or the code of the failed search
  double factor_x;            // in/out: scale factors of the mapping
  double factor_y;
  uint16_t sx;                // in/out: the mapping's origin (left edge x / mark x)
  uint16_t sy;                //         (top edge y / mark line y)
  int16_t skew;               // in/out: slope, dots of run per dot of drift; 0 = no skew
  uint8_t reserved3[2];
  EDGE_POINT** points;        // null, or a null-terminated list of points mapped in place
};

// The row search request of lredg_ext_cntl.
struct EDGE_WORK;
struct LREDG_REQ {
  uint16_t sides;             // bit 0 left edge, bit 1 right edge
  uint16_t method;            // method word (0x10 edge, 0x50 marks, 0x20 distance, 0x80 mark beside the row)
  uint16_t offset_x;          // 0
  uint16_t offset_y;          // 0
  uint16_t row;               // row counted from the top edge line
  int16_t left_x;             // out: left-edge point
  int16_t left_y;
  int16_t right_x;            // out: right-edge point
  int16_t right_y;
  uint8_t reserved[2];
  EDGE_WORK* work;            // work area of a successful upedg_ext_cntl
};

// The sheet area found by sheet_img_point: four border points and the two
// spans the precise edge searches look in.
struct SHEET_AREA {
  uint16_t left_x, left_y;     // x of the left sheet edge, and its row
  uint16_t right_x, right_y;   // x of the right sheet edge, and its row
  uint16_t top_x, top_y;       // column, and y of the top sheet edge
  uint16_t bottom_x, bottom_y; // column, and y of the bottom sheet edge
  uint16_t phases;             // phase bits that ran (0x3F00 when all ran)
  uint16_t xspan_from, xspan_to;
  uint16_t yspan_from, yspan_to;
};

// Searches the sheet (unless the mode says otherwise) and maps the point list.
//
//   mode   search  mapping
//   0      no      'P' with the pre-pass
//   'l'    no      'L'
//   'p'    no      'P'
//   'L'    yes     'L'
//   'P'    yes     'P' with the pre-pass
//   'E'    yes     'E' (relative to the left edge at the point's own row)
//   other  yes     none
//
// 'L' takes page (or definition) coordinates to coordinates relative to the
// sheet's origin (sx, sy) and slope, as ABSOLUTE differences: a point left of
// or above the origin comes out mirrored into positive values. Stored
// definitions are measured against this, so it stays; keep form points right
// of and below the sheet's top-left corner. 'P' takes such relative
// coordinates back to the page.
//
// A search writes the found positions, the sheet size or mark gaps, sx, sy,
// skew and status, then sets factor_x (factor_y) to the measured mark gap
// over the truncated expected one (else the measured sheet width over the
// expected width), or 1.0 when neither pair is known.
// Returns 1, or 0 when the search failed: status then holds its code, the
// nine result words are 0 and the factors are as the caller left them. A
// failed row search in 'E' mode only leaves its code in status.
// Nothing is validated: the request, image and points must be valid memory.
RIMFIND_API int Vesk_Edge_Extract(EDGE_REQ* request);

// The search itself: edge method unless markw, markh and lrdist are all set.
// `work` is an EDGE_WORK area of the caller, or null for one on the stack.
// Returns 0 or a status code; on failure every result word is 0.
RIMFIND_API uint32_t Vesk_Edge_Main(uint8_t* image, uint16_t line_bytes, uint16_t dpi_x,
                                    uint16_t dpi_y, uint16_t width, uint16_t height, double markw,
                                    double markh, double lrdist, double ubdist,
                                    uint16_t top_disable, uint16_t bottom_disable,
                                    uint16_t left_disable, uint16_t right_disable,
                                    uint16_t* pos_x, uint16_t* pos_y, uint16_t* found_lrdist,
                                    uint16_t* found_ubdist, uint16_t* found_swdth,
                                    uint16_t* found_shigh, uint16_t* sx, uint16_t* sy,
                                    int16_t* skew, EDGE_WORK* work);

// Runs the top and left searches (or the two mark passes) and the corner
// computation on a filled work area. Returns 0 or a status code.
RIMFIND_API uint32_t upedg_ext_cntl(EDGE_WORK* work);

// Finds the left and/or right sheet edge on one row after a successful
// upedg_ext_cntl. Returns 0 or a status code (0x80050821 for no side or an
// impossible method word).
RIMFIND_API uint32_t lredg_ext_cntl(LREDG_REQ* request);

// Finds four points on the sheet's border and the two search spans. Returns
// 0, 0xE107 when no row shows sheet, or 0xE104 when a point search fails.
// With `stripe_switch` 0 a narrow white stripe through the backing is first
// painted black in the caller's image.
RIMFIND_API uint32_t sheet_img_point(uint16_t stripe_switch, uint8_t* bits, uint16_t line_bytes,
                                     uint16_t height, uint16_t top_margin,
                                     uint16_t bottom_margin, uint16_t left_margin,
                                     uint16_t right_margin, double inset_mm, double band_mm,
                                     double min_span_mm, uint16_t dpi_x, uint16_t dpi_y,
                                     uint16_t first_direction, uint16_t second_direction,
                                     SHEET_AREA* area);

// Low 16 bits read at each search start: 0 turns on the backing-stripe
// removal. Initially 1; nothing in the system changes it.
RIMFIND_API extern int32_t image_entoru_extern_flag;

}  // extern "C"
