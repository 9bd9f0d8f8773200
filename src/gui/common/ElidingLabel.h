#pragma once
// One line of outside text (a pad's name) that shows as much as its width holds and ends in "…"
// when cut, between whole characters; the whole text is its tooltip then and always its accessible
// name. It takes the room it is given and never widens its window.

#include <QLabel>

namespace corvane {

class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget* parent = nullptr);

    // Shown as plain text.
    void setFullText(const QString& text);
    QString fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString full_;
};

} // namespace corvane
