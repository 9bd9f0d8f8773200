// The program as shipped in a desktop session (tests/fixtures/with-keyring-xvfb.sh): a D-Bus
// session with gnome-keyring's Secret Service, an X server, and its window read as a screen reader
// reads it (AT-SPI) and used with real X input (xdotool, through XTEST).

#include "control/OBSClient.h"
#include "core/PadServer.h"
#include "platform/linux/KeychainSecretStore.h"
#include "support/AccessibleTree.h"
#include "support/FakeOBSServer.h"
#include "support/HomeScan.h"
#include "support/ReceiverProcess.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr int kWait = 60000; // a start under the sanitizers on a busy machine

// One run of the program, with its window readable over AT-SPI.
class Receiver {
public:
    Receiver(const QProcessEnvironment& env)
    {
        QProcessEnvironment readable = env;
        readable.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        // A user's setting that would take Qt off GLib's loop, where the keyring's replies arrive.
        readable.insert("QT_NO_GLIB", "1");
        process_.setProcessEnvironment(readable);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(receiverProgram(), {});
        EXPECT_TRUE(process_.waitForStarted(10000));
    }
    ~Receiver()
    {
        process_.terminate();
        EXPECT_TRUE(process_.waitForFinished(20000));
        EXPECT_EQ(process_.exitCode(), 0);
    }

    // The program's objects, once it answers on the accessibility bus.
    std::optional<AccessibleTree::Node> root()
    {
        if (!root_) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return (root_ = tree_.application(QStringLiteral("CorvaneReceiver"))).has_value(); }, kWait))
                << "the program never answered on the accessibility bus";
        }
        return root_;
    }
    // Whether a text containing `text` shows in its windows within the wait.
    bool shows(const QString& text)
    {
        const auto from = root();
        return from && QTest::qWaitFor([&] { return tree_.names(*from).join('\n').contains(text); }, kWait);
    }
    QString shown() { return root() ? tree_.names(*root()).join(" | ") : QStringLiteral("(no accessible objects)"); }

    // Types `text` into the field named `field` as a person does: a click into it, the keys, Return.
    void typeInto(const QString& field, const QString& text)
    {
        const auto from = root();
        ASSERT_TRUE(from);
        std::optional<AccessibleTree::Node> found;
        QRect box;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            found = tree_.find(*from, [&](const QString& name) { return name == field; });
            box = found ? tree_.extents(*found) : QRect();
            return !box.isEmpty();
        }, kWait)) << shown().toStdString();
        const QPoint at = box.center();
        ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}), 0);
        ASSERT_EQ(QProcess::execute("xdotool", {"type", "--delay", "20", text}), 0);
        ASSERT_EQ(QProcess::execute("xdotool", {"key", "Return"}), 0);
    }

private:
    QProcess process_;
    AccessibleTree tree_;
    std::optional<AccessibleTree::Node> root_;
};

SecretStore::Lookup readKeyring()
{
    KeychainSecretStore store;
    std::optional<SecretStore::Lookup> result;
    store.read(OBSClient::kKeychainService, OBSClient::kKeychainAccount, [&](SecretStore::Lookup r) { result = std::move(r); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
    return result.value_or(SecretStore::Lookup{});
}

class ReceiverSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(AccessibleTree().connected()) << "no accessibility bus in this session";
        ASSERT_TRUE(home.isValid());
        root = home.path();
    }
    // Inside the fixture's home, so that a password on disk in the clear would be found.
    QTemporaryDir home{QDir::homePath() + "/receiver-XXXXXX"};
    QString root;
};

// The password typed into the tray window's field is kept in the keyring (and nowhere in the clear)
// and the receiver identifies with it, also after a restart; with none stored the window asks for
// it, and a password OBS no longer takes is named as wrong.
TEST_F(ReceiverSession, TheOBSPasswordTypedInTheWindowIsKeptInTheKeyringAndIdentifies)
{
    FakeOBSServer obs;
    obs.password = "obs pass 42";
    const QProcessEnvironment env = receiverHome(root, SessionBus::session,
        {{OBSClient::kEnabledKey, true}, {OBSClient::kPortKey, std::int64_t(obs.port())}});
    ASSERT_EQ(readKeyring().outcome, SecretStore::Outcome::notFound);

    {
        Receiver receiver(env);
        EXPECT_TRUE(receiver.shows(QString::fromUtf8(OBSClient::kNeedsPassword))) << receiver.shown().toStdString();
        for (int connection = 0; connection < obs.connectionCount(); ++connection)
            EXPECT_FALSE(obs.isIdentified(connection));
        receiver.typeInto(QStringLiteral("WebSocket のパスワード"), QString::fromStdString(*obs.password));
        // Stored as typed, and used at the next attempt.
        EXPECT_TRUE(QTest::qWaitFor([&] { return obs.connectionCount() > 0 && obs.isIdentified(obs.lastConnection()); },
            kWait)) << receiver.shown().toStdString();
        const auto stored = readKeyring();
        EXPECT_EQ(stored.outcome, SecretStore::Outcome::found);
        EXPECT_EQ(stored.secret, *obs.password);
        EXPECT_TRUE(receiver.shows(QStringLiteral("接続中")));
    }

    // After a restart it reads the keyring and identifies without being asked.
    {
        const int before = obs.connectionCount();
        Receiver receiver(env);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return obs.connectionCount() > before && obs.isIdentified(obs.lastConnection());
        }, kWait)) << receiver.shown().toStdString();
    }

    // OBS's password changed meanwhile: the stored one is named as wrong.
    {
        obs.password = "changed in OBS";
        Receiver receiver(env);
        EXPECT_TRUE(receiver.shows(QString::fromUtf8(OBSClient::kWrongPassword))) << receiver.shown().toStdString();
    }
    EXPECT_TRUE(filesHolding("obs pass 42").empty()) << "the password is on disk in the clear";
}

// In a Wayland session (the X display is XWayland's), the log and the window say that keys and the
// mouse reach only X11 windows.
TEST_F(ReceiverSession, InAWaylandSessionThePermissionNamesTheX11OnlyReach)
{
    QProcessEnvironment env = receiverHome(root, SessionBus::session);
    env.insert("WAYLAND_DISPLAY", "wayland-0");
    Receiver receiver(env);
    const QString line = QStringLiteral("キーを出す許可: あり") + QString::fromStdString(PadServer::kX11WindowsOnly);
    EXPECT_TRUE(QTest::qWaitFor([&] { return readAll(receiverLog(root)).contains(line + '\n'); }, kWait))
        << readAll(receiverLog(root)).toStdString();
    EXPECT_TRUE(receiver.shows(QStringLiteral("キー入力の許可：OK") + QString::fromStdString(PadServer::kX11WindowsOnly)))
        << receiver.shown().toStdString();
}

} // namespace
