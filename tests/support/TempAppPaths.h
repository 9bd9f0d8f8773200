#pragma once
#include "platform/AppPaths.h"

#include <QTemporaryDir>

namespace corvane::test {

// AppPaths inside a fresh temporary folder that is removed afterwards.
class TempAppPaths final : public AppPaths {
public:
    std::string root() const { return dir_.path().toStdString(); }
    std::string configFolder() const override { return root() + "/config/CorvaneReceiver"; }
    std::string logFolder() const override { return root() + "/state/CorvaneReceiver"; }
    std::string defaultsFolder() const override { return root() + "/config"; }

private:
    QTemporaryDir dir_;
};

} // namespace corvane::test
