// trw_loadparam: the parameter block and the process-wide strategy values,
// from built-in defaults and the registry key TrwMatch.
//
// Every registry value is optional. A value of the wrong type, a missing one
// or a short binary one keeps the default, so a damaged key never stops the
// matcher from loading.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/registry.h"
#include "pagematch/trw.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/reform/trwparam.h"

namespace trw {
namespace {

// Holds the built-in values from static initialization onward, so strategy() called before any
// trw_loadparam sees the defaults. trw_loadparam replaces the whole struct, and never merges into
// it field by field.
TRW_STRATEGY g_strategy = strategy_defaults();
// Reset to 0 at every trw_loadparam, then taken from the low byte of the DWORD "thread_trans". For
// example, 0x1FF becomes 0xFF.
uint8_t g_thread_trans = 0;
// Only TRW_setallers writes this. trw_loadparam leaves it as it is.
int32_t g_setallers = 0;

// Built once, on first use, and reused by every registry read below.
const std::string& key_path() {
  static const std::string path = std::string(plat::kFamilyKey) + "\\TrwMatch";
  return path;
}

// reg_key_exists reports success as 0. trw_loadparam asks again before each group of reads, so
// each group depends on the key being there at that moment.
bool key_opens() { return plat::reg_key_exists(HKEY_LOCAL_MACHINE, key_path().c_str()) == 0; }

// Any nonzero status from the read becomes "no value", so the caller keeps its default. The
// unsigned DWORD is taken as signed: 0xFFFFFFFF gives -1.
std::optional<int32_t> read_dword(const char* name) {
  uint32_t value = 0;
  if (plat::reg_read_dword(HKEY_LOCAL_MACHINE, key_path().c_str(), name, value) != 0) return std::nullopt;
  return static_cast<int32_t>(value);
}

// The whole value, or nothing when it is missing or not BINARY.
std::optional<std::vector<uint8_t>> read_binary(const char* name) {
  std::vector<uint8_t> data;
  if (plat::reg_read_binary(HKEY_LOCAL_MACHINE, key_path().c_str(), name, data) != 0) return std::nullopt;
  return data;
}

// Entry `i` of a value of 16- or 32-bit entries (the caller checks the size).
int16_t le16(const std::vector<uint8_t>& d, size_t i) { return static_cast<int16_t>(plat::get_le16(&d[2 * i])); }
// Reads the four bytes at 4*i. Callers bound i by size()/4, so a trailing partial entry is never
// read.
int32_t le32(const std::vector<uint8_t>& d, size_t i) { return static_cast<int32_t>(plat::get_le32(&d[4 * i])); }

// The first `count` 16-bit values of a binary value read into a cleared
// buffer: bytes past the value's end are 0, so a value cut inside an entry
// gives that entry its low byte alone.
std::vector<int16_t> words16(const std::vector<uint8_t>& d, size_t count) {
  // The zero-filled copy lets a short value be read as a full count. For a 3-byte value b0 b1 b2
  // with count 2, the entries are b0|b1<<8 and b2.
  std::vector<uint8_t> cleared(2 * count, 0);
  std::copy_n(d.begin(), std::min(d.size(), cleared.size()), cleared.begin());
  std::vector<int16_t> out(count, 0);
  for (size_t i = 0; i < count; ++i) out[i] = le16(cleared, i);
  return out;
}

// When the value is missing or not a DWORD, the field keeps the default it already holds.
void dword_into(const char* name, int32_t& field) {
  if (auto v = read_dword(name)) field = *v;
}
// A stored 150 with divisor 100 gives 1.5. Negative DWORDs, seen as signed, give negative results.
void scaled_into(const char* name, double& field, double divisor) {
  if (auto v = read_dword(name)) field = static_cast<double>(*v) / divisor;
}
// The whole 16-bit values a binary value holds, into the first entries of
// `field`; entries past them keep their defaults.
template <size_t N>
void words_into(const char* name, int16_t (&field)[N]) {
  // Unlike words16, an odd trailing byte is dropped and unread entries keep their defaults. A
  // 5-byte value sets two entries.
  if (auto v = read_binary(name)) {
    const size_t n = std::min<size_t>(v->size() / 2, N);
    for (size_t i = 0; i < n; ++i) field[i] = le16(*v, i);
  }
}

// The registry values of the parameter block (no two write the same field).
void read_block(TRW_PARAM& p) {
  // The fields are read in a fixed order. Because no two names write the same field, the order
  // does not change the result.
  scaled_into("skew_max", p.skew_max, 100.0);
  scaled_into("magnify_max", p.magnify_max, 100.0);
  dword_into("tri_max", p.tri_max);
  if (auto v = read_binary("sld_pp")) {
    // Each whole 32-bit entry is scaled by 0.01, up to seven. A 12-byte value sets sld_pp[0..2]
    // and leaves the other four at their defaults.
    const size_t n = std::min<size_t>(v->size() / 4, 7);
    for (size_t i = 0; i < n; ++i) p.sld_pp[i] = static_cast<double>(le32(*v, i)) * 0.01;
  }
  dword_into("sldout_max", p.sldout_max);
  scaled_into("srate_min", p.srate_min, 100.0);
  scaled_into("misrate_max", p.misrate_max, 10000.0);
  dword_into("fullrot_on", p.fullrot_on);
  dword_into("eimg_fit", p.eimg_fit);
  dword_into("no_refchk", p.no_refchk);
  if (auto v = read_binary("gomi_size")) {
    // One unsigned byte per entry, so each gomi_size entry ends up between 0 and 255.
    const size_t n = std::min<size_t>(v->size(), 8);
    for (size_t i = 0; i < n; ++i) p.gomi_size[i] = (*v)[i];
  }
  dword_into("flders_mgn", p.flders_mgn);
  dword_into("fld_allers", p.fld_allers);
  scaled_into("fullrot_hi", p.fullrot_hi, 100.0);
  if (auto v = read_binary("intpin")) {
    // Raw bytes. Bytes past a short value keep the zero that param_defaults wrote.
    const size_t n = std::min<size_t>(v->size(), sizeof p.intpin);
    std::memcpy(p.intpin, v->data(), n);
  }
  if (auto v = read_binary("markrcg_para")) {
    // Through words16, every one of the eight entries is written whenever the value exists. A
    // short value therefore sets the missing entries to zero, not to their defaults.
    const auto w = words16(*v, 8);
    for (size_t i = 0; i < 8; ++i) p.markrcg_para[i] = w[i];
  }
  scaled_into("mapfull_min", p.mapfull_min, 100.0);
  scaled_into("cbpami_max", p.cbpami_max, 100.0);
  dword_into("wakusen_off", p.wakusen_off);
  if (auto v = read_binary("wakusen_para")) {
    // The twelfth word's low byte goes to waku_byte265. A value shorter than 24 bytes writes zero
    // there, not the default 8.
    const auto w = words16(*v, 12);
    for (size_t i = 0; i < 11; ++i) p.wakusen_para[i] = w[i];
    p.waku_byte265 = static_cast<uint8_t>(w[11] & 0xFF);
  }
  if (auto v = read_dword("waku_nbrdist")) p.waku_nbrdist = static_cast<uint8_t>(*v & 0xFF);
  if (auto v = read_dword("waku_lenhosei")) p.waku_lenhosei = static_cast<uint8_t>(*v & 0xFF);
  if (auto v = read_binary("erasing_para")) {
    // Words map to entries as follows: 0→0, 1→1, 2→3, 3→4, 4→5, and 5..8→6..9. Words 2 and 5..8
    // are applied only when nonzero, so a zero keeps the default. Entry 2 is left to no_hokan.
    const auto w = words16(*v, 9);
    p.erasing_para[0] = w[0];
    p.erasing_para[1] = w[1];
    if (w[2] != 0) p.erasing_para[3] = w[2];
    p.erasing_para[4] = w[3];
    p.erasing_para[5] = w[4];
    for (size_t i = 5; i < 9; ++i)
      if (w[i] != 0) p.erasing_para[i + 1] = w[i];
  }
  // The only writer of erasing_para[2].
  dword_into("no_hokan", p.erasing_para[2]);
  if (auto v = read_binary("hokan_para")) {
    const auto w = words16(*v, 4);
    for (size_t i = 0; i < 4; ++i) p.hokan_para[i] = w[i];
  }
  scaled_into("srtru_min", p.srtru_min, 100.0);
  dword_into("turbo_mode", p.turbo_mode);
  dword_into("fit_tansaku_size", p.fit_tansaku_size);
  dword_into("fit_zure_max", p.fit_zure_max);
  if (auto v = read_binary("fit_senhaba")) {
    // Raw bytes, up to the size of the field. Bytes past a short value keep the defaults 2, 51, 1,
    // 0.
    std::memcpy(p.fit_senhaba, v->data(), std::min<size_t>(v->size(), sizeof p.fit_senhaba));
  }
  dword_into("ers_attack_size", p.ers_attack_size);
  dword_into("ers_extend_max", p.ers_extend_max);
  dword_into("ers_hokan_size", p.ers_hokan_size);
  dword_into("fvec_len_difdot", p.fvec_len_difdot);
  dword_into("fvec_pos_difdot", p.fvec_pos_difdot);
  scaled_into("fvec_len_difrate", p.fvec_len_difrate, 100.0);
  words_into("dic_pixn", p.dic_pixn);
  if (auto v = read_dword("denpan_size")) {
    // A single DWORD feeds both entries from its low 16 bits. 0x10003 sets both entries to 3.
    p.denpan_size[0] = p.denpan_size[1] = static_cast<int16_t>(*v & 0xFFFF);
  }
  words_into("zure_hosei", p.zure_hosei);
  words_into("filter_mode", p.filter_mode);
  dword_into("fvec_maxdif_haba", p.fvec_maxdif_haba);
  dword_into("fvec_mindif_dist", p.fvec_mindif_dist);
  dword_into("reject_mode", p.reject_mode);
}

void read_thread_trans() {
  if (auto v = read_dword("thread_trans")) g_thread_trans = static_cast<uint8_t>(*v & 0xFF);
}

void read_strategy_first(TRW_STRATEGY& s) {
  dword_into("is_threxor", s.is_threxor);
  dword_into("is_thremark", s.is_thremark);
  scaled_into("is_ratemark", s.is_ratemark, 100.0);
  scaled_into("is_gomirate", s.is_gomirate, 100.0);
  scaled_into("is_reformchk", s.is_reformchk, 100.0);
  scaled_into("is_linescore", s.is_linescore, 100.0);
  dword_into("is_triuse", s.is_triuse);
  scaled_into("is_blackmax", s.is_blackmax, 100.0);
  scaled_into("is_blackmin", s.is_blackmin, 100.0);
  scaled_into("is_amimax", s.is_amimax, 100.0);
  scaled_into("is_triheight", s.is_triheight, 100.0);
  scaled_into("is_difok", s.is_difok, 100.0);
  dword_into("is_dmeanok", s.is_dmeanok);
  scaled_into("is_lenthre", s.is_lenthre, 100.0);
  dword_into("is_areamgn", s.is_areamgn);
  dword_into("is_precheck", s.is_precheck);
}

void read_strategy_second(TRW_STRATEGY& s) {
  scaled_into("is_frame_lmin", s.is_frame_lmin, 100.0);
  scaled_into("is_frame_lmax", s.is_frame_lmax, 100.0);
  scaled_into("is_frame_dist", s.is_frame_dist, 100.0);
  scaled_into("is_line_dist", s.is_line_dist, 100.0);
  dword_into("is_area_width", s.is_area_width);
  scaled_into("is_cut_vec", s.is_cut_vec, 100.0);
  scaled_into("is_mag_range", s.is_mag_range, 100.0);
  scaled_into("is_min_len", s.is_min_len, 100.0);
  scaled_into("is_dist_margin", s.is_dist_margin, 100.0);
  scaled_into("is_dif_rate", s.is_dif_rate, 100.0);
  scaled_into("is_ami_beta", s.is_ami_beta, 100.0);
  scaled_into("is_ambt_border", s.is_ambt_border, 100.0);
  dword_into("is_match_mode", s.is_match_mode);
  dword_into("is_mkdic_mode", s.is_mkdic_mode);
  dword_into("is_max_okline", s.is_max_okline);
}

}  // namespace

// Value-initialized first, so any strategy field not listed below is zero.
TRW_STRATEGY strategy_defaults() {
  TRW_STRATEGY s{};
  s.is_threxor = 600;
  s.is_thremark = 800;
  s.is_ratemark = 0.73;
  s.is_gomirate = 3.0;
  s.is_reformchk = 0.5;
  s.is_linescore = 0.95;
  s.is_triuse = 2;
  s.is_blackmax = 0.4;
  s.is_blackmin = 0.04;
  s.is_amimax = 0.2;
  s.is_triheight = 1.5;
  s.is_difok = 6.0;
  s.is_dmeanok = 10;
  s.is_lenthre = 3.0;
  s.is_areamgn = 4;
  s.is_precheck = 4;
  s.is_frame_lmin = 5.0;
  s.is_frame_lmax = 10.6;
  s.is_frame_dist = 5.0;
  s.is_line_dist = 1.0;
  s.is_area_width = 2;
  s.is_cut_vec = 5.0;
  s.is_mag_range = 0.15;
  s.is_min_len = 25.0;
  s.is_dist_margin = 1.1;
  s.is_dif_rate = 0.2;
  s.is_ami_beta = 0.1;
  s.is_ambt_border = 0.2;
  s.is_match_mode = 0;
  s.is_mkdic_mode = 0;
  s.is_max_okline = 12000;
  return s;
}

void param_defaults(TRW_PARAM* p) {
  p->skew_max = 5.0;
  p->magnify_max = 0.1;
  p->tri_max = 6;
  // Positions 0..6 of sld_pp, stored unscaled. The registry's version of these is divided by 100
  // when read.
  const double sld[7] = {0.7, 1.5, 1.5, 1.0, 1.0, 20.0, 25.0};
  for (int i = 0; i < 7; ++i) p->sld_pp[i] = sld[i];
  p->sldout_max = 20;
  p->srate_min = 0.3;
  p->misrate_max = 0.02;
  p->fullrot_on = 1;
  p->eimg_fit = 1;
  p->no_refchk = 0;
  const int32_t gomi[8] = {3, 2, 3, 2, 4, 3, 5, 3};
  for (int i = 0; i < 8; ++i) p->gomi_size[i] = gomi[i];
  p->flders_mgn = 5;
  p->fld_allers = 0;
  p->fullrot_hi = 0.8;
  std::memset(p->intpin, 0, sizeof p->intpin);
  std::memset(p->markrcg_para, 0, sizeof p->markrcg_para);
  p->mapfull_min = 0.01;
  p->cbpami_max = 0.4;
  p->wakusen_off = 0;
  const int32_t waku[11] = {160, 0, 100, 270, 2, 2, 1, 80, 4, 110, 90};
  for (int i = 0; i < 11; ++i) p->wakusen_para[i] = waku[i];
  p->waku_byte264 = 0;
  p->waku_byte265 = 8;
  p->waku_byte266 = 1;
  p->waku_byte267 = 2;
  p->waku_nbrdist = 7;
  p->waku_lenhosei = 20;
  p->waku_skew = 0.0f;
  const int32_t ers[10] = {1, 2, 0, 256, 0, 256, 3, 4, 5, 6};
  for (int i = 0; i < 10; ++i) p->erasing_para[i] = ers[i];
  const int32_t hokan[4] = {90, 160, 100, 120};
  for (int i = 0; i < 4; ++i) p->hokan_para[i] = hokan[i];
  p->srtru_min = 0.5;
  p->turbo_mode = 0;
  p->fit_tansaku_size = 8;
  p->fit_zure_max = 6;
  const uint8_t senhaba[4] = {2, 51, 1, 0};
  std::memcpy(p->fit_senhaba, senhaba, 4);
  p->ers_attack_size = 2;
  p->ers_extend_max = 2;
  p->ers_hokan_size = 50;
  p->fvec_len_difdot = 10;
  p->fvec_pos_difdot = 8;
  p->fvec_len_difrate = 0.05;
  p->dic_pixn[0] = 5;
  p->dic_pixn[1] = 12;
  p->denpan_size[0] = 5;
  p->denpan_size[1] = 5;
  p->zure_hosei[0] = 0;
  p->zure_hosei[1] = 12;
  p->zure_hosei[2] = 3;
  const int16_t filt[7] = {0, 1, 2, 3, 61, 5, 1};
  for (int i = 0; i < 7; ++i) p->filter_mode[i] = filt[i];
  p->fvec_maxdif_haba = 2;
  p->fvec_mindif_dist = 3;
  p->reject_mode = 0;
}

const TRW_STRATEGY& strategy() { return g_strategy; }
uint8_t thread_trans() { return g_thread_trans; }
int32_t setallers() { return g_setallers; }
void set_setallers(int32_t on) { g_setallers = on; }

}  // namespace trw

