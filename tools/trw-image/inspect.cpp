// trw-image inspect (see inspect.h). The dictionary is read through the
// matcher's own reader and restore, so what is shown is what a match uses.
#include "tools/trw-image/inspect.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pagematch/reform/trwdict.h"
#include "tools/trw-image/istool.h"
#include "tools/trw-image/pbm.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/text.h"

namespace trwimage {
namespace {

// Section names indexed by the directory's section number; the directory listing prints "?" for
// any index at or past 14.
const char* const kSectionNames[14] = {
    "form image", "quarter image", "coarse image", "anchors", "anchor triangles", "crop", "cell map",
    "edge patches", "field list", "erased lines", "frame lines", "lines", "labels", "reference marks"};

// The format attribute lets the compiler check each call's arguments against its printf-style
// format string.
void add(std::string& s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Formats into a 512-byte buffer and appends it to `s`; vsnprintf truncates, so a longer line is
// cut to its first 511 characters.
void add(std::string& s, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  s += buf;
}


// The head of one section, one line.
void section_head(std::string& o, const trw::DICT_BLOB& b, int i) {
  // Reads the head of section `i` with the matcher's reader for that kind; a reader that answers
  // nonzero adds nothing, so the directory line keeps only its offset and length.
  const auto s = b.section(i);
  switch (i) {
    case trw::kSecForm:
    case trw::kSecQuarter:
    case trw::kSecCoarse:
    // The four image sections share one head layout and one reader.
    case trw::kSecErased: {
      trw::DICT_IMAGE_SECTION h;
      if (trw::read_image_section(s, &h) == 0)
        add(o, "%u x %u, %u x %u dpi, mode %u, %u coded bytes", h.width, h.height, h.xdpi, h.ydpi, h.mode, h.length);
      return;
    }
    case trw::kSecAnchors: {
      trw::DICT_ANCHOR_SECTION h;
      if (trw::read_anchor_section(s, &h) == 0)
        add(o, "%u anchors, entries of %u bytes, pattern records of %u", h.count, h.entry_length, h.record_length);
      return;
    }
    case trw::kSecTris: {
      trw::DICT_TRI_SECTION h;
      if (trw::read_tri_section(s, &h) == 0) add(o, "%u triangles of %u bytes", h.count, h.record_length);
      return;
    }
    case trw::kSecCrop: {
      trw::DICT_CROP_SECTION h;
      if (trw::read_crop_section(s, &h) == 0)
        add(o, "crop / 4: %d x %d at %d,%d", h.crop_w4, h.crop_h4, h.crop_x4, h.crop_y4);
      return;
    }
    case trw::kSecCells: {
      trw::DICT_CELL_SECTION h;
      if (trw::read_cell_section(s, &h) == 0)
        add(o, "%u x %u cells, mode %u, planes of %u and %u coded bytes", h.cols, h.rows, h.mode, h.length_a,
            h.length_b);
      return;
    }
    case trw::kSecPatches: {
      trw::DICT_PATCH_SECTION h;
      if (trw::read_patch_section(s, &h) == 0)
        add(o, "%u x %u half-cells, %u patch bytes (%u coded, mode %u), masks %u coded (mode %u)", h.cols, h.rows,
            h.patch_bytes, h.patch_length, h.patch_mode, h.mask_length, h.mask_mode);
      return;
    }
    case trw::kSecFields: {
      trw::DICT_FIELD_SECTION h;
      if (trw::read_field_section(s, &h) == 0) add(o, "%u fields", h.count);
      return;
    }
    case trw::kSecFrames: {
      trw::DICT_FRAME_SECTION h;
      if (trw::read_frame_section(s, &h) == 0)
        add(o, "%u frame lines, runs %u + %u in %u coded bytes", h.count, h.count_a, h.count_b, h.runs_length);
      return;
    }
    case trw::kSecLines: {
      trw::DICT_LINE_SECTION h;
      if (trw::read_line_section(s, &h) == 0) add(o, "%u lines", h.count);
      return;
    }
    case trw::kSecLabels: {
      trw::DICT_LABEL_SECTION h;
      if (trw::read_label_section(s, &h) == 0) add(o, "%u labels, kinds %d and %d", h.count, h.kind1, h.kind2);
      return;
    }
    case trw::kSecMarks: {
      trw::DICT_MARK_SECTION h;
      if (trw::read_mark_section(s, &h) == 0) add(o, "%u areas", h.count);
      return;
    }
    // Any other section number prints nothing after its offset and length.
    default: return;
  }
}

// An image with no bits or a size of zero or less is skipped and counts as success, so one missing
// image does not stop the images written after it; a failed write appends the PBM writer's message
// and a newline to `err`.
bool write_image(const std::string& path, const TRW_IMAGE& img, std::string& out, std::string& err) {
  if (img.bits == nullptr || img.width <= 0 || img.height <= 0) return true;
  std::string error;
  if (!write_pbm(path, img.bits, img.width, img.height, img.bytes, error)) {
    err += error + "\n";
    return false;
  }
  add(out, "wrote %s\n", path.c_str());
  return true;
}

// The images the block does not keep (the form and the erased lines) are
// decoded from their sections.
bool write_section_image(const trw::DICT_BLOB& b, int i, const std::string& path, std::string& out, std::string& err) {
  // An absent section, or one whose head cannot be read or decoded, writes nothing and counts as
  // success. The decoded bits are released with std::free after the write, whether or not it
  // succeeded.
  if (!b.present(i)) return true;
  trw::DICT_IMAGE_SECTION h;
  TRW_IMAGE img{};
  if (trw::read_image_section(b.section(i), &h) != 0 || trw::decode_image_section(h, &img) != 0) return true;
  const bool ok = write_image(path, img, out, err);
  std::free(img.bits);
  return ok;
}

}  // namespace

// Reads the whole file, checks its length word, prints the header, restores it with trw_restrdict,
// lists the directory with each section's head, then the restored counts, regions and fields. With
// `outdir` it also writes the images. Returns 2 for read or write errors and 3 for a short or
// refused file.
int inspect_dictionary(const std::string& path, const std::string& outdir, std::string& o, std::string& err) {
  std::vector<uint8_t> file;
  if (const uint32_t e = plat::read_file(path, file)) {
    err = "cannot read " + path + " (error " + std::to_string(e) + ")\n";
    return 2;
  }
  // The restore reads the header's length word and that many bytes behind
  // the header: the file must hold them.
  if (file.size() < 16 || file.size() - 16 < plat::get_le32(&file[12])) {
    err = path + ": shorter than its header says (" + std::to_string(file.size()) + " bytes)\n";
    return 3;
  }
  // Past the length check, a 1000-byte file has a length word of at most 984.
  add(o, "%s: %zu bytes\n", path.c_str(), file.size());
  // The first six bytes are printed as text (%.6s stops early at a zero byte), bytes 6 and 7 as
  // numbers, and the length word is read little-endian from offset 12.
  add(o, "header: \"%.6s\" %u %u, length word %u\n", reinterpret_cast<const char*>(file.data()), file[6], file[7],
      plat::get_le32(&file[12]));

  TRW_DICT* dict = nullptr;
  // The restore comes before any directory output, so a refused file shows only its header and the
  // code text. From here on, `dict` is released with vm_free on every return.
  const uint32_t st = trw_restrdict(file.data(), &dict);
  if (st != 0) {
    err = path + ": " + code_text(st) + "\n";
    return 3;
  }
  trw::DICT_BLOB b;
  (void)trw::dict_read_blob(file.data(), &b);
  o += "directory:\n";
  for (int i = 0; i < trw::kDictSections; ++i) {
    if (!b.present(i)) continue;
    // The name is padded to 17 columns so the offsets line up, e.g. " 8 field list        offset
    // ...". The section head then follows on the same line.
    add(o, "  %2d %-17s offset %6u length %6u  ", i, i < 14 ? kSectionNames[i] : "?", b.offset[i], b.length[i]);
    section_head(o, b, i);
    o += "\n";
  }

  const TrwDictView v(dict);
  add(o, "restored: %u bytes\n", v.total_size());
  add(o, "  cells %d x %d, coarse map %d x %d\n", v.cell_cols(), v.cell_rows(), v.coarse_cols(), v.coarse_rows());
  add(o, "  kinds %d, %d\n", v.kind1(), v.kind2());
  add(o, "  anchors %d, triangles %d\n", v.anchor_count(), v.tri_count());
  // describe_isearch adds its own lines for the crop, anchors and triangles in the middle of the
  // restored counts.
  describe_isearch(v, o);
  add(o, "  lines %d, labels %u\n", v.line_count(), v.label_count());
  add(o, "  frame lines %u, runs %u + %u\n", v.frame_count(), v.count_a(), v.count_b());
  add(o, "  reference-mark areas %u\n", v.mark_count());
  add(o, "  field regions %u\n", v.rect_count());
  for (uint32_t i = 0; i < v.rect_count(); ++i) {
    const TRW_RECT r = v.rect(i);
    add(o, "    %d,%d - %d,%d\n", r.x1, r.y1, r.x2, r.y2);
  }
  add(o, "fields: %u\n", v.field_count());
  for (uint32_t i = 0; i < v.field_count(); ++i) {
    // Each field is shown with its index, its corners and its kind as two upper-case hex digits.
    const TRW_FLDRECT& f = v.fields()[i];
    add(o, "  %u: %d,%d - %d,%d kind 0x%02X\n", i, f.left, f.top, f.right, f.bottom, f.kind);
  }

  bool ok = true;
  // With no folder nothing is written, and `ok` stays true, so the exit is 0.
  if (!outdir.empty()) {
    // The dictionary is freed here because this return comes before the common vm_free at the end.
    if (const uint32_t e = plat::make_dirs(outdir)) {
      err = "cannot make " + outdir + " (error " + std::to_string(e) + ")\n";
      vm_free(dict);
      return 2;
    }
    const std::string dir = outdir + "/";
    // The writes run in this order and && stops at the first failure, so `err` holds one reason
    // and the later files are not written. The form and the erased lines come from their sections;
    // the others come from the restored view.
    ok = write_section_image(b, trw::kSecForm, dir + "form.pbm", o, err) &&
         write_image(dir + "quarter.pbm", v.native(v.quarter_image()), o, err) &&
         write_image(dir + "coarse.pbm", v.native(v.coarse_image()), o, err) &&
         write_section_image(b, trw::kSecErased, dir + "erased.pbm", o, err) &&
         write_image(dir + "coarse-form.pbm", v.native(v.coarse_form()), o, err) &&
         write_image(dir + "coarse-lineless.pbm", v.native(v.coarse_lineless()), o, err);
    // The overlay is drawn only when there are anchors. Each anchor's pattern is then written as
    // anchor0.pbm, anchor1.pbm and so on, stopping at the first failure.
    if (ok && v.anchor_count() > 0) ok = anchor_overlay(v, dir + "anchors.png", err);
    for (int32_t i = 0; ok && i < v.anchor_count(); ++i)
      ok = write_image(dir + "anchor" + std::to_string(i) + ".pbm", v.native(v.pattern(static_cast<uint32_t>(i))), o,
                       err);
  }
  vm_free(dict);
  return ok ? 0 : 2;
}

// Fetches the message into 512 bytes and converts it with plat::sjis_to_utf8. The 16-byte hex
// buffer holds "0x", eight digits, a space and the terminator, e.g. code 18 gives "0x00000012 ".
std::string code_text(uint32_t code) {
  char text[512];
  Get_trw_Message(code, text, sizeof text);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X ", code);
  return hex + plat::sjis_to_utf8(text);
}

}  // namespace trwimage
