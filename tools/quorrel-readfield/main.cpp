// quorrel-readfield: reads the fields of a page image through the field
// driver, so a person can try the recognition on images of their own.
//
//   quorrel-readfield [--set FOLDER] [--dpi N] [--key HEX] [--strictness N]
//                     [--candidates N] [--png FILE] PAGE FIELDS
//
// PAGE is a PNG (read by the checked reader of quorrel-classify; grey is
// black from half ink on) or Netpbm file; its resolution is the PNG's pHYs
// or --dpi (which wins). FIELDS lists the fields, one a line (see
// readfield.h). Each field gets the record the page API would build: kind
// byte (with the black-frame bit for a field named BLACK) and cutting flags
// from its attribute and rectangle type, counts,
// categories, output code and threshold (--strictness, default 5); all are
// read by one call of field_rcg_cntl over the sets installed in the
// registry, or over the set in FOLDER installed into a scratch registry
// (--set). --key sets Vesk_Moji_Recog_Key for the call (1 the CCB dump,
// 0x20 the pictures, 2 the trace rings, into the set's Temporary folder).
//
// Output: per field its text in UTF-8 ('?' a rejected position) and per
// position its first candidates with scores, "blank" or "reject", and its
// box; then the driver's answer and the time per field. With expected
// texts also each field's verdict and the character and field rates.
// --png writes the page with the fields' rectangles and found boxes.
// Exit: 0 when the driver answered 0, 1 when it did not or a file failed,
// 2 for a bad command line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/fieldrcg.h"
#include "Moji_Recog/src/glyphcore.h"
#include "platform/files.h"
#include "tools/dicdata/image.h"
#include "tools/dicdata/toolcontext.h"
#include "tools/quorrel-readfield/readfield.h"

namespace {

int usage(const char* why) {
  if (why != nullptr) std::fprintf(stderr, "quorrel-readfield: %s\n", why);
  std::fprintf(stderr,
               "usage: quorrel-readfield [--set FOLDER] [--dpi N] [--key HEX] [--strictness N]\n"
               "                         [--candidates N] [--png FILE] PAGE FIELDS\n");
  return 2;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "quorrel-readfield: %s\n", what.c_str());
  return 1;
}

double percent(size_t n, size_t of) { return of == 0 ? 0.0 : 100.0 * static_cast<double>(n) / static_cast<double>(of); }

}  // namespace

