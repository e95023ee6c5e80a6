// ADDRSAGE's postal list: its text form, reader and line writer.
//
// A Shift-JIS text, one postal code a line, LF or CR LF, codes ascending:
//   <seven digits> TAB <address> [TAB <address> ...]
// each address in two-byte characters, starting with its prefecture.
// Lines starting with "#" are comments; empty lines are passed over.
//
//   PostalList         codes, addresses and where each address's
//                      prefecture and city end
//   parse_postal_list  bytes to a list, every line checked
//   read_postal_list   a file to a list
//   postal_list_line   one code's line, as the builder writes it
//   address_parts      where the prefecture and the city of an address end
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sage {

inline constexpr size_t kMaxAddressChars = 128;

struct PostalAddress {
  uint32_t at = 0;        // into PostalList::codes
  uint8_t length = 0;     // characters
  uint8_t prefecture = 0; // characters of the prefecture (0 when not found)
  uint8_t city = 0;       // characters up to the end of the city (0 when not found)
};

struct PostalCode {
  uint32_t code = 0;      // the seven digits as a number
  uint32_t first = 0;     // into PostalList::addresses
  uint32_t count = 0;
};

struct PostalList {
  std::vector<PostalCode> postal;        // ascending codes
  std::vector<PostalAddress> addresses;
  std::vector<uint16_t> codes;           // two-byte codes, first byte high

  std::span<const uint16_t> text(const PostalAddress& a) const { return {codes.data() + a.at, a.length}; }
  // The addresses of a code (empty when the code is not in the list).
  std::span<const PostalAddress> of(uint32_t code) const;
};

// Where the prefecture and the city (a city with its ward, a district with
// its town or village, a ward of Tokyo, a town or village) of an address
// end, in characters; 0 for a part not found.
void address_parts(std::span<const uint16_t> address, uint8_t& prefecture, uint8_t& city);

// Parses a whole list: 0, or 13 for a damaged list (a line that is not a
// code line or a comment, codes out of order, an address empty, too long or
// not of two-byte characters); `bad_line` (when given) receives the line.
uint32_t parse_postal_list(const uint8_t* data, size_t size, PostalList& out, size_t* bad_line = nullptr);

// Reads and parses a file: 0, the Win32 error of reading it, or 13.
uint32_t read_postal_list(const std::string& path, PostalList& out);

// "<code>\t<address>[\t<address>...]\n".
std::string postal_list_line(std::string_view code, const std::vector<std::string>& addresses);

}  // namespace sage
