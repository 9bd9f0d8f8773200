/*
 * Shows the names of devices waiting to be paired beside the receiver's pairing code, and hides
 * itself when none waits. The receiver's two signals lead through a FrameRefresh to refresh(),
 * which reads the receiver anew each time. The constructor and a change of parent call refresh()
 * directly, the latter because a banner that is still a window of its own is not shown.
 */
#include "gui/settings/PairingBanner.h"

#include "core/ActivityLog.h"
#include "core/Receiver.h"
#include "gui/common/ElidingLabel.h"
#include "gui/common/FrameRefresh.h"
#include "gui/common/SettingsSymbols.h"
#include "gui/common/TextStyles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace corvane {

namespace {

constexpr int kSymbolSize = 30;
constexpr int kCodePixels = 40;

} // namespace

// Two waiting names A and B come out as 「A、B」 followed by the rest of the sentence, each name
// passed through withoutControls() first. An empty list would give empty brackets, so refresh()
// uses an empty title then.
QString PairingBanner::waitingText(const std::vector<std::string>& names)
{
    QStringList shown;
    for (const auto& name : names)
        shown << QString::fromStdString(ActivityLog::withoutControls(name));
    return QStringLiteral("「") + shown.join(QStringLiteral("、")) + QStringLiteral("」がつなごうとしています");
}

PairingBanner::PairingBanner(const Receiver& receiver, QWidget* parent) : QWidget(parent), receiver_(receiver)
{
    setObjectName(QStringLiteral("pairingBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(16);

    symbol_ = new QLabel;
    symbol_->setFixedSize(kSymbolSize, kSymbolSize);
    row->addWidget(symbol_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Takes the room it is given and no more: a long name is cut, never widens the window.
    titleLabel_ = new ElidingLabel;
    titleLabel_->setFont(textStyle::headline(font()));
    texts->addWidget(titleLabel_);
    QLabel* instruction = textStyle::label(kInstruction, textStyle::callout(font()));
    // Ignored keeps the sentence's length out of the layout's minimum width, so it cannot widen
    // the window either.
    instruction->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    textStyle::makeSecondary(*instruction);
    texts->addWidget(instruction);
    row->addLayout(texts, 1);

    QFont digits = font();
    digits.setPixelSize(kCodePixels);
    digits.setBold(true);
    digits.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    code_ = textStyle::label(QString(), digits);
    code_->setObjectName(QStringLiteral("bannerCode"));
    code_->setTextInteractionFlags(Qt::NoTextInteraction);
    row->addWidget(code_, 0, Qt::AlignVCenter);

    drawSymbol();
    // Follows the window's frames (and its showing), not each change of the pads.
    auto* padsRefresh = new FrameRefresh(*this, [this] { refresh(); });
    connect(&receiver_, &Receiver::padsChanged, padsRefresh, &FrameRefresh::request);
    connect(&receiver_, &Receiver::pairingChanged, padsRefresh, &FrameRefresh::request);
    refresh();
}

void PairingBanner::refresh()
{
    const auto& waiting = receiver_.waitingForPairing();
    // Made before it is put in its place: shown on its own it would open as a window.
    if (waiting.empty())
        hide();
    else if (!isWindow())
        show();
    QString title = waiting.empty() ? QString() : waitingText(waiting);
    // Set before the early return below: the code can change while the same names wait.
    code_->setText(QString::fromStdString(receiver_.pairingCode()));
    if (title == title_)
        return; // cut to fit already
    title_ = std::move(title);
    titleLabel_->setFullText(title_);
}

void PairingBanner::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The pixmap has the text colour painted in, so a new palette needs a new one. A parent change
    // can turn the banner from a window into a child, which refresh() may then show; code_ is
    // checked because refresh() needs the finished labels.
    if (event->type() == QEvent::PaletteChange)
        drawSymbol();
    else if (event->type() == QEvent::ParentChange && code_ != nullptr)
        refresh();
}

void PairingBanner::drawSymbol()
{
    symbol_->setPixmap(settingsSymbol("iphone.radiowaves.left.and.right", kSymbolSize, palette().color(QPalette::WindowText)));
}

void PairingBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor tint = accentColor();
    tint.setAlphaF(0.25);
    p.fillRect(rect(), tint);
}

} // namespace corvane
