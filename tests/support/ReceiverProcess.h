#pragma once
// The built corvane-receiver, started by a test as a user starts it, in a private home.

#include "platform/AppInfo.h"
#include "platform/UserDefaults.h"
#include "platform/linux/SystemServices.h"
#include "platform/linux/XdgPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace corvane::test {

// The program built beside the test programs.
inline QString receiverProgram()
{
    return QCoreApplication::applicationDirPath() + "/../corvane-receiver";
}

inline QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Where the program writes its activity log in a home made by receiverHome().
inline QString receiverLog(const QString& root)
{
    return root + "/state/CorvaneReceiver/CorvaneReceiver.log";
}

// What the session offers the program besides its X display (if any).
enum class SessionBus {
    none,    // no keyring, no mDNS daemon: the program must do without both
    session, // this session's bus, with its keyring
};

// The program's environment in a private home under `root`, with `defaults` stored where it will
// read them. Without a value for "obsEnabled" there, no OBS link: nothing may knock on a real
// OBS's port.
inline QProcessEnvironment receiverHome(const QString& root, SessionBus bus = SessionBus::none,
    std::map<std::string, UserDefaults::Value> defaults = {})
{
    const XdgPaths paths([&root](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "XDG_CONFIG_HOME")
            return root.toStdString() + "/config";
        return std::nullopt;
    });
    defaults.emplace("obsEnabled", false);
    const auto stored = openUserDefaults(paths, kAppIdentifier);
    for (const auto& [key, value] : defaults)
        EXPECT_TRUE(stored->set(key, value));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", root);
    env.insert("XDG_CONFIG_HOME", root + "/config");
    env.insert("XDG_STATE_HOME", root + "/state");
    env.insert("XDG_DATA_HOME", root + "/data");
    env.insert("LANGUAGE", "ja");
    // Its own runtime folder: the one-instance socket of another run must not answer.
    QDir().mkpath(root + "/run");
    QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", root + "/run");
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + root + "/no-system-bus");
    if (bus == SessionBus::none)
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root + "/no-session-bus");
    env.remove("QT_QPA_PLATFORM");
    return env;
}

} // namespace corvane::test
