#pragma once
// Fonts of the window: DejaVu Sans, which has Cyrillic and is installed
// almost everywhere, at fixed pixel sizes so the layout holds on every desktop.
#include <QFont>

namespace brennik::gui {

// The window's and dialogs' font: 11 pixels.
QFont windowFont();
// Buttons, check boxes and the log: bold, 13 pixels.
QFont controlFont();

}  // namespace brennik::gui
