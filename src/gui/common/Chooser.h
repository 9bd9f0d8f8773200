#pragma once
// The modal open panels of the editor: an application, a file or folder for a button to open,
// and a picture for a control's face. Views reach them through `Chooser::current()`, which tests
// replace with a scripted one.

#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

namespace corvane {

class Chooser {
public:
    virtual ~Chooser() = default;

    // An application's desktop entry file, as a file URL; nothing when cancelled.
    virtual std::optional<QUrl> chooseApp(QWidget* parent) = 0;
    // An existing file or folder, as a file URL; nothing when cancelled.
    virtual std::optional<QUrl> chooseFile(QWidget* parent) = 0;
    // A picture file's path for a control's face; nothing when cancelled.
    virtual std::optional<QString> choosePicture(QWidget* parent) = 0;

    // The panels in use: the desktop's file dialogs unless replaced.
    static Chooser& current();
    // Replaces the panels (tests); nullptr goes back to the file dialogs. The chooser is not owned.
    static void setCurrent(Chooser* chooser);
};

// The desktop's file dialogs.
class FileDialogChooser final : public Chooser {
public:
    std::optional<QUrl> chooseApp(QWidget* parent) override;
    std::optional<QUrl> chooseFile(QWidget* parent) override;
    std::optional<QString> choosePicture(QWidget* parent) override;

    // The first applications folder of the data directories that exists, else empty.
    static QString applicationsFolder();
};

} // namespace corvane
