// Sheet matching: the matching dictionary restored once into named shared
// memory under the dictionary mutex, the failures of the restore, a matcher
// without its match step, and a recording match double for turned pages,
// the working page and SklLimit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "control/APIs/tests/pgtest.h"
#include "control/common/cnvimgadr.h"
#include "control/image/pimg.h"
#include "control/match/adjadrs.h"
#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/named_objects.h"
#include "testkit/scangen.h"

namespace {

using pgtest::code;

constexpr uint32_t kShortWait = 200;

// A real matching dictionary of an A4 form of tables, made once.
const std::vector<uint8_t>& dictionary_bytes(TRW_PARAM* param) {
  static std::vector<uint8_t> bytes;
  if (!bytes.empty()) return bytes;
  const testkit::Bitmap blank = pgtest::a4_page(200);
  testkit::PackedImage packed = blank.to_byte_order((blank.width() + 31) / 32 * 4);
  TRW_IMAGE image{packed.bits.data(), packed.width, packed.height, static_cast<int32_t>(packed.stride), 200, 200};
  void* features = nullptr;
  EXPECT_FALSE(TRW_FAILED(trw_makeftr(&image, &features, param)));
  void* blob = nullptr;
  const TRW_STATUS s = trw_makedict2(&image, features, nullptr, nullptr, &blob, param);
  EXPECT_FALSE(TRW_FAILED(s)) << std::hex << s;
  vm_free(features);
  if (blob) {
    const auto* b = static_cast<const uint8_t*>(blob);
    bytes.assign(b, b + 16 + plat::get_le32(b + 12));
    vm_free(blob);
  }
  return bytes;
}

// A match double: answers `answer`, hands out a corrected image (the page
// as given, or a marked image) and a grid; turns the record's page when the
// answer names turns.
struct MatchDouble : pgtest::RecordingEngines {
  bool has_match = true;
  TRW_STATUS answer = 0;
  int matches = 0;
  TRW_STATUS restores = 0;
  int restore_calls = 0;
  testkit::Bitmap corrected_image = testkit::Bitmap(40, 30);
  std::vector<uint8_t> grid_bytes;  // the grid handed out; empty: 64 bytes of 0
  bool HasMatch() override { return has_match; }
  TRW_STATUS RestrDict(const void* blob, TRW_DICT** dict) override {
    ++restore_calls;
    return pgctl::Engines::RestrDict(blob, dict);
  }
  TRW_STATUS Match2(TRW_IMAGE* page, TRW_DICT*, TRW_REFMARKS*, TRW_PARAM*, TRW_IMAGE** corrected,
                    TRW_POSGRID** grid) override {
    ++matches;
    calls.push_back("match");
    if (TRW_FAILED(answer)) return answer;
    const int turns = (answer & 0xF000FFFFu) == 0x600025E0u ? 1 : (answer & 0xF000FFFFu) == 0x600025E1u ? 2
                      : (answer & 0xF000FFFFu) == 0x600025E2u ? 3 : 0;
    if (turns) {
      const testkit::Bitmap before = testkit::Bitmap::from_byte_order(page->bits, page->bytes, page->width, page->height);
      const testkit::Bitmap after = testkit::turned_clockwise(before, turns);
      const testkit::PackedImage p = after.to_byte_order((after.width() + 31) / 32 * 4);
      auto* bits = static_cast<uint8_t*>(vm_alloc(p.bits.size()));
      std::memcpy(bits, p.bits.data(), p.bits.size());
      *page = TRW_IMAGE{bits, p.width, p.height, static_cast<int32_t>(p.stride), page->ydpi, page->xdpi};
    }
    const testkit::PackedImage c = corrected_image.to_byte_order((corrected_image.width() + 31) / 32 * 4);
    auto* block = static_cast<uint8_t*>(vm_alloc(sizeof(TRW_IMAGE) + c.bits.size()));
    auto* rec = reinterpret_cast<TRW_IMAGE*>(block);
    std::memcpy(block + sizeof(TRW_IMAGE), c.bits.data(), c.bits.size());
    *rec = TRW_IMAGE{block + sizeof(TRW_IMAGE), c.width, c.height, static_cast<int32_t>(c.stride), 200, 200};
    *corrected = rec;
    auto* g = static_cast<uint8_t*>(vm_alloc(grid_bytes.empty() ? 64 : grid_bytes.size()));
    if (!grid_bytes.empty()) std::memcpy(g, grid_bytes.data(), grid_bytes.size());
    *grid = reinterpret_cast<TRW_POSGRID*>(g);
    return answer;
  }
};

// An affine warp of form points onto the page.
struct Warp {
  double a, b, c, d, tx, ty;
  double x(double fx, double fy) const { return a * fx + b * fy + tx; }
  double y(double fx, double fy) const { return c * fx + d * fy + ty; }
};

// A position grid of scale 1 whose nodes, one per 8 form pixels, lie on the
// warp (rounded to whole pixels): columns x rows nodes of i16 x, y after the
// 8-byte head.
std::vector<uint8_t> warp_grid(const Warp& w, int columns, int rows) {
  std::vector<uint8_t> g(8 + static_cast<size_t>(columns) * rows * 4, 0);
  plat::put_le16(g.data(), static_cast<uint16_t>(columns));
  plat::put_le16(g.data() + 2, static_cast<uint16_t>(rows));
  plat::put_le16(g.data() + 4, 1);
  uint8_t* node = g.data() + 8;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c, node += 4) {
      plat::put_le16(node, static_cast<uint16_t>(static_cast<int16_t>(std::lround(w.x(8 * c, 8 * r)))));
      plat::put_le16(node + 2, static_cast<uint16_t>(static_cast<int16_t>(std::lround(w.y(8 * c, 8 * r)))));
    }
  return g;
}

