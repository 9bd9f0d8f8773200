#include "core/PadConnection.h"

#include "support/FakePadSockets.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

// A client connected to a listener, and the connection made of what the listener accepted.
struct Accepted {
    Accepted() : listener(sockets)
    {
        listener.listen(QHostAddress::LocalHost, 0);
        client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        std::vector<std::intptr_t> taken;
        QTest::qWaitFor([&] {
            for (auto d : listener.takeAccepted())
                taken.push_back(d);
            return !taken.empty();
        }, 5000);
        if (taken.size() == 1)
            connection = std::make_unique<PadConnection>(taken[0], sockets);
    }
    test::FakePadSockets sockets;
    PadListener listener;
    QTcpSocket client;
    std::unique_ptr<PadConnection> connection;
};

} // namespace

// Everything queued reaches the peer, in order, before a gentle close; the close is said once.
TEST(PadConnection, QueuedBytesGoOutInOrderBeforeTheClose)
{
    Accepted a;
    ASSERT_TRUE(a.connection);
    EXPECT_EQ(a.connection->peerPort(), a.client.localPort());
    QSignalSpy closed(a.connection.get(), &PadConnection::disconnected);

    // More than the socket holds while the client reads nothing, taken a few bytes a call.
    a.sockets.takeAtMost = 5;
    const QByteArray first(8 << 20, 'a');
    a.connection->write(first);
    a.connection->write("end\n");
    a.connection->flush();
    EXPECT_GT(a.connection->bytesToWrite(), 0);
    a.sockets.takeAtMost = static_cast<std::size_t>(-1);
    a.connection->disconnectFromHost();
    EXPECT_TRUE(a.connection->isOpen()); // not before the queue is out
    EXPECT_FALSE(a.connection->isReading());

    QByteArray got;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        got += a.client.readAll();
        return a.client.state() == QAbstractSocket::UnconnectedState;
    }, 10000));
    got += a.client.readAll();
    EXPECT_EQ(got.size(), first.size() + 4);
    EXPECT_TRUE(got.endsWith("aend\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, 5000));
    EXPECT_FALSE(a.connection->isOpen());
    QTest::qWait(50);
    EXPECT_EQ(closed.size(), 1);
}

// A large write is handed over a share at a time, one share a turn of the loop, so that
// other pads are served in between; what the peer gets is whole and in order, also when a share
// ends exactly where a write does.
TEST(PadConnection, ALargeWriteGoesAShareATurn)
{
    for (const std::size_t size : {4 * PadConnection::kTurnBytes, PadConnection::kTurnBytes}) {
        Accepted a;
        ASSERT_TRUE(a.connection);
        QByteArray big(static_cast<qsizetype>(size), 'x');
        big[0] = 'a';
        big[big.size() - 1] = 'z';
        a.connection->write(big);
        a.connection->write("end\n");
        a.connection->flush();
        EXPECT_GE(a.connection->bytesToWrite(), big.size() + 4 - qint64(PadConnection::kTurnBytes)) << size;

        QByteArray got;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            got += a.client.readAll();
            return got.size() == big.size() + 4;
        }, 10000)) << size;
        EXPECT_EQ(got, big + "end\n") << size;
        EXPECT_EQ(a.connection->bytesToWrite(), 0) << size;
        EXPECT_LE(a.sockets.largestOffer, PadConnection::kTurnBytes) << size;
        EXPECT_GE(a.sockets.sends, int(size / PadConnection::kTurnBytes)) << size;
    }
}

// A peer that goes away ends the connection on the read that finds it gone; a paused connection
// is not told there is anything to read until it resumes.
TEST(PadConnection, ReadingPausesResumesAndFindsTheEnd)
{
    Accepted a;
    ASSERT_TRUE(a.connection);
    QSignalSpy ready(a.connection.get(), &PadConnection::readyRead);
    QSignalSpy closed(a.connection.get(), &PadConnection::disconnected);

    a.connection->pauseReading(true);
    a.client.write("one\n");
    ASSERT_TRUE(a.client.waitForBytesWritten(5000));
    QTest::qWait(100);
    EXPECT_EQ(ready.size(), 0);
    a.connection->pauseReading(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.size() > 0; }, 5000));
    char buffer[64];
    EXPECT_EQ(std::string(buffer, a.connection->read(buffer, sizeof buffer)), "one\n");
    EXPECT_EQ(a.connection->read(buffer, sizeof buffer), 0u); // nothing more, still open
    EXPECT_TRUE(a.connection->isOpen());

    a.client.disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        a.connection->read(buffer, sizeof buffer);
        return !a.connection->isOpen();
    }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, 5000));
}

// Aborting drops what waits and closes at once.
TEST(PadConnection, AbortDropsTheQueue)
{
    Accepted a;
    ASSERT_TRUE(a.connection);
    QSignalSpy closed(a.connection.get(), &PadConnection::disconnected);
    a.sockets.takeAtMost = 0;
    a.connection->write("never\n");
    a.connection->flush();
    EXPECT_EQ(a.connection->bytesToWrite(), 6);
    a.connection->abort();
    EXPECT_FALSE(a.connection->isOpen());
    EXPECT_EQ(a.connection->bytesToWrite(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.client.state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_TRUE(a.client.readAll().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, 5000));
}
