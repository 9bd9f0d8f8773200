#pragma once
#include "platform/HttpGet.h"

#include <memory>

class QNetworkAccessManager;

namespace corvane {

// GET requests through Qt's network access manager (its proxies and TLS settings), always over
// the network; the body is read as it arrives, so an overlong one is cut off without being held.
class NetworkHttpGet final : public HttpGet {
public:
    NetworkHttpGet();
    ~NetworkHttpGet() override;

    void get(const HttpRequest& request, Done done) override;

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace corvane
