// The SANE source: every local SANE device is a source, its well-known
// options mapped to capabilities. A page is one sane_start read to the end
// of its frame.
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"
#include "twainio/sources/common/containers.h"
#include "twainio/sources/common/dib.h"
#include "twainio/sources/common/pnm.h"
#include "twainio/sources/common/source.h"

namespace {

using twsrc::make_enumeration;
using twsrc::make_onevalue;
using twsrc::make_range;
using twsrc::read_onevalue;

// The message posted to the application's window for every source of this module; the source's Id
// in wParam tells sources apart.
constexpr uint32_t kSourceEvent = plat::WM_USER + 0x2A1;
constexpr double kMmPerInch = 25.4;

struct Device {
  std::string name, vendor, model;
};

// One open device, keyed in the module by its TWAIN Id. xfer_count is the count the application
// asked for (-1 until set); taken counts pages delivered since MSG_ENABLEDS; out_of_docs is set
// when sane_start reports no documents; last keeps the parameters of the most recently read frame
// for DAT_IMAGEINFO.
struct Source {
  TW_UINT32 id = 0;
  SANE_Handle handle = nullptr;
  std::vector<const SANE_Option_Descriptor*> options;
  TW_UINT16 condition = TWCC_SUCCESS;
  int xfer_count = -1;
  int taken = 0;
  bool started = false;       // a frame was started and not yet read
  bool out_of_docs = false;
  twsrc::Events events;
  SANE_Parameters last{};
};

// Module-wide state: devices is filled once at MSG_OPENDSM, next is the cursor of the identity
// enumeration, and open owns every open source.
struct Module {
  bool initialised = false;
  std::vector<Device> devices;
  size_t next = 0;
  std::map<TW_UINT32, std::unique_ptr<Source>> open;
};

// A function-local static, so every DS_Entry call shares one module state.
Module& module() {
  static Module m;
  return m;
}

// The condition is kept until the next DAT_STATUS reads and clears it.
TW_UINT16 fail(Source& s, TW_UINT16 condition) {
  s.condition = condition;
  return TWRC_FAILURE;
}

// Any status not listed maps to TWCC_OPERATIONERROR; an open cover and a busy device both ask for
// the device to be checked.
TW_UINT16 condition_of(SANE_Status st) {
  switch (st) {
    case SANE_STATUS_NO_MEM: return TWCC_LOWMEMORY;
    case SANE_STATUS_JAMMED: return TWCC_PAPERJAM;
    case SANE_STATUS_INVAL: return TWCC_BADVALUE;
    case SANE_STATUS_COVER_OPEN:
    case SANE_STATUS_DEVICE_BUSY: return TWCC_CHECKDEVICEONLINE;
    default: return TWCC_OPERATIONERROR;
  }
}

// Reads every descriptor: the backend refuses an option whose descriptor
// the frontend has not read.
void load_options(Source& s) {
  // After SANE_INFO_RELOAD_OPTIONS the list is rebuilt, so option indices and descriptor pointers
  // are only used after the latest load.
  s.options.clear();
  for (SANE_Int i = 0;; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(s.handle, i);
    if (!d) break;
    s.options.push_back(d);
  }
}

// The search starts at 1 because SANE option 0 holds the option count; a named option that is
// inactive counts as absent, so callers get -1.
int find_option(Source& s, const char* name) {
  for (size_t i = 1; i < s.options.size(); ++i)
    if (s.options[i]->name && std::strcmp(s.options[i]->name, name) == 0 && SANE_OPTION_IS_ACTIVE(s.options[i]->cap))
      return static_cast<int>(i);
  return -1;
}

bool get_number(Source& s, int opt, double& v) {
  if (opt < 0) return false;
  const SANE_Option_Descriptor* d = s.options[opt];
  if (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED && d->type != SANE_TYPE_BOOL) return false;
  // The buffer holds the whole option value (e.g. a size of 12 gives 3 words), but only the first
  // word is returned.
  std::vector<SANE_Word> buf(std::max<size_t>(1, d->size / sizeof(SANE_Word)));
  if (sane_control_option(s.handle, opt, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD) return false;
  v = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(buf[0]) : buf[0];
  return true;
}

bool set_number(Source& s, int opt, double v) {
  if (opt < 0) return false;
  const SANE_Option_Descriptor* d = s.options[opt];
  // Fixed options are sent as SANE fixed-point, others rounded to the nearest integer, e.g. 299.6
  // becomes 300.
  SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_FIX(v) : static_cast<SANE_Word>(std::lround(v));
  SANE_Int info = 0;
  if (sane_control_option(s.handle, opt, SANE_ACTION_SET_VALUE, &w, &info) != SANE_STATUS_GOOD) return false;
  if (info & SANE_INFO_RELOAD_OPTIONS) load_options(s);
  return true;
}

std::string get_string(Source& s, int opt) {
  if (opt < 0 || s.options[opt]->type != SANE_TYPE_STRING) return "";
  // One byte more than the option size, zero-filled, so the text ends even if the backend fills
  // every byte.
  std::vector<char> buf(static_cast<size_t>(s.options[opt]->size) + 1, 0);
  if (sane_control_option(s.handle, opt, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD) return "";
  return buf.data();
}

bool set_string(Source& s, const char* name, const std::string& value) {
  const int opt = find_option(s, name);
  if (opt < 0) return false;
  // Zero-filled and at least the option's size, so the value always carries its terminating zero.
  std::vector<char> buf(std::max<size_t>(static_cast<size_t>(s.options[opt]->size), value.size() + 1), 0);
  std::memcpy(buf.data(), value.data(), value.size());
  SANE_Int info = 0;
  if (sane_control_option(s.handle, opt, SANE_ACTION_SET_VALUE, buf.data(), &info) != SANE_STATUS_GOOD) return false;
  if (info & SANE_INFO_RELOAD_OPTIONS) load_options(s);
  return true;
}

std::vector<std::string> string_list(Source& s, const char* name) {
  std::vector<std::string> out;
  const int opt = find_option(s, name);
  if (opt < 0 || s.options[opt]->constraint_type != SANE_CONSTRAINT_STRING_LIST) return out;
  // The constraint list ends at a null entry.
  for (const SANE_String_Const* p = s.options[opt]->constraint.string_list; *p; ++p) out.push_back(*p);
  return out;
}

std::vector<double> word_list(Source& s, int opt) {
  std::vector<double> out;
  if (opt < 0 || s.options[opt]->constraint_type != SANE_CONSTRAINT_WORD_LIST) return out;
  const SANE_Word* w = s.options[opt]->constraint.word_list;
  // Element 0 of a SANE word list is its length, e.g. {3, 75, 150, 300} yields 75, 150 and 300.
  for (SANE_Word i = 1; i <= w[0]; ++i) out.push_back(s.options[opt]->type == SANE_TYPE_FIXED ? SANE_UNFIX(w[i]) : w[i]);
  return out;
}

bool range_of(Source& s, int opt, double& min, double& max, double& quant) {
  if (opt < 0 || s.options[opt]->constraint_type != SANE_CONSTRAINT_RANGE) return false;
  const SANE_Range* r = s.options[opt]->constraint.range;
  const bool fixed = s.options[opt]->type == SANE_TYPE_FIXED;
  min = fixed ? SANE_UNFIX(r->min) : r->min;
  max = fixed ? SANE_UNFIX(r->max) : r->max;
  quant = fixed ? SANE_UNFIX(r->quant) : r->quant;
  return true;
}

bool has(const std::vector<std::string>& v, const std::string& x) { return std::find(v.begin(), v.end(), x) != v.end(); }
bool has(const std::vector<double>& v, double x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// The first scan-source entry whose text contains "ADF", "Feeder" or "feeder", e.g. "Automatic
// Document Feeder"; empty when none matches.
std::string feeder_entry(Source& s) {
  for (const std::string& e : string_list(s, SANE_NAME_SCAN_SOURCE))
    if (e.find("ADF") != std::string::npos || e.find("Feeder") != std::string::npos ||
        e.find("feeder") != std::string::npos)
      return e;
  return "";
}

// Pixel types the device offers: Gray 1 bilevel, Gray 8 grey, Color 8 colour.
std::vector<double> pixel_types(Source& s) {
  const std::vector<std::string> modes = string_list(s, SANE_NAME_SCAN_MODE);
  const std::vector<double> depths = word_list(s, find_option(s, SANE_NAME_BIT_DEPTH));
  // Without a bit-depth option any depth is accepted for grey and colour.
  const bool any_depth = find_option(s, SANE_NAME_BIT_DEPTH) < 0;
  std::vector<double> out;
  // Types are listed in the order BW, GRAY, RGB, e.g. modes Lineart, Gray and Color with depths 8
  // and 16 give all three, BW through Lineart.
  if (has(modes, "Lineart") || (has(modes, "Gray") && has(depths, 1))) out.push_back(TWPT_BW);
  if (has(modes, "Gray") && (any_depth || has(depths, 8))) out.push_back(TWPT_GRAY);
  if (has(modes, "Color") && (any_depth || has(depths, 8))) out.push_back(TWPT_RGB);
  return out;
}

int current_pixel_type(Source& s) {
  const std::string mode = get_string(s, find_option(s, SANE_NAME_SCAN_MODE));
  // Depth stays 8 when the device has no bit-depth option; a mode other than Color or Lineart
  // counts as grey unless the depth is 1.
  double depth = 8;
  get_number(s, find_option(s, SANE_NAME_BIT_DEPTH), depth);
  if (mode == "Color") return TWPT_RGB;
  if (mode == "Lineart" || depth == 1) return TWPT_BW;
  return TWPT_GRAY;
}

bool set_pixel_type(Source& s, int pt) {
  const std::vector<double> offered = pixel_types(s);
  if (!has(offered, pt)) return false;
  const std::vector<std::string> modes = string_list(s, SANE_NAME_SCAN_MODE);
  // Lineart is preferred for bilevel; otherwise Gray with depth 1 stands in, and the depth is only
  // set when the device has that option.
  if (pt == TWPT_BW && has(modes, "Lineart")) return set_string(s, SANE_NAME_SCAN_MODE, "Lineart");
  if (!set_string(s, SANE_NAME_SCAN_MODE, pt == TWPT_RGB ? "Color" : "Gray")) return false;
  const int depth = find_option(s, SANE_NAME_BIT_DEPTH);
  return depth < 0 || set_number(s, depth, pt == TWPT_BW ? 1 : 8);
}

// A false from a container builder is reported as low memory.
TW_UINT16 answer(Source& s, bool ok) { return ok ? TWRC_SUCCESS : fail(s, TWCC_LOWMEMORY); }

// A capability over one numeric option: a range, a word list, or one value.
TW_UINT16 numeric(Source& s, TW_UINT16 msg, TW_CAPABILITY& cap, const char* name) {
  // A missing or inactive option makes the capability unsupported; its current value must also be
  // readable before any message is handled.
  const int opt = find_option(s, name);
  if (opt < 0) return fail(s, TWCC_BADCAP);
  double current = 0;
  if (!get_number(s, opt, current)) return fail(s, TWCC_OPERATIONERROR);
  if (msg == MSG_SET) {
    double v;
    if (!read_onevalue(cap, v)) return fail(s, TWCC_BADVALUE);
    return set_number(s, opt, v) ? TWRC_SUCCESS : fail(s, TWCC_BADVALUE);
  }
  double min, max, quant;
  // MSG_GET prefers the range, then the word list, then a single value; MSG_GETCURRENT and
  // MSG_GETDEFAULT both answer the current value as one value.
  if (msg == MSG_GET && range_of(s, opt, min, max, quant))
    return answer(s, make_range(cap, TWTY_FIX32, min, max, quant, current, current));
  const std::vector<double> words = word_list(s, opt);
  if (msg == MSG_GET && !words.empty()) {
    const auto it = std::find(words.begin(), words.end(), current);
    // A current value missing from the list reports index 0 as both current and default.
    const uint32_t index = it == words.end() ? 0 : static_cast<uint32_t>(it - words.begin());
    return answer(s, make_enumeration(cap, TWTY_FIX32, words, index, index));
  }
  return answer(s, make_onevalue(cap, TWTY_FIX32, current));
}

TW_UINT16 capability(Source& s, TW_UINT16 msg, TW_CAPABILITY* cap) {
  if (!cap) return fail(s, TWCC_BADVALUE);
  const bool get = msg == MSG_GET || msg == MSG_GETCURRENT || msg == MSG_GETDEFAULT;
  if (!get && msg != MSG_SET) return fail(s, TWCC_CAPBADOPERATION);
  // Get messages clear the container first, so a failing answer leaves no handle behind.
  if (get) cap->hContainer = nullptr;
  double v = 0;
  switch (cap->Cap) {
    case ICAP_UNITS:
      // Inches is the only unit; setting anything else fails.
      if (msg == MSG_SET) return read_onevalue(*cap, v) && v == TWUN_INCHES ? TWRC_SUCCESS : fail(s, TWCC_BADVALUE);
      return answer(s, make_onevalue(*cap, TWTY_UINT16, TWUN_INCHES));
    case ICAP_XRESOLUTION:
    // Both resolutions map to one SANE option, so setting either changes both.
    case ICAP_YRESOLUTION: return numeric(s, msg, *cap, SANE_NAME_SCAN_RESOLUTION);
    case ICAP_THRESHOLD: return numeric(s, msg, *cap, SANE_NAME_THRESHOLD);
    case ICAP_BRIGHTNESS: return numeric(s, msg, *cap, SANE_NAME_BRIGHTNESS);
    case ICAP_CONTRAST: return numeric(s, msg, *cap, SANE_NAME_CONTRAST);
    case ICAP_PIXELTYPE: {
      const std::vector<double> types = pixel_types(s);
      if (types.empty()) return fail(s, TWCC_BADCAP);
      if (msg == MSG_SET)
        return read_onevalue(*cap, v) && set_pixel_type(s, static_cast<int>(v)) ? TWRC_SUCCESS : fail(s, TWCC_BADVALUE);
      const int pt = current_pixel_type(s);
      if (msg == MSG_GET) {
        const auto it = std::find(types.begin(), types.end(), pt);
        const uint32_t index = it == types.end() ? 0 : static_cast<uint32_t>(it - types.begin());
        return answer(s, make_enumeration(*cap, TWTY_UINT16, types, index, index));
      }
      return answer(s, make_onevalue(*cap, TWTY_UINT16, pt));
    }
    case ICAP_BITDEPTH: {
      // Bits per sample of the current pixel type.
      const double depth = current_pixel_type(s) == TWPT_BW ? 1 : 8;
      if (msg == MSG_SET) return read_onevalue(*cap, v) && v == depth ? TWRC_SUCCESS : fail(s, TWCC_BADVALUE);
      if (msg == MSG_GET) return answer(s, make_enumeration(*cap, TWTY_UINT16, {depth}, 0, 0));
      return answer(s, make_onevalue(*cap, TWTY_UINT16, depth));
    }
    case ICAP_PHYSICALWIDTH:
    case ICAP_PHYSICALHEIGHT: {
      if (msg == MSG_SET) return fail(s, TWCC_CAPBADOPERATION);
      double min, max, quant;
      const int opt = find_option(s, cap->Cap == ICAP_PHYSICALWIDTH ? SANE_NAME_SCAN_BR_X : SANE_NAME_SCAN_BR_Y);
      if (!range_of(s, opt, min, max, quant)) return fail(s, TWCC_BADCAP);
      // The maximum of the bottom-right option's range in millimetres, in inches, e.g. 215.9 mm
      // gives 8.5.
      return answer(s, make_onevalue(*cap, TWTY_FIX32, max / kMmPerInch));
    }
    case CAP_FEEDERENABLED: {
      const std::string feeder = feeder_entry(s);
      if (feeder.empty()) return fail(s, TWCC_BADCAP);
      if (msg == MSG_SET) {
        if (!read_onevalue(*cap, v)) return fail(s, TWCC_BADVALUE);
        std::string other;
        // The first scan source other than the feeder is used to turn the feeder off; when the
        // list holds only the feeder, an empty string is sent.
        for (const std::string& e : string_list(s, SANE_NAME_SCAN_SOURCE))
          if (e != feeder && other.empty()) other = e;
        // Selecting the feeder again is how a refilled hopper reaches the device.
        if (!set_string(s, SANE_NAME_SCAN_SOURCE, v != 0 ? feeder : other)) return fail(s, TWCC_BADVALUE);
        s.out_of_docs = false;
        return TWRC_SUCCESS;
      }
      return answer(s, make_onevalue(*cap, TWTY_BOOL,
                                     get_string(s, find_option(s, SANE_NAME_SCAN_SOURCE)) == feeder ? 1 : 0));
    }
    case CAP_FEEDERLOADED:
      if (msg == MSG_SET) return fail(s, TWCC_CAPBADOPERATION);
      return answer(s, make_onevalue(*cap, TWTY_BOOL, s.out_of_docs ? 0 : 1));
    case CAP_XFERCOUNT:
      if (msg == MSG_SET) {
        if (!read_onevalue(*cap, v)) return fail(s, TWCC_BADVALUE);
        // Only a positive count limits the pages in pages_after.
        s.xfer_count = static_cast<int>(v);
        const std::string feeder = feeder_entry(s);
        if (!feeder.empty() && get_string(s, find_option(s, SANE_NAME_SCAN_SOURCE)) == feeder) {
          // With the feeder selected, it is selected again and the out-of-documents flag cleared;
          // a failing selection is ignored.
          set_string(s, SANE_NAME_SCAN_SOURCE, feeder);
          s.out_of_docs = false;
        }
        return TWRC_SUCCESS;
      }
      return answer(s, make_onevalue(*cap, TWTY_INT16, s.xfer_count));
    case CAP_DUPLEX:
      if (msg == MSG_SET) return fail(s, TWCC_CAPBADOPERATION);
      return answer(s, make_onevalue(*cap, TWTY_UINT16, 0));  // SANE names no duplex unit
    default: return fail(s, TWCC_BADCAP);
  }
}

TW_UINT16 layout(Source& s, TW_UINT16 msg, TW_IMAGELAYOUT* l) {
  if (!l) return fail(s, TWCC_BADVALUE);
  const int opts[4] = {find_option(s, SANE_NAME_SCAN_TL_X), find_option(s, SANE_NAME_SCAN_TL_Y),
                       find_option(s, SANE_NAME_SCAN_BR_X), find_option(s, SANE_NAME_SCAN_BR_Y)};
  // All four corner options must exist, or the layout is refused.
  for (int o : opts)
    if (o < 0) return fail(s, TWCC_BADPROTOCOL);
  if (msg == MSG_GET || msg == MSG_GETCURRENT) {
    double v[4];
    for (int i = 0; i < 4; ++i)
      if (!get_number(s, opts[i], v[i])) return fail(s, TWCC_OPERATIONERROR);
    *l = TW_IMAGELAYOUT{};
    // SANE corners are in millimetres, TWAIN frames in inches.
    l->Frame = TW_FRAME{twsrc::to_fix32(v[0] / kMmPerInch), twsrc::to_fix32(v[1] / kMmPerInch),
                        twsrc::to_fix32(v[2] / kMmPerInch), twsrc::to_fix32(v[3] / kMmPerInch)};
    l->DocumentNumber = l->PageNumber = l->FrameNumber = 1;
    return TWRC_SUCCESS;
  }
  if (msg == MSG_SET) {
    const TW_FIX32 f[4] = {l->Frame.Left, l->Frame.Top, l->Frame.Right, l->Frame.Bottom};
    // The bottom-right corner first, so that the top-left never passes it.
    for (int i : {2, 3, 0, 1})
      if (!set_number(s, opts[i], twsrc::from_fix32(f[i]) * kMmPerInch)) return fail(s, TWCC_BADVALUE);
    return TWRC_SUCCESS;
  }
  // MSG_GETDEFAULT, MSG_RESET and any other message are refused.
  return fail(s, TWCC_BADPROTOCOL);
}

// Whether the device's frame parameters describe rows that this reader can
// take apart: grey or colour samples of 8 or 16 bits, or grey bits, with
// every row's samples inside its bytes. A backend's word is never trusted
// for more than its row holds.
bool frame_fits(const SANE_Parameters& p) {
  // Only grey or RGB frames with positive sizes pass.
  if (p.pixels_per_line <= 0 || p.bytes_per_line <= 0) return false;
  if (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB) return false;
  const uint64_t channels = p.format == SANE_FRAME_RGB ? 3 : 1;
  const uint64_t pixels = static_cast<uint64_t>(p.pixels_per_line);
  // Row bytes the format needs, e.g. 101 bilevel pixels need 13 bytes, 100 RGB pixels at 8 bits
  // 300; bytes_per_line must be at least that.
  uint64_t row_bytes = 0;
  if (p.depth == 1 && channels == 1) row_bytes = (pixels + 7) / 8;
  else if (p.depth == 8) row_bytes = pixels * channels;
  else if (p.depth == 16) row_bytes = pixels * channels * 2;
  else return false;
  return row_bytes <= static_cast<uint64_t>(p.bytes_per_line);
}

// Reads one started frame into a page.
TW_UINT16 read_page(Source& s, twsrc::Page& page) {
  SANE_Parameters p;
  if (sane_get_parameters(s.handle, &p) != SANE_STATUS_GOOD) return fail(s, TWCC_OPERATIONERROR);
  if (!frame_fits(p)) return fail(s, TWCC_OPERATIONERROR);
  std::vector<uint8_t> data;
  // Reads come in 64 KiB chunks until SANE_STATUS_EOF; any other failing status fails the page
  // with its mapped condition.
  std::vector<uint8_t> chunk(65536);
  for (;;) {
    SANE_Int n = 0;
    const SANE_Status st = sane_read(s.handle, chunk.data(), static_cast<SANE_Int>(chunk.size()), &n);
    if (st == SANE_STATUS_EOF) break;
    if (st != SANE_STATUS_GOOD) return fail(s, condition_of(st));
    data.insert(data.end(), chunk.begin(), chunk.begin() + n);
    // Data past 512 MiB fails as low memory.
    if (data.size() > (512u << 20)) return fail(s, TWCC_LOWMEMORY);
  }
  // After EOF the frame is consumed, so the next transfer must start a new one.
  s.started = false;
  s.last = p;
  const size_t bpl = static_cast<size_t>(p.bytes_per_line);
  // Lines come from the bytes read, not from the parameters; a trailing partial row is dropped,
  // e.g. 1050 bytes at 300 per line give 3 lines.
  const int lines = static_cast<int>(data.size() / bpl);
  page = twsrc::Page{};
  page.width = p.pixels_per_line;
  page.height = lines;
  page.channels = p.format == SANE_FRAME_RGB ? 3 : 1;
  page.bilevel = p.depth == 1;
  page.samples.assign(static_cast<size_t>(page.width) * lines * page.channels, 0);
  for (int y = 0; y < lines; ++y) {
    // Each row starts at a multiple of bytes_per_line; frame_fits guarantees the samples lie
    // inside it.
    const uint8_t* row = data.data() + bpl * y;
    for (int x = 0; x < page.width; ++x)
      for (int c = 0; c < page.channels; ++c) {
        uint8_t v;
        const size_t sample = static_cast<size_t>(x) * page.channels + c;
        if (p.depth == 1)
          v = ((row[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;  // a set bit is black
        else if (p.depth == 16)
          v = row[sample * 2 + 1];  // the high byte, little-endian samples
        else
          v = row[sample];
        page.samples[(static_cast<size_t>(y) * page.width + x) * page.channels + c] = v;
      }
  }
  return TWRC_SUCCESS;
}

TW_UINT16 native_transfer(Source& s, TW_HANDLE* out) {
  if (!out) return fail(s, TWCC_BADVALUE);
  *out = nullptr;
  // A frame already started by pages_after is read without another sane_start.
  if (!s.started) {
    const SANE_Status st = sane_start(s.handle);
    // No documents is remembered so CAP_FEEDERLOADED and the next MSG_ENABLEDS report an empty
    // feeder.
    if (st == SANE_STATUS_NO_DOCS) s.out_of_docs = true;
    if (st != SANE_STATUS_GOOD) return fail(s, condition_of(st));
    s.started = true;
  }
  twsrc::Page page;
  const TW_UINT16 rc = read_page(s, page);
  if (rc != TWRC_SUCCESS) return rc;
  twsrc::DibRequest r;
  r.pixel_type = current_pixel_type(s);
  // The crop is the whole page; the resolution is 0 when the device has no resolution option.
  r.x1 = page.width;
  r.y1 = page.height;
  double dpi = 0;
  get_number(s, find_option(s, SANE_NAME_SCAN_RESOLUTION), dpi);
  r.xdpi = r.ydpi = dpi;
  plat::HGLOBAL h = twsrc::make_dib_block(page, r);
  if (!h) return fail(s, TWCC_LOWMEMORY);
  // taken counts only pages delivered as a block.
  ++s.taken;
  *out = h;
  return TWRC_XFERDONE;
}

int pages_after(Source& s) {
  // The requested count being reached ends the batch without starting another frame.
  if (s.xfer_count > 0 && s.taken >= s.xfer_count) return 0;
  const std::string feeder = feeder_entry(s);
  // A flatbed or any source other than the feeder gives one page per batch.
  if (feeder.empty() || get_string(s, find_option(s, SANE_NAME_SCAN_SOURCE)) != feeder) return 0;
  // The next start tells whether the feeder has another sheet.
  const SANE_Status st = sane_start(s.handle);
  if (st == SANE_STATUS_GOOD) {
    // A started frame is kept for the next native transfer.
    s.started = true;
    return 1;
  }
  if (st == SANE_STATUS_NO_DOCS) s.out_of_docs = true;
  return 0;
}

TW_UINT16 source_entry(Source& s, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
  // DAT_STATUS is answered before the condition is cleared, so it reports the previous call's
  // failure; every other call starts from success.
  if (dg == DG_CONTROL && dat == DAT_STATUS) return twsrc::answer_status(s.condition, data);
  s.condition = TWCC_SUCCESS;
  if (dg == DG_CONTROL && dat == DAT_CAPABILITY) return capability(s, msg, static_cast<TW_CAPABILITY*>(data));
  if (dg == DG_IMAGE && dat == DAT_IMAGELAYOUT) return layout(s, msg, static_cast<TW_IMAGELAYOUT*>(data));
  if (dg == DG_CONTROL && dat == DAT_USERINTERFACE) {
    auto* ui = static_cast<TW_USERINTERFACE*>(data);
    if (msg == MSG_DISABLEDS) {
      // A frame started by pages_after but never transferred is cancelled here.
      if (s.started) sane_cancel(s.handle);
      s.started = false;
      return TWRC_SUCCESS;
    }
    if (msg != MSG_ENABLEDS || !ui) return fail(s, TWCC_BADPROTOCOL);
    s.taken = 0;
    // One page is pending unless the feeder is known empty, in which case the first event asks for
    // the source to be closed.
    s.events.enable(*ui, s.out_of_docs ? 0 : 1);
    return TWRC_SUCCESS;
  }
  if (dg == DG_CONTROL && dat == DAT_EVENT) return s.events.process(static_cast<TW_EVENT*>(data));
  if (dg == DG_IMAGE && dat == DAT_IMAGENATIVEXFER && msg == MSG_GET)
    return native_transfer(s, static_cast<TW_HANDLE*>(data));
  if (dg == DG_IMAGE && dat == DAT_IMAGEINFO && msg == MSG_GET) {
    auto* info = static_cast<TW_IMAGEINFO*>(data);
    if (!info) return fail(s, TWCC_BADVALUE);
    *info = TW_IMAGEINFO{};
    double dpi = 0;
    get_number(s, find_option(s, SANE_NAME_SCAN_RESOLUTION), dpi);
    info->XResolution = info->YResolution = twsrc::to_fix32(dpi);
    const int pt = current_pixel_type(s);
    info->PixelType = static_cast<TW_INT16>(pt);
    info->SamplesPerPixel = pt == TWPT_RGB ? 3 : 1;
    info->BitsPerPixel = pt == TWPT_BW ? 1 : pt == TWPT_RGB ? 24 : 8;
    info->ImageWidth = s.last.pixels_per_line;
    info->ImageLength = s.last.lines;
    return TWRC_SUCCESS;
  }
  if (dg == DG_CONTROL && dat == DAT_PENDINGXFERS) {
    auto* p = static_cast<TW_PENDINGXFERS*>(data);
    if (!p) return fail(s, TWCC_BADVALUE);
    if (msg == MSG_ENDXFER) {
      const int left = pages_after(s);
      // With no page to follow, the scan is cancelled so the device is left idle.
      if (left == 0) {
        sane_cancel(s.handle);
        s.started = false;
      }
      s.events.pages_left(left);
      p->Count = static_cast<TW_UINT16>(left);
      return TWRC_SUCCESS;
    }
    if (msg == MSG_RESET) {
      sane_cancel(s.handle);
      s.started = false;
      s.events.pending = 0;
      p->Count = 0;
      return TWRC_SUCCESS;
    }
    if (msg == MSG_GET) {
      p->Count = static_cast<TW_UINT16>(s.events.pending);
      return TWRC_SUCCESS;
    }
  }
  // Any other triplet, including other DAT_PENDINGXFERS messages, is refused.
  return fail(s, TWCC_BADPROTOCOL);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) TW_UINT16 DS_Entry(TW_IDENTITY*, TW_IDENTITY* dest, TW_UINT32 dg,
                                                                     TW_UINT16 dat, TW_UINT16 msg, void* data) {
  Module& m = module();
  if (dg == DG_CONTROL && dat == DAT_PARENT) {
    // SANE is initialised only once; a repeated MSG_OPENDSM succeeds without enumerating again,
    // and the device list is taken from local devices only.
    if (msg == MSG_OPENDSM && !m.initialised) {
      SANE_Int version = 0;
      if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return TWRC_FAILURE;
      m.initialised = true;
      m.devices.clear();
      const SANE_Device** list = nullptr;
      if (sane_get_devices(&list, SANE_TRUE) == SANE_STATUS_GOOD && list)
        for (const SANE_Device** d = list; *d; ++d)
          m.devices.push_back(Device{(*d)->name ? (*d)->name : "", (*d)->vendor ? (*d)->vendor : "",
                                     (*d)->model ? (*d)->model : ""});
    } else if (msg == MSG_CLOSEDSM && m.initialised) {
      // Every open source's handle is closed before sane_exit.
      for (auto& [id, s] : m.open) sane_close(s->handle);
      m.open.clear();
      m.devices.clear();
      sane_exit();
      m.initialised = false;
    }
    return TWRC_SUCCESS;
  }
  if (dg == DG_CONTROL && dat == DAT_IDENTITY && !dest) {
    auto* id = static_cast<TW_IDENTITY*>(data);
    if (!id) return TWRC_FAILURE;
    // MSG_GETFIRST restarts the enumeration; every later call takes the next device until the list
    // ends.
    if (msg == MSG_GETFIRST) m.next = 0;
    if (m.next >= m.devices.size()) return TWRC_ENDOFLIST;
    const Device& d = m.devices[m.next++];
    // The device's SANE name goes into ProductName, which MSG_OPENDS later passes back to
    // sane_open.
    twsrc::fill_identity(*id, "SANE source", 1, 9, d.vendor, d.model, d.name);
    return TWRC_SUCCESS;
  }
  if (!dest) return TWRC_FAILURE;
  if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_OPENDS) {
    // ProductName may fill all 32 bytes without a terminator, so its length is bounded.
    const std::string name(dest->ProductName, strnlen(dest->ProductName, sizeof(TW_STR32)));
    auto s = std::make_unique<Source>();
    s->id = dest->Id;
    s->events.message = kSourceEvent;
    s->events.id = dest->Id;
    if (sane_open(name.c_str(), &s->handle) != SANE_STATUS_GOOD) return TWRC_FAILURE;
    load_options(*s);
    m.open[dest->Id] = std::move(s);
    return TWRC_SUCCESS;
  }
  // All remaining triplets need a source opened under the destination's Id.
  auto it = m.open.find(dest->Id);
  if (it == m.open.end()) return TWRC_FAILURE;
  if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_CLOSEDS) {
    sane_close(it->second->handle);
    m.open.erase(it);
    return TWRC_SUCCESS;
  }
  return source_entry(*it->second, dg, dat, msg, data);
}
