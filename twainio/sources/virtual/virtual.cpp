// The virtual source: one source per script in the manager's script folder,
// serving the capabilities the script describes and pages from image files.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/globalmem.h"
#include "platform/registry.h"
#include "twainio/dsm/dsm.h"
#include "twainio/sources/common/containers.h"
#include "twainio/sources/common/dib.h"
#include "twainio/sources/common/pnm.h"
#include "twainio/sources/common/source.h"
#include "twainio/sources/virtual/pagefile.h"
#include "twainio/sources/virtual/script.h"

#include <dirent.h>

namespace {

using twsrc::make_enumeration;
using twsrc::make_onevalue;
using twsrc::make_range;
using twsrc::read_onevalue;
using twvirtual::CapSpec;
using twvirtual::Container;
using twvirtual::Script;

// The message a source posts to the application's window to be asked for
// its event; wParam carries the source's Id.
constexpr uint32_t kSourceEvent = plat::WM_USER + 0x2A0;

// A parsed script and the folder it was read from; MSG_OPENDS copies both into a new Source.
struct Loaded {
  Script script;
  std::string folder;
};

// State of one opened source, keyed in Module::open by the Id from the manager. It holds its own
// copy of the script, so MSG_SET changes last until MSG_CLOSEDS and don't reach other open sources
// or the listed script.
struct Source {
  TW_UINT32 id = 0;
  Script script;
  std::string folder;
  TW_UINT16 condition = TWCC_SUCCESS;
  // An entry is created at index 0 the first time operator[] looks up a pixel type.
  std::map<int, size_t> depth_index;  // pixel type -> current index in its depth list
  TW_FRAME frame;
  twsrc::Events events;
  // load is the position in script.loads of the filling now in the hopper; at open the hopper
  // holds loads[0].
  size_t load = 0;                // the load in the hopper
  std::deque<std::string> hopper;  // page files left in it
  int taken = 0;                  // pages transferred since enable
  int page_number = 0;            // pages transferred since open
};

// listed is rebuilt on MSG_OPENDSM, next is the enumeration position for identity calls without a
// destination, and open maps each Id to its source.
struct Module {
  std::vector<Loaded> listed;
  size_t next = 0;
  std::map<TW_UINT32, std::unique_ptr<Source>> open;
};

// A function-local static, built on the first call and shared by every entry point and by
// DS_VendorSize.
Module& module() {
  static Module m;
  return m;
}

void scan_folder() {
  Module& m = module();
  m.listed.clear();
  // An empty ScriptFolder value, or a folder that won't open, leaves the list empty.
  const std::string folder = plat::reg_get_string(HKEY_LOCAL_MACHINE, kTwainDsmKey, "ScriptFolder", "");
  if (folder.empty()) return;
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    // Only names longer than ".vsc" itself that end in it count.
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".vsc") == 0) names.push_back(n);
  }
  closedir(d);
  // Sorting fixes the enumeration order, and with it which script opens when two share a name.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::vector<uint8_t> bytes;
    // A file that can't be read within the 1u << 20 limit is skipped silently, while a parse error
    // is printed with the file name and line.
    if (plat::read_file(folder + "/" + n, bytes, 1u << 20) != 0) continue;
    Loaded l;
    std::string error;
    if (!twvirtual::parse_script(std::string(bytes.begin(), bytes.end()), l.script, error)) {
      plat::cprintf("virtual source: %s: %s\n", n.c_str(), error.c_str());
      continue;
    }
    l.folder = folder;
    m.listed.push_back(std::move(l));
  }
}

void fill_identity(const Script& s, TW_IDENTITY& id) {
  twsrc::fill_identity(id, "virtual source", s.protocol_major, s.protocol_minor, s.manufacturer, s.family, s.name);
}

CapSpec* find_cap(Source& s, uint16_t id) {
  for (CapSpec& c : s.script.caps)
    if (c.id == id) return &c;
  return nullptr;
}

// For enum the stored index is turned into its item, so "enum 100 200 current 1" gives 200. A
// capability the script lacks gives fallback.
double cap_current(Source& s, uint16_t id, double fallback) {
  CapSpec* c = find_cap(s, id);
  if (!c) return fallback;
  if (c->container == Container::Enum) return c->values[static_cast<size_t>(c->current)];
  return c->current;
}

