// The virtual source's script: a small line-oriented text that describes one
// source. '#' starts a comment; words are separated by blanks; numbers are
// decimal, hexadecimal with 0x, or with a fraction. Lines:
//
//   name <ProductName...>         manufacturer <text...>    family <text...>
//   protocol <major> <minor>
//   cap <id> <type> one <value>
//   cap <id> <type> enum <v>... [current <index>] [default <index>]
//   cap <id> <type> range <min> <max> <step> [current <v>] [default <v>]
//   accept <id> <v>...            the only values a MSG_SET takes
//   fail <id> <get|getcurrent|getdefault|set|reset|any> <condition>
//   failtriplet <dat> <message as for fail> <condition>   a triplet other than
//                                 DAT_CAPABILITY fails
//   bitdepth <pixeltype> <depth>...   the ICAP_BITDEPTH list for a pixel type
//   layout <width> <height>       physical size (inches) and frame
//   vendor <dat> <size> [<hex bytes>]  a vendor triplet: GET answers the
//                                 bytes, SET is recorded
//   palette <white-first|black-first|gray-up|gray-down|no-ramp>
//   load <file>...                page files of one filling of the feeder:
//                                 PBM, PGM, PPM, 1-bit BMP or TIFF
//   cancel <page>                 the transfer of page N (from 1) cancels
//   failpage <page> <return code> <condition>
//   baddib <page>                 page N comes as a DIB whose header promises
//                                 twice the rows its block holds
//
// <id> is a capability name of the header (ICAP_XRESOLUTION) or a number;
// <type> an item type name without TWTY_ (FIX32, UINT16, BOOL ...). File
// names are relative to the script's folder.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace twvirtual {

enum class Container { One, Enum, Range };

struct CapSpec {
  uint16_t id = 0;
  uint16_t type = 0;
  Container container = Container::One;
  std::vector<double> values;  // one: {value}; enum: the items; range: {min, max, step}
  double current = 0;          // one/range: the value; enum: the index
  double def = 0;
  bool has_accept = false;
  std::vector<double> accept;
};

struct Failure {
  bool triplet;    // a data argument type, else a capability
  uint16_t id;
  int message;     // a MSG_ value, -1 for any
  uint16_t condition;
};

struct Vendor {
  uint16_t dat = 0;
  uint32_t size = 0;
  std::vector<uint8_t> bytes;
};

enum class Palette { WhiteFirst, BlackFirst, GrayUp, GrayDown, NoRamp };

struct Script {
  std::string name, manufacturer, family;
  uint16_t protocol_major = 1, protocol_minor = 9;
  std::vector<CapSpec> caps;
  std::vector<Failure> failures;
  std::map<int, std::vector<double>> bitdepths;  // pixel type -> depths
  bool has_layout = false;
  double width = 8.5, height = 11.0;
  std::vector<Vendor> vendors;
  Palette palette = Palette::WhiteFirst;
  std::vector<std::vector<std::string>> loads;
  int cancel_page = 0;
  int fail_page = 0;
  int bad_dib_page = 0;
  uint16_t fail_rc = 1, fail_cc = 0;
};

// Reads a script; false with a message naming the line for a bad one.
bool parse_script(const std::string& text, Script& out, std::string& error);
// A capability or data argument number from its name or digits.
bool parse_id(const std::string& word, uint16_t& id);

}  // namespace twvirtual
