#pragma once
// A settings model over a receiver whose one scene has a page holding a control of every kind,
// for the tests and pictures of the selected control's panel.

#include "editor/SettingsModel.h"
#include "model/Json.h"
#include "support/FakeToolboxItems.h"
#include "support/ReceiverHarness.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <memory>

namespace corvane::test {

// A small picture as PNG bytes: a warm gradient with a dark disc.
inline std::vector<std::uint8_t> samplePNG(int w = 96, int h = 96)
{
    QImage image(w, h, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(0xFF, 0x9F, 0x0A));
    g.setColorAt(1, QColor(0xBF, 0x5A, 0xF2));
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(30, 30, 40));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(w * 0.3, h * 0.3, w * 0.4, h * 0.4));
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {png.begin(), png.end()};
}

// One page: "btn-new" (no action), "btn-key" (⌘C, symbol), "btn-image" (picture face), "toggle",
// "fader-vol" (system volume), "fader-steps" (step shortcuts), "knob-daw" (2×2, DAW strip 3),
// "dial", "folder" (one child "child"), "folder-empty" (no children) and "odd" (unknown kind).
inline PadConfig inspectorConfig()
{
    const char* text = R"({
      "schemaVersion": 1, "revision": 3, "autoSwitch": false,
      "profiles": [{"id": "p1", "name": "作業", "apps": [], "pages": [{"id": "g1", "name": "1",
        "controls": [
          {"id": "btn-new", "kind": "button", "title": "ボタン"},
          {"id": "btn-key", "kind": "button", "title": "コピー", "color": "#0A84FF",
           "icon": {"kind": "symbol", "value": "doc.on.doc"},
           "action": {"kind": "shortcut", "keys": {"keyCode": 8, "modifiers": ["command"]}}},
          {"id": "btn-image", "kind": "button", "title": "写真",
           "action": {"kind": "openURL", "url": "https://example.com"}},
          {"id": "toggle", "kind": "toggle", "title": "ミュート", "color": "#FF453A",
           "icon": {"kind": "symbol", "value": "mic.fill"},
           "action": {"kind": "shortcut", "keys": {"keyCode": 46, "modifiers": ["command", "shift"]}}},
          {"id": "fader-vol", "kind": "fader", "title": "音量", "statusKey": "system.volume",
           "target": {"kind": "systemVolume"}},
          {"id": "fader-steps", "kind": "fader", "title": "ズーム",
           "increase": {"kind": "shortcut", "keys": {"keyCode": 24, "modifiers": ["command"]}},
           "decrease": {"kind": "shortcut", "keys": {"keyCode": 27, "modifiers": ["command"]}}},
          {"id": "knob-daw", "kind": "knob", "title": "DAW 3", "statusKey": "mcu.fader.3",
           "style": "knob.comp-knurled-black",
           "target": {"kind": "mcuFader", "midi": {"channel": 3, "controller": 0}}},
          {"id": "dial", "kind": "dial", "title": "スクロール", "color": "#30B0C7",
           "increase": {"kind": "system", "mouse": "scrollDown"},
           "decrease": {"kind": "system", "mouse": "scrollUp"}},
          {"id": "folder", "kind": "folder", "title": "フォルダ", "color": "#AC8E68",
           "children": [{"id": "child", "kind": "button", "title": "中の子",
                         "action": {"kind": "text", "text": "こんにちは"}}]},
          {"id": "folder-empty", "kind": "folder", "title": "空"},
          {"id": "odd", "kind": "hologram", "title": "新しい種類"}
        ],
        "layouts": [{"device": "phonePortrait", "columns": 4, "rows": 6, "placements": [
          {"controlId": "btn-new", "x": 0, "y": 0}, {"controlId": "btn-key", "x": 1, "y": 0},
          {"controlId": "btn-image", "x": 2, "y": 0}, {"controlId": "toggle", "x": 3, "y": 0},
          {"controlId": "fader-vol", "x": 0, "y": 1, "w": 1, "h": 2},
          {"controlId": "fader-steps", "x": 1, "y": 1, "w": 1, "h": 3},
          {"controlId": "knob-daw", "x": 2, "y": 1, "w": 2, "h": 2},
          {"controlId": "dial", "x": 0, "y": 4, "w": 1, "h": 1},
          {"controlId": "folder", "x": 2, "y": 3}, {"controlId": "folder-empty", "x": 3, "y": 3}
        ]}]
      }]}]
    })";
    PadConfig config = PadConfig::decode(Json::parse(text));
    for (auto& c : config.profiles[0].pages[0].controls)
        if (c.id == "btn-image")
            c.icon = PadConfig::Icon{PadConfig::Icon::Kind::image, "image", samplePNG()};
    return config;
}

struct PanelPage {
    ReceiverHarness h;
    FakeToolboxItems toolbox;
    Receiver* receiver = nullptr;
    std::unique_ptr<SettingsModel> model;

    PanelPage()
    {
        h.store(inspectorConfig());
        receiver = &h.start();
        model = std::make_unique<SettingsModel>(*receiver, h.time, toolbox);
    }

    const PadConfig::Control* control(const std::string& id) const
    {
        const auto* page = model->currentPage();
        return page ? SettingsModel::findControl(id, page->controls) : nullptr;
    }
};

} // namespace corvane::test
