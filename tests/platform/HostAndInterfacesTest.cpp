#include "platform/linux/LinuxHostInfo.h"
#include "platform/linux/LinuxNetworkInterfaces.h"
#include "platform/linux/LinuxPadSocketOptions.h"

#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <fstream>
#include <netinet/in.h>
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

TEST(PadSocket, SetsNoDelayAndKeepAliveTiming)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(server.waitForNewConnection(5000));
    QTcpSocket* accepted = server.nextPendingConnection();
    ASSERT_TRUE(accepted);
    const int fd = static_cast<int>(accepted->socketDescriptor());
    ASSERT_TRUE(LinuxPadSocketOptions().tune(fd));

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
