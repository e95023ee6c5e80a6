// What the library's modules share inside: the session, the status word,
// capability access, the records and the model hooks.
#pragma once
#include <cstdint>
#include <vector>

#include "twainio/SCANLINK/scanlink.h"

namespace scanlink {

// --- status word (twlib) ---
uint16_t set_status(uint16_t status, uint16_t condition = 0);
uint16_t status();
uint16_t condition();
// The status after a failed memory call, from the thread's last error.
uint16_t memory_status();
void set_last_failed_cap(uint16_t cap);

// --- session (twlib, twopen) ---
struct Session {
  bool started = false;
  bool source_open = false;
  bool source_enabled = false;
  plat::HWND window = nullptr;
  void* manager = nullptr;
  TW_ENTRYPROC entry = nullptr;
  TW_IDENTITY app;
  TW_IDENTITY ds;
  TW_IDENTITY list[32];
  uint16_t count = 0;
  bool caps_stale = true;
  uint32_t debug_level = 0;
};
Session& session();
uint16_t send_to_manager(uint32_t dg, uint16_t dat, uint16_t msg, void* data);
uint16_t send_to_source(uint32_t dg, uint16_t dat, uint16_t msg, void* data);
// Opens the current source (status and true, or false).
bool open_source();
// Closes the current source; answers the status.
uint16_t close_source();
void read_debug_level();

// --- capability access (twcaps) ---
uint16_t set_one(uint16_t cap, uint16_t type, uint32_t value);
uint16_t set_fix32(uint16_t cap, double value);
uint16_t get_container(uint16_t msg, uint16_t cap, TW_CAPABILITY& out);
uint16_t get_number(uint16_t msg, uint16_t cap, double& out);
uint16_t get_list(uint16_t cap, int16_t* out, int16_t& count, int maximum);
void probe_range(uint16_t cap, uint16_t type, int16_t& support, int16_t& min, int16_t& max);
double item_value(const uint8_t* items, uint16_t type, uint32_t index);
double fix_to_double(TW_FIX32 f);
TW_FIX32 double_to_fix(double v);
uint32_t fix_bits(TW_FIX32 f);
double inches_from_mm(double mm);
double mm_from_inches(double in);
double inches_from_pixels(double pixels, double dpi);
TW_FIX32 fix_from_int(int16_t v);
bool in_list(int16_t v, const int16_t* list, int count);

// --- records (twvirtual, twsize, twpixtyp, twlight, twresolution) ---
TwainSpec& spec();
TwainProperty& property();
int property_mode();
int scale(double value, double low, double high, double dev_low, double dev_high);
uint16_t fill_spec();
uint16_t fill_property();
uint16_t apply_property();
uint16_t set_frame(double left, double top, double right, double bottom);
bool frame_fits(double right, double bottom);
struct PaperSize {
  int16_t code;
  char name[22];
  double width_mm, height_mm, width_in, height_in;
};
// Inches of a paper size; false for a code not in the table.
bool size_lookup(int16_t code, double& width, double& height);
const PaperSize* paper_sizes(int& count);
// The TW_Cap list shapes: copy up to `maximum` entries; one entry by index.
int16_t cap_list(const int16_t* from, int16_t n, int16_t* list, int16_t* count, int16_t maximum);
int16_t cap_entry(const int16_t* from, int16_t n, int16_t index);
// The TW_GetNow shape: writes the value, status 0, answers it.
int16_t get_now(int16_t value, int16_t* out);
// A setting that needs a feature of the scanner: status 1 with condition 6.
int not_supported();
int color_type_of(int pixel_type, int bit_depth);
bool pixel_type_of_color(int color_type, int& pixel_type, int& bit_depth);
int default_bit_depth(int pixel_type);
int light_code(int twls);      // 0 when it has none
int twls_from_code(int code);

// --- model modules (twmodel) ---
void model_reset_forced_type();
int model_scanner_type();
void model_spec_init();
void model_property_init();
uint16_t model_layout();
uint16_t model_apply_extra();
void model_on_open();
void model_on_close();

// --- numbering (twnumbering) ---
// The numbering field (21 bytes) made to end in a five-digit counter of at
// most 65535, in place.
void ensure_counter(char* data);
// The counter advanced by one sheet (65535 is followed by 00000).
void advance_counter(char* data);

}  // namespace scanlink
