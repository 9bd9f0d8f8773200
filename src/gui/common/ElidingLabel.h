#pragma once
// One line of plain text that shows as much as its width holds and ends in "…" when cut; the
// whole text stays its tooltip and accessible name. It takes the width its layout gives it.

#include <QLabel>

#include <algorithm>

namespace corvane {

class ElidingLabel : public QLabel {
public:
    explicit ElidingLabel(QWidget* parent = nullptr) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    void setFullText(const QString& text)
    {
        full_ = text;
        setToolTip(text);
        setAccessibleName(text);
        apply();
    }
    const QString& fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        apply();
    }

private:
    void apply() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, contentsRect().width()))); }

    QString full_;
};

} // namespace corvane
