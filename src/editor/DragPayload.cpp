#include "editor/DragPayload.h"

#include <QMimeData>

namespace corvane {

namespace {

const QString kScheme = QStringLiteral("corvane");
const QString kPaletteHost = QStringLiteral("palette");
const QString kControlHost = QStringLiteral("control");

// Delimiters of a URL's authority: it ends at the path, the query or the fragment.
qsizetype authorityEnd(const QString& text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i)
        if (text[i] == u'/' || text[i] == u'?' || text[i] == u'#')
            return i;
    return text.size();
}

} // namespace

QString DragPayload::url(const QString& host, const std::string& id)
{
    // Everything but unreserved letters is escaped, so the value reads back unchanged.
    return kScheme + QStringLiteral("://") + host + QStringLiteral("?id=") +
           QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(id)));
}

QString DragPayload::urlText() const
{
    switch (kind) {
    case Kind::palette: return url(kPaletteHost, id);
    case Kind::control: return url(kControlHost, id);
    case Kind::app: break;
    }
    return file.toString(QUrl::FullyEncoded);
}

std::optional<DragPayload> DragPayload::fromUrl(const QUrl& url)
{
    if (url.isLocalFile())
        return app(url);
    return fromUrlText(url.toString(QUrl::FullyEncoded));
}

std::optional<DragPayload> DragPayload::fromUrlText(const QString& text)
{
    // QUrl lower-cases the scheme and the host, so both are read from the text as written.
    QUrl parsed(text, QUrl::StrictMode);
    if (parsed.isValid() && parsed.isLocalFile())
        return app(parsed);
    qsizetype colon = text.indexOf(u':');
    if (colon <= 0 || text.left(colon) != kScheme)
        return std::nullopt;
    if (!parsed.isValid())
        return std::nullopt;

    // The query: up to the fragment, after the first "?".
    QString rest = text.mid(colon + 1);
    qsizetype fragment = rest.indexOf(u'#');
    if (fragment >= 0)
        rest.truncate(fragment);
    qsizetype question = rest.indexOf(u'?');
    if (question < 0)
        return std::nullopt;
    std::optional<QString> value;
    for (const QString& item : rest.mid(question + 1).split(u'&')) {
        qsizetype equals = item.indexOf(u'=');
        QString name = QUrl::fromPercentEncoding((equals < 0 ? item : item.left(equals)).toUtf8());
        if (name != QStringLiteral("id"))
            continue;
        // The first "id" decides; one without "=" has no value.
        if (equals < 0)
            return std::nullopt;
        value = QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
        break;
    }
    if (!value)
        return std::nullopt;

    // The host, as written, between "//" and the path, query or fragment.
    QString afterScheme = text.mid(colon + 1);
    if (!afterScheme.startsWith(QStringLiteral("//")))
        return std::nullopt;
    QString host = afterScheme.mid(2, authorityEnd(afterScheme, 2) - 2);
    host = host.mid(host.lastIndexOf(u'@') + 1); // user
    if (qsizetype port = host.indexOf(u':'); port >= 0)
        host.truncate(port);
    if (host == kPaletteHost)
        return palette(value->toStdString());
    if (host == kControlHost)
        return control(value->toStdString());
    return std::nullopt;
}

QMimeData* DragPayload::toMimeData() const
{
    auto* data = new QMimeData;
    data->setData(kMimeType, urlText().toUtf8());
    if (kind == Kind::app)
        data->setUrls({file});
    return data;
}

std::optional<DragPayload> DragPayload::fromMimeData(const QMimeData& data)
{
    if (data.hasFormat(kMimeType))
        return fromUrlText(QString::fromUtf8(data.data(kMimeType)).trimmed());
    if (data.hasUrls()) {
        const auto urls = data.urls();
        if (!urls.isEmpty())
            return fromUrl(urls.front());
    }
    return std::nullopt;
}

} // namespace corvane
