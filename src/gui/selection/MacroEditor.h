#pragma once
// The steps of a macro: one row per step (a recorded shortcut or a text to type, its wait in
// milliseconds, a remove button), buttons to record a series of keys and to add steps by hand.
// It holds no copy of the steps: every edit reads the list, changes it and writes it back whole.

#include "gui/selection/KeyCapture.h"
#include "model/PadConfig.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace corvane {

class KeyRecorder;

class MacroEditor : public QWidget {
    Q_OBJECT
public:
    using Steps = std::vector<PadConfig::MacroStep>;

    MacroEditor(std::function<Steps()> steps, std::function<void(Steps)> setSteps, QWidget* parent = nullptr);
    ~MacroEditor() override;

    // Reads the steps again; rows are kept by position and updated in place.
    void refresh();

    bool recording() const { return recording_; }
    // Starts or stops recording a series of keys, each appended as a key step.
    void toggleRecording();
    void stopRecording();

    static inline const QString kRecordText = QStringLiteral("続けて記録");
    static inline const QString kStopText = QStringLiteral("記録をやめる");

    // Parts, for tests.
    int rowCount() const { return static_cast<int>(rows_.size()); }
    QLineEdit* textField(int row) const;
    KeyRecorder* keyRecorder(int row) const;
    QLineEdit* waitField(int row) const;
    QPushButton* removeButton(int row) const;
    QLabel* numberLabel(int row) const;
    QPushButton* recordButton() const { return record_; }
    QPushButton* addKeyButton() const { return addKey_; }
    QPushButton* addTextButton() const { return addText_; }
    QLabel* hint() const { return hint_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    struct Row {
        QWidget* widget = nullptr;
        bool text = false;
        QLabel* number = nullptr;
        QLineEdit* textField = nullptr;
        KeyRecorder* recorder = nullptr;
        QLineEdit* wait = nullptr;
        QPushButton* remove = nullptr;
    };

    Steps read() const;
    // Changes one step (dropped when the list no longer has it) and writes the list.
    void changeStep(std::size_t index, const std::function<void(PadConfig::MacroStep&)>& change);
    void write(Steps steps);
    Row makeRow(std::size_t index, bool text);
    void updateRow(Row& row, std::size_t index, const PadConfig::MacroStep& step);
    void commitWait(std::size_t index);
    void appendRecordedKey(std::uint16_t keyCode, std::vector<PadModifier> modifiers);
    void setRecording(bool on);

    std::function<Steps()> steps_;
    std::function<void(Steps)> setSteps_;
    bool recording_ = false;
    KeyCapture recorder_;
    QVBoxLayout* rowsBox_;
    std::vector<Row> rows_;
    QPushButton* record_;
    QPushButton* addKey_;
    QPushButton* addText_;
    QLabel* hint_;
};

} // namespace corvane
