// The layout-identification stand-in: layouts learnt from blank sheets and
// pages of them told apart, shifted and turned over a backing; the
// dictionary's file bytes, their checks and the maintenance entries.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "outside/SHEETKEN/sheetken.h"
#include "platform/bytes.h"
#include "platform/memory.h"
#include "testkit/scangen.h"
#include "testkit/sheetfill.h"

namespace {

// Every rendered image and both resolution fields of each TRW_IMAGE record use this one value, so
// millimetres in the sheet plans, the scan plan and the records agree.
constexpr int kDpi = 200;
// Backing margin round the sheet on each side; with shifts of at most 5 mm in the tests, the sheet
// corner lands between 5 and 15 mm, so backing stays visible on every side.
constexpr double kCornerMm = 10;

// Deleter for Block, releasing with vm_free as the header asks for dictionaries and file images.
struct VmFree {
  void operator()(void* p) const { vm_free(p); }
};
using Block = std::unique_ptr<void, VmFree>;

// Every entry refuses a parameter block not filled by KSH_loadparam (KSH_ERR_PARAM); EXPECT rather
// than ASSERT because this helper returns a value.
KSH_PARAM loaded_param() {
  KSH_PARAM p;
  EXPECT_EQ(KSH_loadparam(&p), KSH_OK);
  return p;
}

// A row of digit boxes 5.08 mm per column and 7 mm high, with a caption; 30 columns give a box
// 152.4 mm wide.
testkit::SheetField field(double x, double y, int columns, std::u32string text, std::u32string caption) {
  testkit::SheetField f;
  f.x_mm = x;
  f.y_mm = y;
  f.w_mm = 5.08 * columns;
  f.h_mm = 7;
  f.columns = columns;
  f.text = std::move(text);
  f.caption = std::move(caption);
  return f;
}

// A 5 mm square check box, ticked or left empty.
testkit::SheetField mark(double x, double y, bool ticked) {
  testkit::SheetField f;
  f.x_mm = x;
  f.y_mm = y;
  f.w_mm = f.h_mm = 5;
  f.fill = testkit::FieldFill::Mark;
  f.tick = ticked ? testkit::Tick::Check : testkit::Tick::None;
  return f;
}

// Three forms of one paper size: an order sheet of long rows, a delivery
// note of two columns with check boxes, and a third that neither is.
enum class Form { order, delivery, other };

// The forms differ in where their ink lies. Order rows sit at y = 30, 52, ... 184 mm; the delivery
// note's five rows start at 120 mm in three columns; the third has twelve small boxes near the top
// and one long box at 250 mm.
std::vector<testkit::SheetField> fields_of(Form form) {
  std::vector<testkit::SheetField> f;
  switch (form) {
    case Form::order:
      for (int i = 0; i < 8; ++i) f.push_back(field(20, 30 + 22.0 * i, 30, U"123456789", U"品名"));
      break;
    case Form::delivery:
      for (int i = 0; i < 5; ++i) {
        f.push_back(field(15, 120 + 25.0 * i, 12, U"4567", U"数量"));
        f.push_back(field(115, 120 + 25.0 * i, 12, U"8901", U"単価"));
        // Boxes of rows 0, 2 and 4 are ticked, two of five left empty.
        f.push_back(mark(185, 121 + 25.0 * i, i % 2 == 0));
      }
      break;
    case Form::other:
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) f.push_back(field(15 + 65.0 * j, 20 + 14.0 * i, 10, U"12", U"日付"));
      }
      f.push_back(field(20, 250, 34, U"999", U"備考"));
      break;
  }
  return f;
}

// Each form is rendered once (A4 at kDpi) and kept in a static map for all tests; std::map keeps
// returned references valid when later forms are added.
const testkit::FilledSheet& sheet(Form form) {
  static std::map<Form, testkit::FilledSheet> made;
  auto it = made.find(form);
  if (it == made.end()) it = made.emplace(form, testkit::fill_sheet(fields_of(form), 210, 297, kDpi, 7)).first;
  return it->second;
}

// These titles are both what gets registered and what identification must answer.
const char* title_of(Form form) {
  switch (form) {
    case Form::order: return "注文書";
    case Form::delivery: return "納品書";
    case Form::other: return "other";
  }
  return "";
}

