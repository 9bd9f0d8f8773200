/*
 * Works out the base folders for configuration, state and data through a lookup function, so that
 * the process environment and a supplied one take the same path. The folders are fixed when an
 * object is built. The data search list puts the user's own folder ahead of the system ones.
 */
#include "platform/linux/XdgPaths.h"
#include "platform/linux/SystemServices.h"

#include <QDir>
#include <QtGlobal>

namespace corvane {

namespace {

std::optional<std::string> processEnvironment(const char* name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name).toStdString();
}

std::string baseFolder(const XdgPaths::Environment& env, const char* variable, const char* fallback)
{
    // A relative value such as "conf" fails the test for a leading slash, so the folder under HOME
    // is used instead.
    if (auto value = env(variable); value && !value->empty() && value->front() == '/')
        return QDir::cleanPath(QString::fromStdString(*value)).toStdString();
    std::string home;
    if (auto h = env("HOME"); h && !h->empty())
        home = *h;
    else
        home = QDir::homePath().toStdString();
    return QDir::cleanPath(QString::fromStdString(home + "/" + fallback)).toStdString();
}

} // namespace

XdgPaths::XdgPaths() : XdgPaths(processEnvironment) { }

XdgPaths::XdgPaths(Environment environment)
    : configHome_(baseFolder(environment, "XDG_CONFIG_HOME", ".config"))
    , stateHome_(baseFolder(environment, "XDG_STATE_HOME", ".local/state"))
    , dataHome_(baseFolder(environment, "XDG_DATA_HOME", ".local/share"))
{
}

std::vector<std::string> xdgDataFolders()
{
    std::vector<std::string> folders{XdgPaths().dataHome()};
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const auto& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (dir.startsWith(QLatin1Char('/')))
            folders.push_back(QDir::cleanPath(dir).toStdString());
    return folders;
}

const AppPaths& systemPaths()
{
    // Built on the first call and then kept, so later changes to the environment don't show here,
    // whereas xdgDataFolders() reads it afresh on each call.
    static const XdgPaths paths;
    return paths;
}

} // namespace corvane
