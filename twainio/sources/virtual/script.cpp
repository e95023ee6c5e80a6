// The script reader.
#include "twainio/sources/virtual/script.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "twainio/twaindefs.h"

namespace twvirtual {

namespace {

// Takes a word only if it is read to its end. "0x" with hex digits must stay up to 0xFFFFFFFF;
// anything else is read by strtod and must be finite with a magnitude below 1e10. "0x10" gives 16
// and "2.5" gives 2.5. "12abc" fails, and so does "0x", which strtod stops reading at the 'x'.
bool number(const std::string& w, double& v) {
  if (w.empty()) return false;
  char* end = nullptr;
  if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
    const unsigned long x = std::strtoul(w.c_str() + 2, &end, 16);
    if (*end || x > 0xFFFFFFFFul) return false;
    v = static_cast<double>(x);
    return true;
  }
  v = std::strtod(w.c_str(), &end);
  return *end == 0 && std::isfinite(v) && std::fabs(v) < 1e10;
}

// The type code is the name's position in names, so INT8 gives 0 and FIX32 gives 7; the bare name
// and the TWTY_ form give the same code.
bool item_type(const std::string& w, uint16_t& t) {
  static const char* names[] = {"INT8", "INT16", "INT32", "UINT8", "UINT16", "UINT32", "BOOL", "FIX32"};
  for (uint16_t i = 0; i < 8; ++i)
    if (w == names[i] || w == std::string("TWTY_") + names[i]) {
      t = i;
      return true;
    }
  return false;
}

// -1 means any message and -2 an unknown word, which every caller rejects.
int message_of(const std::string& w) {
  if (w == "get") return MSG_GET;
  if (w == "getcurrent") return MSG_GETCURRENT;
  if (w == "getdefault") return MSG_GETDEFAULT;
  if (w == "set") return MSG_SET;
  if (w == "reset") return MSG_RESET;
  if (w == "any") return -1;
  return -2;
}

// Returns the raw line after the first occurrence of key, with blanks stripped at the front and
// blanks and a carriage return stripped at the end, so inner spaces survive: "name  My Scanner "
// gives "My Scanner".
std::string rest_of(const std::string& line, const std::string& key) {
  std::string r = line.substr(line.find(key) + key.size());
  while (!r.empty() && (r.front() == ' ' || r.front() == '\t')) r.erase(0, 1);
  while (!r.empty() && (r.back() == ' ' || r.back() == '\t' || r.back() == '\r')) r.pop_back();
  return r;
}

}  // namespace

// Capability names are tried before data argument names, and rows with a negative code are
// skipped. Otherwise the word must be a whole number from 0 to 0xFFFF, so "0x8001" gives 32769 and
// "1.5" fails.
bool parse_id(const std::string& word, uint16_t& id) {
  for (const TwName& row : kTwCapabilityNames)
    if (row.code >= 0 && word == row.name) {
      id = static_cast<uint16_t>(row.code);
      return true;
    }
  for (const TwName& row : kTwDataNames)
    if (row.code >= 0 && word == row.name) {
      id = static_cast<uint16_t>(row.code);
      return true;
    }
  double v;
  if (!number(word, v) || v < 0 || v > 0xFFFF || v != std::floor(v)) return false;
  id = static_cast<uint16_t>(v);
  return true;
}