// A page as the scanner gives it: the sheet over a dark backing.
struct Page {
  testkit::Scan scan;
  // The record points into scan's own bytes, so it is usable only while this Page lives; fields
  // are bits, width, height, stride and both resolutions.
  TRW_IMAGE record() {
    return TRW_IMAGE{scan.bytes.bits.data(), scan.bytes.width, scan.bytes.height,
                     static_cast<int32_t>(scan.bytes.stride), kDpi, kDpi};
  }
};

// The sheet is placed on a backing 2 x kCornerMm larger each way, shifted by dx/dy, turned by
// `angle` degrees and sprinkled with `noise`; the fixed seed makes every run render the same
// specks.
Page page_of(const testkit::Bitmap& content, double dx_mm, double dy_mm, double angle, double noise) {
  testkit::ScanPlan plan;
  testkit::set_sheet_content(plan, content, kDpi);
  plan.dpi_x = plan.dpi_y = kDpi;
  plan.backing = true;
  plan.image_w_mm = plan.sheet_w_mm + 2 * kCornerMm;
  plan.image_h_mm = plan.sheet_h_mm + 2 * kCornerMm;
  plan.corner_x_mm = kCornerMm + dx_mm;
  plan.corner_y_mm = kCornerMm + dy_mm;
  plan.angle_deg = angle;
  plan.noise = noise;
  plan.seed = 11;
  return Page{testkit::render_scan(plan)};
}

// The checker learns a layout from the blank form's own image.
struct Registered {
  // Loaded on construction, so each Registered carries a usable block.
  KSH_PARAM param = loaded_param();
  Block dict;

  // Registers the blank sheet's own image, without backing or shift. Ownership is released for the
  // void** call because KSH_regist replaces the block and frees the old one; reset takes the new
  // block.
  void add(Form form) {
    testkit::PackedImage bytes = sheet(form).blank.to_byte_order();
    TRW_IMAGE image{bytes.bits.data(), bytes.width, bytes.height, static_cast<int32_t>(bytes.stride), kDpi, kDpi};
    void* d = dict.release();
    // Zeroed 256-byte work area; the library does not use it.
    uint8_t work[256] = {};
    ASSERT_EQ(KSH_regist(&d, &image, title_of(form), work, &param), KSH_OK);
    dict.reset(d);
  }
  // KSH_LIST is 33604 bytes, so it is allocated on the heap rather than the stack.
  std::vector<std::string> titles() const {
    auto list = std::make_unique<KSH_LIST>();
    EXPECT_EQ(KSH_list(dict.get(), list.get(), &param), KSH_OK);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list->count; ++i) out.emplace_back(list->entry[i].title);
    return out;
  }
};

// Both forms are identified blank and in place, and filled, shifted by up to 5 mm and turned by up
// to 1 degree over the backing.
TEST(SheetkenIdentify, PagesOfTwoFormsAreToldApartShiftedAndTurned) {
  Registered r;
  r.add(Form::order);
  r.add(Form::delivery);
  struct Case {
    Form form;
    bool filled;
    double dx_mm, dy_mm, angle;
  } const cases[] = {
      {Form::order, false, 0, 0, 0},       {Form::order, true, 4, -3, 0.8},
      {Form::order, true, -5, 5, -1.0},    {Form::delivery, false, 0, 0, 0},
      {Form::delivery, true, 3, 4, -0.7},  {Form::delivery, true, -4, -5, 1.0},
  };
  for (const Case& c : cases) {
    const testkit::FilledSheet& s = sheet(c.form);
    Page page = page_of(c.filled ? s.filled : s.blank, c.dx_mm, c.dy_mm, c.angle, 0.002);
    TRW_IMAGE image = page.record();
    KSH_RESULT result;
    uint8_t work[256] = {};
    // The distance is printed so a failure shows how far the page was.
    EXPECT_EQ(KSH_identify(&image, r.dict.get(), &result, work, &r.param), KSH_OK)
        << title_of(c.form) << " distance " << result.distance;
    EXPECT_STREQ(result.title, title_of(c.form)) << c.dx_mm << "," << c.dy_mm << " " << c.angle;
    // Half the reject limit: the right form must be found with room to spare, not just under the
    // limit.
    EXPECT_LE(result.distance, r.param.reject / 2) << title_of(c.form) << " " << c.angle;
  }
}