struct Match : ::testing::Test {
  pgtest::Env env;
  PGCTL_LIBRARY* block = nullptr;
  std::string def_path, dict_path;
  std::vector<uint8_t> page_bits;
  testkit::Bitmap page_image;

  void SetUp() override {
    pgctl::DictMutexSettings s;
    s.name = "quorrel-test-dict-" + std::to_string(::getpid());
    s.restore_wait_ms = s.match_wait_ms = kShortWait;
    ASSERT_EQ(pgctl::set_dict_mutex_for_test(s), 0u);
    def_path = env.path("form01.def");
    dict_path = env.path("f01.skl");
    pgtest::write_text(def_path, pgtest::definition("01", "PATTERN", "PATTERN"));
    const char* paths[] = {def_path.c_str()};
    block = Q4vaOpenLibrary(nullptr, 1, paths);
    ASSERT_NE(block, nullptr) << std::hex << code();
    const auto& bytes = dictionary_bytes(&block->context->trw_param);
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(plat::write_file_atomic(dict_path, bytes.data(), bytes.size(), false), 0u);
    page_image = pgtest::drawn_page(200);
    const testkit::PackedImage packed = page_image.to_byte_order((page_image.width() + 31) / 32 * 4);
    page_bits = packed.bits;
    block->bits = page_bits.data();
    block->width = static_cast<uint32_t>(packed.width);
    block->height = static_cast<uint32_t>(packed.height);
    block->bytes_per_line = static_cast<uint32_t>(packed.stride);
    block->x_resolution = block->y_resolution = 200;
    block->bits_per_pixel = 1;
    ASSERT_EQ(Q4vaSetPage(block), 1);
  }
  void TearDown() override {
    if (block) {
      EXPECT_EQ(Q4vaCloseLibrary(block), 1);
    }
    plat::remove_named_mutex(pgctl::dict_mutex_settings().name);
    pgctl::set_dict_mutex_for_test(pgctl::DictMutexSettings{});
    // No memory of this test's dictionary is left.
    plat::SharedMemory m;
    EXPECT_EQ(m.open("VESKOCR_f01.skl", dict_path), plat::kErrorFileNotFound);
  }
  testkit::Bitmap current_page() const {
    CImage* p = block->context->page.get();
    p->Swap(CImage::kOrderByte);
    return testkit::Bitmap::from_byte_order(p->GetBits(), p->GetBytesPerLine(), p->GetWidth(), p->GetHeight());
  }
  void set_output(const char* name, uint32_t v) { env.sb.set_dword(HKEY_LOCAL_MACHINE, testkit::family("OUTPUT"), name, v); }
  void set_scanner(const char* name, uint32_t v) {
    env.sb.set_dword(HKEY_LOCAL_MACHINE, testkit::family("Scanner"), name, v);
  }
  int align() {
    int32_t slot = 0;
    return pgctl::adjadrs(block->context, 2, &slot);
  }
  // Whether another thread obtains the dictionary mutex at once.
  static bool mutex_free() {
    bool got = false;
    std::thread([&] {
      plat::NamedMutex m;
      if (m.open(pgctl::dict_mutex_settings().name) == 0 && m.wait(0) == 0) {
        got = true;
        m.release();
      }
    }).join();
    return got;
  }
};

