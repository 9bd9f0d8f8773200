#include "platform/linux/NetworkHttpGet.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace corvane {

namespace {

// One request in flight: gathers the body, and settles exactly once.
struct Transfer {
    QPointer<QNetworkReply> reply;
    HttpGet::Done done;
    std::size_t limit = 0;
    QByteArray body;
    bool failed = false;
    bool settled = false;

    void fail()
    {
        failed = true;
        if (reply && reply->isRunning())
            reply->abort(); // finished() follows, and settles
    }

    void take()
    {
        if (failed || !reply)
            return;
        const qint64 room = static_cast<qint64>(limit) - body.size();
        const QByteArray chunk = reply->read(room + 1);
        if (chunk.size() > room) {
            fail();
            return;
        }
        body += chunk;
    }

    void finish()
    {
        if (settled)
            return;
        settled = true;
        take();
        // A response counts whatever its HTTP status; a broken, cut or timed-out one does not.
        bool answered = false;
        if (reply && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            const auto error = reply->error();
            const bool statusOnly = (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
                || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
            answered = error == QNetworkReply::NoError || statusOnly;
        }
        std::optional<std::string> result;
        if (!failed && answered)
            result = body.toStdString();
        if (reply)
            reply->deleteLater();
        if (done)
            done(std::move(result));
    }
};

} // namespace

NetworkHttpGet::NetworkHttpGet() : manager_(std::make_unique<QNetworkAccessManager>()) {}

NetworkHttpGet::~NetworkHttpGet() = default;

void NetworkHttpGet::get(const HttpRequest& request, Done done)
{
    const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        QTimer::singleShot(0, manager_.get(), [done = std::move(done)] { done(std::nullopt); });
        return;
    }
    QNetworkRequest r(url);
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Counts only silence; the whole request is limited by the timer below.
    r.setTransferTimeout(static_cast<int>(std::max<std::int64_t>(1, request.timeout.count())));
    for (const auto& [name, value] : request.headers)
        r.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));

    auto transfer = std::make_shared<Transfer>();
    transfer->done = std::move(done);
    transfer->limit = request.maxBodyBytes;
    QNetworkReply* reply = manager_->get(r);
    transfer->reply = reply;

    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [transfer] { transfer->fail(); });
    deadline->start(std::max<std::int64_t>(0, request.timeout.count()));

    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [transfer] {
        // A declared length over the limit need not be waited for.
        const QVariant length = transfer->reply ? transfer->reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        if (length.isValid() && length.toULongLong() > transfer->limit)
            transfer->fail();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [transfer] { transfer->take(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [transfer] { transfer->finish(); });
}

} // namespace corvane
