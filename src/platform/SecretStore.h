#pragma once
// Secrets (the OBS password) kept in the user's keyring. Every operation completes through its
// callback on the main thread, usually later (a fake may complete before the call returns);
// operations on one store complete in the order they were started, so the last write wins. A store never keeps a secret anywhere in the clear: when no
// keyring can be reached, operations fail and the caller keeps the secret in memory only.

#include <functional>
#include <memory>
#include <string>

namespace corvane {

class SecretStore {
public:
    enum class Outcome {
        found,    // read: the item exists and `secret` holds it
        notFound, // read: there is no such item
        failed,   // the keyring could not be reached, is locked, or refused the operation
    };
    struct Lookup {
        Outcome outcome = Outcome::failed;
        std::string secret; // UTF-8; empty unless found
    };

    virtual ~SecretStore() = default;

    virtual void read(const std::string& service, const std::string& account,
                      std::function<void(Lookup)> done) = 0;
    // `done` (may be empty) gets whether the keyring now holds `secret` under the item.
    virtual void write(const std::string& service, const std::string& account, const std::string& secret,
                       std::function<void(bool ok)> done) = 0;
    // `done` gets whether the keyring no longer holds the item (an absent item counts as removed).
    virtual void remove(const std::string& service, const std::string& account,
                        std::function<void(bool ok)> done) = 0;
};

} // namespace corvane
