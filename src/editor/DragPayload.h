#pragma once
// What travels in a drag inside the settings window: a toolbox item, a control already in the
// configuration, or an application file. It travels as one URL text: corvane://palette?id=…,
// corvane://control?id=… or the file URL itself.

#include <QString>
#include <QUrl>

#include <optional>
#include <string>

class QMimeData;

namespace corvane {

struct DragPayload {
    enum class Kind { palette, control, app };

    static inline const QString kMimeType = QStringLiteral("application/x-corvane-item");

    Kind kind = Kind::palette;
    std::string id; // palette: a toolbox item id; control: a control id
    QUrl file;      // app

    static DragPayload palette(std::string id) { return {Kind::palette, std::move(id), {}}; }
    static DragPayload control(std::string id) { return {Kind::control, std::move(id), {}}; }
    static DragPayload app(QUrl file) { return {Kind::app, {}, std::move(file)}; }

    // corvane://<host>?id=<escaped id>; the escaping keeps "&", "=", blanks and any letters.
    static QString url(const QString& host, const std::string& id);
    // This payload's URL text.
    QString urlText() const;

    // From a dropped URL's text: a file URL is an application; a "corvane" URL (scheme and host
    // compared as written) with an "id" item that has a value is a toolbox item or a control;
    // anything else is none.
    static std::optional<DragPayload> fromUrlText(const QString& text);
    static std::optional<DragPayload> fromUrl(const QUrl& url);

    // Drag data holding the URL text under kMimeType (an application also as a text/uri-list).
    // The caller owns the result (QDrag takes it).
    QMimeData* toMimeData() const;
    // kMimeType first, else the first URL of a text/uri-list (files from a file manager).
    static std::optional<DragPayload> fromMimeData(const QMimeData& data);

    bool operator==(const DragPayload&) const = default;
};

} // namespace corvane
