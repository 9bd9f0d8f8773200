#include "FakeOBSServer.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace corvane::test {

namespace {

QByteArray sha256Base64(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toBase64();
}

std::optional<std::string> text(const Json& obj, const char* key)
{
    if (!obj.is_object() || !obj.contains(key) || !obj[key].is_string())
        return std::nullopt;
    return json::toString(obj[key]);
}

std::string outputState(const char* suffix)
{
    return std::string("OBS_WEBSOCKET_OUTPUT_") + suffix;
}

} // namespace

FakeOBSServer::FakeOBSServer()
    : server_(new QWebSocketServer(QStringLiteral("fake-obs"), QWebSocketServer::NonSecureMode, this))
{
    if (!server_->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("fake OBS server: cannot listen");
    QObject::connect(server_, &QWebSocketServer::newConnection, this, &FakeOBSServer::accept);
}

FakeOBSServer::~FakeOBSServer()
{
    for (auto& c : connections_)
        if (c.socket)
            QObject::disconnect(c.socket, nullptr, this, nullptr);
}

std::uint16_t FakeOBSServer::port() const { return server_->serverPort(); }

FakeOBSServer::Input* FakeOBSServer::findInput(const std::string& name)
{
    for (auto& input : inputs)
        if (input.name == name)
            return &input;
    return nullptr;
}

bool FakeOBSServer::isOpen(int connection) const { return connections_.at(connection).open; }
bool FakeOBSServer::isIdentified(int connection) const { return connections_.at(connection).identified; }
std::optional<int> FakeOBSServer::closeCode(int connection) const { return connections_.at(connection).closeCode; }
const std::vector<Json>& FakeOBSServer::received(int connection) const { return connections_.at(connection).received; }

std::vector<Json> FakeOBSServer::requests(int connection, const std::string& requestType) const
{
    std::vector<Json> out;
    for (const auto& message : received(connection)) {
        if (!message.is_object() || !message.contains("op") || message["op"] != 6 || !message.contains("d"))
            continue;
        const Json& d = message["d"];
        if (requestType.empty() || text(d, "requestType") == requestType)
            out.push_back(d);
    }
    return out;
}

void FakeOBSServer::accept()
{
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        int index = connectionCount();
        connections_.push_back(Connection{socket});
        QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                         [this, index](const QString& t) { receive(index, t); });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [this, index](const QByteArray&) {
            connections_[index].received.push_back("<binary>");
        });
        QObject::connect(socket, &QWebSocket::pong, this, [this, index] { ++connections_[index].pongs; });
        QObject::connect(socket, &QWebSocket::disconnected, this, [this, index] {
            auto& c = connections_[index];
            c.open = false;
            c.closeCode = static_cast<int>(c.socket->closeCode());
        });
        if (sendHello) {
            Json d = {{"obsWebSocketVersion", "5.1.0"}, {"rpcVersion", 1}};
            if (password)
                d["authentication"] = {{"challenge", challenge}, {"salt", salt}};
            sendJson(index, {{"op", 0}, {"d", helloData ? *helloData : d}});
        }
    }
}

void FakeOBSServer::sendJson(int connection, const Json& message)
{
    sendText(connection, QString::fromStdString(json::dumpCompact(message)));
}

void FakeOBSServer::sendText(int connection, const QString& t)
{
    auto& c = connections_.at(connection);
    if (c.open && c.socket->state() == QAbstractSocket::ConnectedState)
        c.socket->sendTextMessage(t);
}

void FakeOBSServer::sendBinary(int connection, const QByteArray& bytes)
{
    auto& c = connections_.at(connection);
    if (c.open && c.socket->state() == QAbstractSocket::ConnectedState)
        c.socket->sendBinaryMessage(bytes);
}

void FakeOBSServer::sendEvent(const std::string& eventType, const Json& eventData)
{
    Json message = {{"op", 5}, {"d", {{"eventType", eventType}, {"eventIntent", 0}, {"eventData", eventData}}}};
    for (int i = 0; i < connectionCount(); ++i)
        if (connections_[i].open && connections_[i].identified)
            sendJson(i, message);
}

void FakeOBSServer::close(int connection, int code, const QString& reason)
{
    auto& c = connections_.at(connection);
    if (c.open)
        c.socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
}

bool FakeOBSServer::roundTrip(int connection)
{
    auto& c = connections_.at(connection);
    if (!c.open)
        return false;
    int before = c.pongs;
    c.socket->ping();
    return waitFor([&] { return connections_.at(connection).pongs > before; });
}

bool FakeOBSServer::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // Blocks in the event loop until something happens (QTest::qWaitFor sleeps 10 ms per turn);
    // the timer bounds each wait so that the deadline is kept.
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wake;
    wake.start(20);
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void FakeOBSServer::receive(int connection, const QString& t)
{
    auto& c = connections_[connection];
    QByteArray bytes = t.toUtf8();
    auto message = json::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    c.received.push_back(message ? *message : Json(t.toStdString()));
    if (!message || !message->is_object() || !message->contains("op") || !(*message)["op"].is_number_integer())
        return;
    int op = (*message)["op"].get<int>();
    const Json d = message->value("d", Json::object());
    if (op == 1) {
        if (c.identified)
            return;
        if (password) {
            QByteArray secret = sha256Base64(QByteArray::fromStdString(*password + salt));
            QByteArray expected = sha256Base64(secret + QByteArray::fromStdString(challenge));
            auto given = text(d, "authentication");
            if (!given || *given != expected.toStdString()) {
                close(connection, 4009, QStringLiteral("Authentication failed."));
                return;
            }
        }
        c.identified = true;
        sendJson(connection, {{"op", 2}, {"d", {{"negotiatedRpcVersion", 1}}}});
        return;
    }
    if (!c.identified) {
        close(connection, 4007, QStringLiteral("The session is not identified."));
        return;
    }
    if (op == 6 && answerRequests)
        handleRequest(connection, d);
}

