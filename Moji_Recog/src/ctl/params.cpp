// Option words, the registry parameter table and the processor level.
//
// The table ties each process-wide block to a value under the user's
// Settings key. Opening writes the built-in table once per machine (never
// over an existing key) and reads back the three option words, or every row
// while Key bit 0x4 is stored.
#include <cstring>

#include "Moji_Recog/src/ctl/dllbind.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/ctl/recognisers.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "Moji_Recog/src/glyphcore.h"
#include "platform/bytes.h"
#include "platform/errors.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

extern "C" {
uint32_t Vesk_Moji_Recog_Key = 0;
uint32_t Vesk_Moji_Recog_Parameter = 0;
uint32_t Vesk_Moji_Recog_OpenFunction = 0;
uint32_t Vesk_Moji_CPU_Info = 0x000000FF;

HKEY Vesk_MojiRecog_hKey = HKEY_LOCAL_MACHINE;
HKEY Vesk_MojiRecog_hKeyUser = HKEY_CURRENT_USER;
char Vesk_MojiRecog_path_main[264] = "SOFTWARE\\Korvant\\Quorrel\\MojiRecog\\V3.2";
char Vesk_MojiRecog_path_dic[16] = "\\Config";
char Vesk_MojiRecog_path_para[16] = "\\Settings";
}

