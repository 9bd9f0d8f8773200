#include "gui/settings/SettingsKeyMonitor.h"

#include "gui/selection/KeyCapture.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

namespace corvane {

namespace {

constexpr Qt::KeyboardModifiers kCommandModifiers
    = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

SettingsKeyMonitor::SettingsKeyMonitor(QWidget& window, SettingsKeyCommands commands, QObject* parent)
    : QObject(parent), window_(window), commands_(std::move(commands))
{
    if (!commands_.beep)
        commands_.beep = [] { QApplication::beep(); };
    if (!commands_.closeWindow)
        commands_.closeWindow = [this] { window_.close(); };
    if (auto* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

SettingsKeyMonitor::~SettingsKeyMonitor()
{
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool SettingsKeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // Each key press reaches the window's QWindow first and is then handed to the focus
    // widget; deciding at the QWindow sees every press once, and only presses of this window.
    if (event->type() == QEvent::KeyPress && watched && watched == window_.windowHandle())
        return handleKeyPress(static_cast<QKeyEvent&>(*event));
    return QObject::eventFilter(watched, event);
}

bool SettingsKeyMonitor::textInputHasFocus() const
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != &window_)
        return false;
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)
        || qobject_cast<QAbstractSpinBox*>(focus))
        return true;
    auto* combo = qobject_cast<QComboBox*>(focus);
    return combo && combo->isEditable();
}

bool SettingsKeyMonitor::handleKeyPress(const QKeyEvent& event)
{
    if (KeyCapture::isCapturing())
        return false; // the recorder gets Delete and Ctrl+Z like any other key
    const Qt::KeyboardModifiers modifiers = event.modifiers() & kCommandModifiers;
    // A window command, as Linux programs close with Ctrl+W: it answers in text fields too.
    if (event.key() == Qt::Key_W && (modifiers == Qt::ControlModifier || modifiers == Qt::MetaModifier)) {
        commands_.closeWindow();
        return true;
    }
    if (textInputHasFocus())
        return false; // they edit the text
    const bool capsLock = (event.nativeModifiers() & kNativeLockMask) != 0;

    if ((event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete) && modifiers == Qt::NoModifier
        && !capsLock && commands_.selectedControl) {
        if (auto id = commands_.selectedControl()) {
            if (commands_.removeControlWithNotice)
                commands_.removeControlWithNotice(*id);
            return true;
        }
    }
    // Z by the key the layout puts there; Ctrl alone (as Linux programs undo) or Super alone.
    if (event.key() == Qt::Key_Z && (modifiers == Qt::ControlModifier || modifiers == Qt::MetaModifier)
        && !capsLock) {
        const bool undone = commands_.undoRemove && commands_.undoRemove();
        if (!undone)
            commands_.beep();
        return true;
    }
    return false;
}

} // namespace corvane
