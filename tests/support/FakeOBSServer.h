#pragma once
// An obs-websocket 5 server on loopback for tests: Hello with optional authentication (salt and
// challenge), Identify checked like the real server (close code 4009 on a wrong or missing
// authentication string), and the requests and events the OBS client uses, acting on a small
// model of OBS's state. It records every message it receives and the close codes clients send.

#include "model/Json.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWebSocket;
class QWebSocketServer;

namespace corvane::test {

class FakeOBSServer : public QObject {
    Q_OBJECT
public:
    FakeOBSServer();
    ~FakeOBSServer() override;

    std::uint16_t port() const;

    // --- behaviour ---
    // Authentication is required while a password is set.
    std::optional<std::string> password;
    std::string salt = "PZVbYpvAnZut2SS6JNJytDm9";
    std::string challenge = "ztTBnnuqrqaKDzRM3xcVdbYm";
    // When set, sent as the Hello's "d" in place of the usual one.
    std::optional<Json> helloData;
    bool sendHello = true;
    bool answerRequests = true;

    // --- OBS's state ---
    struct Scene {
        std::string name;
        int index = 0;
    };
    struct Input {
        std::string name;
        std::string kind;
        bool muted = false;
        bool audio = true;
        double volumeMul = 1.0;
    };
    bool recording = false;
    bool recordPaused = false;
    bool streaming = false;
    bool virtualCam = false;
    bool replayBuffer = false;
    int replaysSaved = 0;
    std::string currentScene;
    std::vector<Scene> scenes;
    std::vector<Input> inputs;
    Input* findInput(const std::string& name);

    // --- observation and scripting; connections are numbered from 0 in accept order ---
    int connectionCount() const { return static_cast<int>(connections_.size()); }
    int lastConnection() const { return connectionCount() - 1; }
    bool isOpen(int connection) const;
    bool isIdentified(int connection) const;
    // The close code the client sent, once the connection closed.
    std::optional<int> closeCode(int connection) const;
    const std::vector<Json>& received(int connection) const;
    // The requests ("d" of op 6) received on a connection, optionally of one type.
    std::vector<Json> requests(int connection, const std::string& requestType = {}) const;

    void sendJson(int connection, const Json& message);
    void sendText(int connection, const QString& text);
    void sendBinary(int connection, const QByteArray& bytes);
    // To every identified connection, as OBS does.
    void sendEvent(const std::string& eventType, const Json& eventData = Json::object());
    void close(int connection, int code, const QString& reason = {});
    // Pings the client and waits for its pong: the client has then read every frame sent before.
    bool roundTrip(int connection);

    // Runs the event loop until `condition` holds; false after `timeoutMs`.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000);

private:
    struct Connection {
        QWebSocket* socket = nullptr;
        std::vector<Json> received;
        bool open = true;
        bool identified = false;
        std::optional<int> closeCode;
        int pongs = 0;
    };

    void accept();
    void receive(int connection, const QString& text);
    void handleRequest(int connection, const Json& d);
    void respond(int connection, const Json& d, bool ok, int code, std::optional<Json> data = std::nullopt);
    Json sceneList() const;

    QWebSocketServer* server_;
    std::vector<Connection> connections_;
};

} // namespace corvane::test
