#pragma once
// Pairing: the four-digit code shown on the computer, the paired devices with the hash of each
// device's token, and the counters that slow down guessing of the code.

#include "model/Json.h"
#include "platform/Clock.h"
#include "platform/RandomSource.h"
#include "platform/UserDefaults.h"
#include "platform/WallClock.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class PairingStore : public QObject {
    Q_OBJECT
public:
    struct Device {
        std::string id;        // the pad's device id, never empty
        std::string name;      // the pad's name when it paired
        std::string tokenHash; // base64 of the SHA-256 of the token's UTF-8 bytes
        double pairedAt = 0;   // seconds since 2001-01-01 00:00:00 UTC
        bool operator==(const Device&) const = default;

        static Device decode(const Json& value);
        Json encode() const;
    };

    // Success carries the new token; failure the text to show on the pad.
    struct Result {
        bool ok = false;
        std::string text;
    };

    static constexpr const char* kKey = "pairedDevices";

    static constexpr int kLockAfter = 5;                // wrong codes from one host
    static constexpr std::chrono::seconds kLockFor{30};
    static constexpr int kBurst = 20;                   // wrong codes from all hosts...
    static constexpr std::chrono::seconds kBurstWindow{60}; // ...within this time
    // stop every host for a minute from the first of them; each burst that follows doubles
    // that, up to an hour, until a pairing succeeds or an hour passes without a wrong code.
    static constexpr std::chrono::minutes kLongestBurstLock{60};
    static constexpr std::chrono::minutes kBurstMemory{60};
    static constexpr int kReplaceCodeAfter = 10;        // wrong codes from all hosts
    // Hosts whose wrong codes are remembered at once; the one that failed longest ago goes first.
    static constexpr std::size_t kMaxHostsRemembered = 1000;

    // Reads the paired devices from `defaults`. A stored list that cannot be read is moved to a
    // side key ("pairedDevices.unreadable-YYYYMMDD-HHMMSS"), reported through `log`, and the
    // store starts without devices.
    PairingStore(UserDefaults& defaults, const Clock& clock, const WallClock& wallClock, RandomSource& random,
        std::function<void(const std::string&)> log = {}, QObject* parent = nullptr);

    const std::vector<Device>& devices() const { return devices_; }
    const std::string& code() const { return code_; }

    // Called after every change of the code, with the new code. The server leaves it unset: the
    // code never reaches the activity log.
    std::function<void(const std::string&)> onCodeChange;

    // One pairing attempt by the pad on `host` (the connection's remote host text).
    Result pair(const std::optional<std::string>& deviceId, const std::string& name,
        const std::optional<std::string>& code, const std::string& host);
    // Whether a paired device with that id holds that token.
    bool verify(const std::optional<std::string>& deviceId, const std::optional<std::string>& token) const;
    // Writes the devices to the user defaults; a failure leaves them in memory.
    void save();
    // Removes every record with that id (the caller saves).
    void removeDevice(const std::string& id);
    void setCode(std::string code);
    // Four digits, uniform over 0000...9999.
    std::string freshCode();

    // How long the burst lock that a full window of wrong codes starts now would last.
    std::chrono::milliseconds nextBurstLock() const;
    // The hosts whose wrong codes are counted.
    std::size_t hostsRemembered() const { return failures_.size(); }

    // Hosts are counted by IPv4 address, or by the /64 network of an IPv6 address, so a host
    // cannot escape its lock by walking through the addresses of its own network.
    static std::string hostKey(const std::string& host);
    static std::string tokenHash(const std::string& token);
    // The code with blanks (spaces, tabs and the other space separators, not line breaks)
    // removed from both ends.
    static std::string trimCode(std::string_view code);

    static inline const std::string kNoDeviceId = "端末の番号がありません";
    static inline const std::string kLocked = "間違いが続いたので、少し待ってからやり直してください";
    static inline const std::string kBurstText = "間違いが多いので、1 分ほど待ってからやり直してください";
    static inline const std::string kWrongCode = "番号が違います。Mac のメニューに出ている 4 桁を入れてください";

signals:
    // The devices or the code changed; any number of views may listen.
    void changed();

private:
    struct Failures {
        int count = 0;
        std::chrono::milliseconds lockedUntil{std::chrono::milliseconds::min()};
        std::chrono::milliseconds last{std::chrono::milliseconds::min()};
    };

    void load(const std::function<void(const std::string&)>& log);
    double secondsSince2001() const;
    UserDefaults& defaults_;
    const Clock& clock_;
    const WallClock& wallClock_;
    RandomSource& random_;

    std::vector<Device> devices_;
    std::string code_;
    std::map<std::string, Failures> failures_;
    int totalFailures_ = 0;
    std::vector<std::chrono::milliseconds> recentFailures_;
    // The burst lock: every pairing attempt is refused up to and including this time.
    std::optional<std::chrono::milliseconds> burstLockedUntil_;
    int burstLocks_ = 0; // bursts since the last success or the last hour without a wrong code
    std::optional<std::chrono::milliseconds> lastWrongCode_;
};

} // namespace corvane