// Gives null both for a pixel type with no list and for one with an empty list.
const std::vector<double>* depths_of(Source& s, int pixel_type) {
  auto it = s.script.bitdepths.find(pixel_type);
  return it == s.script.bitdepths.end() || it->second.empty() ? nullptr : &it->second;
}

// Read from the registry on each call, 0 if absent, so a count changed while a source is open
// takes effect.
uint32_t refills() { return plat::reg_get_dword(HKEY_LOCAL_MACHINE, kTwainDsmKey, "Refills", 0); }

// The operator refilled the hopper: the next load goes in when the current
// one is empty and a refill was counted for it.
void refresh_hopper(Source& s) {
  // The first load plus one per counted refill may go in, capped by the number of loads. With 3
  // loads and Refills 1, allowed is 2: once loads[0] runs out the hopper takes loads[1], and
  // loads[2] waits for Refills 2. An empty load line is passed over by the loop.
  const size_t allowed = std::min<size_t>(s.script.loads.size(), 1 + static_cast<size_t>(refills()));
  while (s.hopper.empty() && s.load + 1 < allowed) {
    ++s.load;
    s.hopper.assign(s.script.loads[s.load].begin(), s.script.loads[s.load].end());
  }
}

// The first matching line wins. The flag keeps triplet lines and capability lines apart, and -1
// matches any message.
bool scripted_failure(Source& s, bool triplet, uint16_t id, int msg, TW_UINT16& condition) {
  for (const twvirtual::Failure& f : s.script.failures)
    if (f.triplet == triplet && f.id == id && (f.message == -1 || f.message == msg)) {
      condition = f.condition;
      return true;
    }
  return false;
}

// The condition stays in the source until the next triplet clears it, so DAT_STATUS can report it.
TW_UINT16 fail(Source& s, TW_UINT16 condition) {
  s.condition = condition;
  return TWRC_FAILURE;
}

bool allowed(const CapSpec& c, double v) {
  if (c.has_accept) return std::find(c.accept.begin(), c.accept.end(), v) != c.accept.end();
  if (c.container == Container::Enum) return std::find(c.values.begin(), c.values.end(), v) != c.values.end();
  if (c.container == Container::Range) return v >= c.values[0] && v <= c.values[1];
  return true;
}

// --- capabilities ----------------------------------------------------------

