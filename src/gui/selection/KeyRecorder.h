#pragma once
// The button that records one shortcut: click it, press the keys, and the shortcut is stored.
// It holds no copy of the shortcut: it reads and writes the one its owner hands in.

#include "gui/selection/KeyCapture.h"
#include "model/PadConfig.h"

#include <QPushButton>

#include <functional>
#include <optional>

namespace corvane {

class KeyRecorder : public QPushButton {
    Q_OBJECT
public:
    using Keys = std::optional<PadConfig::KeyStroke>;

    static inline const QString kIdleText = QStringLiteral("押して記録");
    static inline const QString kRecordingText = QStringLiteral("キーを押してください…");
    static constexpr int kMinimumTextWidth = 120;

    KeyRecorder(std::function<Keys()> keys, std::function<void(Keys)> setKeys, QWidget* parent = nullptr);

    bool recording() const { return recording_; }
    // Reads the shortcut again (after the owner changed it).
    void refresh();

protected:
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle();
    void setRecording(bool on);

    std::function<Keys()> keys_;
    std::function<void(Keys)> setKeys_;
    bool recording_ = false;
    KeyCapture capture_;
};

} // namespace corvane
