#pragma once
// Fonts of the window. The original face does not exist here; DejaVu Sans has
// Cyrillic and comes close in metrics, so it takes its place at the same sizes.
#include <QFont>

namespace brennik::gui {

// The window's and dialogs' font: 11 pixels.
QFont windowFont();
// Buttons, check boxes and the log: bold, 13 pixels.
QFont controlFont();

}  // namespace brennik::gui
