/*
 * Builds the window's two fonts from one helper that sets a family fallback list, a pixel size and
 * the weight.
 */
#include "brennik/gui/window_fonts.h"

#include <QStringList>

namespace brennik::gui {
namespace {
QFont font(int pixels, bool bold) {
  QFont f;
  // Families are tried in this order, each used only when the ones before are missing.
  f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                 QStringLiteral("Sans Serif")});
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}
}  // namespace

QFont windowFont() { return font(11, false); }
QFont controlFont() { return font(13, true); }

}  // namespace brennik::gui