namespace glyphcore {
namespace {

constexpr uint32_t kPathTooLong = 0xE0002841;

#define GC_BLOCK_ROW(var) \
  ParameterRow { #var, REG_BINARY, static_cast<uint32_t>(var.size()), var.data(), nullptr }
#define GC_WORD_ROW(var) \
  ParameterRow { #var, REG_DWORD, 4u, nullptr, &var }

const ParameterRow kTable[kParameterRows] = {
    GC_WORD_ROW(Vesk_Moji_Recog_OpenFunction),
    GC_WORD_ROW(Vesk_Moji_Recog_Parameter),
    GC_WORD_ROW(Vesk_Moji_Recog_Key),
    GC_BLOCK_ROW(ocr_ebcdic),
    GC_BLOCK_ROW(ndfltcst),
    GC_BLOCK_ROW(bf_hokan_data),
    GC_BLOCK_ROW(bf_paratbl_data),
    GC_BLOCK_ROW(ers_extrn_para),
    GC_BLOCK_ROW(vecextern),
    GC_BLOCK_ROW(vec_toku_para),
    GC_BLOCK_ROW(fdedit_paratbl_data),
    GC_BLOCK_ROW(fdedit_val_init),
    GC_BLOCK_ROW(fldedt_ebcdic),
    GC_BLOCK_ROW(fldedt_dakhan),
    GC_BLOCK_ROW(fldedt_komoji),
    GC_BLOCK_ROW(fld_cntl_paratbl_data),
    GC_BLOCK_ROW(fld_paratbl_data),
    GC_BLOCK_ROW(fld_fcut_paratbl_data),
    GC_BLOCK_ROW(fld_tank_paratbl_data),
    GC_BLOCK_ROW(hf_param_data),
    GC_BLOCK_ROW(hf_paratbl_data),
    GC_BLOCK_ROW(omr_paratbl_data),
    GC_BLOCK_ROW(omr_mark),
    GC_BLOCK_ROW(tk_ext_data),
    GC_BLOCK_ROW(tk_rcg_route),
    GC_BLOCK_ROW(tk_catg),
    GC_BLOCK_ROW(tk_dic4),
    GC_BLOCK_ROW(tk_to),
    GC_BLOCK_ROW(Init_Typeanks),
    GC_WORD_ROW(rec_chngflg),
    GC_BLOCK_ROW(rec_chngtbl),
    GC_BLOCK_ROW(rec_symtbl),
    GC_BLOCK_ROW(knj_pst_paratbl_data),
    GC_BLOCK_ROW(fld_retry_paratbl_data),
    GC_BLOCK_ROW(fld_kankyou_paratbl_data),
    GC_BLOCK_ROW(fld_jikan_paratbl_data),
    GC_BLOCK_ROW(jkn_code_tbl),
};

#undef GC_BLOCK_ROW
#undef GC_WORD_ROW

void write_row(const ParameterRow& row, const char* path) {
  uint32_t size = row.size;
  if (row.word != nullptr) {
    uint8_t le[4];
    for (int i = 0; i < 4; ++i) le[i] = static_cast<uint8_t>(*row.word >> (8 * i));
    Reg_Operate(Vesk_MojiRecog_hKeyUser, path, row.name, row.type, le, &size, 'W');
  } else {
    Reg_Operate(Vesk_MojiRecog_hKeyUser, path, row.name, row.type, row.bytes, &size, 'W');
  }
}

// A missing value, or one longer than the row, leaves the variable as it
// was; a shorter one replaces only its first bytes.
void read_row(const ParameterRow& row, const char* path) {
  uint32_t size = row.size;
  if (row.word != nullptr) {
    uint8_t le[4];
    plat::put_le32(le, *row.word);
    if (Reg_Operate(Vesk_MojiRecog_hKeyUser, path, row.name, row.type, le, &size, 'R') == 0)
      *row.word = plat::get_le32(le);
  } else {
    Reg_Operate(Vesk_MojiRecog_hKeyUser, path, row.name, row.type, row.bytes, &size, 'R');
  }
}

// The loaded recognisers (CLASSREAD, LOOSEHAND, TYPECUTR, REREADER, in that
// order) write their exported parameter blocks under the same key before the
// table; a recogniser that cannot be loaded writes nothing.
void write_recogniser_parameters(const char* path) {
  // A recogniser that is not installed is no error of the installation.
  const uint32_t before = plat::GetLastError();
  classread_regpara_write(Vesk_MojiRecog_hKeyUser, path);
  loosehand_regpara_write(Vesk_MojiRecog_hKeyUser, path);
  typecutr_regpara_write(Vesk_MojiRecog_hKeyUser, path);
  tanks_regpara_write(Vesk_MojiRecog_hKeyUser, path);
  plat::SetLastError(before);
}

}  // namespace

std::span<const ParameterRow> parameter_table() { return kTable; }

bool settings_path(char (&out)[520]) {
  const size_t a = std::strlen(Vesk_MojiRecog_path_main);
  const size_t b = strnlen(Vesk_MojiRecog_path_para, sizeof Vesk_MojiRecog_path_para);
  if (a + b >= sizeof out) return false;
  std::memcpy(out, Vesk_MojiRecog_path_main, a);
  std::memcpy(out + a, Vesk_MojiRecog_path_para, b);
  out[a + b] = '\0';
  return true;
}

void moji_parameters_io(int mode, const char* path) {
  if (mode == 'W') {
    // An existing key is never rewritten.
    if (plat::reg_key_exists(Vesk_MojiRecog_hKeyUser, path) == 0) return;
    write_recogniser_parameters(path);
    for (const ParameterRow& row : kTable) write_row(row, path);
    return;
  }
  if (mode == 'R') {
    for (int i = 0; i < kParameterRows; ++i) {
      read_row(kTable[i], path);
      // The third row is the option word itself: only with bit 0x4 freshly
      // read are the stored tables taken.
      if (i == 2 && (Vesk_Moji_Recog_Key & kKeyReadAllParameters) == 0) break;
    }
  }
}

// ---------------------------------------------------------------------------
// Processor level. The level only selects among equivalent compare bodies,
// so every level gives the same results.
// ---------------------------------------------------------------------------
void probe_processor_level() {
  if ((Vesk_Moji_CPU_Info & 0xFF) != 0xFF) return;
  uint32_t level = 1;
#if defined(__i386__) || defined(__x86_64__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
    const unsigned family = (eax >> 8) & 0xF;
    if (family < 6) edx = 0;
    // SSE on this architecture is always enabled by the operating system,
    // so the fault probe of older systems has nothing to find.
    if (edx & (1u << 25)) {
      level = 4;
    } else if (edx & (1u << 23)) {
      level = 3;
    } else {
      level = 2;
    }
  }
#endif
  Vesk_Moji_CPU_Info = (Vesk_Moji_CPU_Info & ~0xFFu) | level;
}

void apply_processor_override() {
  const uint32_t n = (Vesk_Moji_Recog_Key & kKeyLevelOverrideMask) >> 28;
  if (n == 0) return;
  const uint32_t level = (n == 7) ? 0 : n;
  Vesk_Moji_CPU_Info = (Vesk_Moji_CPU_Info & ~0xFFu) | level;
}

}  // namespace glyphcore

extern "C" {

uint32_t Vesk_MojiRecog_Open_Parameters(void) {
  plat::SetLastError(0);
  char path[520];
  if (!glyphcore::settings_path(path)) return glyphcore::kPathTooLong;
  glyphcore::moji_parameters_io('W', path);
  glyphcore::moji_parameters_io('R', path);
  return 0;
}

uint32_t Vesk_MojiRecog_Install_Parameters(void) {
  plat::SetLastError(0);
  char path[520];
  if (!glyphcore::settings_path(path)) return glyphcore::kPathTooLong;
  glyphcore::moji_parameters_io('W', path);
  return 0;
}

uint32_t Vesk_MojiRecog_UnInstall_Parameters(void) {
  plat::SetLastError(0);
  char path[520];
  if (!glyphcore::settings_path(path)) return glyphcore::kPathTooLong;
  return Reg_Operate(Vesk_MojiRecog_hKeyUser, path, nullptr, 0, nullptr, nullptr, 'D');
}

}  // extern "C"
