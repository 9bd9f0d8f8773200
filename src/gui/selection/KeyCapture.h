#pragma once
// Records keyboard shortcuts by letting the user press them. While a capture runs it takes every
// key press and release of the application (no widget and no shortcut sees them) and reports
// each finished key as a macOS key code with its modifiers; a modifier pressed and released
// alone is reported on its release, as the modifier key itself.

#include "model/PadModifier.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;

namespace corvane {

class KeyboardLayout;

class KeyCapture : public QObject {
    Q_OBJECT
public:
    using OnKey = std::function<void(std::uint16_t keyCode, std::vector<PadModifier> modifiers)>;

    explicit KeyCapture(QObject* parent = nullptr);
    // A capture that is still running stops, so the window gets its keys back.
    ~KeyCapture() override;
    KeyCapture(const KeyCapture&) = delete;
    KeyCapture& operator=(const KeyCapture&) = delete;

    // Starts over (a running capture of this object stops first). `continuous`: keeps capturing
    // after each key; otherwise it stops by itself after the first. `onKey` may destroy this.
    void start(bool continuous, OnKey onKey);
    // Stops; stopping an idle capture only forgets a pending modifier.
    void stop();
    bool running() const { return running_; }

    // Whether any capture of the process runs.
    static bool isCapturing();

    // The modifiers of a key event: Ctrl control, Alt or AltGr option, Shift shift, Super
    // command, in that order; Caps Lock and the keypad flag do not count.
    static std::vector<PadModifier> padModifiers(Qt::KeyboardModifiers modifiers);
    // Left and right keys of a modifier folded into one code: 54/55 → 55, 56/60 → 56, 58/61 →
    // 58, 59/62 → 59. None for every other code (Caps Lock 57 and Fn 63 included).
    static std::optional<std::uint16_t> canonicalModifierKey(std::uint16_t keyCode);
    // The macOS key code of a key event: from its native scan code through the keyboard layout,
    // else (no native data, or a key the layout cannot name) from its Qt key. None when neither
    // knows the key.
    static std::optional<std::uint16_t> keyCodeOf(const QKeyEvent& event);
    // The macOS key code for a Qt key, read as on a US keyboard (Key_Dollar is the key "4").
    static std::optional<std::uint16_t> keyCodeForQtKey(int key);

    // The process's keyboard layout for native scan codes; set once by the program (none: Qt
    // keys only). Not owned.
    static void setKeyboardLayout(const KeyboardLayout* layout);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handle(QKeyEvent& event, bool press);
    void report(std::uint16_t keyCode, std::vector<PadModifier> modifiers);

    bool running_ = false;
    bool continuous_ = false;
    OnKey onKey_;
    std::optional<std::uint16_t> pendingModifier_;
};

} // namespace corvane
