/*
 * Keeps a row of numbered buttons in step with the pages of the model's selected profile. Changes
 * of the draft, profile or page lead to `rebuild`, which copies the page ids, fits the number of
 * buttons to them and refreshes each button. A click goes the other way: `choose` turns the
 * button's position into a page id and writes the selection to the model. `buttons_`, `pageIds_`
 * and `current_` share one index and have equal lengths once `rebuild` returns.
 */
#include "gui/canvas/PageBar.h"

#include "editor/SettingsModel.h"
#include "gui/common/DarkAppearance.h"
#include "gui/common/SettingsSymbols.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QTextDocument>
#include <QPushButton>
#include <QToolButton>

namespace corvane {

PageBar::PageBar(SettingsModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 8);
    row_->setSpacing(8);
    row_->addStretch(1);
    add_ = new QToolButton;
    add_->setFixedSize(22, 22);
    add_->setIcon(settingsSymbolIcon("plus", 14, QColor(0xEC, 0xEC, 0xEE), QColor(0x6E, 0x6E, 0x73)));
    add_->setIconSize(QSize(14, 14));
    add_->setToolTip(kAddHelp);
    add_->setAccessibleName(kAddHelp);
    row_->addWidget(add_);
    row_->addStretch(1);
    connect(add_, &QToolButton::clicked, this, [this] { model_.addPage(); });

    connect(&model_, &SettingsModel::draftChanged, this, &PageBar::rebuild);
    connect(&model_, &SettingsModel::profileIdChanged, this, &PageBar::rebuild);
    connect(&model_, &SettingsModel::pageIdChanged, this, &PageBar::rebuild);
    // The signals only report later changes, so the state the model already has is drawn here.
    rebuild();
}

void PageBar::rebuild()
{
    // Without a profile `pageIds_` stays empty, so the loops below remove every button and the add
    // button is hidden.
    const auto profile = model_.profileIndex();
    pageIds_.clear();
    if (profile)
        for (const auto& page : model_.draft().profiles[*profile].pages)
            pageIds_.push_back(page.id);
    // Buttons are kept and relabelled: the one being clicked is still in its click.
    while (buttons_.size() < pageIds_.size()) {
        // Captured by value as the button's lasting position: buttons are added and removed only
        // at the end, so an index never shifts. The page behind it may change, which is why
        // `choose` looks the id up at click time.
        const std::size_t index = buttons_.size();
        auto* button = new QPushButton;
        button->setFixedSize(26, 22);
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSizeF(this->font().pointSizeF());
        button->setFont(font);
        button->setFocusPolicy(Qt::TabFocus);
        connect(button, &QPushButton::clicked, this, [this, index] { choose(index); });
        // Item 0 is the leading stretch, hence the + 1. With two buttons present, the third goes
        // in at 3 and pushes the add button to 4.
        row_->insertWidget(int(index) + 1, button);
        buttons_.push_back(button);
    }
    while (buttons_.size() > pageIds_.size()) {
        QPushButton* button = buttons_.back();
        buttons_.pop_back();
        // Deletion waits for the event loop because this button's own click may have led here;
        // hiding takes it off the row at once.
        button->hide();
        button->deleteLater();
    }
    current_.assign(pageIds_.size(), false);
    const auto& pages = profile ? model_.draft().profiles[*profile].pages : std::vector<PadConfig::Page>{};
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        QPushButton* button = buttons_[i];
        button->setText(QString::number(qlonglong(i + 1)));
        const QString name = QString::fromStdString(pages[i].name);
        // Page names come from pads as well: shown as written, never as markup.
        button->setToolTip(name.isEmpty() ? QString() : Qt::convertFromPlainText(name, Qt::WhiteSpaceNormal));
        button->setAccessibleName(QStringLiteral("ページ %1").arg(i + 1));
        button->setAccessibleDescription(name);
        // The match is by id, so the tint follows a page that moves to another position.
        current_[i] = model_.pageId() == pageIds_[i];
        QPalette palette = button->palette();
        palette.setColor(QPalette::Button, current_[i] ? accentColor() : darkPalette().color(QPalette::Button));
        palette.setColor(QPalette::ButtonText, Qt::white);
        button->setPalette(palette);
        button->show();
    }
    add_->setVisible(profile.has_value());
}

void PageBar::choose(std::size_t index)
{
    if (index >= pageIds_.size())
        return;
    // Read before `setPageId` replaces it, since `pageChanged` needs the page that was left.
    const auto previous = model_.pageId();
    model_.setPageId(pageIds_[index]);
    model_.pageChanged(previous);
    model_.setControlId(std::nullopt);
}

std::vector<QPushButton*> PageBar::pageButtons() const { return buttons_; }

bool PageBar::isCurrent(std::size_t index) const { return index < current_.size() && current_[index]; }

} // namespace corvane
