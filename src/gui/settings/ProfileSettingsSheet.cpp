/*
 * Edits one scene through the editor model and shows what the model's draft then holds. Input goes
 * from a field or button to a model call, and draftChanged leads back to refresh(), which looks
 * the scene up by its id and brings the widgets in line without setting off new edits. The
 * application rows are rebuilt as a whole when their list changes. The close button, Escape and
 * the loss of the scene all end in finish(), which runs the close action at most once.
 */
#include "gui/settings/ProfileSettingsSheet.h"

#include "editor/SettingsModel.h"
#include "gui/common/Chooser.h"
#include "gui/common/SettingsSymbols.h"
#include "gui/common/TextStyles.h"
#include "platform/Applications.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

namespace {

// The result points into `config`, so use it before the profile list changes; null when no profile
// has the id.
const PadConfig::Profile* findProfile(const PadConfig& config, const std::string& id)
{
    for (const auto& p : config.profiles)
        if (p.id == id)
            return &p;
    return nullptr;
}

// Works in device pixels: size 16 at a ratio of 2 asks for a 32 pixel PNG, scales it to fit 32 x
// 32 and marks it with the ratio, so it is drawn 16 wide and stays sharp. A missing or undecodable
// icon gives a null pixmap, and the row then goes without a picture.
QPixmap appIcon(const Applications& applications, const ApplicationInfo& info, int size, qreal dpr)
{
    if (info.icon.empty())
        return {};
    const auto png = applications.iconPNG(info.icon, static_cast<int>(size * dpr));
    QImage image;
    if (png.empty() || !image.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"))
        return {};
    QPixmap pixmap = QPixmap::fromImage(
        image.scaled(QSize(size, size) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

} // namespace

ProfileSettingsSheet::ProfileSettingsSheet(SettingsModel& model, const Applications* applications,
                                           std::string profileId, std::function<void()> close, QWidget* parent)
    : QDialog(parent), model_(model), applications_(applications), profileId_(std::move(profileId)),
      closeAction_(std::move(close))
{
    setWindowTitle(kTitle);
    setFixedWidth(kWidth);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(14);
    // Keeps the sheet at its layout's size hint, so it grows and shrinks as application rows come
    // and go.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    stack->addWidget(textStyle::label(kTitle, textStyle::headline(font())));

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(12);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    name_ = new QLineEdit;
    name_->setAccessibleName(kName);
    form->addRow(kName, name_);

    auto* apps = new QWidget;
    auto* appsColumn = new QVBoxLayout(apps);
    appsColumn->setContentsMargins(0, 0, 0, 0);
    appsColumn->setSpacing(6);
    appsBox_ = new QWidget;
    appsLayout_ = new QVBoxLayout(appsBox_);
    appsLayout_->setContentsMargins(0, 0, 0, 0);
    appsLayout_->setSpacing(6);
    appsColumn->addWidget(appsBox_);
    addApp_ = new QPushButton(kAddApp);
    // Push buttons in a dialog are auto-default, so Return would press this one while it has the
    // focus; Return is kept for the close button.
    addApp_->setAutoDefault(false);
    addApp_->setAccessibleName(kAddApp);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(addApp_);
    addRow->addStretch(1);
    appsColumn->addLayout(addRow);
    QLabel* note = textStyle::label(kAppsNote, textStyle::caption(font()));
    note->setWordWrap(true);
    textStyle::makeSecondary(*note);
    appsColumn->addWidget(note);
    auto* appsLabel = new QLabel(kApps);
    appsLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    appsLabel->setContentsMargins(0, 4, 0, 0);
    form->addRow(appsLabel, apps);

    default_ = new QCheckBox(kDefault);
    default_->setAccessibleName(kDefault);
    form->addRow(QString(), default_);
    autoSwitch_ = new QCheckBox(kAutoSwitch);
    autoSwitch_->setAccessibleName(kAutoSwitch);
    form->addRow(QString(), autoSwitch_);
    stack->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    close_ = new QPushButton(kClose);
    close_->setDefault(true);
    close_->setAutoDefault(true);
    close_->setAccessibleName(kClose);
    buttons->addWidget(close_);
    stack->addLayout(buttons);

    // textEdited comes from the user's typing, not from setText, so the name written by refresh()
    // is not sent back as a rename.
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.renameProfile(profileId_, text.toStdString()); });
    connect(addApp_, &QPushButton::clicked, this, &ProfileSettingsSheet::chooseAndAddApp);
    // toggled fires for setChecked as well, hence the blockers here and in refresh(): setting the
    // box back to on unblocked would run this handler again and set the default once more.
    connect(default_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            model_.setDefaultProfile(profileId_);
        } else {
            // It goes off only when another scene becomes the default.
            const QSignalBlocker blocker(default_);
            default_->setChecked(true);
        }
    });
    connect(autoSwitch_, &QCheckBox::toggled, this, [this](bool on) { model_.setAutoSwitch(on); });
    connect(close_, &QPushButton::clicked, this, &ProfileSettingsSheet::finish);
    connect(&model_, &SettingsModel::draftChanged, this, &ProfileSettingsSheet::refresh);

    refresh();
}

