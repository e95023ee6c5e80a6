// Typing of the program-run script (keys.h).
#include "uiscript/keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QString>
#include <QWidget>

namespace uiscript {

namespace {

// A key pressed and released on `target`, with the text it makes.
void press_key(QWidget* target, int key, Qt::KeyboardModifiers mods, const QString& text) {
  QKeyEvent down(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(target, &down);
  // The press may have moved the focus; the release goes where the key went.
  QKeyEvent up(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(target, &up);
}

// The key a typed character comes from: its own code for the ASCII keys
// (letters as capitals, as Qt names them), none for the others, which
// arrive only as text.
int key_of(char32_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 'A');
  if (c > 0x20 && c < 0x7F) return static_cast<int>(c);
  if (c == ' ') return Qt::Key_Space;
  return 0;
}

}  // namespace

bool SendKeys(const Action& a, const std::function<QWidget*()>& focus) {
  QWidget* target = focus();
  if (target == nullptr) return false;
  const QString text = QString::fromUtf8(a.file.data(), static_cast<qsizetype>(a.file.size()));
  switch (a.kind) {
    case Action::Kind::Type:
      for (char32_t c : text.toUcs4()) {
        QWidget* now = focus();
        if (now == nullptr) return false;
        press_key(now, key_of(c), Qt::NoModifier, QString::fromUcs4(&c, 1));
      }
      return true;
    case Action::Kind::Key: {
      const QKeySequence seq = QKeySequence::fromString(text, QKeySequence::PortableText);
      if (seq.count() != 1 || seq[0].key() == Qt::Key_unknown) return false;
      const int key = seq[0].key();
      const Qt::KeyboardModifiers mods = seq[0].keyboardModifiers();
      // The text the key makes: a control character with Ctrl, the
      // character of a printable key, the system's codes of the editing keys.
      QString made;
      if ((mods & Qt::ControlModifier) != 0 && key >= Qt::Key_A && key <= Qt::Key_Z) {
        made = QChar(key - Qt::Key_A + 1);
      } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        made = QStringLiteral("\r");
      } else if (key == Qt::Key_Backspace) {
        made = QStringLiteral("\b");
      } else if (key == Qt::Key_Tab) {
        made = QStringLiteral("\t");
      } else if (key > 0x20 && key < 0x7F && (mods & ~Qt::ShiftModifier) == 0) {
        made = (mods & Qt::ShiftModifier) != 0 ? QString(QChar(key)) : QString(QChar(key)).toLower();
      }
      press_key(target, key, mods, made);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace uiscript
