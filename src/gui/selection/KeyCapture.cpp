#include "gui/selection/KeyCapture.h"

#include "editor/KeyCaptureState.h"
#include "platform/KeyboardLayout.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

#include <map>

namespace corvane {

namespace {

const KeyboardLayout* keyboardLayout = nullptr;

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
        return true;
    default:
        return false;
    }
}

// The modifiers in force after a modifier key went down or up. Qt already counts Shift, Ctrl,
// Alt and Meta keys in; a Super key that Qt does not report as Meta is counted here.
Qt::KeyboardModifiers modifiersAfter(const QKeyEvent& event, bool press)
{
    Qt::KeyboardModifiers mods = event.modifiers();
    if (event.key() == Qt::Key_Super_L || event.key() == Qt::Key_Super_R)
        mods.setFlag(Qt::MetaModifier, press);
    return mods;
}

} // namespace

KeyCapture::KeyCapture(QObject* parent) : QObject(parent) {}

KeyCapture::~KeyCapture()
{
    stop();
}

void KeyCapture::start(bool continuous, OnKey onKey)
{
    stop();
    continuous_ = continuous;
    onKey_ = std::move(onKey);
    running_ = true;
    keyCaptureState::captureStarted();
    if (auto* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

void KeyCapture::stop()
{
    if (running_) {
        running_ = false;
        keyCaptureState::captureStopped();
        if (auto* app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }
    pendingModifier_.reset();
}

bool KeyCapture::isCapturing()
{
    return keyCaptureState::isCapturing();
}

std::vector<PadModifier> KeyCapture::padModifiers(Qt::KeyboardModifiers modifiers)
{
    std::vector<PadModifier> list;
    if (modifiers & Qt::ControlModifier)
        list.push_back(PadModifier::control);
    // AltGr (Qt's group switch) is the right-hand Option key: Option on the pads.
    if (modifiers & (Qt::AltModifier | Qt::GroupSwitchModifier))
        list.push_back(PadModifier::option);
    if (modifiers & Qt::ShiftModifier)
        list.push_back(PadModifier::shift);
    if (modifiers & Qt::MetaModifier)
        list.push_back(PadModifier::command);
    return list;
}

std::optional<std::uint16_t> KeyCapture::canonicalModifierKey(std::uint16_t keyCode)
{
    switch (keyCode) {
    case 54:
    case 55:
        return 55;
    case 56:
    case 60:
        return 56;
    case 58:
    case 61:
        return 58;
    case 59:
    case 62:
        return 59;
    default:
        return std::nullopt;
    }
}

std::optional<std::uint16_t> KeyCapture::keyCodeForQtKey(int key)
{
    static const std::map<int, std::uint16_t> table = {
        {Qt::Key_A, 0}, {Qt::Key_B, 11}, {Qt::Key_C, 8}, {Qt::Key_D, 2}, {Qt::Key_E, 14},
        {Qt::Key_F, 3}, {Qt::Key_G, 5}, {Qt::Key_H, 4}, {Qt::Key_I, 34}, {Qt::Key_J, 38},
        {Qt::Key_K, 40}, {Qt::Key_L, 37}, {Qt::Key_M, 46}, {Qt::Key_N, 45}, {Qt::Key_O, 31},
        {Qt::Key_P, 35}, {Qt::Key_Q, 12}, {Qt::Key_R, 15}, {Qt::Key_S, 1}, {Qt::Key_T, 17},
        {Qt::Key_U, 32}, {Qt::Key_V, 9}, {Qt::Key_W, 13}, {Qt::Key_X, 7}, {Qt::Key_Y, 16},
        {Qt::Key_Z, 6},
        {Qt::Key_1, 18}, {Qt::Key_2, 19}, {Qt::Key_3, 20}, {Qt::Key_4, 21}, {Qt::Key_5, 23},
        {Qt::Key_6, 22}, {Qt::Key_7, 26}, {Qt::Key_8, 28}, {Qt::Key_9, 25}, {Qt::Key_0, 29},
        // What Shift makes of the same keys on a US keyboard.
        {Qt::Key_Exclam, 18}, {Qt::Key_At, 19}, {Qt::Key_NumberSign, 20}, {Qt::Key_Dollar, 21},
        {Qt::Key_Percent, 23}, {Qt::Key_AsciiCircum, 22}, {Qt::Key_Ampersand, 26},
        {Qt::Key_Asterisk, 28}, {Qt::Key_ParenLeft, 25}, {Qt::Key_ParenRight, 29},
        {Qt::Key_Underscore, 27}, {Qt::Key_Plus, 24}, {Qt::Key_BraceLeft, 33},
        {Qt::Key_BraceRight, 30}, {Qt::Key_Colon, 41}, {Qt::Key_QuoteDbl, 39}, {Qt::Key_Less, 43},
        {Qt::Key_Greater, 47}, {Qt::Key_Question, 44}, {Qt::Key_Bar, 42}, {Qt::Key_AsciiTilde, 50},
        {Qt::Key_Space, 49}, {Qt::Key_Return, 36}, {Qt::Key_Enter, 76}, {Qt::Key_Tab, 48},
        {Qt::Key_Backtab, 48}, {Qt::Key_Escape, 53}, {Qt::Key_Backspace, 51}, {Qt::Key_Delete, 117},
        {Qt::Key_Minus, 27}, {Qt::Key_Equal, 24}, {Qt::Key_BracketLeft, 33}, {Qt::Key_BracketRight, 30},
        {Qt::Key_Semicolon, 41}, {Qt::Key_Apostrophe, 39}, {Qt::Key_Comma, 43}, {Qt::Key_Period, 47},
        {Qt::Key_Slash, 44}, {Qt::Key_Backslash, 42}, {Qt::Key_QuoteLeft, 50},
        {Qt::Key_Home, 115}, {Qt::Key_End, 119}, {Qt::Key_PageUp, 116}, {Qt::Key_PageDown, 121},
        {Qt::Key_Insert, 114}, {Qt::Key_Menu, 110}, {Qt::Key_Clear, 71}, {Qt::Key_Print, 105},
        {Qt::Key_Left, 123}, {Qt::Key_Right, 124}, {Qt::Key_Down, 125}, {Qt::Key_Up, 126},
        {Qt::Key_F1, 122}, {Qt::Key_F2, 120}, {Qt::Key_F3, 99}, {Qt::Key_F4, 118}, {Qt::Key_F5, 96},
        {Qt::Key_F6, 97}, {Qt::Key_F7, 98}, {Qt::Key_F8, 100}, {Qt::Key_F9, 101}, {Qt::Key_F10, 109},
        {Qt::Key_F11, 103}, {Qt::Key_F12, 111}, {Qt::Key_F13, 105}, {Qt::Key_F14, 107},
        {Qt::Key_F15, 113}, {Qt::Key_F16, 106}, {Qt::Key_F17, 64}, {Qt::Key_F18, 79},
        {Qt::Key_F19, 80}, {Qt::Key_F20, 90},
        // AltGr is the right-hand Option key.
        {Qt::Key_Control, 59}, {Qt::Key_Alt, 58}, {Qt::Key_AltGr, 61}, {Qt::Key_Shift, 56}, {Qt::Key_Meta, 55},
        {Qt::Key_Super_L, 55}, {Qt::Key_Super_R, 54}, {Qt::Key_CapsLock, 57},
        {Qt::Key_VolumeUp, 72}, {Qt::Key_VolumeDown, 73}, {Qt::Key_VolumeMute, 74},
    };
    auto it = table.find(key);
    return it == table.end() ? std::nullopt : std::optional<std::uint16_t>(it->second);
}

void KeyCapture::setKeyboardLayout(const KeyboardLayout* layout)
{
    keyboardLayout = layout;
}

std::optional<std::uint16_t> KeyCapture::keyCodeOf(const QKeyEvent& event)
{
    if (keyboardLayout && event.nativeScanCode() != 0) {
        if (auto code = keyboardLayout->keyCodeForScanCode(event.nativeScanCode()))
            return code;
    }
    return keyCodeForQtKey(event.key());
}

bool KeyCapture::eventFilter(QObject* watched, QEvent* event)
{
    if (!running_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepted: the key goes to the focus widget as a plain key press (which is taken
        // here), and no shortcut or menu accelerator fires.
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        handle(static_cast<QKeyEvent&>(*event), event->type() == QEvent::KeyPress);
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

void KeyCapture::handle(QKeyEvent& event, bool press)
{
    if (isModifierKey(event.key())) {
        // A modifier went down or up.
        if (event.isAutoRepeat())
            return;
        const auto modifiers = padModifiers(modifiersAfter(event, press));
        std::optional<std::uint16_t> folded;
        if (auto code = keyCodeOf(event))
            folded = canonicalModifierKey(*code);
        if (!modifiers.empty()) {
            // Only a modifier going down is a candidate: letting go of Shift in Super+Shift+4
            // must not leave a lone Shift to be reported when Super goes up.
            if (folded && press)
                pendingModifier_ = folded;
            return;
        }
        if (!pendingModifier_)
            return;
        const std::uint16_t code = *pendingModifier_;
        pendingModifier_.reset();
        report(code, {});
        return;
    }
    if (!press)
        return; // the release of an ordinary key reports nothing
    pendingModifier_.reset();
    if (event.isAutoRepeat())
        return;
    auto code = keyCodeOf(event);
    if (!code)
        return;
    report(*code, padModifiers(event.modifiers()));
}

void KeyCapture::report(std::uint16_t keyCode, std::vector<PadModifier> modifiers)
{
    // A one-key capture ends before the report, so a callback that starts it again (or
    // destroys it) finds it idle; nothing of this object is touched after the call.
    OnKey onKey = onKey_;
    if (!continuous_)
        stop();
    if (onKey)
        onKey(keyCode, std::move(modifiers));
}

} // namespace corvane
