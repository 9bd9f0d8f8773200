#pragma once
// Key events built as Qt's xcb backend delivers them on a US keyboard: the X keycode as native
// scan code, the keysym as native virtual key, the X state before the event as native modifiers
// (Shift 0x1, Lock 0x2, Control 0x4, Mod1 0x8, Mod4 0x40), Qt's key as the layout gives it
// (Shift+4 is Key_Dollar), Super as Key_Meta. Each press is preceded by the ShortcutOverride
// that Qt sends to the window first. A FakeKeyboardLayout names the same keycodes.

#include "platform/KeyboardLayout.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>

#include <map>
#include <stdexcept>
#include <string>

namespace corvane::test {

struct XKey {
    quint32 keycode;
    quint32 keysym;          // unshifted
    int qtKey;               // unshifted
    QString text;            // unshifted
    int shiftedQtKey;        // 0: the same as qtKey
    QString shiftedText;
    quint32 stateBit;        // for a modifier key: its X state bit
    std::uint16_t macCode;   // what the keyboard layout names it (0xFFFF: nothing)
    bool keypad = false;
};

inline const std::map<std::string, XKey>& usKeys()
{
    static const std::map<std::string, XKey> keys = {
        {"a", {38, 'a', Qt::Key_A, "a", 0, "A", 0, 0}},
        {"c", {54, 'c', Qt::Key_C, "c", 0, "C", 0, 8}},
        {"v", {55, 'v', Qt::Key_V, "v", 0, "V", 0, 9}},
        {"q", {24, 'q', Qt::Key_Q, "q", 0, "Q", 0, 12}},
        {"s", {39, 's', Qt::Key_S, "s", 0, "S", 0, 1}},
        {"w", {25, 'w', Qt::Key_W, "w", 0, "W", 0, 13}},
        {"z", {52, 'z', Qt::Key_Z, "z", 0, "Z", 0, 6}},
        {"1", {10, '1', Qt::Key_1, "1", Qt::Key_Exclam, "!", 0, 18}},
        {"4", {13, '4', Qt::Key_4, "4", Qt::Key_Dollar, "$", 0, 21}},
        {"minus", {20, 0x2d, Qt::Key_Minus, "-", Qt::Key_Underscore, "_", 0, 27}},
        {"slash", {61, 0x2f, Qt::Key_Slash, "/", Qt::Key_Question, "?", 0, 44}},
        {"Escape", {9, 0xff1b, Qt::Key_Escape, "\x1b", 0, "\x1b", 0, 53}},
        {"Return", {36, 0xff0d, Qt::Key_Return, "\r", 0, "\r", 0, 36}},
        {"BackSpace", {22, 0xff08, Qt::Key_Backspace, "\b", 0, "\b", 0, 51}},
        {"Tab", {23, 0xff09, Qt::Key_Tab, "\t", Qt::Key_Backtab, "", 0, 48}},
        {"Delete", {119, 0xffff, Qt::Key_Delete, "\x7f", 0, "\x7f", 0, 117}},
        // Keypad Delete (Num Lock off): no keysym of the injector's table.
        {"KP_Delete", {91, 0xff9f, Qt::Key_Delete, "\x7f", 0, "\x7f", 0, 0xFFFF, true}},
        {"Left", {113, 0xff51, Qt::Key_Left, "", 0, "", 0, 123}},
        {"F5", {71, 0xffc2, Qt::Key_F5, "", 0, "", 0, 96}},
        {"Shift_L", {50, 0xffe1, Qt::Key_Shift, "", 0, "", 0x1, 56}},
        {"Shift_R", {62, 0xffe2, Qt::Key_Shift, "", 0, "", 0x1, 60}},
        {"Caps_Lock", {66, 0xffe5, Qt::Key_CapsLock, "", 0, "", 0, 57}},
        {"Control_L", {37, 0xffe3, Qt::Key_Control, "", 0, "", 0x4, 59}},
        {"Alt_L", {64, 0xffe9, Qt::Key_Alt, "", 0, "", 0x8, 58}},
        {"Super_L", {133, 0xffeb, Qt::Key_Meta, "", 0, "", 0x40, 55}},
        {"Super_R", {134, 0xffec, Qt::Key_Meta, "", 0, "", 0x40, 54}},
    };
    return keys;
}

inline const XKey& usKey(const std::string& name)
{
    auto it = usKeys().find(name);
    if (it == usKeys().end())
        throw std::invalid_argument("no such key in the test keyboard: " + name);
    return it->second;
}

// The US keyboard above as a keyboard layout.
class FakeKeyboardLayout final : public KeyboardLayout {
public:
    std::optional<std::uint16_t> keyCodeForScanCode(std::uint32_t scanCode) const override
    {
        for (const auto& [name, key] : usKeys())
            if (key.keycode == scanCode)
                return key.macCode == 0xFFFF ? std::nullopt : std::optional<std::uint16_t>(key.macCode);
        return std::nullopt;
    }
};

class XcbKeyboard {
public:
    explicit XcbKeyboard(QObject* target) : target_(target) {}

