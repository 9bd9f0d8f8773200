#include "gui/common/Chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>

namespace corvane {

namespace {

Chooser* replaced = nullptr;

// QFileDialog chooses files or folders, never either: this one takes a file as usual and a
// folder when it is selected and "開く" is pressed (a double click still enters it).
class FileOrFolderDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QString chosen;

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && QFileInfo(files.front()).isDir()) {
            chosen = files.front();
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
        if (result() == QDialog::Accepted && !selectedFiles().isEmpty())
            chosen = selectedFiles().front();
    }
};

} // namespace

Chooser& Chooser::current()
{
    static FileDialogChooser dialogs;
    return replaced != nullptr ? *replaced : dialogs;
}

void Chooser::setCurrent(Chooser* chooser) { replaced = chooser; }

QString FileDialogChooser::applicationsFolder()
{
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString apps = QDir(dir).filePath(QStringLiteral("applications"));
        if (QFileInfo(apps).isDir())
            return apps;
    }
    return {};
}

std::optional<QUrl> FileDialogChooser::chooseApp(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(applicationsFolder());
    dialog.setNameFilter(QStringLiteral("*.desktop"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QUrl::fromLocalFile(dialog.selectedFiles().front());
}

std::optional<QUrl> FileDialogChooser::chooseFile(QWidget* parent)
{
    FileOrFolderDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setWindowTitle(QStringLiteral("ボタンで開くファイルかフォルダを選んでください"));
    if (dialog.exec() != QDialog::Accepted || dialog.chosen.isEmpty())
        return std::nullopt;
    QString path = dialog.chosen;
    if (QFileInfo(path).isDir() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return QUrl::fromLocalFile(path);
}

std::optional<QString> FileDialogChooser::choosePicture(QWidget* parent)
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    QFileDialog dialog(parent, QStringLiteral("アイコンにする画像を選んでください"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("画像 (%1)").arg(patterns.join(QLatin1Char(' '))));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

} // namespace corvane
