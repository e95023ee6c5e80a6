// The address road's accuracy over the dictionaries built from the postal
// data: 300 generated boxed addresses (fixed seed) whose boxes carry
// scripted candidates with the noise of the name checks (the right code at
// rank 1 for 70 %, at rank 2 or 3 for 25 %, missing for 5 %, among
// look-alikes), read with the postal-code service and the rest analyser
// stand-ins. Without the postal data (skkdic-extra) the test skips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/module.h"
#include "recog/CLASSREAD/tests/address_fixture.h"
#include "recog/CLASSREAD/tests/address_sources.h"
#include "testkit/boxaddress.h"
#include "testkit/testenv.h"
#include "tools/dicbuild/addrdic/addrdic.h"

namespace {

using namespace crtest;

struct Built {
  bool ok = false;
  std::vector<uint8_t> address, zip;
  std::vector<testkit::AddressSource> sources;
};

const Built& built() {
  static const Built b = [] {
    Built out;
    std::vector<skkzip::ZipEntry> zip;
    if (skkzip::read_zipcodes(QUORREL_SKK_ZIPCODE, zip) != 0) return out;
    addrdic::AddressImages images;
    std::string error;
    if (!addrdic::build_address_images(zip, images, error)) return out;
    out.address = images.address;
    out.zip = images.zip;
    out.sources = address_sources(zip, 300);
    out.ok = out.sources.size() == 300;
    return out;
  }();
  return b;
}

// The boxes of a generated address with noisy scripts.
std::vector<AddrBox> noisy(const testkit::BoxedAddress& a, const std::vector<uint16_t>& pool, std::mt19937& rng) {
  std::vector<AddrBox> out;
  for (const testkit::AddressBox& box : a.boxes) {
    AddrBox b;
    b.category = box.category;
    const uint16_t truth = plat::sjis_to_internal(box.code);
    if (box.group != 0) {
      b.group = box.group;
      b.printed = truth;
      b.empty = true;
      if (box.marked) b.expected = truth;
      out.push_back(b);
      continue;
    }
    std::vector<uint16_t> alikes;
    while (alikes.size() < 7) {
      const uint16_t c = pool[rng() % pool.size()];
      if (c != truth && std::find(alikes.begin(), alikes.end(), c) == alikes.end()) alikes.push_back(c);
    }
    const uint32_t roll = rng() % 100;
    if (roll < 70) {
      b.script.push_back(truth);
      b.script.insert(b.script.end(), alikes.begin(), alikes.end());
    } else if (roll < 95) {
      const size_t at = 1 + rng() % 2;
      b.script = alikes;
      b.script.insert(b.script.begin() + static_cast<std::ptrdiff_t>(at), truth);
      b.script.pop_back();
    } else {
      b.script = alikes;
      b.missing = truth;
    }
    out.push_back(b);
  }
  return out;
}

std::vector<AddrBox> postal(const std::string& zip, bool filled) {
  std::vector<AddrBox> out;
  for (char c : zip) {
    AddrBox b;
    b.category = 0;
    if (filled) b.digit = c;
    else b.empty = true;
    out.push_back(b);
  }
  return out;
}

// Whether a block-number digit of the address is out of reach of any
// reading by its candidates: the digit pattern accepts every digit alike, so
// a wrong digit ranked before the right one (or standing where the right one
// is missing) is what the field reads.
bool digit_hidden(const testkit::BoxedAddress& a, const std::vector<AddrBox>& boxes) {
  const auto digit = [](uint16_t c) { return c >= code_of("０") && c <= code_of("９"); };
  for (size_t i = 0; i < a.boxes.size(); ++i) {
    if (a.boxes[i].category != testkit::kBoxBlock) continue;
    const uint16_t truth = plat::sjis_to_internal(a.boxes[i].code);
    if (!digit(truth)) continue;
    for (uint16_t c : boxes[i].script) {
      if (c == truth) break;
      if (digit(c)) return true;
    }
  }
  return false;
}

TEST(AddressAccuracy, ScriptedNoiseOverThreeHundredBoxedAddresses) {
  const Built& b = built();
  if (!b.ok) GTEST_SKIP() << "the postal data is not installed (skkdic-extra)";
  testkit::Env dir("QUORREL_LIB_DIR", CLASSREAD_LIB_DIR);
  plat::Module analyser = plat::load_library("TITLEREAD.dll");
  ASSERT_NE(analyser, nullptr);
  // Look-alikes: the codes the addresses, block numbers and rests use.
  std::set<uint16_t> codes;
  for (uint32_t i = 0; i < 40; ++i) {
    const testkit::BoxedAddress a = testkit::boxed_address(b.sources[i], -1, i);
    for (const testkit::AddressBox& box : a.boxes) codes.insert(plat::sjis_to_internal(box.code));
  }
  const std::vector<uint16_t> pool(codes.begin(), codes.end());
  AddrScripted scripted;
  std::mt19937 rng(5252);
  int whole = 0, base = 0, base_wrong = 0, rest_chars = 0, rest_right = 0, checked = 0, confirmed = 0, filled_forms = 0,
      filled_right = 0, hidden_blocks = 0, plain_blocks = 0, plain_whole = 0,
      no_block = 0, shorter_block = 0;
  for (size_t n = 0; n < b.sources.size(); ++n) {
    const testkit::BoxedAddress a = testkit::boxed_address(b.sources[n], -1, static_cast<uint32_t>(n));
    AddrField f;
    f.shipped_blocks(CLASSREAD_LIB_DIR);
    setenv("QUORREL_LIB_DIR", CLASSREAD_LIB_DIR, 1);
    f.titleread = analyser;
    f.word(6, 1);
    f.companion.resize(2);
    const bool digits = (n % 2) == 0;
    const std::vector<AddrBox> boxes = noisy(a, pool, rng);
    f.run(b.address, boxes, postal(a.zip, digits), &b.zip);
    const bool hidden = digit_hidden(a, boxes);
    hidden_blocks += hidden;
    bool right = true, base_right = true, wrong_base = false;
    for (size_t i = 0; i < a.boxes.size(); ++i) {
      const testkit::AddressBox& box = a.boxes[i];
      const uint16_t truth = plat::sjis_to_internal(box.code);
      if (box.group != 0 && !box.marked) continue;
      const uint16_t got = f.first(i);
      if (box.category == testkit::kBoxRest) {
        ++rest_chars;
        rest_right += got == truth;
        continue;
      }
      right = right && got == truth;
      if (box.category == testkit::kBoxBlock) continue;
      base_right = base_right && got == truth;
      if (got != 0 && got != truth) wrong_base = true;
    }
    whole += right;
    if (!hidden) {
      ++plain_blocks;
      plain_whole += right;
      // How the block number was missed: no block reading passed the
      // limits (its first box undecided), or a shorter reading with a
      // smaller mean won and left its last box undecided.
      size_t first_block = a.boxes.size(), last_block = 0;
      for (size_t i = 0; i < a.boxes.size(); ++i)
        if (a.boxes[i].category == testkit::kBoxBlock) {
          first_block = std::min(first_block, i);
          last_block = i;
        }
      if (!right && base_right && first_block < a.boxes.size()) {
        if (f.first(first_block) == 0) ++no_block;
        else if (f.first(last_block) == 0) ++shorter_block;
      }
    }
    base += base_right;
    base_wrong += wrong_base;
    if (digits) {
      ++checked;
      bool all = true;
      for (const HKANJI_CHAR& r : f.postal) all = all && (r.flags & 0x0D) == 0x0D;
      for (const HKANJI_CHAR& r : f.companion) all = all && (r.flags & 0x0D) == 0x0D;
      confirmed += all;
    } else {
      ++filled_forms;
      bool all = true;
      for (size_t k = 0; k < f.postal.size(); ++k)
        all = all && (f.postal[k].codes & 0xFFFF) == (0xF0u | static_cast<uint32_t>(a.zip[k] - '0')) &&
              (f.postal[k].flags & 0x11) == 0x11;
      filled_right += all;
    }
  }
  plat::free_library(analyser);
  const double total = static_cast<double>(b.sources.size());
  std::printf("prefecture to town right %.1f %%, with the block number %.1f %%, a wrong base character %.1f %%, "
              "rest characters right %.1f %%\n",
              100.0 * base / total, 100.0 * whole / total, 100.0 * base_wrong / total, 100.0 * rest_right / rest_chars);
  std::printf("block digits out of reach of their candidates in %.1f %% of the addresses; "
              "the whole address right in %.1f %% of the others\n",
              100.0 * hidden_blocks / total, 100.0 * plain_whole / plain_blocks);
  std::printf("of those others, no block reading within the limits %.1f %%, a shorter block reading chosen %.1f %%\n",
              100.0 * no_block / plain_blocks, 100.0 * shorter_block / plain_blocks);
  std::printf("postal digits confirmed %.1f %% of %d, empty postal boxes filled right %.1f %% of %d\n",
              100.0 * confirmed / checked, checked, 100.0 * filled_right / filled_forms, filled_forms);
  // The prefecture to the town: at least 90 % right, at most 3 % with a
  // wrong character. The block numbers add what the rules of the block
  // stage cannot tell apart: a look-alike digit ranked before the right one
  // is taken (the digit pattern accepts every digit), and a shorter pattern
  // whose mean is smaller wins over the one that reads every block box. The
  // whole address is bound below what those two leave.
  EXPECT_GE(base, static_cast<int>(0.90 * total));
  EXPECT_GE(whole, static_cast<int>(0.80 * total));
  EXPECT_GE(plain_whole, static_cast<int>(0.85 * plain_blocks));
  EXPECT_LE(base_wrong, static_cast<int>(0.03 * total));
  // Postal digits that agree confirm the address nearly always; empty
  // boxes receive the address's code.
  EXPECT_GE(confirmed, static_cast<int>(0.90 * checked));
  EXPECT_GE(filled_right, static_cast<int>(0.90 * filled_forms));
}

}  // namespace