// Fills a local Script and moves it into out only after every line parsed and a name was given, so
// out is left as it was on any failure; error is written only through bad.
bool parse_script(const std::string& text, Script& out, std::string& error) {
  Script s;
  std::istringstream in(text);
  std::string line;
  int line_no = 0;
  // Builds the message from the 1-based number of the current line and returns false, so each
  // check can end the parse in one statement.
  auto bad = [&](const char* what) {
    error = "line " + std::to_string(line_no) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++line_no;
    // Everything from '#' on is dropped before the line is split, so no name or file name can
    // contain '#'.
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream ws(line);
    std::vector<std::string> w;
    for (std::string x; ws >> x;) w.push_back(x);
    if (w.empty()) continue;
    const std::string& key = w[0];
    // name, manufacturer and family take the rest of the raw line and are cut to 32 bytes.
    auto limit_text = [&](std::string& field) {
      field = rest_of(line, key);
      if (field.size() > 32) field.resize(32);
    };
    if (key == "name") {
      limit_text(s.name);
    } else if (key == "manufacturer") {
      limit_text(s.manufacturer);
    } else if (key == "family") {
      limit_text(s.family);
    } else if (key == "protocol") {
      double a, b;
      // Both parts must lie in 0..255; the casts drop any fraction, so "protocol 2.7 1" gives
      // major 2.
      if (w.size() != 3 || !number(w[1], a) || !number(w[2], b) || a < 0 || b < 0 || a > 255 || b > 255)
        return bad("protocol needs major and minor");
      s.protocol_major = static_cast<uint16_t>(a);
      s.protocol_minor = static_cast<uint16_t>(b);
    } else if (key == "cap") {
      CapSpec c;
      // The layout is w[1] the id, w[2] the type, w[3] the container, and the values from w[4] on.
      if (w.size() < 5 || !parse_id(w[1], c.id) || !item_type(w[2], c.type)) return bad("cap needs id, type, container");
      size_t i = 4;
      std::vector<double> vals;
      // Values run up to the first "current" or "default". After that the words must come in
      // keyword-value pairs; a keyword with no value, or any other word, ends the parse.
      for (; i < w.size() && w[i] != "current" && w[i] != "default"; ++i) {
        double v;
        if (!number(w[i], v)) return bad("bad value");
        vals.push_back(v);
      }
      bool has_current = false, has_default = false;
      for (; i < w.size(); i += 2) {
        double v;
        if (i + 1 >= w.size() || !number(w[i + 1], v)) return bad("current/default need a value");
        if (w[i] == "current") {
          c.current = v;
          has_current = true;
        } else if (w[i] == "default") {
          c.def = v;
          has_default = true;
        } else {
          return bad("unknown word");
        }
      }
      // For one, both current and default fall back to the single value, so "cap X UINT16 one 5"
      // gives current 5 and default 5.
      if (w[3] == "one") {
        if (vals.size() != 1) return bad("one takes one value");
        c.container = Container::One;
        if (!has_current) c.current = vals[0];
        if (!has_default) c.def = vals[0];
      } else if (w[3] == "enum") {
        // For enum, current and default are indexes into the items and stay 0 unless given. "enum
        // 100 200 300 current 2" gives current index 2, which is value 300, and default index 0.
        if (vals.empty() || vals.size() > 256) return bad("enum takes 1 to 256 values");
        c.container = Container::Enum;
        if (c.current < 0 || c.current >= vals.size() || c.def < 0 || c.def >= vals.size())
          return bad("enum index out of range");
      } else if (w[3] == "range") {
        // A range needs min <= max and a step not below 0. Current falls back to min and default
        // to current, so "range 50 600 1 current 300" gives default 300.
        if (vals.size() != 3 || vals[0] > vals[1] || vals[2] < 0) return bad("range takes min max step");
        c.container = Container::Range;
        if (!has_current) c.current = vals[0];
        if (!has_default) c.def = c.current;
      } else {
        return bad("container is one, enum or range");
      }
      c.values = vals;
      // A later line for the same capability replaces the earlier one.
      std::erase_if(s.caps, [&](const CapSpec& x) { return x.id == c.id; });
      s.caps.push_back(c);
    } else if (key == "accept") {
      uint16_t id;
      // Repeated accept lines add to one list. An accept line with no values sets has_accept with
      // an empty list, which allowed() in the source then matches with nothing.
      if (w.size() < 2 || !parse_id(w[1], id)) return bad("accept needs a capability");
      CapSpec* c = nullptr;
      for (CapSpec& x : s.caps)
        if (x.id == id) c = &x;
      if (!c) return bad("accept before its cap");
      c->has_accept = true;
      for (size_t i = 2; i < w.size(); ++i) {
        double v;
        if (!number(w[i], v)) return bad("bad value");
        c->accept.push_back(v);
      }
    } else if (key == "fail" || key == "failtriplet") {
      Failure f;
      f.triplet = key == "failtriplet";
      double cc;
      // message_of is assigned inside the test, and its -2 for an unknown word rejects the line.
      if (w.size() != 4 || !parse_id(w[1], f.id) || (f.message = message_of(w[2])) == -2 || !number(w[3], cc) ||
          cc < 0 || cc > 0xFFFF)
        return bad("fail needs id, message and condition");
      f.condition = static_cast<uint16_t>(cc);
      s.failures.push_back(f);
    } else if (key == "bitdepth") {
      double pt;
      // The pixel type must lie in 0..15, with any fraction dropped. A repeated line for the same
      // type replaces its list, and each depth must be above 0 and at most 64.
      if (w.size() < 3 || !number(w[1], pt) || pt < 0 || pt > 15) return bad("bitdepth needs a pixel type and depths");
      std::vector<double>& d = s.bitdepths[static_cast<int>(pt)];
      d.clear();
      for (size_t i = 2; i < w.size(); ++i) {
        double v;
        if (!number(w[i], v) || v <= 0 || v > 64) return bad("bad depth");
        d.push_back(v);
      }
    } else if (key == "layout") {
      // Both sizes are in inches and must lie above 0 and at most 100.
      if (w.size() != 3 || !number(w[1], s.width) || !number(w[2], s.height) || s.width <= 0 || s.height <= 0 ||
          s.width > 100 || s.height > 100)
        return bad("layout needs width and height in inches");
      s.has_layout = true;
    } else if (key == "vendor") {
      Vendor v;
      double size;
      // The data argument type must be 0x8000 or above and the size 0..4096. The hex words are
      // joined, so "de ad" and "dead" give the same bytes. An odd digit count, or more bytes than
      // size, is rejected. resize pads with zeros, so size 4 with "0102" gives 01 02 00 00.
      if (w.size() < 3 || !parse_id(w[1], v.dat) || v.dat < 0x8000 || !number(w[2], size) || size < 0 || size > 4096)
        return bad("vendor needs a data argument type from 0x8000 and a size");
      v.size = static_cast<uint32_t>(size);
      std::string hex;
      for (size_t i = 3; i < w.size(); ++i) hex += w[i];
      if (hex.size() % 2 || hex.size() / 2 > v.size) return bad("vendor bytes exceed the size");
      for (size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        const std::string b = hex.substr(i, 2);
        const long x = std::strtol(b.c_str(), &end, 16);
        if (*end) return bad("bad hex");
        v.bytes.push_back(static_cast<uint8_t>(x));
      }
      v.bytes.resize(v.size);
      s.vendors.push_back(v);
    } else if (key == "palette") {
      if (w.size() != 2) return bad("palette needs a kind");
      if (w[1] == "white-first") s.palette = Palette::WhiteFirst;
      else if (w[1] == "black-first") s.palette = Palette::BlackFirst;
      else if (w[1] == "gray-up") s.palette = Palette::GrayUp;
      else if (w[1] == "gray-down") s.palette = Palette::GrayDown;
      else if (w[1] == "no-ramp") s.palette = Palette::NoRamp;
      else return bad("unknown palette");
    } else if (key == "load") {
      // The file names are kept as written, even none; each load line is one filling of the
      // feeder, in order.
      s.loads.emplace_back(w.begin() + 1, w.end());
    } else if (key == "cancel") {
      double p;
      // Page numbers count from 1 and must be at most 1e6; a repeated line replaces the page.
      if (w.size() != 2 || !number(w[1], p) || p < 1 || p > 1e6) return bad("cancel needs a page");
      s.cancel_page = static_cast<int>(p);
    } else if (key == "baddib") {
      double p;
      if (w.size() != 2 || !number(w[1], p) || p < 1 || p > 1e6) return bad("baddib needs a page");
      s.bad_dib_page = static_cast<int>(p);
    } else if (key == "failpage") {
      double p, rc, cc;
      if (w.size() != 4 || !number(w[1], p) || !number(w[2], rc) || !number(w[3], cc) || p < 1 || p > 1e6 || rc < 0 ||
          rc > 0xFFFF || cc < 0 || cc > 0xFFFF)
        return bad("failpage needs page, return code and condition");
      s.fail_page = static_cast<int>(p);
      s.fail_rc = static_cast<uint16_t>(rc);
      s.fail_cc = static_cast<uint16_t>(cc);
    } else {
      return bad("unknown line");
    }
  }
  // A name is required because MSG_OPENDS finds a script by matching it.
  if (s.name.empty()) return bad("the script names no source");
  out = std::move(s);
  return true;
}

}  // namespace twvirtual