void FakeOBSServer::respond(int connection, const Json& d, bool ok, int code, std::optional<Json> data)
{
    Json out = {{"requestType", text(d, "requestType").value_or("")},
                {"requestId", text(d, "requestId").value_or("")},
                {"requestStatus", {{"result", ok}, {"code", code}}}};
    if (data)
        out["responseData"] = std::move(*data);
    sendJson(connection, {{"op", 7}, {"d", std::move(out)}});
}

Json FakeOBSServer::sceneList() const
{
    Json list = Json::array();
    for (const auto& scene : scenes)
        list.push_back({{"sceneName", scene.name}, {"sceneIndex", scene.index}});
    return list;
}

void FakeOBSServer::handleRequest(int connection, const Json& d)
{
    std::string type = text(d, "requestType").value_or("");
    Json data = d.contains("requestData") && d["requestData"].is_object() ? d["requestData"] : Json::object();
    auto fail = [&](int code) { respond(connection, d, false, code); };
    auto ok = [&](std::optional<Json> out = std::nullopt) { respond(connection, d, true, 100, std::move(out)); };
    auto input = [&]() -> Input* {
        auto name = text(data, "inputName");
        return name ? findInput(*name) : nullptr;
    };

    if (type == "GetRecordStatus") {
        ok(Json{{"outputActive", recording}, {"outputPaused", recordPaused}});
    } else if (type == "GetStreamStatus") {
        ok(Json{{"outputActive", streaming}});
    } else if (type == "GetVirtualCamStatus") {
        ok(Json{{"outputActive", virtualCam}});
    } else if (type == "GetSceneList") {
        Json out = {{"currentPreviewSceneName", nullptr}, {"scenes", sceneList()}};
        out["currentProgramSceneName"] = currentScene.empty() ? Json() : Json(currentScene);
        ok(out);
    } else if (type == "GetInputList") {
        Json list = Json::array();
        for (const auto& i : inputs)
            list.push_back({{"inputName", i.name}, {"inputKind", i.kind}, {"unversionedInputKind", i.kind}});
        ok(Json{{"inputs", list}});
    } else if (type == "GetInputMute") {
        Input* i = input();
        if (!i)
            fail(600);
        else if (!i->audio)
            fail(604);
        else
            ok(Json{{"inputMuted", i->muted}});
    } else if (type == "ToggleInputMute") {
        Input* i = input();
        if (!i || !i->audio)
            return fail(i ? 604 : 600);
        i->muted = !i->muted;
        ok(Json{{"inputMuted", i->muted}});
        sendEvent("InputMuteStateChanged", {{"inputName", i->name}, {"inputMuted", i->muted}});
    } else if (type == "SetInputVolume") {
        Input* i = input();
        if (!i || !data.contains("inputVolumeMul") || !data["inputVolumeMul"].is_number())
            return fail(i ? 300 : 600);
        i->volumeMul = json::toDouble(data["inputVolumeMul"]);
        ok();
        sendEvent("InputVolumeChanged", {{"inputName", i->name}, {"inputVolumeMul", i->volumeMul}});
    } else if (type == "ToggleRecord") {
        recording = !recording;
        recordPaused = false;
        ok(Json{{"outputActive", recording}});
        sendEvent("RecordStateChanged",
                  {{"outputActive", recording}, {"outputState", outputState(recording ? "STARTED" : "STOPPED")}});
    } else if (type == "ToggleRecordPause") {
        if (!recording)
            return fail(501);
        recordPaused = !recordPaused;
        ok(Json{{"outputPaused", recordPaused}});
        sendEvent("RecordStateChanged",
                  {{"outputActive", true}, {"outputState", outputState(recordPaused ? "PAUSED" : "RESUMED")}});
    } else if (type == "ToggleStream") {
        streaming = !streaming;
        ok(Json{{"outputActive", streaming}});
        sendEvent("StreamStateChanged",
                  {{"outputActive", streaming}, {"outputState", outputState(streaming ? "STARTED" : "STOPPED")}});
    } else if (type == "ToggleVirtualCam") {
        virtualCam = !virtualCam;
        ok(Json{{"outputActive", virtualCam}});
        sendEvent("VirtualcamStateChanged",
                  {{"outputActive", virtualCam}, {"outputState", outputState(virtualCam ? "STARTED" : "STOPPED")}});
    } else if (type == "SaveReplayBuffer") {
        if (!replayBuffer)
            return fail(501);
        ++replaysSaved;
        ok();
        sendEvent("ReplayBufferSaved", {{"savedReplayPath", "/tmp/replay.mkv"}});
    } else if (type == "SetCurrentProgramScene") {
        auto name = text(data, "sceneName");
        bool known = false;
        for (const auto& scene : scenes)
            known = known || (name && scene.name == *name);
        if (!known)
            return fail(600);
        currentScene = *name;
        ok();
        sendEvent("CurrentProgramSceneChanged", {{"sceneName", currentScene}});
    } else {
        fail(204);
    }
}

} // namespace corvane::test