int main(int argc, char** argv) {
  std::string set_folder, png_out;
  std::vector<std::string> files;
  int dpi = 0;
  long strictness = 5;
  size_t shown = 3;
  bool keyed = false;
  uint32_t key = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--set" || a == "--dpi" || a == "--key" || a == "--strictness" || a == "--candidates" ||
        a == "--png") {
      if (v == nullptr) return usage((a + " needs a value").c_str());
      ++i;
      char* end = nullptr;
      if (a == "--set") {
        set_folder = v;
      } else if (a == "--png") {
        png_out = v;
      } else if (a == "--dpi") {
        dpi = std::atoi(v);
        if (dpi < 100 || dpi > 1200) return usage("--dpi is 100 to 1200");
      } else if (a == "--key") {
        const unsigned long k = std::strtoul(v, &end, 16);
        if (*v == '\0' || *end != '\0' || k > 0xFFFFFFFFul) return usage("--key is a hexadecimal word");
        key = static_cast<uint32_t>(k);
        keyed = true;
      } else if (a == "--strictness") {
        strictness = std::strtol(v, &end, 10);
        if (*v == '\0' || *end != '\0' || strictness < 0 || strictness > 0xFFFF)
          return usage("--strictness is 0 to 65535 (0 never rejects)");
      } else {
        const long n = std::strtol(v, &end, 10);
        if (*v == '\0' || *end != '\0' || n < 1 || n > 10) return usage("--candidates is 1 to 10");
        shown = static_cast<size_t>(n);
      }
    } else if (a == "-h" || a == "--help") {
      return usage(nullptr);
    } else if (!a.empty() && a[0] == '-') {
      return usage(("unknown option " + a).c_str());
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return usage("give a page image and a field list");

  // The page and the list, read and checked before anything is opened.
  std::vector<uint8_t> bytes;
  if (plat::read_file(files[0], bytes, size_t{1} << 30) != 0) return fail(files[0] + ": cannot be read");
  dicdata::InkImage ink;
  std::string error;
  if (!dicdata::parse_image(bytes, ink, error)) return fail(files[0] + ": " + error);
  if (dpi == 0) dpi = readfield::png_dpi(bytes);
  if (dpi == 0) return fail(files[0] + ": the file states no resolution; give --dpi");
  std::vector<uint8_t> list_bytes;
  if (plat::read_file(files[1], list_bytes, size_t{16} << 20) != 0) return fail(files[1] + ": cannot be read");
  std::vector<readfield::FieldLine> lines;
  if (!readfield::parse_fields(std::string(list_bytes.begin(), list_bytes.end()), ink.width, ink.height, lines,
                               error))
    return fail(files[1] + ": " + error);
  testkit::Bitmap image(ink.width, ink.height);
  for (int y = 0; y < ink.height; ++y)
    for (int x = 0; x < ink.width; ++x)
      if (ink.at(x, y) >= 128) image.set(x, y);
  std::vector<gctest::FieldRecordSpec> specs;
  for (readfield::FieldLine& l : lines) {
    l.spec.threshold = static_cast<uint16_t>(strictness);
    specs.push_back(l.spec);
  }
  std::unique_ptr<gctest::FieldPage> page;
  if (!gctest::page_from_image(std::move(image), dpi, specs, page, error)) return fail(error);

  dicdata::ToolContext opened("quorrel-readfield");
  if (!opened.open(set_folder, error)) return fail(error);
  DIC_LIST* context = opened.context();
  // The option word is read from the settings when the context opens.
  if (keyed) Vesk_Moji_Recog_Key = key;

  const auto start = std::chrono::steady_clock::now();
  const uint32_t answer =
      field_rcg_cntl(page->list.data(), context, page->ccbs.get(), page->results(), page->result_bytes, nullptr);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

  std::printf("%s: %d x %d at %d dpi, %zu fields\n", files[0].c_str(), ink.width, ink.height, dpi, lines.size());
  readfield::Tally tally;
  for (size_t i = 0; i < lines.size(); ++i) {
    const readfield::FieldLine& l = lines[i];
    const gctest::FieldReading r = page->read(i);
    std::printf("field %zu (line %zu) %s %s: %s\n", i + 1, l.line, l.spec.attribute.c_str(), l.spec.rect_type.c_str(),
                r.written ? ("\"" + r.text + "\"").c_str() : "no result");
    const char out = static_cast<char>(page->records[i]->out_code);
    size_t position = 0;
    for (const gctest::ReadPosition& p : r.positions) {
      std::string what;
      if (p.blank) {
        what = "blank";
      } else {
        if (p.rejected) what = "reject";
        for (size_t k = 0; k < p.candidates.size() && k < shown; ++k) {
          if (!what.empty()) what += ' ';
          what += gctest::code_text(out, p.candidates[k].code) + "(" + std::to_string(p.candidates[k].score) + ")";
        }
      }
      std::printf("  %3zu%s %-28s [%u,%u-%u,%u]\n", p.continued ? position : ++position, p.continued ? "+" : " ",
                  what.c_str(), p.box[0], p.box[1], p.box[2], p.box[3]);
    }
    if (!l.expected.empty()) {
      const size_t before = tally.fields_right;
      // A field without a result read nothing: its characters count rejected.
      std::string read = r.text;
      if (!r.written)
        for (size_t k = 0; k < readfield::characters(l.expected).size(); ++k) read += '?';
      tally.add(l.expected, read);
      std::printf("  expected \"%s\": %s\n", l.expected.c_str(), tally.fields_right > before ? "right" : "wrong");
    }
  }
  std::printf("driver: 0x%08X, %zu fields in %.1f ms (%.2f ms per field)\n", answer, lines.size(), ms,
              ms / static_cast<double>(lines.size()));
  if (tally.fields > 0) {
    std::printf("characters: %zu, right %zu (%.2f %%), substituted %zu (%.2f %%), rejected %zu (%.2f %%)\n",
                tally.characters, tally.right, percent(tally.right, tally.characters), tally.substituted,
                percent(tally.substituted, tally.characters), tally.rejected, percent(tally.rejected, tally.characters));
    std::printf("fields: %zu, right %zu (%.2f %%), wrong with no reject %zu (%.2f %%)\n", tally.fields,
                tally.fields_right, percent(tally.fields_right, tally.fields), tally.fields_wrong_unflagged,
                percent(tally.fields_wrong_unflagged, tally.fields));
  }
  int status = answer == 0 ? 0 : 1;
  if (!png_out.empty() && !page->write_png(png_out)) status = fail(png_out + ": cannot be written");
  return status;
}
