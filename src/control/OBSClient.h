#pragma once
// The client of OBS Studio's obs-websocket server (protocol 5) on this computer: one WebSocket to
// ws://127.0.0.1:<port>, identification with the user's password, the OBS state published as one
// OBSStatus, the OBS operations of OBSCommand, and a new attempt 5 s after every failure. A server
// that takes the connection but never completes the handshake counts as a failure after 10 s.

#include "model/Json.h"
#include "model/OBSCommand.h"
#include "model/OBSStatus.h"
#include "platform/Clock.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QWebSocket;

namespace corvane {

class OBSClient : public QObject {
    Q_OBJECT
public:
    // Status messages of the link.
    static constexpr const char* kSearching = "OBS を探しています";
    static constexpr const char* kSwitchedOff = "OBS 連携はオフ";
    static constexpr const char* kNotRunning = "OBS が起動していないか、WebSocket サーバーがオフです";
    static constexpr const char* kNeedsPassword = "OBS のパスワードを入れてください";
    static constexpr const char* kWrongPassword = "OBS のパスワードが違います";
    static constexpr const char* kExited = "OBS が終了しました";

    // Settings and the keyring item of the password.
    static constexpr const char* kEnabledKey = "obsEnabled";
    static constexpr const char* kPortKey = "obsPort";
    static constexpr const char* kLegacyPasswordKey = "obsPassword";
    static constexpr const char* kKeychainService = "CorvaneReceiver";
    static constexpr const char* kKeychainAccount = "obsPassword";
    static constexpr std::int64_t kDefaultPort = 4455;

    // The server closes with this code when the authentication string is wrong or missing.
    static constexpr int kAuthenticationFailedCloseCode = 4009;

    using Handler = std::function<void(const Json& responseData)>;

    // Reads the settings and starts reading the password from the keyring; opens nothing.
    OBSClient(UserDefaults& defaults, SecretStore& secrets, Scheduler& scheduler, QObject* parent = nullptr);
    ~OBSClient() override;

    // Called with each new snapshot, after `status` changed.
    std::function<void(const OBSStatus&)> onChange;
    // Delay before a new attempt after a failure.
    std::chrono::milliseconds retryDelay{5000};
    // Time from opening a socket until the server must have accepted the identification.
    std::chrono::milliseconds handshakeTimeout{10000};

    const OBSStatus& status() const { return status_; }

    bool enabled() const { return enabled_; }
    // Stores the switch and reconnects (also when the value is unchanged).
    void setEnabled(bool on);

    const std::string& password() const { return password_; }
    // Stores the password in the keyring (an empty one removes the item); used at the next
    // identification.
    void setPassword(const std::string& password);

    std::int64_t port() const { return port_; }
    // Stores the port; used at the next connect.
    void setPort(std::int64_t port);

    // Drops any current socket and starts over; opens a socket only while the switch is on.
    void connect();

    // Sends one request; `handler` gets the response's data (an empty object when there is none
    // or the request failed). Responses still awaited at the next connect are forgotten.
    void request(const std::string& requestType, std::optional<Json> requestData = std::nullopt,
                 Handler handler = nullptr);

    // Carries out an OBS operation; nothing while not connected.
    void run(OBSCommand::Op op, const std::optional<std::string>& target);
    // Sets an input's volume as a multiplier, unchanged; nothing while not connected.
    void setInputVolume(const std::string& inputName, double volume);

    // The obs-websocket 5 authentication string:
    // base64(sha256(base64(sha256(password + salt)) + challenge)).
    static std::string authenticationString(const std::string& password, const std::string& salt,
                                            const std::string& challenge);

    // Scene names of a "scenes" list, highest "sceneIndex" first (a missing or non-integer index
    // counts as 0, equal indexes keep their order); scenes without a text name are left out.
    static std::vector<std::string> sortScenesByIndex(const Json& scenes);

signals:
    // For views: `status` changed.
    void statusChanged();
    // For views: `enabled`, `password` or `port` changed (the password also when it was read
    // from the keyring after creation).
    void settingsChanged();

private:
    struct Input {
        std::string kind;
        bool muted = false;
    };

    void loadPassword();
    void passwordLoaded(std::string password);

    void handleReceive(std::uint64_t generation, const QString& text);
    void handleReceiveFailure(std::uint64_t generation);
    void handle(const Json& message);
    void identify(const Json& hello);
    void send(const Json& envelope);
    void dropSocket();
    void scheduleRetry(const std::string& message);

    void requestInitialState();
    void handleResponse(const Json& data);
    void handleEvent(const std::string& eventType, const Json& eventData);
    void requestInputList();
    void setInputs(const Json& list);
    void setScenes(const Json& list);
    void updateMuteStatus();
    // The inputs whose mute flags speak for the microphone and for the desktop audio.
    std::pair<const Input*, const Input*> pickMicAndDesktopInputs() const;

    static OBSStatus disconnected(std::optional<std::string> message);
    void publish(OBSStatus next);
    void change(const std::function<void(OBSStatus&)>& edit);

    UserDefaults& defaults_;
    SecretStore& secrets_;
    Scheduler& scheduler_;

    OBSStatus status_;
    bool enabled_ = true;
    std::string password_;
    std::int64_t port_ = kDefaultPort;

    // Until the keyring answered, a Hello that asks for a password waits here.
    bool passwordLoaded_ = false;
    bool passwordAssigned_ = false;
    std::optional<Json> pendingHello_;

    QWebSocket* task_ = nullptr;
    // Tells the current socket's signals from those of sockets already given up.
    std::uint64_t generation_ = 0;
    std::map<std::string, Handler> handlers_;
    // By name, so that the microphone and desktop flags follow the same input on every run.
    std::map<std::string, Input> inputs_;
    Scheduler::Token retry_ = 0;
    Scheduler::Token handshake_ = 0;
};

} // namespace corvane
