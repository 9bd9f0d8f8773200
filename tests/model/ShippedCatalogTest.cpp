// Checks on the catalogues that ship as resources. Decoding drops bad shortcuts without a word,
// so these tests are what notices a typo in a catalogue.

#include "model/LocalizedOrder.h"
#include "model/ShortcutCatalog.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <set>

using namespace corvane;

namespace {

Json readResource(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path);
    const QByteArray bytes = file.readAll();
    auto v = json::parse(std::string_view(bytes.constData(), bytes.size()));
    if (!v)
        throw std::runtime_error(path + " is not JSON");
    return *v;
}

const ShortcutLibrary* findLibrary(const std::string& appId)
{
    for (const auto& lib : ShortcutCatalog::shared().libraries())
        if (lib.app.id == appId)
            return &lib;
    return nullptr;
}

} // namespace

TEST(ShippedCatalogs, EveryCatalogueResourceLoadsWhole)
{
    std::set<std::string> catalogueIds;
    for (const auto& path : ShortcutCatalog::jsonFilesIn(":/")) {
        SCOPED_TRACE(path);
        Json doc = readResource(path);
        if (!doc.is_object() || !doc.contains("shortcuts")) {
            // Another kind of document, such as a starter configuration: never a catalogue.
            EXPECT_FALSE(doc.is_object() && doc.contains("app")) << "a catalogue without shortcuts";
            continue;
        }
        const std::string appId = json::requiredString(json::requiredMember(doc, "app"), "id");
        EXPECT_TRUE(catalogueIds.insert(appId).second) << "two catalogues for " << appId;
        const ShortcutLibrary* lib = findLibrary(appId);
        ASSERT_NE(lib, nullptr) << "catalogue not loaded";
        EXPECT_EQ(lib->shortcuts.size(), doc["shortcuts"].size()) << "shortcuts were dropped";
        ASSERT_TRUE(lib->sources.has_value()) << "sources were dropped";
        EXPECT_EQ(lib->sources->size(), doc["sources"].size());
    }
    EXPECT_GE(catalogueIds.size(), 8u);
    EXPECT_EQ(ShortcutCatalog::shared().libraries().size(), catalogueIds.size());
}

TEST(ShippedCatalogs, AreSortedByJapaneseName)
{
    const auto& libs = ShortcutCatalog::shared().libraries();
    const LocalizedOrder order;
    for (std::size_t i = 1; i < libs.size(); ++i) {
        EXPECT_LE(order.compare(libs[i - 1].app.name.ja, libs[i].app.name.ja), 0)
            << libs[i - 1].app.name.ja << " before " << libs[i].app.name.ja;
    }
}

TEST(ShippedCatalogs, EveryShortcutResolvesAndCitesItsSource)
{
    for (const auto& lib : ShortcutCatalog::shared().libraries()) {
        SCOPED_TRACE(lib.app.id);
        // The catalogue id is the application's desktop-entry id, so a scene made from it
        // switches with that application.
        ASSERT_TRUE(lib.app.bundleIds.has_value());
        EXPECT_NE(std::find(lib.app.bundleIds->begin(), lib.app.bundleIds->end(), lib.app.id),
                  lib.app.bundleIds->end());
        ASSERT_TRUE(lib.sources.has_value());
        std::set<std::string> sourceIds;
        for (const auto& source : *lib.sources) {
            EXPECT_TRUE(sourceIds.insert(source.id).second) << source.id;
            EXPECT_EQ(source.url.rfind("https://", 0), 0u) << source.url;
        }

        std::set<std::string> itemIds;
        std::size_t marked = 0;
        for (const auto& item : lib.shortcuts) {
            SCOPED_TRACE(item.id);
            EXPECT_TRUE(itemIds.insert(item.id).second) << "duplicate id";
            EXPECT_FALSE(item.title.ja.empty() || item.title.en.empty());
            EXPECT_TRUE(item.group.has_value());
            ASSERT_FALSE(item.keys.empty());
            for (const auto& key : item.keys) {
                auto stroke = key.resolved();
                ASSERT_TRUE(stroke.has_value()) << "key " << key.key << " does not resolve";
                // Super belongs to the desktop on Linux; application shortcuts use Ctrl.
                EXPECT_EQ(std::count(stroke->modifiers.begin(), stroke->modifiers.end(), PadModifier::command), 0);
            }
            EXPECT_TRUE(item.action().has_value());
            EXPECT_TRUE(lib.sourceURL(item).has_value()) << "no cited source";
            if (item.preset.value_or(false))
                ++marked;

            auto control = ShortcutCatalog::shared().controlForRef("lib:" + lib.app.id + "/" + item.id);
            ASSERT_TRUE(control.has_value());
            EXPECT_EQ(control->libraryRef, item.id);
            EXPECT_EQ(control->title, item.title.ja);
        }
        EXPECT_GT(marked, 0u);
        EXPECT_LE(marked, 15u);
    }
}

TEST(ShippedCatalogs, SceneFromEachCatalogueDecodesAsAConfiguration)
{
    for (const auto& lib : ShortcutCatalog::shared().libraries()) {
        SCOPED_TRACE(lib.app.id);
        PadConfig config;
        config.revision = 1;
        config.profiles.push_back(ShortcutCatalog::makeProfile(lib, 15));
        const auto& profile = config.profiles[0];
        EXPECT_EQ(profile.name, lib.app.name.ja);
        EXPECT_EQ(profile.apps, *lib.app.bundleIds);
        EXPECT_EQ(profile.pages.at(0).controls.size(), lib.presets(15).size());

        const std::string text = json::dumpCompact(config.encode());
        auto decoded = json::decodeText<PadConfig>(text);
        ASSERT_TRUE(decoded.has_value()) << text;
        EXPECT_EQ(*decoded, config);
    }
}