void ProfileSettingsSheet::refresh()
{
    const PadConfig::Profile* profile = findProfile(model_.draft(), profileId_);
    if (!profile) {
        // The scene is gone: a sheet of nothing would have no way out. Closed on a later turn,
        // not from inside the change that removed it.
        if (!closing_)
            QTimer::singleShot(0, this, &ProfileSettingsSheet::finish);
        return;
    }
    const QString name = QString::fromStdString(profile->name);
    // Only when it differs, so typing (and an input method's composition) is not disturbed by
    // the reload after each save.
    if (name_->text() != name)
        name_->setText(name);
    // appsShown_ tells "never built" from "built with no applications": shownApps_ starts empty,
    // so a scene without applications would otherwise compare equal and its empty box would never
    // be hidden. Skipping equal lists also avoids asking for the installed applications at every
    // typed letter.
    if (!appsShown_ || profile->apps != shownApps_)
        rebuildAppRows(profile->apps);
    {
        const QSignalBlocker blocker(default_);
        default_->setChecked(model_.draft().defaultProfileId == profileId_);
    }
    {
        const QSignalBlocker blocker(autoSwitch_);
        autoSwitch_->setChecked(model_.draft().autoSwitch);
    }
}

void ProfileSettingsSheet::rebuildAppRows(const std::vector<std::string>& apps)
{
    appsShown_ = true;
    shownApps_ = apps;
    // Cleared before the widgets go, so that removeButton() can't return a button about to be
    // deleted.
    rows_.clear();
    removeButtons_.clear();
    while (QLayoutItem* item = appsLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The rebuild can be running inside the click of one of these very buttons, so
            // deletion waits for the event loop. Until then the row is still a child of the box,
            // and has to be hidden to not show among the new ones.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands over the layout item, and deleting that leaves its widget alone.
        delete item;
    }
    appsBox_->setVisible(!apps.empty());
    if (apps.empty())
        return;

    std::vector<ApplicationInfo> installed;
    if (applications_)
        installed = applications_->installed();
    const qreal dpr = devicePixelRatioF();
    for (const std::string& id : apps) {
        // An id with no installed match keeps the id as its name and gets no icon, so it can still
        // be seen and removed. A match also proves that applications_ is set, since the list is
        // empty without it.
        auto found = std::find_if(installed.begin(), installed.end(), [&](const ApplicationInfo& a) { return a.id == id; });
        AppRow row{id, QString::fromStdString(id), false};
        QPixmap icon;
        if (found != installed.end()) {
            if (!found->name.empty())
                row.name = QString::fromStdString(found->name);
            icon = appIcon(*applications_, *found, kAppIconSize, dpr);
            row.hasIcon = !icon.isNull();
        }

        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        if (row.hasIcon) {
            auto* picture = new QLabel;
            picture->setFixedSize(kAppIconSize, kAppIconSize);
            picture->setAlignment(Qt::AlignCenter);
            picture->setPixmap(icon);
            layout->addWidget(picture);
        }
        QLabel* label = textStyle::label(row.name, font());
        label->setToolTip(QString::fromStdString(id));
        layout->addWidget(label);
        auto* remove = new QPushButton;
        remove->setFlat(true);
        remove->setAutoDefault(false);
        remove->setIcon(settingsSymbolIcon("xmark.circle.fill", 14, secondaryTextColor(), secondaryTextColor()));
        remove->setIconSize(QSize(14, 14));
        remove->setFixedSize(22, 22);
        remove->setAccessibleName(QStringLiteral("%1 を外す").arg(row.name));
        remove->setToolTip(remove->accessibleName());
        // The id is captured by value because the list it comes from may be gone by the time of
        // the click. removeProfileApp takes no scene, so the model is pointed at this one first.
        connect(remove, &QPushButton::clicked, this, [this, id] {
            model_.setProfileId(profileId_);
            model_.removeProfileApp(id);
        });
        layout->addWidget(remove);
        layout->addStretch(1);
        appsLayout_->addWidget(line);
        rows_.push_back(row);
        removeButtons_.emplace_back(id, remove);
    }
}

// The button is good until the next rebuild of the rows.
QPushButton* ProfileSettingsSheet::removeButton(const std::string& appId) const
{
    for (const auto& [id, button] : removeButtons_)
        if (id == appId)
            return button;
    return nullptr;
}

void ProfileSettingsSheet::chooseAndAddApp()
{
    const auto url = Chooser::current().chooseApp(this);
    if (!url || !url->isLocalFile() || !applications_)
        return;
    // A picked file that yields no application, or one with an empty id, adds nothing: the id is
    // what the scene stores.
    const auto app = applications_->applicationAt(url->toLocalFile().toStdString());
    if (!app || app->id.empty())
        return;
    model_.setProfileId(profileId_);
    model_.addProfileApp(app->id);
}

// QDialog calls this for Escape and for the window's close button; without the override those
// would skip the close action.
void ProfileSettingsSheet::reject()
{
    finish();
}

void ProfileSettingsSheet::finish()
{
    if (!closing_) {
        closing_ = true;
        if (closeAction_) {
            // The close action may delete the sheet, after which no member can be touched. It may
            // also close the sheet and so come back here; closing_ is already set then, and the
            // inner call goes straight to QDialog::reject().
            QPointer<ProfileSettingsSheet> self(this);
            closeAction_();
            if (!self)
                return;
        }
    }
    // Calls the base version by name, as the override would lead back here.
    QDialog::reject();
}

} // namespace corvane
