#include "platform/linux/LinuxHostInfo.h"
#include "platform/linux/LinuxNetworkInterfaces.h"
#include "platform/linux/LinuxPadSockets.h"

#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace corvane;

TEST(LinuxHostInfo, PrettyHostnameFromMachineInfo)
{
    struct Case {
        std::string text;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"PRETTY_HOSTNAME=Studio\n", "Studio"},
        {"PRETTY_HOSTNAME=\"Taro's Laptop\"\nCHASSIS=laptop\n", "Taro's Laptop"},
        {"PRETTY_HOSTNAME='太郎の PC'\n", "太郎の PC"},
        {"PRETTY_HOSTNAME=\"say \\\"hi\\\"\"\n", "say \"hi\""},
        {"# PRETTY_HOSTNAME=old\nICON_NAME=computer\n", std::nullopt},
        {"PRETTY_HOSTNAME=\n", std::nullopt},
        {"PRETTY_HOSTNAME=a\nPRETTY_HOSTNAME=b\n", "b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinuxHostInfo::prettyHostname(c.text), c.name) << c.text;
}

TEST(LinuxHostInfo, FallsBackToTheHostName)
{
    QTemporaryDir dir;
    std::string path = dir.path().toStdString() + "/machine-info";
    EXPECT_EQ(LinuxHostInfo(path).localizedName(), QSysInfo::machineHostName().toStdString());
    std::ofstream(path) << "PRETTY_HOSTNAME=\"Desk\"\n";
    EXPECT_EQ(LinuxHostInfo(path).localizedName(), "Desk");
}

TEST(LinuxNetworkInterfaces, ListsTheLoopbackAddressNumerically)
{
    auto addresses = LinuxNetworkInterfaces().addresses();
    ASSERT_TRUE(addresses);
    bool sawLoopback = false;
    for (const auto& a : *addresses) {
        EXPECT_FALSE(a.address.empty());
        if (a.family == InterfaceAddress::Family::ipv4 && a.address == "127.0.0.1") {
            sawLoopback = true;
            EXPECT_TRUE(a.loopback);
            EXPECT_TRUE(a.up);
        }
    }
    EXPECT_TRUE(sawLoopback);
}

TEST(LinuxNetworkInterfaces, HearsALinkComeUp)
{
    // In a network namespace of its own (its loopback link starts down), so the change touches
    // nothing else on this computer; the thread goes back to its own namespace after.
    const int home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(home, 0);
    if (::unshare(CLONE_NEWNET) != 0) {
        ::close(home);
        GTEST_SKIP() << "no network namespace can be made here";
    }
    struct Back {
        int fd;
        ~Back()
        {
            EXPECT_EQ(::setns(fd, CLONE_NEWNET), 0);
            ::close(fd);
        }
    } back{home};

    LinuxNetworkInterfaces interfaces;
    int changes = 0;
    ASSERT_TRUE(interfaces.watch([&] { ++changes; }));
    auto before = interfaces.addresses();
    ASSERT_TRUE(before);
    for (const auto& a : *before)
        EXPECT_FALSE(a.up) << a.interface;
    QTest::qWait(50);
    EXPECT_EQ(changes, 0);

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    ifreq request = {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    ASSERT_EQ(::ioctl(fd, SIOCGIFFLAGS, &request), 0);
    request.ifr_flags |= IFF_UP;
    ASSERT_EQ(::ioctl(fd, SIOCSIFFLAGS, &request), 0);
    ::close(fd);

    EXPECT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 5000));
    auto after = interfaces.addresses();
    ASSERT_TRUE(after);
    bool up = false;
    for (const auto& a : *after)
        up = up || (a.address == "127.0.0.1" && a.up);
    EXPECT_TRUE(up);
}

namespace {
// A loopback connection: the server's end of it is what the receiver tunes and writes to.
struct Connection {
    Connection()
    {
        server.listen(QHostAddress::LocalHost, 0);
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        if (server.waitForNewConnection(5000))
            accepted = server.nextPendingConnection();
    }
    QTcpServer server;
    QTcpSocket client;
    QTcpSocket* accepted = nullptr;
};
} // namespace

TEST(LinuxPadSockets, SetsNoDelayAndKeepAliveTiming)
{
    Connection c;
    ASSERT_TRUE(c.accepted);
    const int fd = static_cast<int>(c.accepted->socketDescriptor());
    ASSERT_TRUE(LinuxPadSockets().tune(fd));

    auto option = [&](int level, int name) {
        int value = -1;
        socklen_t length = sizeof value;
        EXPECT_EQ(getsockopt(fd, level, name, &value, &length), 0);
        return value;
    };
    EXPECT_EQ(option(IPPROTO_TCP, TCP_NODELAY), 1);
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 5);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 2);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 3);
}