    void setTarget(QObject* target) { target_ = target; }
    void setCapsLock(bool on) { capsLock_ = on; }
    quint32 state() const { return held_ | (capsLock_ ? 0x2u : 0u); }

    // Returns whether the ShortcutOverride was accepted (no shortcut would fire).
    bool press(const std::string& name, bool autoRepeat = false)
    {
        const XKey& key = usKey(name);
        bool overridden = false;
        if (!autoRepeat) {
            QKeyEvent override(QEvent::ShortcutOverride, qtKey(key), qtModifiers(key), key.keycode, key.keysym,
                               state(), text(key));
            override.ignore();
            send(override);
            overridden = override.isAccepted();
        }
        QKeyEvent event(QEvent::KeyPress, qtKey(key), qtModifiers(key), key.keycode, key.keysym, state(), text(key),
                        autoRepeat);
        send(event);
        if (key.stateBit)
            held_ |= key.stateBit;
        if (key.qtKey == Qt::Key_CapsLock)
            capsLock_ = !capsLock_;
        return overridden;
    }

    void release(const std::string& name, bool autoRepeat = false)
    {
        const XKey& key = usKey(name);
        QKeyEvent event(QEvent::KeyRelease, qtKey(key), qtModifiers(key), key.keycode, key.keysym, state(),
                        text(key), autoRepeat);
        send(event);
        if (key.stateBit)
            held_ &= ~key.stateBit;
    }

    void tap(const std::string& name)
    {
        press(name);
        release(name);
    }

    // Modifiers held, then the key tapped, then the modifiers let go in reverse order.
    void chord(std::initializer_list<std::string> modifiers, const std::string& name)
    {
        for (const auto& m : modifiers)
            press(m);
        tap(name);
        for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
            release(*it);
    }

private:
    bool shifted() const { return held_ & 0x1; }
    int qtKey(const XKey& key) const { return shifted() && key.shiftedQtKey ? key.shiftedQtKey : key.qtKey; }
    QString text(const XKey& key) const
    {
        if (held_ & 0x4)
            return {}; // Control makes control characters; nothing here reads them
        return shifted() ? key.shiftedText : key.text;
    }
    // Qt's modifiers from the X state before the event (QKeyEvent counts a modifier key itself in).
    Qt::KeyboardModifiers qtModifiers(const XKey& key) const
    {
        Qt::KeyboardModifiers m;
        if (held_ & 0x1)
            m |= Qt::ShiftModifier;
        if (held_ & 0x4)
            m |= Qt::ControlModifier;
        if (held_ & 0x8)
            m |= Qt::AltModifier;
        if (held_ & 0x40)
            m |= Qt::MetaModifier;
        if (key.keypad)
            m |= Qt::KeypadModifier;
        return m;
    }
    void send(QKeyEvent& event)
    {
        if (target_)
            QCoreApplication::sendEvent(target_, &event);
    }

    QPointer<QObject> target_;
    quint32 held_ = 0;
    bool capsLock_ = false;
};

} // namespace corvane::test
