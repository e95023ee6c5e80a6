// The message library asks each code's owner for its text and copies it by
// whole characters.
#include "outside/TIDINGS/tidings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/APIs/pgctl.h"
#include "platform/errtext.h"
#include "templex/msg/tbmsg.h"

namespace {

std::string message(uint32_t code, int32_t size = 512) {
  std::string buffer(static_cast<size_t>(size), '\x7F');
  EXPECT_EQ(GetVeskMessage(code, buffer.data(), size), 1);
  return std::string(buffer.c_str());
}

std::string owner_text(int (*fn)(uint32_t, char*, uint32_t), uint32_t code) {
  char text[512] = {};
  fn(code, text, sizeof text);
  return text;
}

TEST(Tidings, EachCodeGetsItsOwnersText) {
  // The image reader's code comes from the page API, the reader's partial
  // reading code from the definition model.
  EXPECT_EQ(message(0xE1922230), owner_text(Get_pgctl_Message, 0xE1922230));
  EXPECT_EQ(message(0xE1942236), owner_text(Get_pgctl_Message, 0xE1942236));
  const std::string defn = message(0xE3002660);
  EXPECT_EQ(defn, owner_text(Get_TBFormat_Message, 0xE3002660));
  EXPECT_NE(defn, owner_text(Get_TBFormat_Message, 0xE300265F));  // a real row, not the general text

  for (uint32_t win : {2u, 3u, 5u, 8u, 14u, 112u, 126u, 127u}) {
    EXPECT_EQ(message(win), plat::error_message(win)) << win;
    EXPECT_EQ(message(win).find("unknown"), std::string::npos) << win;
  }
  EXPECT_EQ(message(0xE0003214), "ﾚｲｱｳﾄ辞書ﾌｧｲﾙを作成できません。ﾊﾟｽ名に誤りがあります。");
  EXPECT_EQ(message(0xE0003215), "ﾚｲｱｳﾄ辞書ﾌｧｲﾙを作成できません。ｱｸｾｽが拒否されました。");
  EXPECT_EQ(message(0xE0004321), "ｴﾗｰｺｰﾄﾞ 0xE0004321");
}

TEST(Tidings, BufferRules) {
  char small[2] = {'x', 'x'};
  EXPECT_EQ(GetVeskMessage(2, small, 1), 0);
  EXPECT_EQ(small[0], 'x');
  EXPECT_EQ(GetVeskMessage(2, nullptr, 512), 0);

  const std::string whole = message(0xE0003214);
  ASSERT_GT(whole.size(), 10u);
  // "ﾚｲｱｳﾄ" is single-byte, "辞" the first double-byte character at 5.
  struct Case {
    int32_t size;
    size_t kept;
  } cases[] = {{2, 1}, {6, 5}, {7, 5}, {8, 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(message(0xE0003214, c.size), whole.substr(0, c.kept)) << c.size;
  }
}

}  // namespace