TEST_F(Match, DictionaryIsRestoredOnceIntoSharedMemoryOfItsBlocksSize) {
  MatchDouble eng;
  pgtest::EnginesScope scope(&eng);
  ASSERT_EQ(align(), 1) << std::hex << code();
  EXPECT_EQ(eng.restore_calls, 1);
  ASSERT_TRUE(block->context->dict_mappings.Get(0));
  const plat::SharedMemory& mem = block->context->dict_mappings.Get(0)->memory;
  EXPECT_TRUE(mem.complete());
  EXPECT_EQ(plat::get_le32(static_cast<const uint8_t*>(mem.data())), mem.size());

  // Another user of the memory needs no file: the restore finds it by name.
  ASSERT_EQ(std::rename(dict_path.c_str(), (dict_path + ".away").c_str()), 0);
  std::unique_ptr<pgctl::DictMapping> other = pgctl::adj_restore_dict(dict_path.c_str());
  ASSERT_TRUE(other) << std::hex << code();
  EXPECT_EQ(other->memory.size(), mem.size());
  EXPECT_EQ(eng.restore_calls, 1);
  ASSERT_EQ(std::rename((dict_path + ".away").c_str(), dict_path.c_str()), 0);

  // The form's mapping is kept between matches.
  ASSERT_EQ(align(), 1);
  EXPECT_EQ(eng.restore_calls, 1);
  EXPECT_EQ(block->context->open_mappings, 1u);
}

TEST_F(Match, RestoreFailuresGiveTheirCodes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;  // empty: no file
    uint32_t want;
  };
  std::vector<uint8_t> short_file(16, 0);
  plat::put_le32(short_file.data() + 12, 100);
  std::vector<uint8_t> broken(16 + 300, 0x5A);
  plat::put_le32(broken.data() + 12, 300);
  const Case cases[] = {
      {"missing", {}, 0xE1242241u},
      {"shorter than its length word", short_file, 0xE1242244u},
      {"broken", broken, 0xE1242440u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = env.path(std::string("bad-") + std::to_string(&c - cases) + ".skl");
    if (!c.file.empty()) {
      ASSERT_EQ(plat::write_file_atomic(path, c.file.data(), c.file.size(), false), 0u);
    }
    pgtest::clear_trace();
    EXPECT_FALSE(pgctl::adj_restore_dict(path.c_str()));
    EXPECT_EQ(code(), c.want);
    const auto traces = pgtest::trace_records();
    ASSERT_FALSE(traces.empty());
    EXPECT_EQ(traces.back().module, 0x124u);
    plat::SharedMemory m;
    EXPECT_EQ(m.open("VESKOCR_" + path.substr(path.rfind('/') + 1), path), plat::kErrorFileNotFound);
  }
  EXPECT_FALSE(pgctl::adj_restore_dict(nullptr));
  EXPECT_EQ(code(), 0x01240057u);
  // A dictionary the user may not read; root reads every file, so this case
  // can only be shown by another user.
  if (::geteuid() != 0) {
    const std::string locked = env.path("locked.skl");
    ASSERT_EQ(plat::write_file_atomic(locked, short_file.data(), short_file.size(), false), 0u);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    EXPECT_FALSE(pgctl::adj_restore_dict(locked.c_str()));
    EXPECT_EQ(code(), 0xE1242243u);
    ::chmod(locked.c_str(), 0600);
  }
  const std::string long_path = env.path(std::string(260, 'd') + ".skl");
  EXPECT_FALSE(pgctl::adj_restore_dict(long_path.c_str()));
  EXPECT_EQ(code(), 0xE0002240u);
}

