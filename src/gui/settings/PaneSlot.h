#pragma once
// A place in the settings window that another view fills: empty (but of its size) until a view
// is put in, then that view fills it.

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace corvane {

class PaneSlot : public QWidget {
    Q_OBJECT
public:
    explicit PaneSlot(QWidget* parent = nullptr) : QWidget(parent)
    {
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(0);
    }

    // Puts `view` in (taking it over), replacing what was there.
    void setContent(QWidget* view)
    {
        if (content_ == view)
            return;
        delete content_.data();
        content_ = view;
        if (view)
            layout_->addWidget(view);
    }
    QWidget* content() const { return content_; }
    // Margins around the content.
    void setPadding(int left, int top, int right, int bottom) { layout_->setContentsMargins(left, top, right, bottom); }

private:
    QVBoxLayout* layout_ = nullptr;
    QPointer<QWidget> content_;
};

} // namespace corvane
