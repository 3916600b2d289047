#pragma once
// Qt's own file dialog in the window's language. Qt's Russian catalogue
// translates its labels and buttons, but the list's size, type and date
// columns follow the C library's locale (under C.UTF-8: "bytes", "Folder"):
// this gives them the window's language instead.
class QFileDialog;

namespace brennik::gui {

// Call before the dialog is shown.
void speakWindowLanguage(QFileDialog& dialog);

}  // namespace brennik::gui
