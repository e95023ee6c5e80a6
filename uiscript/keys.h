// The program-run script's typing as a person's keys (Qt programs).
//
// A `type` line's characters and a `key` line's key are pressed and
// released on the widget that has the focus, as the keyboard would: Qt
// offers each press to the shortcuts and access keys first, so "Alt+F"
// presses the button labelled "...(&F)" of an open dialog.
#pragma once
#include <functional>

#include "uiscript/uiscript.h"

class QWidget;

namespace uiscript {

// Sends a Type or Key action to the widget `focus` answers (asked again
// before each typed character, since a key may move the focus). False for
// another kind of action, a key Qt does not know, or no widget to take it.
bool SendKeys(const Action& action, const std::function<QWidget*()>& focus);

}  // namespace uiscript