TEST(SheetkenIdentify, PageOfNeitherFormIsRejected) {
  Registered r;
  r.add(Form::order);
  r.add(Form::delivery);
  Page page = page_of(sheet(Form::other).filled, 2, 2, 0.5, 0.002);
  TRW_IMAGE image = page.record();
  KSH_RESULT result;
  // The 0x55 fill proves a reject writes both the distance and an empty title instead of leaving
  // old bytes.
  std::memset(&result, 0x55, sizeof(result));
  // A null work area is accepted because the work areas are unused.
  EXPECT_EQ(KSH_identify(&image, r.dict.get(), &result, nullptr, &r.param), KSH_ERR_ID_REJECT);
  // A reject means the nearest distance exceeds the limit, so it must be strictly greater.
  EXPECT_GT(result.distance, r.param.reject);
  EXPECT_STREQ(result.title, "");
}

TEST(SheetkenIdentify, UnusablePagesAnswerTheirOwnCodes) {
  Registered r;
  r.add(Form::order);
  // 100 dots need 13 bytes per row (100 / 8 rounded up), so a stride of 12 is too short; 0 is all
  // white and 0xFF all black because 1 = black.
  std::vector<uint8_t> white(100 * 13, 0);
  std::vector<uint8_t> black(100 * 13, 0xFF);
  struct Case {
    const char* what;
    TRW_IMAGE image;
    uint32_t code;
  } const cases[] = {
      {"no bits", {nullptr, 100, 100, 13, kDpi, kDpi}, KSH_ERR_ID_IMAGE},
      {"no width", {white.data(), 0, 100, 13, kDpi, kDpi}, KSH_ERR_ID_IMAGE},
      {"rows too short", {white.data(), 100, 100, 12, kDpi, kDpi}, KSH_ERR_ID_IMAGE},
      {"negative height", {white.data(), 100, -1, 13, kDpi, kDpi}, KSH_ERR_ID_IMAGE},
      {"white page", {white.data(), 100, 100, 13, kDpi, kDpi}, KSH_ERR_ID_BLANK},
      // All backing: nothing of a sheet is left.
      {"black page", {black.data(), 100, 100, 13, kDpi, kDpi}, KSH_ERR_ID_BLANK},
  };
  for (const Case& c : cases) {
    KSH_RESULT result;
    EXPECT_EQ(KSH_identify(&c.image, r.dict.get(), &result, nullptr, &r.param), c.code) << c.what;
  }
}

TEST(SheetkenIdentify, RestoredDictionaryWorksAtAnyAddress) {
  Registered r;
  r.add(Form::order);
  r.add(Form::delivery);
  // A copy elsewhere, as the page library keeps it in shared memory.
  const auto* head = static_cast<const KSH_DICT*>(r.dict.get());
  // The block's first word is its own size and equals the vm block's size.
  EXPECT_EQ(head->size, vm_size(r.dict.get()));
  // A uint32_t vector keeps the copy word-aligned; the size divides by 4 because 16 + n x 904
  // does, e.g. two entries give 1824 bytes, 456 words.
  std::vector<uint32_t> copy(head->size / 4);
  std::memcpy(copy.data(), r.dict.get(), head->size);
  // The original is freed so only the copy can answer.
  r.dict.reset();
  EXPECT_EQ(KSH_dic_addrpatch(copy.data()), KSH_OK);
  Page page = page_of(sheet(Form::delivery).filled, 1, 1, 0.3, 0.001);
  TRW_IMAGE image = page.record();
  KSH_RESULT result;
  ASSERT_EQ(KSH_identify(&image, copy.data(), &result, nullptr, &r.param), KSH_OK);
  EXPECT_STREQ(result.title, title_of(Form::delivery));

  // A plausible header (size 64, count 1, first entry at 16) whose magic is not the dictionary's
  // is still refused.
  uint32_t junk[8] = {64, 0x12345678, 1, 16};
  EXPECT_EQ(KSH_dic_addrpatch(junk), KSH_ERR_NOTDICT);
  EXPECT_EQ(KSH_dic_addrpatch(nullptr), KSH_ERR_NOTDICT);
}

