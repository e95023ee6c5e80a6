// The knowledge-processing dialog "知識処理情報" over the view's record: the
// controls are moved into the record before each request to the view and
// shown from it afterwards.
#pragma once
#include <QComboBox>
#include <QDialog>
#include <QString>
#include <functional>

#include "Sheetwright/Knowledge.h"
#include "Sheetwright/msgbox.h"

class QLineEdit;
class QPushButton;

namespace sheetwright {

// A list that asks for its entries just before it drops down.
class KnowledgeCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> m_BeforePopup;
  void showPopup() override;
};

// The dictionary file dialog: IDOK with `path` set to an existing file the
// operator chose, or IDCANCEL. A hook answers in its place when set.
using FileChoiceHook = std::function<int(QString& path)>;
FileChoiceHook SetFileChoiceHook(FileChoiceHook hook);
int ChooseDictionaryFile(QString& path, QWidget* parent);

class CKnowledgeDialog : public QDialog {
 public:
  CKnowledgeDialog(CKnowledgeDlg& rec, QWidget* parent = nullptr);
  // The controls into the record, and the record into the controls.
  void ReadBack();
  void ShowRecord();
  QWidget* Control(uint32_t id) const;
  QPushButton* Button(uint32_t id) const;
  // The buttons' actions.
  void OnRegister();
  void OnBrowse();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Runs one of the record's steps between the two moves.
  void Request(const std::function<void()>& step);
  void AddList(uint32_t id, QWidget* parent);

  CKnowledgeDlg& m_rec;
  KnowledgeCombo* m_list[IDC_AI_DICT - IDC_AI_TYPE] = {};
  QLineEdit* m_dict = nullptr;
  QPushButton *m_show = nullptr, *m_close = nullptr, *m_register = nullptr, *m_delete = nullptr,
              *m_browse = nullptr;
  bool m_bShowing = false;
};

}  // namespace sheetwright
