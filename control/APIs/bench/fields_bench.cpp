// Preparing and reading every field of an A4 form at 240 dpi: 24 printed
// digit fields of 12 columns through the real field driver over the built
// dictionaries, and 20 check boxes through the mark library stand-in, each
// pass building the records, cleaning the rectangles and reading them; and
// writing the result document of that page.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "Moji_Recog/src/tests/fieldpage.h"
#include "Moji_Recog/src/tests/setcontext.h"
#include "control/APIs/tests/fieldform.h"
#include "control/editrslt/editrslt.h"
#include "control/image/pgframe.h"
#include "control/mark/fldmrkrslt.h"
#include "control/moji/fldmojrslt.h"
#include "platform/memory.h"
#include "testkit/markdraw.h"

namespace {

// Every field and page image below uses this resolution.
constexpr int kDpi = 240;

// The page is built once per benchmark. The digit fields are rendered, copied into an A4 bitmap
// and given check boxes, and the definition text is parsed into form. On a parse failure form
// stays null and both benchmarks skip.
struct A4 {
  std::vector<gctest::PageField> fields;
  std::unique_ptr<gctest::FieldPage> page;
  testkit::Bitmap image{1984, 2806};  // A4 at 240 dpi
  std::unique_ptr<CTBFMT_HEAD> form;
  A4() {
    // A fixed seed gives every run the same digits. Each step sets s = s * 1103515245 + 12345
    // modulo 2^32 and takes bits 16 and up, modulo 10, as the digit.
    uint32_t s = 11;
    for (int i = 0; i < 24; ++i) {
      gctest::PageField f;
      for (int k = 0; k < 10; ++k) {
        s = s * 1103515245u + 12345u;
        f.text += static_cast<char32_t>(U'0' + (s >> 16) % 10);
      }
      // Twelve columns hold ten digits, so each field has blank columns.
      f.columns = 12;
      f.points = 9;
      f.record.attribute = "PRINT_ANK_O";
      f.record.rect_type = "FREE_PRINT_ANK";
      // Each field gets its own rendering seed, 100 to 123.
      f.seed = 100 + static_cast<uint32_t>(i);
      fields.push_back(f);
    }
    page = gctest::make_page(fields, kDpi);
    // Rows are copied only up to the shorter height, so rendered rows past 2806 are dropped.
    for (int y = 0; y < page->image.height() && y < image.height(); ++y)
      for (int x = 0; x < page->image.width(); ++x) image.set(x, y, page->image.get(x, y));
    std::string text = pgtest::field_form_text(*page, fields);
    for (int i = 0; i < 20; ++i) {
      // The boxes sit at x 1500, one every 120 dots from y 100. The last is at y 2380, inside the
      // page. Their SEQ values, 25 to 44, follow the digit fields.
      const testkit::MarkBox box{1500, 100 + 120 * i, 47, 47};
      testkit::draw_box_border(image, box, 2);
      // Boxes 0, 3, 6 and so on through 18 are checked, which is 7 of the 20.
      if (i % 3 == 0) testkit::draw_check(image, box, 3);
      text += "<FIELD NAME=\"M" + std::to_string(i) + "\" SEQ=" + std::to_string(25 + i) +
              " TYPE=MARK MARK_TYPE=CHECK>\r\n<RECT U=" + std::to_string(box.y) + " D=" +
              std::to_string(box.bottom()) + " L=" + std::to_string(box.x) + " R=" + std::to_string(box.right()) +
              " TYPE=FIX_HAND_ANK NR=2>\r\n</RECT>\r\n</FIELD>\r\n";
    }
    std::string why;
    // When the text is refused, form stays null and why holds the reason.
    form = pgtest::form_from_text(text, why);
  }
};

// Rows are repacked to a multiple of 32 bits. For 1984 dots, (1984 + 31) / 32 * 4 = 248 bytes per
// row. The bytes are copied into a vm_alloc buffer that is handed to the CImage.
std::unique_ptr<CImage> page_image(const testkit::Bitmap& drawing) {
  const testkit::PackedImage b = drawing.to_byte_order((drawing.width() + 31) / 32 * 4);
  auto* bits = static_cast<uint8_t*>(vm_alloc(b.bits.size()));
  std::memcpy(bits, b.bits.data(), b.bits.size());
  return std::make_unique<CImage>(bits, drawing.width(), static_cast<uint32_t>(b.stride), drawing.height(), kDpi,
                                  kDpi, 0, 0, 0, 1);
}

void BM_ReadA4Fields(benchmark::State& state) {
  gctest::SetContext set(QUORREL_DICT_DIR);
  if (!set.ok()) {
    state.SkipWithError(set.error().c_str());
    return;
  }
  A4 a4;
  if (!a4.form) {
    state.SkipWithError("the form is refused");
    return;
  }
  pgtest::ZeroTemplates tpl;
  TRW_PARAM param{};
  for (auto _ : state) {
    state.PauseTiming();
    // Both images are rebuilt outside the timing, so every pass reads from the unread page.
    auto current = page_image(a4.image);
    auto work = page_image(a4.image);
    state.ResumeTiming();
    // The mark results are built first because the character results take a pointer to them.
    pgctl::FldMrkRslt marks(current.get(), work.get(), 0, nullptr, &param, nullptr, a4.form->head_Get_fldcnt());
    pgctl::FldMojRslt chars(&marks, current.get(), work.get(), 0, nullptr, nullptr, &param, set.dic(),
                            a4.form->head_Get_fldcnt(), 1, tpl.formats);
    // The characters are read first. If they fail, the marks are not read in that pass.
    if (!chars.Recognise(*a4.form, 2) || !marks.Recognise(*a4.form)) {
      state.SkipWithError("a field failed");
      return;
    }
    benchmark::DoNotOptimize(chars.Result(0));
  }
  // 44 is the 24 digit fields plus the 20 check boxes.
  state.counters["fields"] = 44;
}
BENCHMARK(BM_ReadA4Fields)->Unit(benchmark::kMillisecond);

// The writer's part of one page: field records, knowledge links and the
// document written to a file that replaces the last one.
void BM_WriteA4Result(benchmark::State& state) {
  gctest::SetContext set(QUORREL_DICT_DIR);
  if (!set.ok()) {
    state.SkipWithError(set.error().c_str());
    return;
  }
  A4 a4;
  if (!a4.form) {
    state.SkipWithError("the form is refused");
    return;
  }
  pgtest::ZeroTemplates tpl;
  TRW_PARAM param{};
  auto current = page_image(a4.image);
  auto work = page_image(a4.image);
  // Reading is done once, before the loop, so only the writer is timed.
  pgctl::FldMrkRslt marks(current.get(), work.get(), 0, nullptr, &param, nullptr, a4.form->head_Get_fldcnt());
  pgctl::FldMojRslt chars(&marks, current.get(), work.get(), 0, nullptr, nullptr, &param, set.dic(),
                          a4.form->head_Get_fldcnt(), 32, tpl.formats);
  if (!chars.Recognise(*a4.form, 2) || !marks.Recognise(*a4.form)) {
    state.SkipWithError("a field failed");
    return;
  }
  // Each pass writes the same file in this folder, replacing the previous document.
  char folder[] = "/tmp/quorrel-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::string path = std::string(folder) + "/result.txt";
  for (auto _ : state) {
    // A new writer is made each pass, so no state carries over between writes.
    pgctl::EditRslt writer(a4.form.get(), &marks, &chars, nullptr, nullptr, work.get(), 32);
    if (!writer.Write(path.c_str(), pgctl::kWriteResults)) {
      state.SkipWithError("the document was not written");
      break;
    }
  }
  // The file is removed before the folder, because rmdir removes only an empty folder.
  std::remove(path.c_str());
  rmdir(folder);
  state.counters["fields"] = 44;
}
BENCHMARK(BM_WriteA4Result)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