TEST_F(Match, MemoryThatItsMakerLeftUnfilledIsFilledAgain) {
  // A maker that died after making the memory and before completing it.
  plat::SharedMemory dead;
  ASSERT_EQ(dead.create("VESKOCR_f01.skl", dict_path, 4096), 0u);
  // Unfinished memory of another size than the block is refused as broken,
  // never filled past its end.
  std::unique_ptr<pgctl::DictMapping> m = pgctl::adj_restore_dict(dict_path.c_str());
  EXPECT_FALSE(m);
  EXPECT_EQ(code(), 0xE1242244u);
  EXPECT_FALSE(dead.complete());
  dead.close();

  // Memory of the block's size left unfilled is filled and completed.
  TRW_DICT* dict = nullptr;
  const auto& bytes = dictionary_bytes(nullptr);
  ASSERT_FALSE(TRW_FAILED(trw_restrdict(bytes.data(), &dict)));
  const uint32_t block_size = plat::get_le32(reinterpret_cast<const uint8_t*>(dict));
  ASSERT_EQ(dead.create("VESKOCR_f01.skl", dict_path, block_size), 0u);
  m = pgctl::adj_restore_dict(dict_path.c_str());
  ASSERT_TRUE(m) << std::hex << code();
  EXPECT_TRUE(dead.complete());
  EXPECT_EQ(std::memcmp(dead.data(), dict, block_size), 0);
  vm_free(dict);
}

TEST_F(Match, MutexHeldElsewhereTimesTheRestoreAndTheMatchOut) {
  MatchDouble eng;
  pgtest::EnginesScope scope(&eng);
  plat::NamedMutex other;
  ASSERT_EQ(other.open(pgctl::dict_mutex_settings().name), 0u);
  bool held = false, done = false;
  std::thread holder([&] {
    ASSERT_EQ(other.wait(1000), 0u);
    held = true;
    while (!__atomic_load_n(&done, __ATOMIC_ACQUIRE)) usleep(1000);
    other.release();
  });
  while (!__atomic_load_n(&held, __ATOMIC_ACQUIRE)) usleep(1000);
  EXPECT_FALSE(pgctl::adj_restore_dict(dict_path.c_str()));
  EXPECT_EQ(code(), 0xE1242245u);

  // With the memory in place, the match waits for the mutex and gives up.
  __atomic_store_n(&done, true, __ATOMIC_RELEASE);
  holder.join();
  std::unique_ptr<pgctl::DictMapping> m = pgctl::adj_restore_dict(dict_path.c_str());
  ASSERT_TRUE(m);
  ASSERT_TRUE(block->context->dict_mappings.Put(0, m));
  ++block->context->open_mappings;
  done = held = false;
  std::thread holder2([&] {
    ASSERT_EQ(other.wait(1000), 0u);
    held = true;
    while (!__atomic_load_n(&done, __ATOMIC_ACQUIRE)) usleep(1000);
    other.release();
  });
  while (!__atomic_load_n(&held, __ATOMIC_ACQUIRE)) usleep(1000);
  EXPECT_EQ(align(), 0);
  EXPECT_EQ(code(), 0xC1230079u);
  EXPECT_EQ(eng.matches, 0);
  __atomic_store_n(&done, true, __ATOMIC_RELEASE);
  holder2.join();
}