// ---------------------------------------------------------------------------
// The dictionary file

// A file image as the caller reads it: a vm block of the file's size.
Block file_block(const std::vector<uint8_t>& bytes) {
  // The block is exactly the file's size, since restoring checks the header's length against the
  // block's size.
  Block b(vm_alloc(bytes.size()));
  if (!bytes.empty()) std::memcpy(b.get(), bytes.data(), bytes.size());
  return b;
}

// One entry written out by hand: title, aspect, then the grid and the two
// profiles holding value i + base at index i.
std::vector<uint8_t> hand_entry(const char* title, uint32_t aspect, uint16_t base) {
  // The zero-filled vector supplies the title's terminator and padding; each field gets distinct
  // values (grid base + i, rows base + 1000 + i, cols base + 2000 + i), so a misplaced field
  // shows.
  std::vector<uint8_t> e(KSH_ENTRY_BYTES, 0);
  std::memcpy(e.data(), title, std::strlen(title));
  plat::put_le32(e.data() + 256, aspect);
  for (int i = 0; i < 256; ++i) plat::put_le16(e.data() + 264 + 2 * i, static_cast<uint16_t>(base + i));
  for (int i = 0; i < 32; ++i) plat::put_le16(e.data() + 776 + 2 * i, static_cast<uint16_t>(base + 1000 + i));
  for (int i = 0; i < 32; ++i) plat::put_le16(e.data() + 840 + 2 * i, static_cast<uint16_t>(base + 2000 + i));
  return e;
}

std::vector<uint8_t> hand_file(const std::vector<std::vector<uint8_t>>& entries) {
  // The magic bytes, read little-endian, give 0x48534B51; resize zero-fills the count and length
  // words written next.
  std::vector<uint8_t> f = {'Q', 'K', 'S', 'H', 1, 0, 0, 0};
  f.resize(16);
  plat::put_le32(f.data() + 8, static_cast<uint32_t>(entries.size()));
  // Length is count x 904, e.g. two entries give 1808.
  plat::put_le32(f.data() + 12, static_cast<uint32_t>(entries.size() * KSH_ENTRY_BYTES));
  for (const auto& e : entries) f.insert(f.end(), e.begin(), e.end());
  return f;
}

TEST(SheetkenFile, HandWrittenBytesRestoreAndWriteBackUnchanged) {
  const KSH_PARAM param = loaded_param();
  const std::vector<uint8_t> bytes = hand_file({hand_entry("A4 sheet", 707, 3), hand_entry("B5", 1414, 9)});
  ASSERT_EQ(bytes.size(), 16u + 2 * 904u);
  Block image = file_block(bytes);
  void* d = nullptr;
  ASSERT_EQ(KSH_restrdict(image.get(), &d, &param), KSH_OK);
  Block dict(d);
  const auto* head = static_cast<const KSH_DICT*>(d);
  // 16-byte header plus two 904-byte native entries: 1824 bytes.
  EXPECT_EQ(head->size, 16u + 2 * sizeof(KSH_ENTRY));
  EXPECT_EQ(head->count, 2u);
  // Entries are found through the offset word, never by a fixed position.
  const auto* entry = reinterpret_cast<const KSH_ENTRY*>(static_cast<const uint8_t*>(d) + head->first);
  EXPECT_STREQ(entry[1].title, "B5");
  EXPECT_EQ(entry[1].aspect, 1414u);
  // With base 9: grid[255] = 264, rows[31] = 1040, cols[0] = 2009.
  EXPECT_EQ(entry[1].grid[255], 9 + 255);
  EXPECT_EQ(entry[1].rows[31], 9 + 1031);
  EXPECT_EQ(entry[1].cols[0], 9 + 2000);

  void* out = nullptr;
  ASSERT_EQ(KSH_compdict(d, &out, &param), KSH_OK);
  Block written(out);
  // The written image is the 16-byte header plus its own length word, and must match the
  // hand-written bytes exactly.
  ASSERT_EQ(vm_size(out), 16 + plat::get_le32(static_cast<const uint8_t*>(out) + 12));
  EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(out), static_cast<const uint8_t*>(out) + vm_size(out)),
            bytes);
}

