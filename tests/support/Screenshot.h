#pragma once
// Screenshots of window states for a person to look at: written only when
// CORVANE_SCREENSHOT_DIR is set, as <dir>/<name>.png of what the widget shows.

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace corvane::test {

// Whether screenshots are wanted in this run.
inline bool screenshotsWanted()
{
    return !qEnvironmentVariableIsEmpty("CORVANE_SCREENSHOT_DIR");
}

// Writes a picture made by the test (several windows put together). Returns the path written,
// empty when no screenshots are wanted or the file could not be written.
inline QString saveScreenshot(const QPixmap& picture, const QString& name)
{
    if (!screenshotsWanted())
        return {};
    const QDir dir(qEnvironmentVariable("CORVANE_SCREENSHOT_DIR"));
    if (!dir.exists() && !QDir().mkpath(dir.path()))
        return {};
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    return picture.save(path, "PNG") ? path : QString();
}

// Lays the widget out, lets pending events run and writes its picture.
inline QString saveScreenshot(QWidget& widget, const QString& name)
{
    if (!screenshotsWanted())
        return {};
    if (!widget.isVisible())
        widget.show();
    widget.ensurePolished();
    QApplication::processEvents();
    return saveScreenshot(widget.grab(), name);
}

} // namespace corvane::test
