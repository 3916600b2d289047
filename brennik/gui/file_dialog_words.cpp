/*
 * Puts an identity proxy over the file dialog's list that rewrites only the displayed text of the
 * size, type and date columns, in the window's language instead of the process locale. Names and
 * all other roles pass through unchanged. speakWindowLanguage installs the proxy on a dialog and
 * refits those three columns as rows arrive.
 */
#include "brennik/gui/file_dialog_words.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

#include "brennik/gui/window_texts.h"

namespace brennik::gui {
namespace {

constexpr Text FolderType = Text("Папка");
constexpr Text FileType = Text("Файл");
constexpr Text FileTypeOfSuffix = Text("Файл %1");
constexpr Text ByteCount = Text("%1 байт");

// The file system model's columns, as QFileSystemModel numbers them.
enum Column { Name = 0, Size = 1, Type = 2, Modified = 3 };

class WindowLanguageColumns final : public QIdentityProxyModel {
 public:
  explicit WindowLanguageColumns(QObject* parent) : QIdentityProxyModel(parent), locale_(windowLocale()) {}

  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    // Anything that is not display text passes through untouched, as do a source that is not a
    // QFileSystemModel and the name column.
    if (role != Qt::DisplayRole || files == nullptr || index.column() == Name) {
      return QIdentityProxyModel::data(index, role);
    }
    const QFileInfo info = files->fileInfo(mapToSource(index));
    switch (index.column()) {
      case Size:
        if (info.isDir()) return QString();
        // Below a kilobyte the locale's own unit reads badly in Russian ("5 байты").
        if (info.size() < 1024) return qtext(ByteCount).arg(info.size());
        return locale_.formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat);
      case Type:
        if (info.isDir()) return qtext(FolderType);
        return info.suffix().isEmpty() ? qtext(FileType) : qtext(FileTypeOfSuffix).arg(info.suffix());
      case Modified:
        return locale_.toString(info.lastModified(), QLocale::ShortFormat);
      default:
        return QIdentityProxyModel::data(index, role);
    }
  }

 private:
  static QLocale windowLocale() {
    // Any language other than "ru" gets US English.
    return textLanguage() == "ru" ? QLocale(QLocale::Russian, QLocale::Russia)
                                  : QLocale(QLocale::English, QLocale::UnitedStates);
  }

  QLocale locale_;
};

}  // namespace

void speakWindowLanguage(QFileDialog& dialog) {
  // Parented to the dialog, which deletes it with itself.
  auto* columns = new WindowLanguageColumns(&dialog);
  dialog.setProxyModel(columns);
  // Size, type and date whole, as each folder's entries arrive.
  if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    // QFileSystemModel fills folders in the background, so the columns are refit on every batch of
    // inserted rows, not just once.
    QObject::connect(columns, &QAbstractItemModel::rowsInserted, view, [view] {
      for (int column : {Size, Type, Modified}) view->resizeColumnToContents(column);
    });
  }
}

}  // namespace brennik::gui
