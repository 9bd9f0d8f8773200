#include "gui/toolbox/PaletteView.h"

#include "editor/DragPayload.h"
#include "editor/SettingsModel.h"
#include "gui/toolbox/ToolEditorSheet.h"
#include "support/PaletteFixture.h"
#include "toolbox/PaletteRules.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QMimeData>
#include <QScrollBar>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>

using namespace corvane;
using corvane::test::PaletteFixture;

namespace {

QAction* menuItem(QMenu& menu, const QString& text)
{
    for (QAction* a : menu.actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

TEST(PaletteView, ASearchOpensEveryShownGroupAndCollapsesMadeMeanwhileCountAfterwards)
{
    PaletteFixture f;
    PaletteView& v = f.make();
    v.show();
    EXPECT_TRUE(v.isExpanded("ツールボックス"));
    EXPECT_TRUE(v.isExpanded("PC の基本"));
    EXPECT_FALSE(v.isExpanded("OBS"));
    EXPECT_FALSE(v.isExpanded(PaletteRules::kAppsTitle));

    v.searchField()->setText("o");
    const auto shown = v.shownGroups();
    ASSERT_GT(shown.size(), 3u);
    for (const auto& title : shown)
        EXPECT_TRUE(v.isExpanded(title)) << title;

    // A click on a header while searching closes it in what is open, and the group stays open
    // for now.
    v.activate(v.groupIndex("ツールボックス"));
    EXPECT_TRUE(v.isExpanded("ツールボックス"));
    EXPECT_EQ(v.open().count("ツールボックス"), 0u);

    // Blanks are no search: the groups stand as the clicks left them.
    v.searchField()->setText(" \t");
    EXPECT_FALSE(v.isExpanded("ツールボックス"));
    EXPECT_FALSE(v.isExpanded("OBS"));
    EXPECT_TRUE(v.isExpanded("PC の基本"));
    v.searchField()->clear();
    EXPECT_FALSE(v.isExpanded("ツールボックス"));

    // Without a search a header click toggles as usual.
    v.activate(v.groupIndex("ツールボックス"));
    EXPECT_TRUE(v.isExpanded("ツールボックス"));
    EXPECT_EQ(v.open().count("ツールボックス"), 1u);
}

TEST(PaletteView, MyToolsOnlyWithToolsAndBadgesAndMenus)
{
    PaletteFixture f;
    PaletteView& v = f.make();
    v.show();
    EXPECT_EQ(v.shownGroups().front(), "ツールボックス");

    f.custom.append({"T1", "マイツール", f.button("挨拶"), std::nullopt});
    ASSERT_EQ(v.shownGroups().front(), "マイツール");
    const QModelIndex header = v.groupIndex("マイツール");
    EXPECT_EQ(header.data(Qt::ToolTipRole).toString(), PaletteView::kHeaderBadgeTip);
    EXPECT_TRUE(v.isExpanded("マイツール"));

    // A plain row's "削除" hides it and the header offers the reset; the reset brings it back.
    const QModelIndex url = v.entryIndex("url");
    ASSERT_TRUE(url.isValid());
    EXPECT_FALSE(v.groupIndex("ツールボックス").data(Qt::ToolTipRole).isValid());
    std::unique_ptr<QMenu> rowMenu(v.contextMenu(url));
    ASSERT_TRUE(rowMenu);
    ASSERT_TRUE(menuItem(*rowMenu, "カスタマイズ…"));
    menuItem(*rowMenu, "削除")->trigger();
    EXPECT_FALSE(v.entryIndex("url").isValid());
    std::unique_ptr<QMenu> headerMenu(v.contextMenu(v.groupIndex("ツールボックス")));
    QAction* reset = menuItem(*headerMenu, "この分類を初期状態に戻す");
    ASSERT_TRUE(reset);
    EXPECT_TRUE(reset->isEnabled());
    reset->trigger();
    EXPECT_TRUE(v.entryIndex("url").isValid());
    std::unique_ptr<QMenu> cleanMenu(v.contextMenu(v.groupIndex("ツールボックス")));
    EXPECT_FALSE(menuItem(*cleanMenu, "この分類を初期状態に戻す")->isEnabled());

    // The applications' header has an empty menu; application rows have none.
    std::unique_ptr<QMenu> appsMenu(v.contextMenu(v.groupIndex(PaletteRules::kAppsTitle)));
    ASSERT_TRUE(appsMenu);
    EXPECT_TRUE(appsMenu->actions().isEmpty());
    EXPECT_FALSE(v.contextMenu(v.appIndex(QUrl::fromLocalFile("/usr/share/applications/firefox-esr.desktop"))));
}

TEST(PaletteView, AGroupWithEveryRowHiddenKeepsItsHeaderAndItsReset)
{
    PaletteFixture f;
    PaletteView& v = f.make();
    v.show();
    const std::string daw = "DAW（Mackie Control）";
    v.activate(v.groupIndex(daw));
    std::size_t rows = 0;
    // Every row deleted as a user does, one "削除" after the other.
    while (true) {
        ASSERT_TRUE(v.groupIndex(daw).isValid()) << "the header went with its rows";
        const QModelIndex first = v.list()->model()->index(0, 0, v.groupIndex(daw));
        if (!first.isValid())
            break;
        std::unique_ptr<QMenu> menu(v.contextMenu(first));
        ASSERT_TRUE(menu && menuItem(*menu, "削除"));
        menuItem(*menu, "削除")->trigger();
        ASSERT_LT(++rows, 100u);
    }
    EXPECT_GT(rows, 3u);
    std::unique_ptr<QMenu> headerMenu(v.contextMenu(v.groupIndex(daw)));
    QAction* reset = menuItem(*headerMenu, "この分類を初期状態に戻す");
    ASSERT_TRUE(reset);
    ASSERT_TRUE(reset->isEnabled());
    reset->trigger();
    EXPECT_EQ(std::size_t(v.list()->model()->rowCount(v.groupIndex(daw))), rows);
}

TEST(PaletteView, AHeaderCutShortShowsItsWholeTitleAsTooltip)
{
    PaletteFixture f;
    auto tipOver = [&](PaletteView& v, const std::string& title) {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        const QRect r = v.list()->visualRect(v.groupIndex(title));
        EXPECT_TRUE(r.isValid()) << title;
        QWidget* viewport = v.list()->viewport();
        QHelpEvent help(QEvent::ToolTip, r.center(), viewport->mapToGlobal(r.center()));
        QCoreApplication::sendEvent(viewport, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    {
        PaletteView& v = f.make(280);
        v.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
        EXPECT_EQ(tipOver(v, PaletteRules::kAppsTitle), QString::fromStdString(PaletteRules::kAppsTitle));
        EXPECT_EQ(tipOver(v, "OBS"), QString()); // a title that fits has no tooltip of its own
    }
    {
        PaletteView& v = f.make(700);
        v.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
        EXPECT_EQ(tipOver(v, PaletteRules::kAppsTitle), QString());
    }
    QToolTip::hideText();
}

TEST(PaletteView, RowsDragTheirIdAndTheDragEndClearsTheSpan)
{
    PaletteFixture f;
    PaletteView& v = f.make();
    v.show();
    f.custom.upsert(f.button("自分の URL"), "ツールボックス", std::string("url"));
    const std::string toolId = f.custom.tools().front().id;
    ASSERT_FALSE(v.entryIndex("url").isValid()); // the customised row stands in its place
    const QModelIndex row = v.entryIndex("custom:" + toolId);
    ASSERT_TRUE(row.isValid());

    std::unique_ptr<QMimeData> data(v.dragData(row));
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat(DragPayload::kMimeType));
    EXPECT_EQ(DragPayload::fromMimeData(*data), DragPayload::palette("custom:" + toolId));
    v.dragStarted(row);
    EXPECT_EQ(f.page.model->dragging(), "palette:custom:" + toolId);
    v.dragEnded(); // given up outside the grid
    EXPECT_FALSE(f.page.model->dragging());

    // An application row carries its file and no span.
    const QUrl file = QUrl::fromLocalFile("/usr/share/applications/firefox-esr.desktop");
    const QModelIndex app = v.appIndex(file);
    ASSERT_TRUE(app.isValid());
    std::unique_ptr<QMimeData> appData(v.dragData(app));
    ASSERT_TRUE(appData);
    EXPECT_EQ(appData->urls(), QList<QUrl>{file});
    f.page.model->setDragging("stale");
    v.dragStarted(app);
    EXPECT_FALSE(f.page.model->dragging());

    // Headers are not dragged.
    EXPECT_FALSE(v.dragData(v.groupIndex("ツールボックス")));
}

TEST(PaletteView, ApplicationsAreScannedWhenShownAgainOnlyWhileNoneWereFound)
{
    PaletteFixture f;
    const auto saved = f.apps.entries;
    f.apps.entries.clear();
    PaletteView& v = f.make();
    EXPECT_TRUE(v.apps().empty());
    v.show();
    EXPECT_TRUE(v.apps().empty());
    const auto groups = v.shownGroups();
    EXPECT_EQ(std::count(groups.begin(), groups.end(), PaletteRules::kAppsTitle), 0);
    v.hide();
    f.apps.entries = saved;
    v.show();
    ASSERT_EQ(v.apps().size(), 4u);
    v.hide();
    f.apps.add("/x/new.desktop", {"new", "New", "", ""});
    v.show();
    EXPECT_EQ(v.apps().size(), 4u); // found once: kept for the life of the view

    // Icons are resolved once per icon name and kept.
    f.apps.iconSizes.clear();
    const QPixmap first = v.appIcon("obs");
    EXPECT_FALSE(first.isNull());
    v.appIcon("obs");
    EXPECT_EQ(f.apps.iconSizes.size(), 1u);
    EXPECT_TRUE(v.appIcon("").isNull());
    // A catalogue header takes its first application's icon.
    for (const auto& g : v.groups()) {
        if (g.bundleId && *g.bundleId == "com.obsproject.Studio") {
            EXPECT_FALSE(v.headerIcon(g).isNull());
        }
    }
}

TEST(PaletteView, TooltipsClicksAndTheCatalogueScene)
{
    PaletteFixture f;
    PaletteView& v = f.make();
    v.show();
    // The help text, else the title; a shortcut's empty help stays empty.
    EXPECT_EQ(v.entryIndex("preVol").data(Qt::ToolTipRole).toString().left(4), QStringLiteral("押すと、"));
    EXPECT_EQ(v.entryIndex("mute").data(Qt::ToolTipRole).toString(), QStringLiteral("消音"));
    for (const auto& g : v.groups())
        for (const auto& e : g.entries)
            if (e.help && e.help->empty()) {
                v.searchField()->setText(QString::fromStdString(e.title));
                const QModelIndex i = v.entryIndex(e.id);
                ASSERT_TRUE(i.isValid());
                EXPECT_TRUE(i.data(Qt::ToolTipRole).toString().isEmpty());
            }
    v.searchField()->clear();

    // A click opens the editor with the row and its group's key; closing it clears that.
    v.activate(v.entryIndex("mute"));
    ASSERT_TRUE(v.editing());
    EXPECT_EQ(v.editing()->entry.id, "mute");
    EXPECT_EQ(v.editing()->section, "Mac の基本");
    ASSERT_TRUE(v.sheet());
    EXPECT_EQ(v.sheet()->control().title, "消音");
    v.sheet()->reject();
    EXPECT_FALSE(v.editing());

    // The catalogue's link row makes a scene of its favourites and selects it.
    const auto& library = ShortcutCatalog::shared().libraries().front();
    const std::string title = "ショートカット：" + library.app.name.ja;
    const std::size_t before = f.page.model->draft().profiles.size();
    v.activate(v.makeSceneIndex(title));
    ASSERT_EQ(f.page.model->draft().profiles.size(), before + 1);
    EXPECT_EQ(f.page.model->profileId(), f.page.model->draft().profiles.back().id);
    // An application row's click does nothing.
    v.activate(v.appIndex(QUrl::fromLocalFile("/usr/share/applications/firefox-esr.desktop")));
    EXPECT_FALSE(v.editing());
}

TEST(PaletteView, AChangeOfTheStoreKeepsTheListWhereItWas)
{
    PaletteFixture f;
    PaletteView& v = f.make(280, 300);
    v.show();
    v.list()->verticalScrollBar()->setValue(200);
    ASSERT_EQ(v.list()->verticalScrollBar()->value(), 200);
    f.custom.hide("volUp");
    EXPECT_EQ(v.list()->verticalScrollBar()->value(), 200);
}

// The user's tools could not be written: every road that writes them says so, once each.
TEST(PaletteView, ToolsThatCannotBeStoredGiveANoticeAndAnActivityLine)
{
    PaletteFixture f;
    PaletteView& v = f.make();
    v.show();
    f.defaults.failWrites = true;
    auto failures = [&f] {
        const auto lines = f.page.h.logLines();
        return std::count(lines.begin(), lines.end(), PaletteRules::kToolsNotStored);
    };

    std::unique_ptr<QMenu> rowMenu(v.contextMenu(v.entryIndex("url")));
    menuItem(*rowMenu, "削除")->trigger();
    EXPECT_EQ(failures(), 1);
    EXPECT_EQ(f.page.model->notice(), PaletteRules::kToolsNotStored);

    std::unique_ptr<QMenu> headerMenu(v.contextMenu(v.groupIndex("ツールボックス")));
    menuItem(*headerMenu, "この分類を初期状態に戻す")->trigger();
    EXPECT_EQ(failures(), 2);

    // The tool editor's "保存" and "削除".
    v.activate(v.entryIndex("mute"));
    ASSERT_TRUE(v.sheet());
    QTest::mouseClick(v.sheet()->saveButton(), Qt::LeftButton);
    EXPECT_EQ(failures(), 3);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    v.activate(v.entryIndex("url"));
    ASSERT_TRUE(v.sheet());
    QTest::mouseClick(v.sheet()->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(failures(), 4);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A write that succeeds says nothing.
    f.defaults.failWrites = false;
    std::unique_ptr<QMenu> again(v.contextMenu(v.groupIndex("ツールボックス")));
    menuItem(*again, "この分類を初期状態に戻す")->trigger();
    EXPECT_EQ(failures(), 4);
}
