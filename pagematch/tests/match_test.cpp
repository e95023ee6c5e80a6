// The match driver end to end: the application form made into a dictionary,
// its filled page scanned under shifts, skews and magnifications, matched,
// and every field corner and lattice point carried through the grid to
// where the scan truly put it; turned pages, refusals, a block shared with
// another process, and the point file.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "pagematch/reform/imgrotate.h"
#include "pagematch/reform/trwmatch.h"
#include "pagematch/tests/matchfixture.h"
#include "platform/files.h"
#include "testkit/sandbox.h"

namespace {

using pmtest::MatchOut;
using pmtest::PageImage;
using pmtest::RestoredBlock;
using pmtest::ScanCase;
using pmtest::all_scans;
using pmtest::kScans;
using pmtest::scan_name;

// The worst field corner and lattice point each scan may show: 2 pixels
// for the untransformed scan, 3 for a field corner and 5 for a lattice
// point on the others. In the margins outside the frame and in the title
// band no node window has a rule to measure, so those nodes are filled
// from fits of the measured ones and smoothed; the fits' translation and
// the smoothing round without drifting, which these bounds hold them to.
struct Bound {
  double corners, lattice;
};
Bound bound_of(const ScanCase& k) {
  return std::string(k.name) == "plain" ? Bound{2.0, 2.0} : Bound{3.0, 5.0};
}

// Scans are made once per case.
const testkit::Scan& scan(const ScanCase& k) {
  static std::vector<std::pair<std::string, testkit::Scan>> made;
  const std::string name = scan_name(k);
  for (const auto& m : made)
    if (m.first == name) return m.second;
  made.emplace_back(name, pmtest::scan_of(pmtest::filled_200(), k));
  return made.back().second;
}

// The application form's corners and lattice points on a scan.
pmtest::GridErrors grid_errors(const TRW_POSGRID* g, const testkit::Scan& s) {
  return pmtest::grid_errors(pmtest::app_form(200), g, s);
}

bool same_image(const TRW_IMAGE& a, const TRW_IMAGE& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (plat::bits::get_b(a.bits, static_cast<size_t>(a.bytes), x, y) !=
          plat::bits::get_b(b.bits, static_cast<size_t>(b.bytes), x, y))
        return false;
  return true;
}

class MatchScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(MatchScan, TheGridCarriesFormPointsToWhereTheScanPutThem) {
  // The grid of line matching.
  const pmtest::Strategy lines("is_match_mode", 3);
  RestoredBlock r(pmtest::app_blob());
  ASSERT_EQ(r.status, 0u);
  const testkit::Scan& s = scan(GetParam());
  PageImage page = PageImage::of(s);
  TRW_PARAM p = pmtest::default_param();
  MatchOut m;
  pmtest::run_match(&m, &page.rec, r.dict, &p);
  ASSERT_EQ(m.status, 0u) << std::hex << m.status;
  ASSERT_NE(m.grid, nullptr);
  ASSERT_NE(m.dropout, nullptr);
  EXPECT_EQ(m.turned_bits, nullptr);
  const pmtest::GridErrors e = grid_errors(m.grid, s);
  EXPECT_GT(e.points, 100);
  RecordProperty("worst_corner_px", std::to_string(e.corners));
  RecordProperty("worst_lattice_px", std::to_string(e.lattice));
  const Bound b = bound_of(GetParam());
  EXPECT_LE(e.corners, b.corners);
  EXPECT_LE(e.lattice, b.lattice);
  // The dropout image is the page's record with its bits right behind it;
  // what the passes erase is checked by the dropout tests.
  EXPECT_EQ(m.dropout->bits, reinterpret_cast<uint8_t*>(m.dropout) + sizeof(TRW_IMAGE));
  EXPECT_EQ(m.dropout->xdpi, page.rec.xdpi);
  EXPECT_EQ(m.dropout->width, page.rec.width);
  EXPECT_EQ(m.dropout->height, page.rec.height);
  EXPECT_EQ(m.dropout->bytes, page.rec.bytes);
  const auto* g = reinterpret_cast<const uint8_t*>(m.grid);
  EXPECT_EQ(plat::get_le16(g + 4), 2u);
}

INSTANTIATE_TEST_SUITE_P(Scans, MatchScan, ::testing::ValuesIn(all_scans()),
                         [](const auto& info) { return scan_name(info.param); });

// ---------------------------------------------------------------------------
// Turns and refusals
// ---------------------------------------------------------------------------

TEST(MatchTurns, ATurnedScanComesBackUprightWithItsCode) {
  testkit::Sandbox box;
  RestoredBlock r(pmtest::app_blob());
  ASSERT_EQ(r.status, 0u);
  const testkit::Scan& s = scan(kScans[0]);
  const PageImage upright = PageImage::of(s);
  struct Case {
    int turns;
    uint32_t code;
  };
  for (const Case k : {Case{1, 0x628225E2u}, Case{2, 0x628225E1u}, Case{3, 0x628225E0u}}) {
    TRW_IMAGE turned{};
    ASSERT_EQ(TRW_image_rot90(&upright.rec, &turned, k.turns), 0);
    uint8_t* const given = turned.bits;
    TRW_PARAM p = pmtest::default_param();
    p.fullrot_on = 1;
    MatchOut m;
    pmtest::run_match(&m, &turned, r.dict, &p);
    EXPECT_EQ(m.status, k.code) << k.turns << std::hex << " " << m.status;
    ASSERT_NE(m.turned_bits, nullptr);
    EXPECT_NE(turned.bits, given);
    EXPECT_EQ(turned.width, upright.rec.width);
    EXPECT_EQ(turned.height, upright.rec.height);
    EXPECT_TRUE(same_image(turned, upright.rec)) << "the caller now holds the upright page";
    const pmtest::GridErrors e = grid_errors(m.grid, s);
    EXPECT_LE(e.corners, 2.0);
    EXPECT_LE(e.lattice, 2.0);
    vm_free(given);
  }
}

TEST(MatchPlan, TheTryPlanCases) {
  struct Case {
    const char* what;
    int32_t page_w, page_h, form_w, form_h, fullrot;
    uint32_t status;
    std::vector<int32_t> order;
  };
  const Case cases[] = {
      {"form size, no turns", 1654, 2339, 1654, 2339, 0, 0, {0}},
      {"form size, turns: upright first", 1654, 2339, 1654, 2339, 1, 0, {0, 2}},
      {"landscape page, turns", 2339, 1654, 1654, 2339, 1, 0, {3, 1}},
      {"landscape page, no turns", 2339, 1654, 1654, 2339, 0, 0, {}},
      {"70 % both ways", 1158, 1637, 1654, 2339, 1, 0xE0002441u, {}},
      {"equal fits try the turned orientations first", 2000, 2000, 1900, 1900, 1, 0, {3, 1, 0, 2}},
      {"both fit, upright better", 1700, 1800, 1654, 1900, 1, 0, {0, 2, 3, 1}},
      {"no form size", 1654, 2339, 0, 2339, 1, 0xE0002402u, {}},
  };
  const TRW_PARAM p0 = pmtest::default_param();
  for (const Case& k : cases) {
    TRW_PARAM p = p0;
    p.fullrot_on = k.fullrot;
    trw::MATCH_PLAN plan{};
    EXPECT_EQ(trw::match_plan(k.page_w, k.page_h, k.form_w, k.form_h, &p, &plan), k.status) << k.what;
    EXPECT_EQ(std::vector<int32_t>(plan.order, plan.order + plan.count), k.order) << k.what;
  }
}

TEST(MatchRefusals, PagesThatCannotBeTheFormAreRejected) {
  testkit::Sandbox box;
  RestoredBlock r(pmtest::app_blob());
  ASSERT_EQ(r.status, 0u);
  const testkit::FormCanvas& form = pmtest::app_form(200).canvas;
  // A ledger: horizontal rules only, across the sheet.
  testkit::FormCanvas ledger(210, 297, 200);
  for (int k = 0; k < 30; ++k) ledger.hline(15, 20 + 9 * k, 180, 2);
  testkit::FormCanvas blank(210, 297, 200);
  testkit::FormCanvas small(0.7 * 210, 0.7 * 297, 200);
  testkit::FormCanvas landscape(297, 210, 200);
  struct Case {
    const char* what;
    const testkit::FormCanvas* page;
    int32_t fullrot;
    uint32_t status;  // 0: only the message is checked
  };
  const Case cases[] = {
      {"blank sheet", &blank, 1, 0},
      {"ledger of horizontal rules", &ledger, 1, 0},
      {"70 % of the form: nothing is tried", &small, 1, 0xE2862441u},
      {"landscape without turns: nothing is tried", &landscape, 0, 0xE2862441u},
  };
  for (const Case& k : cases) {
    PageImage page = PageImage::of(*k.page);
    const TRW_IMAGE before = page.rec;
    TRW_PARAM p = pmtest::default_param();
    p.fullrot_on = k.fullrot;
    MatchOut m;
    m.dropout = reinterpret_cast<TRW_IMAGE*>(&page);  // overwritten with null first
    m.grid = reinterpret_cast<TRW_POSGRID*>(&page);
    m.status = trw_match2(&page.rec, r.dict, nullptr, &p, &m.dropout, &m.grid);
    EXPECT_TRUE(TRW_FAILED(m.status)) << k.what;
    EXPECT_EQ(TRW_MESSAGE_ID(m.status), TRW_MSG_REJECT) << k.what << std::hex << " " << m.status;
    if (k.status) {
      EXPECT_EQ(m.status, k.status) << k.what;
    }
    EXPECT_EQ(m.dropout, nullptr);
    EXPECT_EQ(m.grid, nullptr);
    EXPECT_EQ(std::memcmp(&before, &page.rec, sizeof before), 0) << "the caller's record is kept";
  }
  (void)form;
}

TEST(MatchRefusals, UnusableRecordsAndArguments) {
  RestoredBlock r(pmtest::app_blob());
  ASSERT_EQ(r.status, 0u);
  PageImage page = PageImage::of(pmtest::app_form(200).canvas);
  TRW_PARAM p = pmtest::default_param();
  struct Case {
    const char* what;
    TRW_IMAGE rec;
    uint32_t status;
  };
  const TRW_IMAGE ok = page.rec;
  auto with = [&](auto change) {
    TRW_IMAGE x = ok;
    change(x);
    return x;
  };
  const Case cases[] = {
      {"no bits", with([](TRW_IMAGE& x) { x.bits = nullptr; }), 0xE2862402u},
      {"negative width", with([](TRW_IMAGE& x) { x.width = -1; }), 0xE2862402u},
      {"rows not whole words", with([](TRW_IMAGE& x) { x.bytes -= 2; }), 0xE2862402u},
      {"rows too short", with([](TRW_IMAGE& x) { x.width = x.bytes * 8 + 1; }), 0xE2862402u},
      {"side above 8192", with([](TRW_IMAGE& x) { x.height = 8193; }), 0xE2862441u},
  };
  for (const Case& k : cases) {
    TRW_IMAGE rec = k.rec;
    TRW_IMAGE* d = nullptr;
    TRW_POSGRID* g = nullptr;
    EXPECT_EQ(trw_match2(&rec, r.dict, nullptr, &p, &d, &g), k.status) << k.what;
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(g, nullptr);
  }
  TRW_IMAGE* d = nullptr;
  TRW_POSGRID* g = nullptr;
  EXPECT_EQ(trw_match2(&page.rec, nullptr, nullptr, &p, &d, &g), 0xE2862401u);
  EXPECT_EQ(trw_match(&page.rec, r.dict, nullptr, &d, &g), 0xE2862401u);
  EXPECT_EQ(trw_match2(&page.rec, r.dict, nullptr, &p, nullptr, &g), 0xE2862401u);
}

// ---------------------------------------------------------------------------
// A shared block
// ---------------------------------------------------------------------------

// The grid's bytes followed by the dropout image's bits: a match must give
// both the same wherever and whenever it runs.
std::vector<uint8_t> match_grid(TRW_DICT* dict, const ScanCase& k, TRW_STATUS* status = nullptr) {
  PageImage page = PageImage::of(scan(k));
  TRW_PARAM p = pmtest::default_param();
  MatchOut m;
  pmtest::run_match(&m, &page.rec, dict, &p);
  if (status) *status = m.status;
  std::vector<uint8_t> out = m.grid_bytes();
  if (m.dropout)
    out.insert(out.end(), m.dropout->bits, m.dropout->bits + static_cast<size_t>(m.dropout->height) * m.dropout->bytes);
  return out;
}

TEST(MatchShared, AnotherProcessAtAnotherAddressGetsTheSameGridAndDropout) {
  testkit::Sandbox box;
  RestoredBlock r(pmtest::app_blob());
  ASSERT_EQ(r.status, 0u);
  const uint32_t size = r.size();
  const std::string dir = box.make_dir("shared");
  const std::string path = dir + "/dict.blk", out = dir + "/grid.bin";
  ASSERT_EQ(plat::write_file_atomic(path, r.dict, size), 0u);
  (void)scan(kScans[2]);  // made before the fork
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (f == nullptr) _exit(2);
    // A reservation first, so the block lands at another address than the
    // parent's.
    void* spacer = mmap(nullptr, size_t{size} * 3, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fileno(f), 0);
    if (at == MAP_FAILED || at == static_cast<void*>(r.dict)) _exit(3);
    auto* dict = static_cast<TRW_DICT*>(at);
    if (trw_dic_addrpatch(dict) != 0) _exit(4);
    TRW_STATUS st = 0;
    const std::vector<uint8_t> g = match_grid(dict, kScans[2], &st);
    if (st != 0 || g.empty()) _exit(5);
    std::ofstream o(out, std::ios::binary);
    o.write(reinterpret_cast<const char*>(g.data()), static_cast<std::streamsize>(g.size()));
    o.close();
    munmap(at, size);
    munmap(spacer, size_t{size} * 3);
    _exit(o ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(out, std::ios::binary);
  const std::vector<uint8_t> child((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(child, match_grid(r.dict, kScans[2]));
}

TEST(MatchShared, NoNodeOrLineMarkKeepsWhatAnEarlierPageLeft) {
  testkit::Sandbox box;
  RestoredBlock r(pmtest::app_blob());
  ASSERT_EQ(r.status, 0u);
  // The edge flags stay as the dictionary was made.
  const TrwDictView v(r.dict);
  std::vector<uint16_t> flags;
  for (int32_t i = 0; i < v.coarse_cols() * v.coarse_rows(); ++i) flags.push_back(v.coarse_flags(static_cast<uint32_t>(i)));
  TRW_STATUS st = 0;
  const std::vector<uint8_t> a1 = match_grid(r.dict, kScans[3], &st);
  ASSERT_EQ(st, 0u);
  const std::vector<uint8_t> b = match_grid(r.dict, kScans[5], &st);
  ASSERT_EQ(st, 0u);
  const std::vector<uint8_t> a2 = match_grid(r.dict, kScans[3], &st);
  ASSERT_EQ(st, 0u);
  EXPECT_NE(a1, b);
  EXPECT_EQ(a1, a2);
  for (int32_t i = 0; i < v.coarse_cols() * v.coarse_rows(); ++i)
    ASSERT_EQ(v.coarse_flags(static_cast<uint32_t>(i)), flags[static_cast<size_t>(i)]) << i;
  // A fresh restore of the same blob gives the same grid for A.
  RestoredBlock fresh(pmtest::app_blob());
  EXPECT_EQ(match_grid(fresh.dict, kScans[3]), a1);
}

TEST(MatchPointFile, TheCountAndThePairsGoToTheStateFolder) {
  testkit::Sandbox box;
  RestoredBlock r(pmtest::app_blob());
  ASSERT_EQ(r.status, 0u);
  const testkit::Scan& s = scan(kScans[1]);
  PageImage page = PageImage::of(s);
  TRW_PARAM p = pmtest::default_param();
  p.intpin[3] |= 1;
  MatchOut m;
  pmtest::run_match(&m, &page.rec, r.dict, &p);
  ASSERT_EQ(m.status, 0u);
  std::ifstream in(box.state_dir() + "/pts.xyz");
  ASSERT_TRUE(in.good());
  int count = 0;
  in >> count;
  EXPECT_GE(count, 3);
  EXPECT_LE(count, 52);
  for (int i = 0; i < count; ++i) {
    int fx, fy, px, py, z1, z2;
    ASSERT_TRUE(in >> fx >> fy >> px >> py >> z1 >> z2) << i;
    EXPECT_EQ(z1, 0);
    EXPECT_EQ(z2, 0);
    const testkit::PointD t = s.form_pixel_point(fx, fy);
    EXPECT_LE(std::hypot(px - t.x, py - t.y), 8.0) << i;
  }
  std::string rest;
  in >> rest;
  EXPECT_TRUE(rest.empty());
  // Without the bit nothing is written.
  std::remove((box.state_dir() + "/pts.xyz").c_str());
  p.intpin[3] = 0;
  MatchOut m2;
  pmtest::run_match(&m2, &page.rec, r.dict, &p);
  EXPECT_FALSE(std::ifstream(box.state_dir() + "/pts.xyz").good());
}

}  // namespace
