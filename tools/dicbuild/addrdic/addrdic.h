// The address dictionary (kind 0xDC02) and the postal-code dictionary
// (kind 0xDC82) of the restricted-vocabulary recogniser and its postal-code
// service, made together from the postal data so that their word numbers
// agree.
//
// Index
//   splitting   Split, split_address (prefecture, municipality, the parts
//               below it, each with its group)
//   building    BuildReport, AddressImages, build_address_images
//   files       write_address_files (the two images and Opalith.ini)
//
// Both images are big-endian and state their total size in bytes 4-7.
// The address dictionary's layout is the one its reader takes (directory of
// 19 sections at byte 16, the prefecture table, front- and back-coded name
// records); the kind character of a group-3 municipality is 'N' when its
// name holds its own unit (a town or village given without a district), '0'
// otherwise; a district's town is 'A', its village 'B'. The postal-code
// dictionary is laid out in outside/QUAYSIDE/quayside.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tools/skkzip/skkzip.h"

namespace addrdic {

// Internal codes: JIS X 0208 row and cell with the high bit set on both.
using Word = std::vector<uint16_t>;
// The internal codes of a Shift-JIS text of two-byte JIS X 0208 characters;
// empty when it holds anything else.
Word word_of(const std::string& sjis);

// An address cut into its levels. Group 1 a special ward, 2 a designated
// city (its ward at parts[0]), 3 a city or a town or village without a
// district, 5 a district (its town or village at parts[0]).
struct Split {
  int prefecture = 0;  // 1 .. 47; 0 when the address is not understood
  int group = 0;
  Word municipality;   // without its unit, but for a group-3 'N' name
  bool own_unit = false;
  std::vector<Word> parts;  // the levels below, without units
  bool village = false;     // group 5: the town is a village (村)
};

// The municipalities of the data are the addresses it lists as their own
// entries; `own` holds every address as internal codes.
Split split_address(const Word& address, const std::set<Word>& own);

struct BuildReport {
  size_t codes = 0;             // postal codes written
  size_t addresses = 0;         // addresses written
  size_t floor_codes = 0;       // codes of a building's floors, left out
  size_t floor_addresses = 0;
  size_t refused = 0;           // addresses not understood or with a name too long
  size_t municipalities[6] = {};
  size_t designated_missing = 0; // designated cities of the table without a ward in the data
  size_t largest_list = 0;      // entries of the largest word list
  std::string largest_name;     // Shift-JIS
  size_t address_bytes = 0, zip_bytes = 0;
};

struct AddressImages {
  std::vector<uint8_t> address;  // kind 0xDC02
  std::vector<uint8_t> zip;      // kind 0xDC82
  BuildReport report;
};

// Builds both images from the postal data (Shift-JIS addresses). False with
// the reason in `error` when a check fails (an offset past 16 bits, a list
// that could overflow the recogniser's word list).
bool build_address_images(const std::vector<skkzip::ZipEntry>& zip, AddressImages& out, std::string& error);

// Writes ADDRDIC.dic and ZIPDIC.dic into `folder` and Opalith.ini beside
// them naming the name dictionary and both by their full paths. False with
// the reason in `error`.
bool write_address_files(const AddressImages& images, const std::string& folder, const std::string& name_dic,
                         std::string& error);

}  // namespace addrdic