TEST_F(Match, WithoutAMatchStepEveryAttemptFailsAndLeavesNothingBehind) {
  MatchDouble eng;
  eng.has_match = false;
  pgtest::EnginesScope scope(&eng);
  set_scanner("BlackFrame", 1);
  set_output("Blackout", 0);
  const testkit::Bitmap before = current_page();
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(align(), 0);
    EXPECT_EQ(code(), 0xE12122A2u);
    EXPECT_TRUE(mutex_free());
    EXPECT_FALSE(block->context->work_page);
    EXPECT_EQ(block->context->position_grid, nullptr);
    EXPECT_TRUE(current_page() == before);
    EXPECT_EQ(block->context->page_flags & kPageWriteBack, 0u);
  }
  EXPECT_EQ(eng.matches, 0);
}

TEST_F(Match, TurnedMatchesTurnTheCurrentPage) {
  for (const uint32_t blackout : {0u, 1u}) {
    for (const uint32_t turns : {1u, 2u, 3u}) {
      SCOPED_TRACE("blackout " + std::to_string(blackout) + " turns " + std::to_string(turns));
      MatchDouble eng;
      eng.answer = 0x628225E0u + (turns - 1);
      eng.corrected_image.fill_rect(3, 4, 20, 9);
      pgtest::EnginesScope scope(&eng);
      // Blackout 0 matches a cleared copy, 1 the current page cleared.
      set_scanner("BlackFrame", 1);
      set_output("Blackout", blackout);
      // A fresh upright page for each case.
      ASSERT_EQ(Q4vaSetPage(block), 1);
      // The page as matched: with Blackout 1 it is cleared in place first.
      CImage cleared(*block->context->page);
      if (blackout) {
        ASSERT_EQ(pimg_BGclear(&cleared), 1);
      }
      const testkit::Bitmap before = testkit::Bitmap::from_byte_order(
          cleared.GetBits(), cleared.GetBytesPerLine(), cleared.GetWidth(), cleared.GetHeight());
      ASSERT_EQ(align(), 1) << std::hex << code();
      EXPECT_EQ(code(), 0x61232200u);
      EXPECT_NE(block->context->page_flags & kPageWriteBack, 0u);
      EXPECT_TRUE(current_page() == testkit::turned_clockwise(before, static_cast<int>(turns)));
      EXPECT_EQ(block->context->page->GetRotation() % 4, turns % 4);
      ASSERT_TRUE(block->context->work_page);
      CImage* work = block->context->work_page.get();
      EXPECT_TRUE(testkit::Bitmap::from_byte_order(work->GetBits(), work->GetBytesPerLine(), work->GetWidth(),
                                                   work->GetHeight()) == eng.corrected_image);
      EXPECT_NE(block->context->position_grid, nullptr);
    }
  }
}

TEST_F(Match, FormPointsFollowTheMatchersGrid) {
  // The double's grid lies on a known warp: scaled, sheared and moved, with
  // the whole form landing on the page. Form points between its nodes
  // convert to within a pixel of the warp.
  const Warp warp{1.012, -0.015, 0.011, 0.994, 43.0, 17.0};
  MatchDouble eng;
  eng.corrected_image = testkit::Bitmap(1800, 2500);
  eng.grid_bytes = warp_grid(warp, 1664 / 8 + 1, 2344 / 8 + 1);
  pgtest::EnginesScope scope(&eng);
  ASSERT_EQ(align(), 1) << std::hex << code();
  PGCTL_CONTEXT* ctx = block->context;
  ASSERT_NE(ctx->position_grid, nullptr);
  ASSERT_TRUE(ctx->work_page);
  double worst = 0;
  for (int fy = 5; fy < 2330; fy += 53)
    for (int fx = 3; fx < 1650; fx += 41) {
      TRW_POINT got{};
      ASSERT_EQ(pgctl::cnvimgadr_point(TRW_POINT{fx, fy}, &got,
                                       static_cast<const TRW_POSGRID*>(ctx->position_grid), nullptr,
                                       ctx->work_page.get()),
                1);
      worst = std::max({worst, std::fabs(got.x - warp.x(fx, fy)), std::fabs(got.y - warp.y(fx, fy))});
    }
  EXPECT_LE(worst, 1.0);
}

