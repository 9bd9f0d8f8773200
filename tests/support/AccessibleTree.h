#pragma once
// Another program's windows as a screen reader sees them: its accessible objects over AT-SPI (the
// accessibility bus of the D-Bus session), with their names and where they are on the screen.
// The program needs QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 (or a screen reader running) to answer.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace corvane::test {

class AccessibleTree {
public:
    struct Node {
        QString service;
        QString path;
    };

    // The accessibility bus of this session; not connected when there is none.
    AccessibleTree() : bus_(connect()) { }
    ~AccessibleTree() { QDBusConnection::disconnectFromBus(QStringLiteral("corvane-a11y")); }
    bool connected() const { return bus_.isConnected(); }

    // The application whose root object carries `appName` (its application name), if it answers.
    std::optional<Node> application(const QString& appName) const
    {
        const QDBusMessage names = bus_.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames")));
        if (names.type() != QDBusMessage::ReplyMessage || names.arguments().isEmpty())
            return std::nullopt;
        for (const QString& service : names.arguments().front().toStringList()) {
            if (!service.startsWith(QLatin1Char(':')))
                continue;
            const Node root{service, QStringLiteral("/org/a11y/atspi/accessible/root")};
            if (name(root) == appName)
                return root;
        }
        return std::nullopt;
    }

    QString name(const Node& node) const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(node.service, node.path,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name");
        const QDBusMessage reply = bus_.call(get, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().front().value<QDBusVariant>().variant().toString();
    }

    std::vector<Node> children(const Node& node) const
    {
        const QDBusMessage reply = call(node, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
        std::vector<Node> out;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return out;
        const auto list = reply.arguments().front().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath path;
            list.beginStructure();
            list >> service >> path;
            list.endStructure();
            out.push_back(Node{service, path.path()});
        }
        list.endArray();
        return out;
    }

    // Where the object is on the screen; empty when it is not shown.
    QRect extents(const Node& node) const
    {
        const QDBusMessage reply =
            call(node, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"), {0u /* screen */});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        const auto box = reply.arguments().front().value<QDBusArgument>();
        int x = 0, y = 0, width = 0, height = 0;
        box.beginStructure();
        box >> x >> y >> width >> height;
        box.endStructure();
        return QRect(x, y, width, height);
    }

    // The first object under `from` (depth first) whose name satisfies `match`.
    std::optional<Node> find(const Node& from, const std::function<bool(const QString&)>& match, int depth = 40) const
    {
        if (match(name(from)))
            return from;
        if (depth == 0)
            return std::nullopt;
        for (const Node& child : children(from))
            if (auto found = find(child, match, depth - 1))
                return found;
        return std::nullopt;
    }

    // Every name under `from`, as a reader would go through them.
    QStringList names(const Node& from, int depth = 40) const
    {
        QStringList out{name(from)};
        if (depth > 0)
            for (const Node& child : children(from))
                out << names(child, depth - 1);
        out.removeAll(QString());
        return out;
    }

private:
    static QDBusConnection connect()
    {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
            QStringLiteral("GetAddress")));
        const QString address = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            ? reply.arguments().front().toString()
            : QString();
        return QDBusConnection::connectToBus(address, QStringLiteral("corvane-a11y"));
    }

    QDBusMessage call(const Node& node, const QString& interface, const QString& method, const QVariantList& args = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        message.setArguments(args);
        return bus_.call(message, QDBus::Block, 5000);
    }

    QDBusConnection bus_;
};

} // namespace corvane::test
