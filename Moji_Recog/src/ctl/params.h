// The registry parameter table of the recognition library (internal).
//
// Every tunable table of the library is a process-wide block that holds its
// stored bytes exactly as they sit in the registry (little-endian, parameter
// rows of 24 bytes); readers take fields out through the row accessors of
// param_row.h. The blocks start with their built-in defaults, which the first
// opening on a machine writes under the user's Settings key, and each opening
// may replace them from there.
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace glyphcore {

// Rows 4 .. 37 of the table, in table order.
extern std::array<uint8_t, 512> ocr_ebcdic;
extern std::array<uint8_t, 928> ndfltcst;
extern std::array<uint8_t, 8> bf_hokan_data;
extern std::array<uint8_t, 168> bf_paratbl_data;
extern std::array<uint8_t, 12> ers_extrn_para;
extern std::array<uint8_t, 240> vecextern;
extern std::array<uint8_t, 4> vec_toku_para;
extern std::array<uint8_t, 696> fdedit_paratbl_data;
extern std::array<uint8_t, 24> fdedit_val_init;
extern std::array<uint8_t, 256> fldedt_ebcdic;
extern std::array<uint8_t, 52> fldedt_dakhan;
extern std::array<uint8_t, 18> fldedt_komoji;
extern std::array<uint8_t, 72> fld_cntl_paratbl_data;
extern std::array<uint8_t, 312> fld_paratbl_data;
extern std::array<uint8_t, 72> fld_fcut_paratbl_data;
extern std::array<uint8_t, 72> fld_tank_paratbl_data;
extern std::array<uint8_t, 188> hf_param_data;
extern std::array<uint8_t, 840> hf_paratbl_data;
extern std::array<uint8_t, 432> omr_paratbl_data;
// omr_mark is exported (glyphcore.h).
extern std::array<uint8_t, 96> tk_ext_data;
extern std::array<uint8_t, 40> tk_rcg_route;
extern std::array<uint8_t, 11> tk_catg;
extern std::array<uint8_t, 11> tk_dic4;
extern std::array<uint8_t, 5> tk_to;
extern std::array<uint8_t, 22> Init_Typeanks;
extern uint32_t rec_chngflg;
extern std::array<uint8_t, 50> rec_chngtbl;
extern std::array<uint8_t, 24> rec_symtbl;
extern std::array<uint8_t, 264> knj_pst_paratbl_data;
extern std::array<uint8_t, 288> fld_retry_paratbl_data;
extern std::array<uint8_t, 96> fld_kankyou_paratbl_data;
extern std::array<uint8_t, 840> fld_jikan_paratbl_data;
extern std::array<uint8_t, 3072> jkn_code_tbl;

// One row of the table: the registry value (named like the variable), its
// type and size, and the variable (a byte block, or a 32-bit word stored as
// REG_DWORD).
struct ParameterRow {
  const char* name;
  uint32_t type;
  uint32_t size;
  uint8_t* bytes;  // null for a word row
  uint32_t* word;  // null for a block row
};
inline constexpr int kParameterRows = 37;
std::span<const ParameterRow> parameter_table();

// The built-in defaults of every row, in the stored layout (for tests and
// for restoring a block).
std::span<const uint8_t> parameter_default(int row);

// Writes ('W', only when the Settings key is missing) or reads ('R') the
// table under HKEY_CURRENT_USER and `settings_path`. Registry results are
// not reported: a missing value, or one longer than its row, leaves the
// variable as it was; a shorter one replaces its first bytes.
void moji_parameters_io(int mode, const char* settings_path);

// The Settings path (main path plus the Settings key name); false when it would
// reach 520 bytes.
bool settings_path(char (&out)[520]);

// Applies the processor-level override of Key bits 28..30 (7 gives level 0).
void apply_processor_override();
// Probes the processor level once (low byte 0xFF).
void probe_processor_level();

}  // namespace glyphcore
