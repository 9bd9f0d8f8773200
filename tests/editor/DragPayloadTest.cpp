/*
 * Checks that a drag payload, standing for a palette entry, a control or an app file, survives
 * being written out and read back, and that other input gives nullopt. Payloads go out through
 * urlText() or toMimeData() and must compare equal after fromUrlText() or fromMimeData(). The last
 * test fixes which kind of data is believed when a drag carries several.
 */
#include "editor/DragPayload.h"

#include <QMimeData>
#include <gtest/gtest.h>

#include <memory>

namespace corvane {
namespace {

TEST(DragPayload, AnyIdSurvivesTheRoundTrip)
{
    // These ids hold characters that have a meaning inside a query, such as &, =, ?, # and %, so
    // an id written unescaped would come back cut short or changed.
    const std::vector<std::string> ids{"mute", "obsScene:Main & Cam = 2 / 日本語", "lib:com.example.app/copy",
                                       "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9", "", "a?b#c%20d+e"};
    for (const auto& id : ids)
        for (auto payload : {DragPayload::palette(id), DragPayload::control(id)}) {
            EXPECT_EQ(DragPayload::fromUrlText(payload.urlText()), payload) << id;
            std::unique_ptr<QMimeData> data(payload.toMimeData());
            EXPECT_EQ(DragPayload::fromMimeData(*data), payload) << id;
        }
    EXPECT_EQ(DragPayload::url("palette", "mute"), "corvane://palette?id=mute");
}

TEST(DragPayload, DecodingTable)
{
    struct Case {
        const char* url;
        std::optional<DragPayload> expected;
    };
    // Scheme and host are matched with their case, and the first id counts: x=1&id=A&id=B gives A.
    // A file URL becomes an app payload whatever it names, here even a PDF and a folder.
    const std::vector<Case> cases{
        {"corvane://control?x=1&id=A&id=B", DragPayload::control("A")},
        {"corvane://palette?id=", DragPayload::palette("")},
        {"corvane://palette?id", std::nullopt},
        {"corvane://palette", std::nullopt},
        {"corvane://palette?name=x", std::nullopt},
        {"corvane://tile?id=A", std::nullopt},
        {"CORVANE://palette?id=A", std::nullopt},
        {"corvane://PALETTE?id=A", std::nullopt},
        {"corvane:palette?id=A", std::nullopt},
        {"corvane://?id=A", std::nullopt},
        {"corvane://palette?id=a%26b%3Dc%20d", DragPayload::palette("a&b=c d")},
        {"corvane://palette?id=x#frag", DragPayload::palette("x")},
        {"https://example.com/?id=A", std::nullopt},
        {"palette?id=A", std::nullopt},
        {"", std::nullopt},
        {"file:///usr/share/applications/org.gnome.Calculator.desktop",
         DragPayload::app(QUrl("file:///usr/share/applications/org.gnome.Calculator.desktop"))},
        {"file:///home/u/Documents/report.pdf", DragPayload::app(QUrl("file:///home/u/Documents/report.pdf"))},
        {"file:///home/u/", DragPayload::app(QUrl("file:///home/u/"))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DragPayload::fromUrlText(QString::fromUtf8(c.url)), c.expected) << c.url;
}

TEST(DragPayload, DragDataPrefersItsOwnTypeOverFiles)
{
    QMimeData files;
    // Of two dragged files the first becomes the payload and the second is dropped.
    files.setUrls({QUrl::fromLocalFile("/usr/share/applications/a.desktop"), QUrl::fromLocalFile("/tmp/b")});
    EXPECT_EQ(DragPayload::fromMimeData(files), DragPayload::app(QUrl::fromLocalFile("/usr/share/applications/a.desktop")));

    QMimeData both;
    both.setUrls({QUrl::fromLocalFile("/tmp/b")});
    both.setData(DragPayload::kMimeType, "corvane://control?id=C7");
    EXPECT_EQ(DragPayload::fromMimeData(both), DragPayload::control("C7"));

    QMimeData web;
    web.setUrls({QUrl("https://example.com/")});
    EXPECT_EQ(DragPayload::fromMimeData(web), std::nullopt);
    QMimeData text;
    // Plain text is not decoded, even when it spells a valid payload URL.
    text.setText("corvane://control?id=C7");
    EXPECT_EQ(DragPayload::fromMimeData(text), std::nullopt);

    auto app = DragPayload::app(QUrl::fromLocalFile("/opt/x.desktop"));
    std::unique_ptr<QMimeData> data(app.toMimeData());
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile("/opt/x.desktop")});
    EXPECT_EQ(DragPayload::fromMimeData(*data), app);
}

} // namespace
} // namespace corvane