TW_UINT16 capability(Source& s, TW_UINT16 msg, TW_CAPABILITY* cap) {
  if (!cap) return fail(s, TWCC_BADVALUE);
  TW_UINT16 cc;
  // Scripted failures come before everything else, the built-in capabilities included.
  if (scripted_failure(s, false, cap->Cap, msg, cc)) return fail(s, cc);
  const bool get = msg == MSG_GET || msg == MSG_GETCURRENT || msg == MSG_GETDEFAULT;
  // These messages answer with a new container, so the handle is cleared first; MSG_SET keeps it
  // to read the value.
  if (msg == MSG_GET || msg == MSG_GETCURRENT || msg == MSG_GETDEFAULT || msg == MSG_RESET) cap->hContainer = nullptr;

  // Capabilities the source answers from its own state.
  if (cap->Cap == CAP_FEEDERLOADED && !s.script.loads.empty() && !find_cap(s, CAP_FEEDERLOADED)) {
    // Answered here only when the script has loads and no cap line of its own for it. It can only
    // be read, and the refresh first lets a refill counted since the last call show as loaded.
    if (!get) return fail(s, TWCC_CAPBADOPERATION);
    refresh_hopper(s);
    return make_onevalue(*cap, TWTY_BOOL, s.hopper.empty() ? 0 : 1) ? TWRC_SUCCESS : fail(s, TWCC_LOWMEMORY);
  }
  if ((cap->Cap == ICAP_PHYSICALWIDTH || cap->Cap == ICAP_PHYSICALHEIGHT) && s.script.has_layout &&
      !find_cap(s, cap->Cap)) {
    if (!get) return fail(s, TWCC_CAPBADOPERATION);
    // Both come from the layout line, in inches, as FIX32.
    const double v = cap->Cap == ICAP_PHYSICALWIDTH ? s.script.width : s.script.height;
    return make_onevalue(*cap, TWTY_FIX32, v) ? TWRC_SUCCESS : fail(s, TWCC_LOWMEMORY);
  }
  if (cap->Cap == ICAP_UNITS && !find_cap(s, ICAP_UNITS)) {
    // Inches only.
    if (msg == MSG_SET) {
      double v;
      if (!read_onevalue(*cap, v)) return fail(s, TWCC_BADVALUE);
      // A set succeeds only for TWUN_INCHES; every other message answers inches.
      return v == TWUN_INCHES ? TWRC_SUCCESS : fail(s, TWCC_BADVALUE);
    }
    return make_onevalue(*cap, TWTY_UINT16, TWUN_INCHES) ? TWRC_SUCCESS : fail(s, TWCC_LOWMEMORY);
  }
  if (cap->Cap == ICAP_BITDEPTH && !find_cap(s, ICAP_BITDEPTH)) {
    // The depth list follows the current pixel type, BW when the script has no ICAP_PIXELTYPE.
    // Each type keeps its own index, and a type with no list fails with TWCC_BADCAP.
    const int pt = static_cast<int>(cap_current(s, ICAP_PIXELTYPE, TWPT_BW));
    const std::vector<double>* d = depths_of(s, pt);
    if (!d) return fail(s, TWCC_BADCAP);
    size_t& index = s.depth_index[pt];
    if (msg == MSG_SET) {
      double v;
      if (!read_onevalue(*cap, v)) return fail(s, TWCC_BADVALUE);
      auto it = std::find(d->begin(), d->end(), v);
      if (it == d->end()) return fail(s, TWCC_BADVALUE);
      index = static_cast<size_t>(it - d->begin());
      return TWRC_SUCCESS;
    }
    // After the index goes back to 0, reset answers through the one-value path below, so it
    // returns the first depth.
    if (msg == MSG_RESET) index = 0;
    if (msg == MSG_GET)
      return make_enumeration(*cap, TWTY_UINT16, *d, static_cast<uint32_t>(index), 0) ? TWRC_SUCCESS
                                                                                      : fail(s, TWCC_LOWMEMORY);
    // The default is always the first entry of the list.
    const double v = msg == MSG_GETDEFAULT ? (*d)[0] : (*d)[index];
    return make_onevalue(*cap, TWTY_UINT16, v) ? TWRC_SUCCESS : fail(s, TWCC_LOWMEMORY);
  }

  CapSpec* c = find_cap(s, cap->Cap);
  if (!c) return fail(s, TWCC_BADCAP);
  switch (msg) {
    case MSG_GET: {
      bool ok = false;
      // GET answers the whole container. Enum gets its items with the current and default indexes;
      // range gets min, max, step, default and current.
      if (c->container == Container::One)
        ok = make_onevalue(*cap, c->type, c->current);
      else if (c->container == Container::Enum)
        ok = make_enumeration(*cap, c->type, c->values, static_cast<uint32_t>(c->current),
                              static_cast<uint32_t>(c->def));
      else
        ok = make_range(*cap, c->type, c->values[0], c->values[1], c->values[2], c->def, c->current);
      return ok ? TWRC_SUCCESS : fail(s, TWCC_LOWMEMORY);
    }
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT:
    case MSG_RESET: {
      // Reset restores the default and then answers it as the current value; for enum the index is
      // turned into its item first.
      if (msg == MSG_RESET) c->current = c->def;
      double v = msg == MSG_GETDEFAULT ? c->def : c->current;
      if (c->container == Container::Enum) v = c->values[static_cast<size_t>(v)];
      return make_onevalue(*cap, c->type, v) ? TWRC_SUCCESS : fail(s, TWCC_LOWMEMORY);
    }
    case MSG_SET: {
      double v;
      if (!read_onevalue(*cap, v)) return fail(s, TWCC_BADVALUE);
      // With an accept list, an enum value must pass it and also be one of the items, because
      // current can only store an item's index.
      if (!allowed(*c, v)) return fail(s, TWCC_BADVALUE);
      if (c->container == Container::Enum) {
        auto it = std::find(c->values.begin(), c->values.end(), v);
        if (it == c->values.end()) return fail(s, TWCC_BADVALUE);
        c->current = static_cast<double>(it - c->values.begin());
      } else {
        c->current = v;
      }
      // Feeding again after a refill: the next load goes in.
      if (cap->Cap == CAP_FEEDERENABLED || cap->Cap == CAP_XFERCOUNT) refresh_hopper(s);
      return TWRC_SUCCESS;
    }
    default: return fail(s, TWCC_CAPBADOPERATION);
  }
}

