// Test support of the page library.
#include "control/APIs/tests/pgtest.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "Moji_Recog/src/diclist.h"
#include "common/VeskShare/basekit.h"
#include "common/VeskShare/log_area.h"
#include "platform/bitimage.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "testkit/fielddraw.h"
#include "testkit/formgen.h"
#include "tools/dicwriter/sample.h"

namespace pgtest {

// Every test gets a fresh work folder and a sample dictionary set written and installed under the
// sandbox. The library error is then reset, so the first code() call in a test reads 0.
Env::Env() : dir(sb.make_dir("work")) {
  const std::string src = sb.make_dir("dic") + "/src";
  const std::string inst = sb.root() + "/dic/inst";
  EXPECT_EQ(dicw::write_sample_set(src, dicw::SampleOptions{}), 0u);
  EXPECT_EQ(Vesk_MojiRecog_Install(src.c_str(), inst.c_str(), nullptr, 'C', 0), 0u);
  Q4vaSetError(0);
}

// A carriage return is put before every line feed, so "a\nb" becomes "a\r\nb". Text that already
// has "\r\n" would get a second "\r".
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::unique_ptr<CTBFMT_HEAD> read_definition(const std::string& text) {
  auto head = std::make_unique<CTBFMT_HEAD>();
  const std::string stored = crlf(text);
  const auto* p = reinterpret_cast<const unsigned char*>(stored.data());
  // When parsing fails, the parser's error list is printed with the failure. The head is returned
  // either way.
  EXPECT_EQ(head->head_Text_search(p, p + stored.size()), 0) << head->head_Make_ErrList(0);
  return head;
}

std::unique_ptr<CImage> page_of(const testkit::Bitmap& drawing, int dpi) {
  // Rows are padded to whole 32-bit words: a width of 100 gives (100 + 31) / 32 * 4 = 16 bytes.
  const testkit::PackedImage b = drawing.to_byte_order((drawing.width() + 31) / 32 * 4);
  auto* bits = static_cast<uint8_t*>(vm_alloc(b.bits.size()));
  std::memcpy(bits, b.bits.data(), b.bits.size());
  auto page = std::make_unique<CImage>(bits, drawing.width(), static_cast<uint32_t>(b.stride), drawing.height(),
                                       dpi, dpi, 0, 0, 0, 1);
  // The page is changed to word order after it is built from byte-order rows.
  page->Swap(CImage::kOrderWord);
  return page;
}

std::string definition(const std::string& sid, const std::string& id_method, const std::string& page_method,
                       const std::string& extra) {
  std::string t = "<FMT_VER VER=3>\n<FMT_UNIT X=200 Y=200>\n<IMG SRC=\"f" + sid + ".tif\">\n<SHEET SRC=\"f" +
                  sid + ".skl\">\n<FMT_BODY TITLE=\"form " + sid + "\">\n<FMT_SHT ID_RCG=" + id_method +
                  " PAGE_RCG=" + page_method + " SID=\"" + sid + "\">\n";
  // The EXTRACT line is written only when the ID or page method is EDGE.
  if (id_method == "EDGE" || page_method == "EDGE")
    t += "<EXTRACT SX=10 SY=10 SKEW=1 CNV_SX=10 CNV_SY=10 SWDTH=1600 SHIGH=2200>\n";
  // `extra` is spliced inside the NUMBER field's opening tag, so it must be attribute text with a
  // leading space.
  t += "<FIELD NAME=\"ID\" SEQ=1 TYPE=RECOG RCG_TYPE=PRINT_ANK_B ID=SID CAT=NUM>\n"
       "\t<RECT U=40 D=70 L=1400 R=1460 TYPE=FIX_PRINT_ANK COLS=2>\n\t</RECT>\n</FIELD>\n"
       "<FIELD NAME=\"NUMBER\" SEQ=2 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM" +
       extra +
       ">\n\t<RECT U=120 D=170 L=200 R=600 TYPE=FIX_HAND_ANK COLS=8>\n\t</RECT>\n</FIELD>\n";
  return crlf(t);
}

void write_text(const std::string& path, const std::string& text) {
  ASSERT_EQ(plat::write_file_atomic(path, text.data(), text.size(), false), 0u) << path;
}

// Each text becomes form<i>.def in the work folder, in order. The `paths` vector must outlive the
// open call, because `p` holds pointers into its strings.
PGCTL_LIBRARY* open_definitions(const Env& env, const std::vector<std::string>& texts) {
  std::vector<std::string> paths;
  for (size_t i = 0; i < texts.size(); ++i) {
    paths.push_back(env.path("form" + std::to_string(i) + ".def"));
    write_text(paths.back(), texts[i]);
  }
  std::vector<const char*> p;
  for (const auto& s : paths) p.push_back(s.c_str());
  return Q4vaOpenLibrary(nullptr, static_cast<uint32_t>(p.size()), p.data());
}

// The packed rows are copied into the caller's `bits`, which must outlive the page the block
// describes. The result of Q4vaSetPage is passed back unchanged.
int set_scanned_page(PGCTL_LIBRARY* block, const testkit::Bitmap& image, int dpi, std::vector<uint8_t>& bits) {
  const testkit::PackedImage packed = image.to_byte_order((image.width() + 31) / 32 * 4);
  bits = packed.bits;
  block->bits = bits.data();
  block->width = static_cast<uint32_t>(packed.width);
  block->height = static_cast<uint32_t>(packed.height);
  block->bytes_per_line = static_cast<uint32_t>(packed.stride);
  block->rotation = 0;
  block->x_resolution = block->y_resolution = static_cast<uint32_t>(dpi);
  block->bits_per_pixel = 1;
  std::strcpy(block->source_name, "TESTSCAN");
  return Q4vaSetPage(block);
}

namespace {

// Japanese text from the glyph renderer, drawn at (x, y) in millimetres.
void draw_text(testkit::Bitmap& page, const testkit::FormCanvas& c, const std::u32string& text, double x_mm,
               double y_mm) {
  testkit::FieldStyle style;
  style.font = testkit::Font::IpaGothic;
  style.points = 10;
  style.dpi = c.dpi();
  const testkit::DrawnField field = testkit::draw_field(text, style);
  const int ox = c.px(x_mm), oy = c.px(y_mm);
  // Glyph pixels that fall outside the page are dropped instead of written.
  for (int y = 0; y < field.image.height(); ++y)
    for (int x = 0; x < field.image.width(); ++x)
      if (field.image.get(x, y) && page.in(ox + x, oy + y)) page.set(ox + x, oy + y);
}

// An L in the top-left corner and a bar near the bottom right: no turn or
// mirror of the page maps them onto themselves.
void draw_marks(testkit::Bitmap& page, const testkit::FormCanvas& c) {
  // The L is a 4 by 1 mm bar and a 1 by 8 mm bar, both starting 1 mm in from the top-left corner.
  // The bar is 6 by 1 mm, 3 mm from the right and bottom edges.
  page.fill_rect(c.px(1), c.px(1), c.px(1) + c.px(4), c.px(1) + c.px(1));
  page.fill_rect(c.px(1), c.px(1), c.px(1) + c.px(1), c.px(1) + c.px(8));
  page.fill_rect(c.width() - c.px(9), c.height() - c.px(4), c.width() - c.px(3), c.height() - c.px(3));
}

}  // namespace

testkit::Bitmap drawn_page(int dpi, double width_mm, double height_mm) {
  testkit::FormCanvas c(width_mm, height_mm, dpi);
  // The page is a grid first, then the text and marks are drawn over it.
  c.grid(5, 20, {20, 20, 20}, {8, 8}, 2);
  testkit::Bitmap page = testkit::Bitmap::from_byte_order(c.bits(), c.stride(), c.width(), c.height());
  draw_text(page, c, U"請求書山田", 6, 4);
  draw_marks(page, c);
  return page;
}

testkit::Bitmap a4_page(int dpi) {
  testkit::FormCanvas c = testkit::a4_form(dpi);
  testkit::Bitmap page = testkit::Bitmap::from_byte_order(c.bits(), c.stride(), c.width(), c.height());
  const std::u32string rows[] = {U"請求書", U"東京都千代田区", U"山田太郎", U"合計金額"};
  for (size_t i = 0; i < std::size(rows); ++i) draw_text(page, c, rows[i], 30, 40 + 20.0 * static_cast<double>(i));
  draw_marks(page, c);
  return page;
}

testkit::Bitmap block_page(const PGCTL_LIBRARY& block) {
  return testkit::Bitmap::from_byte_order(block.bits, block.bytes_per_line, static_cast<int>(block.width),
                                          static_cast<int>(block.height));
}

uint32_t code() { return Q4vaGetError(); }

// Each engine call records its name in order before it answers. The dictionary-list area calls are
// passed through to the real functions, while open and parameter loading return the configured
// answers.
DIC_LIST* RecordingEngines::GetAreaOfDicList() {
  calls.push_back("get area");
  return Vesk_MojiRecog_Get_Area_of_DIC_LIST();
}
uint32_t RecordingEngines::Open(DIC_LIST*) {
  calls.push_back("open");
  return open_answer;
}
uint32_t RecordingEngines::Close(DIC_LIST*) {
  calls.push_back("close");
  return 0;
}
void RecordingEngines::FreeAreaOfDicList(DIC_LIST* c) {
  calls.push_back("free area");
  Vesk_MojiRecog_Free_Area_of_DIC_LIST(c);
}
TRW_STATUS RecordingEngines::LoadParam(TRW_PARAM*) {
  calls.push_back("load param");
  return param_answer;
}

// Resetting `next` to 0 and `oldest` to -1 empties the first log area, so trace_records then only
// sees what was logged after this call.
void clear_trace() {
  tagLogAreas* a = GetVeskTLS()->log->GetLogAreas();
  basekit::AreaHeader h = basekit::read_area_header(a->area[0]);
  h.next = 0;
  h.oldest = -1;
  basekit::write_area_header(a->area[0], h);
}

std::vector<TraceRecord> trace_records() {
  std::vector<TraceRecord> out;
  const tagLogAreas* a = GetVeskTLS()->log->GetLogAreas();
  const uint8_t* area = a->area[0];
  const basekit::AreaHeader h = basekit::read_area_header(area);
  // Records are read from the start up to `next`. A record shorter than its header stops the walk,
  // so a zero length can never loop forever.
  for (uint32_t pos = 0; pos + basekit::kRecordHeaderSize <= h.next;) {
    const basekit::RecordHeader r = basekit::read_record_header(area + basekit::kAreaHeaderSize + pos);
    if (r.length < basekit::kRecordHeaderSize) break;
    TraceRecord rec{r.module, {}};
    // The words after each record header are read four bytes at a time; a trailing remainder under
    // four bytes is dropped.
    for (uint32_t i = basekit::kRecordHeaderSize; i + 4 <= r.length; i += 4)
      rec.words.push_back(basekit::load_u32(area + basekit::kAreaHeaderSize + pos + i));
    out.push_back(rec);
    pos += r.length;
  }
  return out;
}

// One view that differs from the drawing sets views_as_drawn to false for good. A null view also
// counts as different.
bool CleanupRecorder::check(const TRW_IMAGE* v) {
  const bool same = v != nullptr && testkit::Bitmap::from_byte_order(v->bits, static_cast<size_t>(v->bytes),
                                                                     v->width, v->height) == drawing;
  if (!same) views_as_drawn = false;
  return same;
}

TRW_STATUS CleanupRecorder::GetPos(const TRW_POSGRID*, const TRW_POINT* form, TRW_POINT* page) {
  *page = TRW_POINT{form->x + 13 + form->y / 50, form->y + 7};
  return 0;
}

namespace {
std::string box_text(const IPP_BOX* b) {
  return std::to_string(b->left) + " " + std::to_string(b->top) + " " + std::to_string(b->right) + " " +
         std::to_string(b->bottom);
}
}  // namespace

// Each cleanup step checks the view, logs its box as "left top right bottom" with its own
// arguments, and returns the configured answer.
int CleanupRecorder::ImgFvlcut(TRW_IMAGE* v, IPP_BOX* b) {
  check(v);
  calls.push_back("fvlcut " + box_text(b));
  return fvlcut_answer;
}

int CleanupRecorder::ImgSmooth(TRW_IMAGE* v, IPP_BOX* b, IPP_SMOOTH* s) {
  check(v);
  calls.push_back("smooth " + box_text(b) + " mode " + std::to_string(s->mode) + " block " +
                  std::to_string(s->value) + " " + std::to_string(s->x_size) + " " + std::to_string(s->y_size));
  return smooth_answer;
}

int CleanupRecorder::ImgNoisecut(TRW_IMAGE* v, IPP_BOX* b, int32_t x, int32_t y) {
  check(v);
  calls.push_back("noisecut " + box_text(b) + " size " + std::to_string(x) + " " + std::to_string(y));
  return noisecut_answer;
}

// Sets the ImageFilter value under the OUTPUT key in the sandbox's HKEY_LOCAL_MACHINE tree.
void set_image_filter(testkit::Sandbox& sb, uint32_t value) {
  sb.set_dword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvant\\Quorrel\\OUTPUT", "ImageFilter", value);
}

}  // namespace pgtest
