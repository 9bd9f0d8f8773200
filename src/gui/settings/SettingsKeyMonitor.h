#pragma once
// The settings window's own key commands: Delete and Forward Delete remove the selected control,
// Ctrl+Z or Super+Z (Command) bring the last removed one back, Ctrl+W or Super+W close the window.
// They apply to key presses bound for the settings window itself (not its dialogs, not other
// windows), and stand aside while a shortcut is being recorded; all but closing stand aside while
// a text field has the focus.

#include <QObject>

#include <functional>
#include <optional>
#include <string>

class QKeyEvent;
class QWidget;

namespace corvane {

// What the key commands do, on the editor model.
struct SettingsKeyCommands {
    std::function<std::optional<std::string>()> selectedControl;
    std::function<void(const std::string& controlId)> removeControlWithNotice;
    // False when there was nothing to undo.
    std::function<bool()> undoRemove;
    // Played when there was nothing to undo; QApplication::beep when unset.
    std::function<void()> beep;
    // Closes the window; QWidget::close when unset.
    std::function<void()> closeWindow;
};

class SettingsKeyMonitor : public QObject {
    Q_OBJECT
public:
    // X's Lock bit in a key event's native modifiers: Caps Lock is on.
    static constexpr quint32 kNativeLockMask = 0x2;

    // Installs itself on the application for `window`, for as long as it lives.
    SettingsKeyMonitor(QWidget& window, SettingsKeyCommands commands, QObject* parent = nullptr);
    ~SettingsKeyMonitor() override;

    // Decides one key press of the window: true when it was handled and is to be swallowed.
    bool handleKeyPress(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool textInputHasFocus() const;

    QWidget& window_;
    SettingsKeyCommands commands_;
};

} // namespace corvane
