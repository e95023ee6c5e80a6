// quorrel-addrdic: makes the address dictionary (ADDRDIC.dic) and the
// postal-code dictionary (ZIPDIC.dic) from the postal data, and writes
// Opalith.ini beside them naming the name dictionary and both.
//
//   quorrel-addrdic --zipcode FILE --names FILE <output folder>
#include <cstdio>
#include <string>

#include "tools/dicbuild/addrdic/addrdic.h"

int main(int argc, char** argv) {
  std::string zipcode, names, out;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--zipcode" && i + 1 < argc) zipcode = argv[++i];
    else if (a == "--names" && i + 1 < argc) names = argv[++i];
    else if (!a.empty() && a[0] != '-' && out.empty()) out = a;
    else out.clear(), zipcode.clear();
  }
  if (zipcode.empty() || names.empty() || out.empty()) {
    std::fprintf(stderr, "usage: quorrel-addrdic --zipcode FILE --names FILE <output folder>\n");
    return 2;
  }
  std::vector<skkzip::ZipEntry> zip;
  if (skkzip::read_zipcodes(zipcode, zip) != 0 || zip.empty()) {
    std::fprintf(stderr, "quorrel-addrdic: cannot read %s\n", zipcode.c_str());
    return 1;
  }
  addrdic::AddressImages images;
  std::string error;
  if (!addrdic::build_address_images(zip, images, error) ||
      !addrdic::write_address_files(images, out, names, error)) {
    std::fprintf(stderr, "quorrel-addrdic: %s\n", error.c_str());
    return 1;
  }
  const addrdic::BuildReport& r = images.report;
  // The recogniser's table of designated cities names them by number: a
  // data set without one of them would shift what the numbers mean.
  if (r.designated_missing != 0) {
    std::fprintf(stderr, "quorrel-addrdic: %zu designated cities of the table have no ward in %s\n",
                 r.designated_missing, zipcode.c_str());
    return 1;
  }
  std::printf("postal codes %zu, addresses %zu; left out: %zu codes of building floors (%zu addresses), "
              "%zu addresses not understood\n",
              r.codes, r.addresses, r.floor_codes, r.floor_addresses, r.refused);
  std::printf("municipalities by group: %zu %zu %zu %zu %zu; largest word list %zu entries\n", r.municipalities[1],
              r.municipalities[2], r.municipalities[3], r.municipalities[4], r.municipalities[5], r.largest_list);
  std::printf("ADDRDIC.dic %zu bytes, ZIPDIC.dic %zu bytes\n", r.address_bytes, r.zip_bytes);
  return 0;
}