// What the socket takes at once, never waiting and never raising SIGPIPE.
TEST(LinuxPadSockets, SendNowTakesWhatFitsAndNothingFromAClosedPeer)
{
    Connection c;
    ASSERT_TRUE(c.accepted);
    LinuxPadSockets sockets;
    const auto fd = c.accepted->socketDescriptor();

    EXPECT_EQ(sockets.sendNow(fd, "hello\n", 6), 6u);
    ASSERT_TRUE(c.client.waitForReadyRead(5000));
    EXPECT_EQ(c.client.readAll(), "hello\n");

    // The client reads nothing: the socket fills up and takes part of the data, then none.
    const std::string big(16 << 20, 'x');
    const std::size_t first = sockets.sendNow(fd, big.data(), big.size());
    EXPECT_GT(first, 0u);
    EXPECT_LT(first, big.size());
    std::size_t more = 1;
    for (int i = 0; i < 100 && more > 0; ++i)
        more = sockets.sendNow(fd, big.data(), big.size());
    EXPECT_EQ(more, 0u);

    c.client.abort();
    Connection other;
    ASSERT_TRUE(other.accepted);
    other.client.abort();
    // Written until the reset arrives; a signal would end the test program here.
    std::size_t taken = 1;
    for (int i = 0; i < 200 && taken > 0; ++i) {
        QTest::qWait(5);
        taken = sockets.sendNow(other.accepted->socketDescriptor(), "x", 1);
    }
    EXPECT_EQ(taken, 0u);
}

namespace {

// Both ends of a loopback connection as plain descriptors; the client sends without delay.
struct RawConnection {
    int listener = -1, client = -1, server = -1;
    RawConnection()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            return;
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            server = ::accept(listener, nullptr, nullptr);
    }
    ~RawConnection()
    {
        for (int fd : {listener, client, server})
            if (fd >= 0)
                ::close(fd);
    }
    // Segments the client sent that the server has not acknowledged yet.
    unsigned unacknowledged() const
    {
        tcp_info info{};
        socklen_t length = sizeof info;
        ::getsockopt(client, IPPROTO_TCP, TCP_INFO, &info, &length);
        return info.tcpi_unacked;
    }
    // The client sends a line and the server reads it; true when the read left the
    // acknowledgement owed.
    bool lineLeavesAcknowledgementOwed() const
    {
        ::send(client, "line\n", 5, 0);
        char buffer[16];
        ::recv(server, buffer, sizeof buffer, 0);
        return unacknowledged() > 0;
    }
    // An answered exchange, after which the server acknowledges late.
    void exchange() const
    {
        char buffer[16];
        ::send(client, "ping\n", 5, 0);
        ::recv(server, buffer, sizeof buffer, 0);
        ::send(server, "pong\n", 5, 0);
        ::recv(client, buffer, sizeof buffer, 0);
    }
};

// The kernel's delayed-acknowledgement timer can fire between a read and the look at the
// client under heavy load; a whole run on a fresh connection is tried again then.
template <typename Run>
bool onSomeConnection(Run run)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        RawConnection c;
        if (c.server >= 0 && run(c))
            return true;
    }
    return false;
}

} // namespace

// Acknowledging sends what a read owes at once, and the connection goes on acknowledging late:
// the next read still owes its acknowledgement (to ride on an answer).
TEST(LinuxPadSockets, AcknowledgeSendsWhatIsOwedAndStaysLate)
{
    LinuxPadSockets sockets;
    EXPECT_TRUE(onSomeConnection([&](const RawConnection& c) {
        c.exchange();
        if (!c.lineLeavesAcknowledgementOwed())
            return false;
        sockets.acknowledge(c.server);
        for (int i = 0; i < 500 && c.unacknowledged() > 0; ++i)
            ::usleep(1000);
        if (c.unacknowledged() > 0)
            return false;
        return c.lineLeavesAcknowledgementOwed();
    }));
}

// Reads never wait; the end of the peer is told apart from nothing to read. The peer's address
// and port are the ones the client connected from.
TEST(LinuxPadSockets, ReceiveNowAndThePeer)
{
    Connection c;
    ASSERT_TRUE(c.accepted);
    LinuxPadSockets sockets;
    // Taken from the socket class, whose own reading would race ours.
    const int fd = ::dup(static_cast<int>(c.accepted->socketDescriptor()));
    c.accepted->abort();

    ASSERT_TRUE(c.client.state() == QAbstractSocket::ConnectedState || c.client.waitForConnected(5000));
    const auto peer = sockets.peer(fd);
    EXPECT_EQ(QHostAddress(QString::fromStdString(peer.address)).toIPv4Address(), QHostAddress(QHostAddress::LocalHost).toIPv4Address());
    EXPECT_EQ(peer.port, c.client.localPort());

    char buffer[16];
    auto r = sockets.receiveNow(fd, buffer, sizeof buffer);
    EXPECT_EQ(r.bytes, 0u);
    EXPECT_FALSE(r.ended);

    c.client.write("ping\n");
    ASSERT_TRUE(c.client.waitForBytesWritten(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        r = sockets.receiveNow(fd, buffer, sizeof buffer);
        return r.bytes > 0 || r.ended;
    }, 5000));
    EXPECT_EQ(std::string(buffer, r.bytes), "ping\n");
    EXPECT_FALSE(r.ended);

    c.client.disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        r = sockets.receiveNow(fd, buffer, sizeof buffer);
        return r.ended;
    }, 5000));
    EXPECT_EQ(r.bytes, 0u);
    sockets.close(fd);
}