TEST(SheetkenFile, BytesThatAreNoUsableDictionaryAreRefused) {
  const KSH_PARAM param = loaded_param();
  const std::vector<uint8_t> good = hand_file({hand_entry("A", 707, 1), hand_entry("B", 700, 2)});
  auto with = [&](auto change) {
    std::vector<uint8_t> b = good;
    change(b);
    return b;
  };
  // Each case changes one thing in a good two-entry file. "count beyond the length" claims 3
  // entries in 1808 bytes; "length wraps" makes 16 + 0xFFFFFFF0 overflow 32 bits to 0; "bytes
  // after the title" puts ink behind the terminator of title "A"; offset 16 + 904 is the second
  // title's first byte, turning "B" into "A".
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t code;
  } const cases[] = {
      {"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 12), KSH_ERR_NOTDICT},
      {"another magic", with([](auto& b) { b[0] = 'X'; }), KSH_ERR_NOTDICT},
      {"a later version", with([](auto& b) { b[4] = 2; }), KSH_ERR_DAMAGED},
      {"no entry", hand_file({}), KSH_ERR_DAMAGED},
      {"count above 120", with([](auto& b) { plat::put_le32(b.data() + 8, 121); }), KSH_ERR_DAMAGED},
      {"count beyond the length", with([](auto& b) { plat::put_le32(b.data() + 8, 3); }), KSH_ERR_DAMAGED},
      {"length beyond the file", with([](auto& b) { plat::put_le32(b.data() + 12, 3 * 904); }), KSH_ERR_DAMAGED},
      {"length wraps", with([](auto& b) { plat::put_le32(b.data() + 12, 0xFFFFFFF0u); }), KSH_ERR_DAMAGED},
      {"one byte cut", std::vector<uint8_t>(good.begin(), good.end() - 1), KSH_ERR_DAMAGED},
      {"one byte more", with([](auto& b) { b.push_back(0); }), KSH_ERR_DAMAGED},
      {"title without end", with([](auto& b) { std::memset(b.data() + 16, 'x', 256); }), KSH_ERR_DAMAGED},
      {"bytes after the title", with([](auto& b) { b[16 + 200] = 'x'; }), KSH_ERR_DAMAGED},
      {"two entries of one title", with([](auto& b) { b[16 + 904] = 'A'; }), KSH_ERR_DAMAGED},
      {"aspect 0", with([](auto& b) { plat::put_le32(b.data() + 16 + 256, 0); }), KSH_ERR_DAMAGED},
  };
  for (const Case& c : cases) {
    Block image = file_block(c.bytes);
    // Preset to a non-null value to prove a failure writes null rather than leaving *dict alone.
    void* d = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(KSH_restrdict(image.get(), &d, &param), c.code) << c.what;
    EXPECT_EQ(d, nullptr) << c.what;
  }
  // Bytes outside a vm block have no size to check them against.
  std::vector<uint8_t> plain = good;
  void* d = nullptr;
  // Plain heap bytes are no vm block, so there is no size to check them against.
  EXPECT_EQ(KSH_restrdict(plain.data(), &d, &param), KSH_ERR_NOTDICT);
  EXPECT_EQ(d, nullptr);
}