extern "C" TRW_STATUS trw_loadparam(TRW_PARAM* param) {
  // A local block keeps the caller's untouched until it is complete, and
  // zeroing it first makes the spare bytes and undefaulted entries fixed.
  TRW_PARAM p;
  // Entries that param_defaults never sets stay zero from this memset. Registry values are then
  // written over the defaults, so what ends in the block is the registry value where one exists,
  // then the default, then zero.
  std::memset(&p, 0, sizeof p);
  trw::param_defaults(&p);
  trw::TRW_STRATEGY s = trw::strategy_defaults();
  // Unlike the strategy, which is built in a local and stored at the end, this global is reset
  // immediately. It therefore returns to 0 even when the key has disappeared.
  trw::g_thread_trans = 0;

  // When the key is absent, the block and thread_trans keep the built-in defaults.
  if (trw::key_opens()) {
    trw::read_block(p);
    trw::read_thread_trans();
  }
  if (trw::key_opens()) trw::read_strategy_first(s);
  if (trw::key_opens()) trw::read_strategy_second(s);
  // Stored even when no group was read, which discards registry values loaded by an earlier call.
  trw::g_strategy = s;

  // intpin byte 2 is taken as signed. 0xF0 gives -16, which is below 10, so no console output. A
  // byte of 10 to 127 turns the trace display on.
  trw::trw_set_debug_level(static_cast<int8_t>(p.intpin[2]));
  // Runs after the registry reads, so it uses their final values. denpan_size 3 with zure_hosei[0]
  // = 0x0102 sets denpan_size[1] to 1. With 0x0100 the low byte is zero and nothing changes.
  if (p.denpan_size[0] == 3 && (p.zure_hosei[0] & 0xFF) != 0) p.denpan_size[1] = 1;
  // A null param still updates the process-wide values. The call reports TRW_OK in every case.
  if (param) *param = p;
  return TRW_OK;
}

extern "C" TRW_STATUS TRW_loadparam(TRW_PARAM* param) { return trw_loadparam(param); }

// The argument is stored as given and echoed back. Nothing limits it to 0 or 1.
extern "C" int32_t TRW_setallers(int32_t on) {
  trw::set_setallers(on);
  return on;
}
