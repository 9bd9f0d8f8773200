#pragma once
#include "platform/SecretStore.h"

#include <QObject>

namespace corvane {

// SecretStore on QtKeychain: the Secret Service (gnome-keyring, KWallet) over D-Bus. The
// insecure fallback (a plain settings file) stays off, so without a reachable keyring every
// operation fails.
class KeychainSecretStore final : public SecretStore {
public:
    KeychainSecretStore();
    ~KeychainSecretStore() override;

    void read(const std::string& service, const std::string& account,
              std::function<void(Lookup)> done) override;
    void write(const std::string& service, const std::string& account, const std::string& secret,
               std::function<void(bool ok)> done) override;
    void remove(const std::string& service, const std::string& account,
                std::function<void(bool ok)> done) override;

private:
    // Completions are delivered only while the store exists.
    QObject context_;
};

} // namespace corvane
