// The knowledge-processing dialog on the offscreen platform, over a view of
// the knowledge fixture: its default button around a registration, the
// focus after a refusal, and the dictionary file answered through the hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "Sheetwright/tests/fields_helpers.h"
#include "Sheetwright/tests/qt_helpers.h"
#include "Sheetwright/widgets/KnowledgeDlg.h"
#include "platform/text.h"

namespace sheetwright {
namespace {

// Opens the knowledge fixture and sets up the view's own dialog record, which each
// CKnowledgeDialog below wraps.
struct KnowledgeDialog : testing::ViewTest {
  QApplication& qt = testing::qt();
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing::OpenOverBlankPage(app, host, view, dir, "knowledge",
                                                       std::string(SHEETWRIGHT_TEST_DATA) + "/knowledge.lyt"));
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    view->m_KnowledgeDlg.m_pView = view.get();
    view->m_KnowledgeDlg.OnInitDialog();
  }
  void TearDown() override { SetFileChoiceHook(nullptr); }
  QComboBox* List(CKnowledgeDialog& d, uint32_t id) { return static_cast<QComboBox*>(d.Control(id)); }
  // Selects by text and emits activated, as a user's pick would. Qt's setCurrentIndex alone does
  // not emit activated.
  void Choose(QComboBox* combo, const char* text) {
    const int at = combo->findText(QString::fromUtf8(text));
    ASSERT_GE(at, 0) << text;
    combo->setCurrentIndex(at);
    emit combo->activated(at);
  }
};

TEST_F(KnowledgeDialog, RegisterStaysDefaultAfterARefusalAndCloseAfterSuccess) {
  CKnowledgeDialog dlg(view->m_KnowledgeDlg);
  dlg.show();
  QApplication::setActiveWindow(&dlg);
  QApplication::processEvents();
  // Close is the default when the dialog opens.
  EXPECT_TRUE(dlg.Button(IDC_AI_CLOSE)->isDefault());
  EXPECT_EQ(List(dlg, IDC_AI_ZIP1)->count(), 5);
  // A name chosen shows its record.
  List(dlg, IDC_AI_NAME)->showPopup();
  List(dlg, IDC_AI_NAME)->hidePopup();
  Choose(List(dlg, IDC_AI_NAME), "送付先");
  EXPECT_EQ(List(dlg, IDC_AI_KNJ1)->currentText(), QString::fromUtf8("都道府県"));
  EXPECT_TRUE(List(dlg, IDC_AI_LIMIT1)->isEnabled());
  EXPECT_FALSE(List(dlg, IDC_AI_LIMIT1 + 2)->isEnabled());

  // A missing type: refused, "登録" stays the default and the type has the
  // focus.
  List(dlg, IDC_AI_TYPE)->setCurrentIndex(-1);
  boxes.boxes.clear();
  dlg.Button(IDC_AI_REGISTER)->click();
  QApplication::processEvents();
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(dlg.Button(IDC_AI_REGISTER)->isDefault());
  EXPECT_FALSE(dlg.Button(IDC_AI_CLOSE)->isDefault());
  EXPECT_EQ(dlg.focusWidget(), dlg.Control(IDC_AI_TYPE));

  Choose(List(dlg, IDC_AI_TYPE), "住所");
  dlg.Button(IDC_AI_REGISTER)->click();
  QApplication::processEvents();
  // Still one box, so the successful registration raised none.
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(dlg.Button(IDC_AI_CLOSE)->isDefault());
  EXPECT_FALSE(dlg.Button(IDC_AI_REGISTER)->isDefault());
  dlg.grab().save(QString::fromStdString(testing::out_path("knowledge-dialog.png")));
}

// Browsing stores a chosen path only when it has a Shift JIS form, and leaves the field unchanged
// on a refusal or a cancel.
TEST_F(KnowledgeDialog, BrowseTakesOnlyPathsWithAShiftJisForm) {
  CKnowledgeDialog dlg(view->m_KnowledgeDlg);
  dlg.show();
  QApplication::processEvents();
  auto* path = static_cast<QLineEdit*>(dlg.Control(IDC_AI_DICT));
  struct Case {
    QString chosen;
    int answer;
    QString shown;
  };
  // The second path is refused and the third is cancelled. In both cases the field keeps the first
  // path.
  const Case cases[] = {
      {QString::fromUtf8("/辞書/個人.dic"), IDOK, QString::fromUtf8("/辞書/個人.dic")},
      {QString::fromUtf8("/x/\xF0\x9F\x98\x80.dic"), IDOK, QString::fromUtf8("/辞書/個人.dic")},
      {QString::fromUtf8("/y.dic"), IDCANCEL, QString::fromUtf8("/辞書/個人.dic")},
  };
  for (const Case& c : cases) {
    SetFileChoiceHook([&](QString& p) {
      p = c.chosen;
      return c.answer;
    });
    dlg.Button(IDC_AI_BROWSE)->click();
    EXPECT_EQ(path->text(), c.shown) << c.chosen.toStdString();
  }
  std::string sjis;
  ASSERT_TRUE(plat::utf8_to_sjis("/辞書/個人.dic", sjis));
  // The record holds the kept path converted to Shift JIS.
  EXPECT_EQ(view->m_KnowledgeDlg.m_strDict, sjis);
  // A browse leaves Register as the default.
  EXPECT_TRUE(dlg.Button(IDC_AI_REGISTER)->isDefault());
}

}  // namespace
}  // namespace sheetwright