TEST(SheetkenFile, ListDeleteRegisterAndCompileRoundTrip) {
  Registered r;
  r.add(Form::order);
  r.add(Form::delivery);
  EXPECT_EQ(r.titles(), (std::vector<std::string>{title_of(Form::order), title_of(Form::delivery)}));

  // Written out and restored: the same list and the same bytes again.
  void* out = nullptr;
  ASSERT_EQ(KSH_compdict(r.dict.get(), &out, &r.param), KSH_OK);
  Block file(out);
  void* d = nullptr;
  ASSERT_EQ(KSH_restrdict(file.get(), &d, &r.param), KSH_OK);
  Registered back;
  back.dict.reset(d);
  EXPECT_EQ(back.titles(), r.titles());
  void* again = nullptr;
  ASSERT_EQ(KSH_compdict(back.dict.get(), &again, &back.param), KSH_OK);
  Block file2(again);
  ASSERT_EQ(vm_size(again), vm_size(out));
  // Compiling, restoring and compiling again must give the same bytes.
  EXPECT_EQ(std::memcmp(again, out, vm_size(out)), 0);

  // A registered title is refused again, and the dictionary stays as it was.
  d = back.dict.release();
  testkit::PackedImage bytes = sheet(Form::other).blank.to_byte_order();
  TRW_IMAGE image{bytes.bits.data(), bytes.width, bytes.height, static_cast<int32_t>(bytes.stride), kDpi, kDpi};
  // Kept to prove a refused registration leaves *dict the very same block.
  void* before = d;
  EXPECT_EQ(KSH_regist(&d, &image, title_of(Form::order), nullptr, &back.param), KSH_ERR_REG_TITLE);
  EXPECT_EQ(d, before);
  // 256 characters plus a terminator need 257 bytes, one over the limit; 255 characters fit
  // exactly.
  const std::string long_title(256, 'T');
  EXPECT_EQ(KSH_regist(&d, &image, long_title.c_str(), nullptr, &back.param), KSH_ERR_REG_TITLE);
  EXPECT_EQ(KSH_regist(&d, &image, long_title.substr(1).c_str(), nullptr, &back.param), KSH_OK);
  back.dict.reset(d);
  EXPECT_EQ(back.titles().size(), 3u);

  // Deleting: an unknown title changes nothing; the last entry ends the dictionary.
  d = back.dict.release();
  EXPECT_EQ(KSH_delete(&d, "unknown", &back.param), KSH_ERR_DEL_TITLE);
  EXPECT_EQ(KSH_delete(&d, title_of(Form::order), &back.param), KSH_OK);
  back.dict.reset(d);
  // Deletion keeps the remaining order, and the new registration sits at the end.
  EXPECT_EQ(back.titles(), (std::vector<std::string>{title_of(Form::delivery), long_title.substr(1)}));
  d = back.dict.release();
  EXPECT_EQ(KSH_delete(&d, title_of(Form::delivery), &back.param), KSH_OK);
  // Deleting the last entry frees the dictionary and answers its own code, not KSH_OK.
  EXPECT_EQ(KSH_delete(&d, long_title.substr(1).c_str(), &back.param), KSH_ERR_DEL_LAST);
  EXPECT_EQ(d, nullptr);
  // No dictionary lists no titles.
  EXPECT_TRUE(back.titles().empty());
}

TEST(SheetkenFile, DictionaryHoldsAtMostItsListsEntries) {
  KSH_PARAM param = loaded_param();
  std::vector<std::vector<uint8_t>> entries;
  // Distinct titles "form 0" to "form 119" fill the dictionary, since a repeated title would make
  // restoring fail.
  for (int i = 0; i < KSH_MAX_ENTRIES; ++i) entries.push_back(hand_entry(("form " + std::to_string(i)).c_str(), 707, 1));
  Block image = file_block(hand_file(entries));
  void* d = nullptr;
  ASSERT_EQ(KSH_restrdict(image.get(), &d, &param), KSH_OK);
  testkit::PackedImage bytes = sheet(Form::other).blank.to_byte_order();
  TRW_IMAGE page{bytes.bits.data(), bytes.width, bytes.height, static_cast<int32_t>(bytes.stride), kDpi, kDpi};
  // A full dictionary refuses registration with the title code.
  EXPECT_EQ(KSH_regist(&d, &page, "one more", nullptr, &param), KSH_ERR_REG_TITLE);
  auto list = std::make_unique<KSH_LIST>();
  EXPECT_EQ(KSH_list(d, list.get(), &param), KSH_OK);
  EXPECT_EQ(list->count, 120u);
  EXPECT_STREQ(list->entry[119].title, "form 119");
  // Freed by hand because it was never put into a Block.
  vm_free(d);
}

