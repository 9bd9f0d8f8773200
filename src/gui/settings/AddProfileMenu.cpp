#include "gui/settings/AddProfileMenu.h"

#include "editor/SettingsModel.h"
#include "gui/common/SettingsSymbols.h"
#include "model/ShortcutCatalog.h"
#include "toolbox/Palette.h"

#include <QMenu>

namespace corvane {

namespace {
constexpr int kSymbolSize = 16;
}

AddProfileMenu::AddProfileMenu(SettingsModel& model, const ShortcutCatalog* catalog, QWidget* parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setIcon(settingsSymbolIcon("plus", kSymbolSize, QColor(0xEC, 0xEC, 0xEE), QColor(0x6E, 0x6E, 0x73)));
    setIconSize(QSize(kSymbolSize, kSymbolSize));
    setToolTip(kHelp);
    setAccessibleName(kHelp);
    setFocusPolicy(Qt::TabFocus);

    // Opened by hand rather than set as the button's menu, which would draw an indicator.
    menu_ = new QMenu(this);
    menu_->addAction(kEmpty, this, [&model] { model.newProfile(); });
    menu_->addAction(kMixer, this, [&model] { model.addProfile(Palette::dawMixerProfile()); });
    QMenu* catalogs = menu_->addMenu(kFromCatalog);
    const ShortcutCatalog& offered = catalog ? *catalog : ShortcutCatalog::shared();
    for (std::size_t i = 0; i < offered.libraries().size(); ++i) {
        const auto& library = offered.libraries()[i];
        QString name = QString::fromStdString(library.app.name.ja);
        name.replace(QLatin1Char('&'), QLatin1String("&&")); // not a shortcut mark
        catalogs->addAction(name, this, [&model, &offered, i] {
            model.addProfile(ShortcutCatalog::makeProfile(offered.libraries()[i], kCatalogLimit));
        });
    }
    catalogs->setEnabled(!offered.libraries().empty());
    // Menus are windows of their own: they take the window's (dark) colours when they open.
    connect(menu_, &QMenu::aboutToShow, this, [this, catalogs] {
        menu_->setPalette(window()->palette());
        catalogs->setPalette(window()->palette());
    });
    connect(this, &QToolButton::clicked, this, &AddProfileMenu::popUp);
}

void AddProfileMenu::popUp()
{
    menu_->popup(mapToGlobal(QPoint(0, height())));
}

} // namespace corvane
