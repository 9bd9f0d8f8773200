#pragma once
// The settings window's footer: one advert at a time (a "PR" mark, its symbol, its text and an
// arrow), the next one every 12 seconds while it is on screen; a click opens the advert's address in the browser. It
// asks the store for a fresh feed each time it comes on screen.

#include "editor/AdBannerStore.h"

#include <QPixmap>
#include <QWidget>

#include <cstdint>
#include <vector>

class QPainter;
class QTimer;

namespace corvane {

class Workspace;

class AdBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRotationMs = 12'000;
    static constexpr int kHeight = 28;

    // `workspace` opens the addresses (none: a click does nothing).
    AdBanner(AdBannerStore& store, Workspace* workspace, QWidget* parent = nullptr);

    // Only grows; the advert shown is the one at index modulo the number of adverts.
    std::uint64_t index() const { return index_; }
    void setIndex(std::uint64_t index);
    void advance() { setIndex(index_ + 1); }
    std::size_t shownPosition() const;
    // Opens the shown advert's address when it is a web address.
    void openItem();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void shown();
    void drawAdvert(QPainter& painter, const AdBannerStore::Item& item) const;

    AdBannerStore& store_;
    Workspace* workspace_;
    std::uint64_t index_ = 0;
    QTimer* timer_ = nullptr;
    // One picture per advert of a short list at the banner's size; empty until the next paint after
    // a change.
    std::vector<QPixmap> pictures_;
};

} // namespace corvane
