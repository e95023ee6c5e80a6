// The message box: the handler a program or test installs answers it;
// without one the box goes to the trace console and takes the button a
// person leaving it would take.
#include "platform/msgbox.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console.h"

namespace {

TEST(MessageBox, UnansweredBoxTakesItsLeavingButton) {
  struct Case {
    uint32_t flags;
    int answer;
  } cases[] = {
      {plat::MB_OK | plat::MB_ICONSTOP, plat::IDOK},
      {plat::MB_OKCANCEL, plat::IDCANCEL},
      {plat::MB_YESNOCANCEL | plat::MB_ICONQUESTION, plat::IDCANCEL},
      {plat::MB_YESNO | plat::MB_HELP, plat::IDNO},
  };
  std::string seen;
  const bool opened = plat::console_attach();
  plat::console_set_sink([&](const std::string& s) { seen += s; });
  for (const Case& c : cases) {
    seen.clear();
    EXPECT_EQ(c.answer, plat::MessageBox(nullptr, "text line", "Caption", c.flags)) << c.flags;
    EXPECT_NE(std::string::npos, seen.find("Caption")) << seen;
    EXPECT_NE(std::string::npos, seen.find("text line")) << seen;
  }
  plat::console_set_sink(nullptr);
  if (opened) plat::console_detach();
}

TEST(MessageBox, HandlerSeesEveryFieldAndAnswers) {
  std::vector<plat::MessageBoxRequest> boxes;
  plat::MessageBoxHandler old = plat::SetMessageBoxHandler([&](const plat::MessageBoxRequest& r) {
    boxes.push_back(r);
    return plat::IDYES;
  });
  EXPECT_FALSE(old);
  auto* owner = reinterpret_cast<plat::HWND>(0x1234);
  EXPECT_EQ(plat::IDYES, plat::MessageBox(owner, "\x95\xdb\x91\xb6", "debug", plat::MB_YESNO | plat::MB_HELP, 26302));
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(owner, boxes[0].owner);
  EXPECT_EQ("\x95\xdb\x91\xb6", boxes[0].text);
  EXPECT_EQ("debug", boxes[0].caption);
  EXPECT_EQ(plat::MB_YESNO | plat::MB_HELP, boxes[0].type);
  EXPECT_EQ(26302u, boxes[0].help);
  // Removing the handler hands back the installed one and restores the default.
  EXPECT_TRUE(plat::SetMessageBoxHandler(nullptr));
  EXPECT_EQ(plat::IDNO, plat::MessageBox(nullptr, "t", "c", plat::MB_YESNO));
  EXPECT_EQ(1u, boxes.size());
}

}  // namespace
