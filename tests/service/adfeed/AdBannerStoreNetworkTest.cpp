// The advert store on the real network backend, against a small HTTP server on 127.0.0.1 that
// answers, floods, trickles, hangs up or stays silent. Deadlines are shortened so that every case
// ends well within a second.

#include "editor/AdBannerStore.h"
#include "platform/linux/NetworkHttpGet.h"
#include "support/ManualTime.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

constexpr auto kDeadline = 300ms;

// Counts the requests that have come back, so the test knows when one has settled.
class CountingHttpGet final : public HttpGet {
public:
    explicit CountingHttpGet(HttpGet& inner) : inner_(inner) {}
    void get(const HttpRequest& request, Done done) override
    {
        inner_.get(request, [this, done = std::move(done)](std::optional<std::string> body) {
            ++settled;
            done(std::move(body));
        });
    }
    int settled = 0;

private:
    HttpGet& inner_;
};

enum class Behaviour { answer, flood, trickle, hangUp, silent };

// One connection at a time; records the request head it read.
class LocalServer : public QObject {
public:
    Behaviour behaviour = Behaviour::answer;
    QByteArray status = "200 OK";
    QByteArray body;
    QByteArray head;

    LocalServer()
    {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection())
                serve(s);
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/apps/corvane/banner.json").arg(server.serverPort()); }

private:
    void serve(QTcpSocket* s)
    {
        s->setParent(this);
        if (behaviour == Behaviour::hangUp) {
            s->close();
            return;
        }
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
            head += s->readAll();
            if (!head.contains("\r\n\r\n") || s->property("answered").toBool())
                return;
            s->setProperty("answered", true);
            respond(s);
        });
    }

    void respond(QTcpSocket* s)
    {
        switch (behaviour) {
        case Behaviour::answer:
            s->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
            break;
        case Behaviour::flood: {
            // No length given: the body runs until the connection closes. A valid feed, were it
            // read whole.
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
            s->write(R"({"items":[{"text":"Big","url":"https://big.example/"}])");
            const QByteArray chunk(64 * 1024, ' ');
            for (int i = 0; i < 160; ++i) // 10 MiB
                s->write(chunk);
            s->write("}");
            s->disconnectFromHost();
            break;
        }
        case Behaviour::trickle: {
            // Never silent for long, never done.
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n");
            auto* drip = new QTimer(s);
            connect(drip, &QTimer::timeout, s, [s] { s->write(" "); });
            drip->start(kDeadline / 8);
            break;
        }
        case Behaviour::hangUp:
        case Behaviour::silent:
            break;
        }
    }

    QTcpServer server;
};

// Everything written to standard error meanwhile.
class StderrCapture {
public:
    StderrCapture()
    {
        file_.open();
        saved_ = dup(STDERR_FILENO);
        fflush(stderr);
        dup2(file_.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    QByteArray take()
    {
        restore();
        file_.seek(0);
        return file_.readAll();
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

struct AdBannerStoreNetworkTest : ::testing::Test {
    static void SetUpTestSuite()
    {
        for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
            qunsetenv(name);
    }
    NetworkHttpGet network;
    CountingHttpGet http{network};
    ManualTime time;
    LocalServer server;

    // One refresh; waits until its request has settled.
    std::unique_ptr<AdBannerStore> fetch(std::chrono::milliseconds deadline = kDeadline)
    {
        auto store = std::make_unique<AdBannerStore>(http, time, server.url().toStdString(), deadline);
        const int before = http.settled;
        store->refresh();
        EXPECT_TRUE(QTest::qWaitFor([&] { return http.settled > before; }, static_cast<int>(deadline.count()) + 3000));
        return store;
    }
};

TEST_F(AdBannerStoreNetworkTest, SendsThePathAndUserAgentAndTakesABodyOfAnyStatus)
{
    server.status = "500 Internal Server Error";
    server.body = R"({"items":[{"text":"A","url":"https://a.example/"}]})";
    auto store = fetch();
    EXPECT_TRUE(server.head.startsWith("GET /apps/corvane/banner.json HTTP/1.1\r\n")) << server.head.toStdString();
    EXPECT_TRUE(server.head.contains("\r\nUser-Agent: CorvaneReceiver\r\n")) << server.head.toStdString();
    ASSERT_EQ(store->items().size(), 1u);
    EXPECT_EQ(store->items()[0].text, "A");
}

TEST_F(AdBannerStoreNetworkTest, BadServersLeaveTheBuiltInListQuietly)
{
    struct Case {
        const char* name;
        Behaviour behaviour;
        std::chrono::milliseconds deadline;
    };
    const std::vector<Case> cases = {
        // Time enough to read it all: only the size limit stops it (at once).
        {"10 MiB body", Behaviour::flood, 20'000ms},
        {"trickling body", Behaviour::trickle, kDeadline},
        {"closed at once", Behaviour::hangUp, kDeadline},
        {"no answer", Behaviour::silent, kDeadline},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.behaviour = c.behaviour;
        StderrCapture errors;
        auto store = fetch(c.deadline); // gives up by itself, long before the test would stop waiting
        EXPECT_EQ(store->items(), AdBannerStore::builtInItems());
        EXPECT_EQ(errors.take(), QByteArray());
    }
}

} // namespace