// --- pages -------------------------------------------------------------------

// A script that offers CAP_DUPLEXENABLED describes sheets of two sides: a
// load's files go two by two, front and back. Duplex delivers both sides,
// simplex the fronts alone. Without it every file is a sheet of its own.
bool fronts_only(Source& s) { return find_cap(s, CAP_DUPLEXENABLED) && cap_current(s, CAP_DUPLEXENABLED, 0) == 0; }

// Takes the page just delivered (and in simplex its sheet's back) out of
// the hopper.
void take_page(Source& s) {
  // In simplex the back is dropped only if one is left, so an odd last file is taken alone.
  const bool back_follows = fronts_only(s) && s.hopper.size() >= 2;
  s.hopper.pop_front();
  if (back_follows) s.hopper.pop_front();
}

// In simplex this counts sheets, rounding up, so 5 files give 3. A positive scripted CAP_XFERCOUNT
// caps the count at its value minus the pages taken since enable: count 2 with 1 taken gives 1. A
// count of 0 or -1 leaves it alone.
int pages_available(Source& s) {
  refresh_hopper(s);
  int n = static_cast<int>(s.hopper.size());
  if (fronts_only(s)) n = (n + 1) / 2;
  const double count = cap_current(s, CAP_XFERCOUNT, -1);
  if (find_cap(s, CAP_XFERCOUNT) && count > 0) n = std::min(n, static_cast<int>(count) - s.taken);
  return std::max(n, 0);
}

