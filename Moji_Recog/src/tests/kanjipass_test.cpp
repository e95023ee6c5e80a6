// The CLASSREAD pass on a chain made here: the lists of the dynamic block,
// what happens to the characters CLASSREAD leaves open, and a block that
// finds no memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/field/kanjihand.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "testkit/testenv.h"

namespace {

using testkit::Env;
using testkit::slurp;

// A kanji field of two characters chained to one of one, with a reading
// field of one character; every character waits with its features.
struct Chain {
  IMGDESC desc{};
  FLDFMT head{}, tail{}, reading{};
  CCB ccbs[4]{};
  FLDFMT* list[2] = {&head, nullptr};
  explicit Chain(uint16_t category) {
    desc.x_resolution = desc.y_resolution = 240;
    FLDFMT* fields[3] = {&head, &tail, &reading};
    const uint16_t positions[3] = {2, 1, 1};
    CCB* next = ccbs;
    for (int i = 0; i < 3; ++i) {
      FLDFMT& f = *fields[i];
      f.field_no = static_cast<uint16_t>(i + 1);
      f.kind = 0x90;
      f.positions = positions[i];
      f.options = 0x0800;
      f.image = &desc;
      f.first_ccb = next;
      for (uint16_t k = 0; k < positions[i]; ++k, ++next) {
        next->kind = 0x90;
        next->category = category;
        next->state = glyphcore::kCcbFeatures;
        next->classread = 1;
      }
    }
    head.next = &tail;
    head.reading = &reading;
  }
};

uint32_t error_status_count(uint32_t status) {
  uint32_t end = 0, n = 0;
  std::memcpy(&end, logging_buffer + 16, 4);
  const uint8_t* ring = logging_buffer + 49184;
  for (uint32_t at = 0; at + 32 <= end && at < 0x4000;) {
    uint32_t size = 0, s = 0;
    std::memcpy(&size, ring + at, 4);
    std::memcpy(&s, ring + at + 8, 4);
    if (size < 32) break;
    if (s == status) ++n;
    at += size;
  }
  return n;
}

TEST(ClassreadPass, BlockListsOpenCharactersAndMemory) {
  constexpr uint32_t kMask = 0x003F0F00;  // what the driver hands the pass
  const std::string log = ::testing::TempDir() + "kanjipass.log";
  struct Case {
    const char* what;
    uint16_t category;
    uint64_t fail_at;
    const char* trace;
    uint32_t answer;
  } cases[] = {
      {"block", 0x8100, 0,
       "classread load\ndynamic 3 1 0 0 cat=8100 k3=0 work=300000 trace=256 title=0 words=0,0 recs=ok\n"
       "classread unload\n",
       0},
      {"categories outside the mask", 0x8000, 0, "classread load\nclassread unload\n", 0},
      {"no memory", 0x8100, 1, "classread load\nclassread unload\n", 0xB0070A03},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(log);
    std::memset(logging_buffer, 0, logging_buffer_size);
    Env dir("QUORREL_LIB_DIR", CLASSREAD_DOUBLE_DIR);
    Env trace("QUORREL_TEST_DOUBLE_LOG", log);
    Env answer("QUORREL_TEST_HKANJI_ANSWER", "1");  // decides nothing
    Chain chain(c.category);
    uint32_t got = 0;
    {
      glyphcore::WorkMemWatch watch(c.fail_at);
      got = static_cast<uint32_t>(glyphcore::pass_classread(chain.list, kMask));
      EXPECT_EQ(watch.outstanding(), 0u) << c.what;
    }
    EXPECT_EQ(got, c.answer) << c.what;
    EXPECT_EQ(slurp(log), c.trace) << c.what;
    EXPECT_EQ(error_status_count(0xB0070A03), c.answer != 0 ? 1u : 0u) << c.what;
    // Characters CLASSREAD was handed and left open go to the classifier,
    // which, without a dictionary here, rejects them; the reading field's
    // character is not the pass's to finish.
    const bool handed = c.fail_at == 0 && c.category == 0x8100;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(chain.ccbs[i].state & 0x8010, handed ? 0x8010 : 0) << c.what << " " << i;
      EXPECT_EQ(chain.ccbs[i].classread & 1, handed ? 0 : 1) << c.what << " " << i;
    }
    EXPECT_EQ(chain.ccbs[3].state & 0x8010, 0) << c.what;
  }
}

}  // namespace

// A kanji field of two characters, an overmark group of one-character
// fields, and a kanji field after it: every box of a whole group carries
// the group's head in the block, and no other box does.
TEST(ClassreadPass, EveryBoxOfAWholeOvermarkGroupCarriesItsHead) {
  constexpr uint32_t kMask = 0x003F0F00;
  struct Case {
    const char* what;
    int group_size;       // overmark fields after the first kanji field
    int two_positions;    // a group member with two positions (-1 none)
    int no_value;         // a group member without its printed code (-1 none)
    uint16_t last_group;  // the overmark group number of the field after the group
    const char* heads;    // per record: '-' none, 'h' the group's head
  } cases[] = {
      {"whole group", 4, -1, -1, 0, "--hhhh-"},
      {"two groups in a row", 3, -1, -1, 8, "--hhh-"},
      {"a member of two positions", 3, 1, -1, 0, "-------"},
      {"a member without its code", 3, -1, 2, 0, "------"},
  };
  for (const Case& c : cases) {
    IMGDESC desc{};
    desc.x_resolution = desc.y_resolution = 240;
    std::vector<FLDFMT> fields(static_cast<size_t>(c.group_size) + 2);
    std::vector<CCB> ccbs(2 * fields.size());
    std::vector<uint16_t> values(fields.size(), 0x4554);
    CCB* next = ccbs.data();
    for (size_t i = 0; i < fields.size(); ++i) {
      FLDFMT& f = fields[i];
      const bool member = i >= 1 && i <= static_cast<size_t>(c.group_size);
      const int at = static_cast<int>(i) - 1;
      f.field_no = static_cast<uint16_t>(i + 1);
      f.kind = 0x90;
      f.positions = i == 0 || (member && at == c.two_positions) ? 2 : 1;
      f.options = 0x0800;
      f.image = &desc;
      f.first_ccb = next;
      if (member) {
        f.overmark_group = 7;
        f.group_pos = static_cast<uint16_t>(at + 1);
        f.char_flags = 0x0002;
        if (at != c.no_value) f.ccb_values = &values[i];
      } else if (i > 0 && c.last_group != 0) {
        // Another group: a head of its own that is not whole.
        f.overmark_group = c.last_group;
        f.group_pos = 1;
        f.char_flags = 0x0002;
      }
      for (uint16_t k = 0; k < f.positions; ++k, ++next) {
        next->kind = 0x90;
        next->category = 0x8400;
        next->state = glyphcore::kCcbFeatures;
      }
      if (i > 0) fields[i - 1].next = &f;
    }
    glyphcore::HKanjiDynamic block;
    ASSERT_TRUE(block.build(fields.data(), nullptr, kMask)) << c.what;
    std::string heads;
    for (uint32_t k = 0; k < block.block.lists[0].count; ++k) {
      const FLDFMT* h = block.block.lists[0].records[k].overmark_head;
      heads += h == nullptr ? '-' : h == &fields[1] ? 'h' : '?';
    }
    EXPECT_EQ(heads, c.heads) << c.what;
  }
}
