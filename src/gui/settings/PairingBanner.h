#pragma once
// Across the top of the settings window while pads wait for the pairing code: who is waiting,
// what to do, and the code in large digits. Hidden while no pad waits. The names are the pads'
// own, shown as plain text without control characters and cut to the room the line has.

#include <QWidget>

class QLabel;

namespace corvane {

class ElidingLabel;
class Receiver;

class PairingBanner : public QWidget {
    Q_OBJECT
public:
    static inline const QString kInstruction = QStringLiteral("iPhone/iPad に、右の 4 けたの番号を入れてください");

    // "「A、B」がつなごうとしています"
    static QString waitingText(const std::vector<std::string>& names);

    explicit PairingBanner(const Receiver& receiver, QWidget* parent = nullptr);

    // The whole line, before it is cut to fit.
    QString title() const { return title_; }
    ElidingLabel* titleLabel() const { return titleLabel_; }
    QLabel* code() const { return code_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void drawSymbol();

    const Receiver& receiver_;
    QString title_;
    QLabel* symbol_ = nullptr;
    ElidingLabel* titleLabel_ = nullptr;
    QLabel* code_ = nullptr;
};

} // namespace corvane
