#pragma once
// The pairing code inside the device picker: a caption and the four digits, which can be
// selected and copied. A new code shows at once.

#include <QWidget>

class QLabel;

namespace corvane {

class Receiver;

class PairingCodeRow : public QWidget {
    Q_OBJECT
public:
    static inline const QString kCaption = QStringLiteral("ペアリングの番号");
    static inline const QString kHelp = QStringLiteral(
        "初めてつなぐ iPhone/iPad に、この 4 けたを入れます。メニューバーと、Dock のアイコンの右クリックでも見られます");

    explicit PairingCodeRow(const Receiver& receiver, QWidget* parent = nullptr);

    QLabel* code() const { return code_; }

private:
    void refresh();

    const Receiver& receiver_;
    QLabel* code_ = nullptr;
};

} // namespace corvane