TW_UINT16 native_transfer(Source& s, TW_HANDLE* out) {
  if (!out) return fail(s, TWCC_BADVALUE);
  *out = nullptr;
  // With an empty hopper there is no page to transfer.
  if (s.hopper.empty()) return fail(s, TWCC_SEQERROR);
  const int number = s.page_number + 1;
  // A cancelled page leaves the hopper and advances page_number but not taken, so CAP_XFERCOUNT
  // still allows the same number of delivered pages.
  if (s.script.cancel_page == number) {
    take_page(s);
    ++s.page_number;
    return TWRC_CANCEL;
  }
  // The hopper and page_number stay as they are, so the next attempt reaches the same page number
  // and fails again.
  if (s.script.fail_page == number) {
    s.condition = s.script.fail_cc;
    return s.script.fail_rc;
  }
  twsrc::Page page;
  const std::string path = s.folder + "/" + s.hopper.front();
  // An unreadable page file stays in the hopper.
  if (!twvirtual::read_page_file(path, page)) return fail(s, TWCC_OPERATIONERROR);
  twsrc::DibRequest r;
  r.pixel_type = static_cast<int>(cap_current(s, ICAP_PIXELTYPE, TWPT_BW));
  const std::vector<double>* d = depths_of(s, r.pixel_type);
  if (d) {
    // operator[] creates the index at 0 if the type was never set; a gray depth of 1 is delivered
    // as BW.
    const double depth = (*d)[s.depth_index[r.pixel_type]];
    if (r.pixel_type == TWPT_GRAY && depth == 1) r.pixel_type = TWPT_BW;
  }
  r.xdpi = cap_current(s, ICAP_XRESOLUTION, 200);
  // X falls back to 200 dpi and Y to X.
  r.ydpi = cap_current(s, ICAP_YRESOLUTION, r.xdpi);
  const TW_FRAME& f = s.frame;
  // Frame edges in inches become pixels by multiplying with the resolution and rounding, so a Left
  // of 0.5 at 200 dpi gives x0 of 100.
  r.x0 = static_cast<int>(std::lround(twsrc::from_fix32(f.Left) * r.xdpi));
  r.y0 = static_cast<int>(std::lround(twsrc::from_fix32(f.Top) * r.ydpi));
  r.x1 = static_cast<int>(std::lround(twsrc::from_fix32(f.Right) * r.xdpi));
  r.y1 = static_cast<int>(std::lround(twsrc::from_fix32(f.Bottom) * r.ydpi));
  if (CapSpec* t = find_cap(s, ICAP_THRESHOLD)) {
    double v = cap_current(s, ICAP_THRESHOLD, 128);
    // A range threshold is rescaled to 0..255, so range 0..100 with current 50 gives 127.5,
    // rounded to 128. Other containers pass their value unchanged.
    if (t->container == Container::Range && t->values[1] > t->values[0])
      v = (v - t->values[0]) * 255.0 / (t->values[1] - t->values[0]);
    r.threshold = static_cast<int>(std::lround(v));
  }
  switch (s.script.palette) {
    case twvirtual::Palette::WhiteFirst: r.palette = twsrc::PaletteOrder::WhiteFirst; break;
    case twvirtual::Palette::BlackFirst: r.palette = twsrc::PaletteOrder::BlackFirst; break;
    case twvirtual::Palette::GrayUp: r.palette = twsrc::PaletteOrder::GrayUp; break;
    case twvirtual::Palette::GrayDown: r.palette = twsrc::PaletteOrder::GrayDown; break;
    case twvirtual::Palette::NoRamp: r.palette = twsrc::PaletteOrder::NoRamp; break;
  }
  // For BW every palette except BlackFirst becomes WhiteFirst.
  if (r.pixel_type == TWPT_BW && (r.palette != twsrc::PaletteOrder::BlackFirst))
    r.palette = twsrc::PaletteOrder::WhiteFirst;
  plat::HGLOBAL h = twsrc::make_dib_block(page, r);
  if (!h) return fail(s, TWCC_LOWMEMORY);
  // Offset 8 of the BITMAPINFOHEADER is biHeight, after biSize and biWidth. If the lock fails, the
  // block is delivered unchanged.
  if (s.script.bad_dib_page == number) {
    // A faulty source: the header's height (at +8) claims rows that the
    // block does not hold.
    if (auto* bytes = static_cast<uint8_t*>(plat::GlobalLock(h))) {
      int32_t height = 0;
      std::memcpy(&height, bytes + 8, 4);
      height *= 2;
      std::memcpy(bytes + 8, &height, 4);
      plat::GlobalUnlock(h);
    }
  }
  // The hopper and both counters move only once a block exists.
  take_page(s);
  ++s.page_number;
  ++s.taken;
  *out = h;
  return TWRC_XFERDONE;
}

TW_UINT16 image_info(Source& s, TW_IMAGEINFO* info) {
  if (!info) return fail(s, TWCC_BADVALUE);
  *info = TW_IMAGEINFO{};
  // The pixel type falls back to BW. BW gives 1 bit per pixel, RGB 24 and any other type 8. The
  // size is the frame times the resolution, so 8.5 by 11 inches at 200 dpi gives 1700 by 2200.
  const double x = cap_current(s, ICAP_XRESOLUTION, 200), y = cap_current(s, ICAP_YRESOLUTION, x);
  info->XResolution = twsrc::to_fix32(x);
  info->YResolution = twsrc::to_fix32(y);
  const int pt = static_cast<int>(cap_current(s, ICAP_PIXELTYPE, TWPT_BW));
  info->PixelType = static_cast<TW_INT16>(pt);
  info->SamplesPerPixel = pt == TWPT_RGB ? 3 : 1;
  info->BitsPerPixel = pt == TWPT_BW ? 1 : pt == TWPT_RGB ? 24 : 8;
  for (int i = 0; i < info->SamplesPerPixel; ++i) info->BitsPerSample[i] = pt == TWPT_BW ? 1 : 8;
  const TW_FRAME& f = s.frame;
  info->ImageWidth = static_cast<TW_INT32>(std::lround((twsrc::from_fix32(f.Right) - twsrc::from_fix32(f.Left)) * x));
  info->ImageLength = static_cast<TW_INT32>(std::lround((twsrc::from_fix32(f.Bottom) - twsrc::from_fix32(f.Top)) * y));
  return TWRC_SUCCESS;
}

