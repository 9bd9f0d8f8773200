/*
 * Shows the receiver's pairing code beside a caption and keeps it current. The label holds no
 * state of its own: each refresh() reads the code from the receiver again, and pairingChanged only
 * asks the FrameRefresh for such a pass. The receiver is held by reference, so it has to outlive
 * the row.
 */
#include "gui/settings/PairingCodeRow.h"

#include "core/Receiver.h"
#include "gui/common/FrameRefresh.h"
#include "gui/common/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>

namespace corvane {

PairingCodeRow::PairingCodeRow(const Receiver& receiver, QWidget* parent) : QWidget(parent), receiver_(receiver)
{
    setToolTip(kHelp);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QLabel* caption = textStyle::label(kCaption, textStyle::caption(font()));
    textStyle::makeSecondary(*caption);
    row->addWidget(caption, 0, Qt::AlignVCenter);

    QFont digits = textStyle::scaled(font(), 1.25, true);
    digits.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    digits.setStyleHint(QFont::SansSerif);
    code_ = textStyle::label(QString(), digits);
    code_->setObjectName(QStringLiteral("pairingCode"));
    // Selectable, so it can be copied.
    code_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    code_->setAccessibleName(kCaption);
    row->addWidget(code_, 0, Qt::AlignVCenter);

    auto* pairingRefresh = new FrameRefresh(*this, [this] { refresh(); });
    connect(&receiver_, &Receiver::pairingChanged, pairingRefresh, &FrameRefresh::request);
    // The signal tells only of later changes; without this first call the label would stay empty
    // until one came.
    refresh();
}

void PairingCodeRow::refresh()
{
    code_->setText(QString::fromStdString(receiver_.pairingCode()));
}

} // namespace corvane