TEST_F(Match, SklLimitZeroClosesTheMemoryAfterEachMatch) {
  MatchDouble eng;
  pgtest::EnginesScope scope(&eng);
  set_output("SklLimit", 0);
  for (int i = 1; i <= 2; ++i) {
    ASSERT_EQ(align(), 1) << std::hex << code();
    EXPECT_EQ(eng.restore_calls, i);
    EXPECT_FALSE(block->context->dict_mappings.Get(0));
    EXPECT_EQ(block->context->open_mappings, 0u);
  }
}

TEST(DictMutex, LibraryDoesNotOpenWithoutIt) {
  pgtest::Env env;
  // An object of the mutex's name that does not check cannot be used.
  const std::string name = "quorrel-test-badmutex-" + std::to_string(::getpid());
  const std::string sys = plat::object_name(name, "");
  const int fd = ::shm_open(sys.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 4096), 0);
  ::close(fd);
  pgctl::DictMutexSettings s;
  s.name = name;
  EXPECT_EQ(pgctl::set_dict_mutex_for_test(s), plat::kErrorInvalidData);
  EXPECT_EQ(Q4vaOpenLibrary(nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(code(), 0xC101000Du);
  ::shm_unlink(sys.c_str());
  EXPECT_EQ(pgctl::set_dict_mutex_for_test(pgctl::DictMutexSettings{}), 0u);
  PGCTL_LIBRARY* block = Q4vaOpenLibrary(nullptr, 0, nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Q4vaCloseLibrary(block), 1);
}

}  // namespace

namespace {

// The matcher's own match step over a dictionary made from the blank form:
// a page of that form, shifted and turned, aligns in the full pass and form
// points convert to where the page truly has them.
TEST_F(Match, RealMatchStepAlignsAShiftedTurnedPage) {
  const testkit::Bitmap blank = pgtest::a4_page(200);
  const testkit::PackedImage packed = blank.to_byte_order((blank.width() + 31) / 32 * 4);
  testkit::ScanPlan plan;
  testkit::set_content(plan, packed.bits.data(), packed.stride, packed.width, packed.height, 200);
  plan.angle_deg = 0.6;
  plan.corner_x_mm = 2.5;
  plan.corner_y_mm = -1.5;
  plan.noise = 0.001;
  const testkit::Scan scan = testkit::render_scan(plan);
  const testkit::PackedImage page = scan.bytes;
  page_bits = page.bits;
  block->bits = page_bits.data();
  block->width = static_cast<uint32_t>(page.width);
  block->height = static_cast<uint32_t>(page.height);
  block->bytes_per_line = static_cast<uint32_t>(page.stride);
  ASSERT_EQ(Q4vaSetPage(block), 1);
  set_scanner("BlackFrame", 0);

  ASSERT_EQ(align(), 1) << std::hex << code();
  PGCTL_CONTEXT* ctx = block->context;
  ASSERT_NE(ctx->position_grid, nullptr);
  ASSERT_TRUE(ctx->work_page);
  EXPECT_FALSE(ctx->has_edge_record);
  double worst = 0;
  for (int gy = 1; gy <= 8; ++gy) {
    for (int gx = 1; gx <= 5; ++gx) {
      const TRW_POINT form{gx * packed.width / 6, gy * packed.height / 9};
      TRW_POINT got{};
      ASSERT_EQ(pgctl::cnvimgadr_point(form, &got, static_cast<const TRW_POSGRID*>(ctx->position_grid), nullptr,
                                       ctx->work_page.get()),
                1);
      const testkit::PointD want = scan.form_pixel_point(form.x, form.y);
      worst = std::max({worst, std::fabs(got.x - want.x), std::fabs(got.y - want.y)});
    }
  }
  // Most points land within 2.5 dots; the grid's last row, near the foot of
  // the sheet where the form has little to match, reaches about 3.3.
  EXPECT_LE(worst, 3.5);
}

}  // namespace
