// trw-image match / imcan / deskew (see matchtool.h).
#include "tools/trw-image/matchtool.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/bitimage.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "testkit/bitdraw.h"
#include "tools/trw-image/pbm.h"
#include "tools/trw-image/report.h"

namespace trwimage {

namespace {

// A restored dictionary and a match's outputs, released with the holder.
struct Session {
  // Owned by trw_restrdict's output and freed in the destructor, as are dropout, grid and turned.
  TRW_DICT* dict = nullptr;
  Pbm page;
  // The page as matched; its bits point into page.bits unless the match replaced them with an
  // upright copy.
  TRW_IMAGE rec{};
  TRW_IMAGE* dropout = nullptr;
  TRW_POSGRID* grid = nullptr;
  // Set only when the match replaced rec.bits, so that buffer is freed once while page.bits stays
  // owned by its vector.
  uint8_t* turned = nullptr;
  TRW_STATUS status = 0;
  ~Session() {
    vm_free(dict);
    vm_free(dropout);
    vm_free(grid);
    vm_free(turned);
  }
};

// Fills s for the callers: the restored dictionary, the page, and the match's dropout and grid.
// Returns 2 for unreadable files and 3 for a short file, a failed restore or a failed match; the
// report lines go to out.
int match(const std::string& dict, const std::string& page, int32_t dpi, Session& s, std::string& out,
          std::string& err) {
  std::vector<uint8_t> file;
  if (const uint32_t e = plat::read_file(dict, file)) {
    err = "cannot read " + dict + " (error " + std::to_string(e) + ")\n";
    return 2;
  }
  // The restore reads as many bytes as the header's length word says.
  if (file.size() < 16 || file.size() - 16 < plat::get_le32(&file[12])) {
    err = dict + ": shorter than its header says\n";
    return 3;
  }
  if (const uint32_t st = trw_restrdict(file.data(), &s.dict)) {
    err = dict + ": " + status_text(st) + "\n";
    return 3;
  }
  if (!read_pbm(page, s.page, err)) {
    err += "\n";
    return 2;
  }
  s.rec = TRW_IMAGE{s.page.bits.data(), s.page.width, s.page.height, s.page.bytes, static_cast<uint32_t>(dpi),
                    static_cast<uint32_t>(dpi)};
  TRW_PARAM param{};
  trw_loadparam(&param);
  // Full rotation lets the match turn the page by quarter turns, which the turn count below
  // reports.
  param.fullrot_on = 1;
  s.status = trw_match2(&s.rec, s.dict, nullptr, &param, &s.dropout, &s.grid);
  if (s.rec.bits != s.page.bits.data()) s.turned = s.rec.bits;
  out += "status " + status_text(s.status) + "\n";
  const uint32_t id = TRW_MESSAGE_ID(s.status);
  // Only a successful status whose message is one of the three turned ids counts. For example,
  // TRW_MSG_TURNED1 + 2 gives 3 turns; everything else gives 0.
  const int turns = id >= TRW_MSG_TURNED1 && id <= TRW_MSG_TURNED3 && !TRW_FAILED(s.status)
                        ? static_cast<int>(id - TRW_MSG_TURNED1) + 1
                        : 0;
  out += format("turn %d quarter turns (page %dx%d)\n", turns, s.rec.width, s.rec.height);
  if (TRW_FAILED(s.status)) {
    err = "match failed: " + status_text(s.status) + "\n";
    return 3;
  }
  // The grid's first three little-endian 16-bit words are printed as its two node counts and its
  // scale.
  const auto* g = reinterpret_cast<const uint8_t*>(s.grid);
  out += format("grid %u x %u nodes, scale %u\n", plat::get_le16(g), plat::get_le16(g + 2), plat::get_le16(g + 4));
  return 0;
}

}  // namespace

// After the match, writes the dropout image and then an overlay of the upright page with each
// dictionary field carried through the grid.
int show_match(const std::string& dict, const std::string& page, const std::string& dropout,
               const std::string& png, int32_t dpi, std::string& out, std::string& err) {
  Session s;
  if (const int rc = match(dict, page, dpi, s, out, err)) return rc;
  if (!write_pbm(dropout, s.dropout->bits, s.dropout->width, s.dropout->height, s.dropout->bytes, err)) {
    err += "\n";
    return 2;
  }
  // What the dropout keeps is black, what it took away grey.
  testkit::RgbImage view(s.rec.width, s.rec.height);
  int64_t erased = 0;
  for (int y = 0; y < s.rec.height; ++y)
    for (int x = 0; x < s.rec.width; ++x) {
      // Only black pixels of the upright page are drawn: black when the dropout kept them, grey
      // and counted when it erased them.
      if (!plat::bits::get_b(s.rec.bits, static_cast<size_t>(s.rec.bytes), x, y)) continue;
      if (plat::bits::get_b(s.dropout->bits, static_cast<size_t>(s.dropout->bytes), x, y)) {
        view.set(x, y, 0, 0, 0);
      } else {
        view.set(x, y, 170, 170, 170);
        ++erased;
      }
    }
  out += format("erased %lld pixels\n", static_cast<long long>(erased));
  const TrwDictView v(s.dict);
  for (uint32_t i = 0; i < v.field_count(); ++i) {
    const TRW_FLDRECT& f = v.fields()[i];
    const TRW_POINT corners[4] = {{f.left, f.top}, {f.right, f.top}, {f.right, f.bottom}, {f.left, f.bottom}};
    TRW_POINT p[4];
    // Each corner is mapped separately, so a turned or skewed field is drawn as a quadrilateral,
    // not a box.
    for (int k = 0; k < 4; ++k) trw_getpos(s.grid, &corners[k], &p[k]);
    for (int k = 0; k < 4; ++k) view.line(p[k].x, p[k].y, p[(k + 1) % 4].x, p[(k + 1) % 4].y, 1, 220, 30, 30);
    // The page coordinates printed are the mapped top-left and bottom-right corners, p[0] and
    // p[2].
    out += format("field %u: form (%d,%d)-(%d,%d) page (%d,%d)-(%d,%d)\n", i, f.left, f.top, f.right, f.bottom, p[0].x,
                  p[0].y, p[2].x, p[2].y);
  }
  if (!view.write_png(png)) {
    err = "cannot write " + png + "\n";
    return 2;
  }
  return 0;
}

// The rectangle is given in form coordinates, and imcan cuts it from the matched page through the
// grid.
int cut_out(const std::string& dict, const std::string& page, const TRW_RECT& rect, const std::string& target,
            int32_t dpi, std::string& out, std::string& err) {
  Session s;
  if (const int rc = match(dict, page, dpi, s, out, err)) return rc;
  TRW_IMAGE cut{};
  const uint32_t st = TRW_imcan(&cut, &s.rec, s.grid, &rect);
  if (st != 0) {
    err = "imcan failed: " + status_text(st) + "\n";
    return 3;
  }
  out += format("cut-out %d x %d\n", cut.width, cut.height);
  const bool ok = write_pbm(target, cut.bits, cut.width, cut.height, cut.bytes, err);
  // The cut's bits are freed whether or not the write succeeded.
  vm_free(cut.bits);
  if (!ok) err += "\n";
  return ok ? 0 : 2;
}

int deskew_page(double degrees, const std::string& in, const std::string& target, std::string& out,
                std::string& err) {
  Pbm p;
  if (!read_pbm(in, p, err)) {
    err += "\n";
    return 2;
  }
  // Straightens p.bits in place; the degrees are converted to radians.
  const int32_t r = TRW_deskew(p.bits.data(), p.bytes, p.height, degrees * M_PI / 180.0, 1.0);
  out += format("deskew %d\n", r);
  if (r != 0) {
    // A result of -1 is reported as out of memory; any other nonzero result gets the general
    // message.
    err = r == -1 ? "deskew: out of memory\n" : "deskew: the page or the angle cannot be straightened\n";
    return 3;
  }
  if (!write_pbm(target, p.bits.data(), p.width, p.height, p.bytes, err)) {
    err += "\n";
    return 2;
  }
  return 0;
}

}  // namespace trwimage