TEST(SheetkenFile, RegistrationRefusesWhatItCannotLearn) {
  KSH_PARAM param = loaded_param();
  std::vector<uint8_t> white(100 * 13, 0);
  struct Case {
    const char* what;
    TRW_IMAGE image;
    uint32_t code;
  } const cases[] = {
      {"no bits", {nullptr, 100, 100, 13, kDpi, kDpi}, KSH_ERR_REG_IMAGE},
      {"rows too short", {white.data(), 100, 100, 12, kDpi, kDpi}, KSH_ERR_REG_IMAGE},
      {"a white sheet", {white.data(), 100, 100, 13, kDpi, kDpi}, KSH_ERR_REG_BLANK},
  };
  for (const Case& c : cases) {
    void* d = nullptr;
    EXPECT_EQ(KSH_regist(&d, &c.image, "t", nullptr, &param), c.code) << c.what;
    // A refused registration on a null dictionary makes none.
    EXPECT_EQ(d, nullptr);
  }
  // A block not filled by KSH_loadparam is refused by every entry.
  KSH_PARAM zero{};
  void* d = nullptr;
  // The image has null bits yet the answer is KSH_ERR_PARAM, so the parameter block is checked
  // before the image.
  EXPECT_EQ(KSH_regist(&d, &cases[0].image, "t", nullptr, &zero), KSH_ERR_PARAM);
  auto list = std::make_unique<KSH_LIST>();
  // Also checked before a null dictionary would list nothing.
  EXPECT_EQ(KSH_list(nullptr, list.get(), &zero), KSH_ERR_PARAM);
  EXPECT_EQ(KSH_loadparam(nullptr), KSH_ERR_ARGUMENT);
}

TEST(SheetkenMessages, EveryCodeHasItsTextCutAtWholeCharacters) {
  const uint32_t codes[] = {KSH_ERR_ARGUMENT,  KSH_ERR_NOMEMORY, KSH_ERR_NOTDICT,   KSH_ERR_DAMAGED,
                            KSH_ERR_PARAM,     KSH_ERR_REG_IMAGE, KSH_ERR_REG_BLANK, KSH_ERR_REG_TITLE,
                            KSH_ERR_ID_IMAGE,  KSH_ERR_ID_BLANK, KSH_ERR_ID_REJECT, KSH_ERR_ID_EMPTY,
                            KSH_ERR_DEL_TITLE, KSH_ERR_DEL_LAST};
  std::map<std::string, uint32_t> seen;
  char unknown[512];
  // A code in range with no text of its own gets the general text, which is not empty.
  ASSERT_GT(Get_KSH_Message(0xE00031FF, unknown, sizeof(unknown), nullptr), 0);
  for (uint32_t code : codes) {
    char text[512];
    const int32_t n = Get_KSH_Message(code, text, sizeof(text), nullptr);
    ASSERT_GT(n, 0) << std::hex << code;
    // The answer counts the bytes written, without the terminator.
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(text));
    EXPECT_STRNE(text, unknown) << std::hex << code;
    EXPECT_TRUE(seen.emplace(text, code).second) << std::hex << code << " shares its text";
    // The caller's module bits do not change the text.
    char masked[512];
    // Bits cleared by the 0xF000FFFF mask make no difference to the text.
    Get_KSH_Message(code | 0x01270000u, masked, sizeof(masked), nullptr);
    EXPECT_STREQ(masked, text);
  }
  // 0xE0003003's text is all double-byte: an odd room ends before a half character.
  char small[6];
  // A room of 6 leaves 5 bytes; only two whole double-byte characters fit, so 4.
  EXPECT_EQ(Get_KSH_Message(KSH_ERR_NOTDICT, small, sizeof(small), nullptr), 4);
  EXPECT_EQ(std::strlen(small), 4u);
  char one[1] = {'x'};
  // A room of 1 takes only the terminator, and the answer is 0.
  EXPECT_EQ(Get_KSH_Message(KSH_ERR_NOTDICT, one, 1, nullptr), 0);
  EXPECT_EQ(one[0], 0);
  EXPECT_EQ(Get_KSH_Message(KSH_ERR_NOTDICT, nullptr, 10, nullptr), 0);
}

}  // namespace