TW_UINT16 source_entry(Source& s, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
  // Status is read before the condition is cleared. Every other triplet clears it first, so status
  // reports the outcome of the latest other call.
  if (dg == DG_CONTROL && dat == DAT_STATUS) return twsrc::answer_status(s.condition, data);
  s.condition = TWCC_SUCCESS;
  TW_UINT16 cc;
  // dg is not compared, so a failtriplet line matches its data argument type in any group.
  // DAT_CAPABILITY is left to the per-capability lines in capability().
  if (dat != DAT_CAPABILITY && scripted_failure(s, true, dat, msg, cc)) return fail(s, cc);
  if (dg == DG_CONTROL && dat == DAT_CAPABILITY) return capability(s, msg, static_cast<TW_CAPABILITY*>(data));
  if (dg == DG_IMAGE && dat == DAT_IMAGELAYOUT) {
    auto* l = static_cast<TW_IMAGELAYOUT*>(data);
    // Image layout exists only when the script has a layout line.
    if (!l || !s.script.has_layout) return fail(s, TWCC_BADPROTOCOL);
    if (msg == MSG_GET || msg == MSG_GETCURRENT) {
      *l = TW_IMAGELAYOUT{};
      l->Frame = s.frame;
      l->DocumentNumber = l->PageNumber = l->FrameNumber = 1;
      return TWRC_SUCCESS;
    }
    if (msg == MSG_SET) {
      const TW_FRAME& f = l->Frame;
      const double left = twsrc::from_fix32(f.Left), top = twsrc::from_fix32(f.Top);
      const double right = twsrc::from_fix32(f.Right), bottom = twsrc::from_fix32(f.Bottom);
      // The frame must start at or after the page origin, have positive width and height, and end
      // within the scripted physical size.
      if (left < 0 || top < 0 || right <= left || bottom <= top || right > s.script.width ||
          bottom > s.script.height)
        return fail(s, TWCC_BADVALUE);
      s.frame = f;
      return TWRC_SUCCESS;
    }
    if (msg == MSG_RESET) {
      // Reset gives the whole page, the same frame as at open.
      s.frame = TW_FRAME{{0, 0}, {0, 0}, twsrc::to_fix32(s.script.width), twsrc::to_fix32(s.script.height)};
      return TWRC_SUCCESS;
    }
    return fail(s, TWCC_BADPROTOCOL);
  }
  if (dg == DG_CONTROL && dat == DAT_USERINTERFACE) {
    auto* ui = static_cast<TW_USERINTERFACE*>(data);
    if (msg == MSG_DISABLEDS) return TWRC_SUCCESS;
    if (msg != MSG_ENABLEDS || !ui) return fail(s, TWCC_BADPROTOCOL);
    // Enabling restarts the tally that CAP_XFERCOUNT is checked against and gives the event helper
    // the current page count.
    s.taken = 0;
    s.events.enable(*ui, pages_available(s));
    return TWRC_SUCCESS;
  }
  if (dg == DG_CONTROL && dat == DAT_EVENT) return s.events.process(static_cast<TW_EVENT*>(data));
  if (dg == DG_IMAGE && dat == DAT_IMAGENATIVEXFER && msg == MSG_GET)
    return native_transfer(s, static_cast<TW_HANDLE*>(data));
  if (dg == DG_IMAGE && dat == DAT_IMAGEINFO && msg == MSG_GET) return image_info(s, static_cast<TW_IMAGEINFO*>(data));
  if (dg == DG_CONTROL && dat == DAT_PENDINGXFERS) {
    auto* p = static_cast<TW_PENDINGXFERS*>(data);
    if (!p) return fail(s, TWCC_BADVALUE);
    if (msg == MSG_ENDXFER) {
      // After each transfer the event helper gets the new page count, and Count reports its
      // pending value.
      s.events.pages_left(pages_available(s));
      p->Count = static_cast<TW_UINT16>(s.events.pending);
      return TWRC_SUCCESS;
    }
    if (msg == MSG_RESET) {
      // Reset throws away the rest of the current load; further pages need another counted refill
      // and a refresh.
      s.hopper.clear();
      s.events.pending = 0;
      p->Count = 0;
      return TWRC_SUCCESS;
    }
    if (msg == MSG_GET) {
      p->Count = static_cast<TW_UINT16>(pages_available(s));
      return TWRC_SUCCESS;
    }
    return fail(s, TWCC_BADPROTOCOL);
  }
  if (dat >= 0x8000) {
    for (const twvirtual::Vendor& v : s.script.vendors)
      if (v.dat == dat) {
        if (!data) return fail(s, TWCC_BADVALUE);
        // GET copies all size bytes into the caller's buffer, which must hold that many. The size
        // comes from DS_VendorSize.
        if (msg == MSG_GET) std::memcpy(data, v.bytes.data(), v.bytes.size());
        return TWRC_SUCCESS;  // a SET is recorded by the manager's log
      }
    return fail(s, TWCC_BADPROTOCOL);
  }
  return fail(s, TWCC_BADPROTOCOL);
}


}  // namespace

extern "C" __attribute__((visibility("default"))) TW_UINT16 DS_Entry(TW_IDENTITY*, TW_IDENTITY* dest, TW_UINT32 dg,
                                                                     TW_UINT16 dat, TW_UINT16 msg, void* data) {
  Module& m = module();
  // Opening the manager rescans the folder, and closing it drops every open source and the list.
  if (dg == DG_CONTROL && dat == DAT_PARENT) {
    if (msg == MSG_OPENDSM) scan_folder();
    if (msg == MSG_CLOSEDSM) {
      m.open.clear();
      m.listed.clear();
    }
    return TWRC_SUCCESS;
  }
  if (dg == DG_CONTROL && dat == DAT_IDENTITY && !dest) {
    auto* id = static_cast<TW_IDENTITY*>(data);
    if (!id) return TWRC_FAILURE;
    // Without a destination, GETFIRST restarts at the first listed script and any other message
    // moves to the next one, until TWRC_ENDOFLIST.
    if (msg == MSG_GETFIRST) m.next = 0;
    if (m.next >= m.listed.size()) return TWRC_ENDOFLIST;
    fill_identity(m.listed[m.next++].script, *id);
    return TWRC_SUCCESS;
  }
  if (!dest) return TWRC_FAILURE;
  if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_OPENDS) {
    for (const Loaded& l : m.listed) {
      // The name is compared over at most sizeof(TW_STR32) bytes. The first listed match opens,
      // and an Id already open has its source replaced.
      if (strncmp(l.script.name.c_str(), dest->ProductName, sizeof(TW_STR32)) != 0) continue;
      auto s = std::make_unique<Source>();
      s->id = dest->Id;
      s->events.message = kSourceEvent;
      s->events.id = dest->Id;
      s->script = l.script;
      s->folder = l.folder;
      // The frame starts as the whole page from the origin.
      s->frame = TW_FRAME{{0, 0}, {0, 0}, twsrc::to_fix32(l.script.width), twsrc::to_fix32(l.script.height)};
      if (!s->script.loads.empty()) s->hopper.assign(s->script.loads[0].begin(), s->script.loads[0].end());
      m.open[dest->Id] = std::move(s);
      return TWRC_SUCCESS;
    }
    return TWRC_FAILURE;
  }
  // Every later triplet needs an Id opened through MSG_OPENDS.
  auto it = m.open.find(dest->Id);
  if (it == m.open.end()) return TWRC_FAILURE;
  if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_CLOSEDS) {
    m.open.erase(it);
    return TWRC_SUCCESS;
  }
  return source_entry(*it->second, dg, dat, msg, data);
}

// The bytes of a vendor triplet's data, for the manager's log.
extern "C" __attribute__((visibility("default"))) TW_UINT32 DS_VendorSize(TW_UINT16 dat, TW_UINT16) {
  Module& m = module();
  // Walks the open sources in Id order and returns the size from the first script with a vendor
  // line for dat, or 0 when none has one.
  for (const auto& [id, s] : m.open)
    for (const twvirtual::Vendor& v : s->script.vendors)
      if (v.dat == dat) return v.size;
  return 0;
}
