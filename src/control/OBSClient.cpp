/*
 * Keeps a WebSocket link to OBS on this machine, mirrors its state in status_ and sends it
 * commands. connect() opens a socket, the server's Hello leads to identify(), and Identified marks
 * the link connected and requests the initial state, which events then keep current. A lost or
 * refused link goes through scheduleRetry(), which drops the socket and calls connect() later.
 * Socket callbacks carry a generation number, so late ones from an old socket are ignored.
 * Construction opens no socket; connect() or setEnabled() does.
 */
#include "control/OBSClient.h"

#include "model/Uuid.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>

namespace corvane {

namespace {

// Fields of OBS messages: a missing field or one of another type reads as absent.
std::optional<bool> boolField(const Json& obj, const char* key)
{
    // The decoder's exception is caught here, so one odd field does not end the handling of the
    // whole message.
    try {
        return json::optionalBool(obj, key);
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

std::optional<std::string> textField(const Json& obj, const char* key)
{
    try {
        return json::optionalString(obj, key);
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> intField(const Json& obj, const char* key)
{
    try {
        return json::optionalInt(obj, key);
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

// The result points into obj and is valid only as long as obj lives unchanged. Null covers a
// missing field, another type and an obj that is no object.
const Json* objectField(const Json& obj, const char* key)
{
    if (!obj.is_object())
        return nullptr;
    const Json* v = json::member(obj, key);
    return v && v->is_object() ? v : nullptr;
}

const Json* arrayField(const Json& obj, const char* key)
{
    if (!obj.is_object())
        return nullptr;
    const Json* v = json::member(obj, key);
    return v && v->is_array() ? v : nullptr;
}

// The kind differs by platform, but wasapi_input_capture, pulse_input_capture and
// coreaudio_input_capture all contain this part.
bool isMicrophone(const std::string& kind)
{
    return kind.find("input_capture") != std::string::npos;
}

// The ScreenCaptureKit kind on macOS does not contain the common part, so it is compared whole.
bool isDesktopAudio(const std::string& kind)
{
    return kind.find("output_capture") != std::string::npos || kind == "sck_audio_capture";
}

QByteArray sha256Base64(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toBase64();
}

QByteArray utf8(const std::string& text)
{
    // The length is given explicitly, so a zero byte inside the text does not cut it short.
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

OBSClient::OBSClient(UserDefaults& defaults, SecretStore& secrets, Scheduler& scheduler, QObject* parent)
    : QObject(parent), defaults_(defaults), secrets_(secrets), scheduler_(scheduler)
{
    status_ = disconnected(std::nullopt);
    enabled_ = defaults_.boolValue(kEnabledKey).value_or(true);
    port_ = defaults_.intValue(kPortKey).value_or(kDefaultPort);
    // The answer may come after a Hello has arrived; identify() then holds the Hello back until
    // passwordLoaded() runs.
    loadPassword();
}

OBSClient::~OBSClient()
{
    scheduler_.cancel(retry_);
    dropSocket();
}

// --- settings ---------------------------------------------------------------------------------

void OBSClient::setEnabled(bool on)
{
    enabled_ = on;
    defaults_.set(kEnabledKey, on);
    emit settingsChanged();
    // connect() serves both cases: when switched off it drops the link, cancels a waiting retry
    // and publishes the switched-off message. Switching on while already connected starts the link
    // anew.
    connect();
}

void OBSClient::setPassword(const std::string& password)
{
    password_ = password;
    // Set before anything else happens, so a keyring read still under way neither replaces the
    // typed password nor writes the old one over it.
    passwordAssigned_ = true;
    // A failed write leaves the password in memory for this run.
    if (password.empty())
        secrets_.remove(kKeychainService, kKeychainAccount, nullptr);
    else
        secrets_.write(kKeychainService, kKeychainAccount, password, nullptr);
    emit settingsChanged();
    // A typed password ends the wait for the keyring, and a Hello held back is answered at once.
    // When the read finishes later, passwordLoaded() returns without effect.
    if (!passwordLoaded_)
        passwordLoaded(password_);
}

void OBSClient::setPort(std::int64_t port)
{
    // A running link keeps its old port; the new one is used by the next connect().
    port_ = port;
    defaults_.set(kPortKey, port);
    emit settingsChanged();
}

void OBSClient::loadPassword()
{
    // The lookup may answer after this object has been destroyed, so the callback checks a guarded
    // pointer instead of using this.
    QPointer<OBSClient> self(this);
    secrets_.read(kKeychainService, kKeychainAccount, [self](SecretStore::Lookup lookup) {
        if (!self)
            return;
        UserDefaults& defaults = self->defaults_;
        auto legacy = defaults.stringValue(kLegacyPasswordKey);
        if (lookup.outcome == SecretStore::Outcome::found) {
            // The keyring holds the password; a clear-text copy left by an earlier move goes.
            if (defaults.contains(kLegacyPasswordKey))
                defaults.remove(kLegacyPasswordKey);
            self->passwordLoaded(std::move(lookup.secret));
            return;
        }
        if (!legacy) {
            // Finding no password is a result too: it ends the wait, so a held Hello is dealt
            // with.
            self->passwordLoaded(std::string());
            return;
        }
        // A password an earlier installation kept in the user defaults moves into the keyring; the
        // clear-text key goes once the keyring holds it. When the keyring could not be read, an
        // item may exist that a write would overwrite, so the key stays for the next launch.
        // A password typed in the meantime is already on its way to the keyring.
        if (lookup.outcome == SecretStore::Outcome::notFound && !self->passwordAssigned_) {
            // Called with the outcome of the write. After a failure the clear-text key stays, and
            // the next launch tries the move again.
            auto removeLegacy = [self](bool ok) {
                if (self && ok)
                    self->defaults_.remove(kLegacyPasswordKey);
            };
            // An empty old password has nothing to move, so its key is simply removed.
            if (legacy->empty())
                removeLegacy(true);
            else
                self->secrets_.write(kKeychainService, kKeychainAccount, *legacy, removeLegacy);
        }
        if (self)
            self->passwordLoaded(*legacy);
    });
}

void OBSClient::passwordLoaded(std::string password)
{
    // The first result counts, whether it comes from the keyring or from setPassword().
    if (passwordLoaded_)
        return;
    passwordLoaded_ = true;
    // A password the user typed in the meantime wins.
    if (!passwordAssigned_ && password != password_) {
        password_ = std::move(password);
        emit settingsChanged();
    }
    // The Hello is taken out of its slot before use, so it cannot be answered twice.
    if (auto hello = std::exchange(pendingHello_, std::nullopt); hello && task_)
        identify(*hello);
}

// --- connection -------------------------------------------------------------------------------

OBSStatus OBSClient::disconnected(std::optional<std::string> message)
{
    OBSStatus s;
    s.message = std::move(message);
    return s;
}

void OBSClient::publish(OBSStatus next)
{
    // Replies and events often repeat what is known; equal states end here and cause neither
    // signal nor callback.
    if (next == status_)
        return;
    status_ = std::move(next);
    emit statusChanged();
    if (onChange) {
        // The callback gets a copy, so the value it reads stays the same even if its own actions
        // change status_.
        OBSStatus copy = status_;
        onChange(copy);
    }
}

void OBSClient::change(const std::function<void(OBSStatus&)>& edit)
{
    // The edit works on a copy because publish() needs the old state for its comparison.
    OBSStatus next = status_;
    edit(next);
    publish(std::move(next));
}

void OBSClient::dropSocket()
{
    // The timer and the held Hello belong to this socket's handshake and must not reach the next
    // one. Leaving 0 behind keeps the token from being cancelled again.
    scheduler_.cancel(std::exchange(handshake_, 0));
    pendingHello_.reset();
    if (!task_)
        return;
    QWebSocket* socket = std::exchange(task_, nullptr);
    // Callbacks that still carry the old number no longer match and return at once.
    ++generation_;
    // Our own close must not count as a failure of the next socket.
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->close(QWebSocketProtocol::CloseCodeGoingAway, QString());
    // Deletion is put off because this can run inside one of the socket's own signals, for example
    // by way of handleReceiveFailure().
    socket->deleteLater();
}

void OBSClient::connect()
{
    // A retry left waiting would later tear down the link that is opened here.
    scheduler_.cancel(std::exchange(retry_, 0));
    dropSocket();
    // Replies to the old socket's requests can no longer arrive, so their handlers go. The inputs
    // are fetched again after Identified.
    handlers_.clear();
    inputs_.clear();

    publish(disconnected(std::string(enabled_ ? kSearching : kSwitchedOff)));
    if (!enabled_)
        return;

    if (port_ < 0 || port_ > 65535)
        return; // no address can be formed; the searching message stays
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(static_cast<int>(port_));
    if (!url.isValid())
        return;

    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    task_ = socket;
    // Each callback below captures this number by value, which ties it to this one socket.
    std::uint64_t generation = ++generation_;
    // The qualified name is needed because this class's own connect() hides the one from QObject.
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this, generation](const QString& text) { handleReceive(generation, text); });
    // Binary frames are not part of the protocol as used here.
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, generation] { handleReceiveFailure(generation); });
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                     [this, generation](QAbstractSocket::SocketError) { handleReceiveFailure(generation); });
    // A server that accepts and then stays silent (a hung OBS, another program on the port) would
    // otherwise leave the link searching for ever.
    QPointer<OBSClient> self(this);
    // The time covers everything up to Identified, including a wait for the keyring. If it runs
    // out during that wait, the held Hello goes with the socket and the next connection brings a
    // new one.
    handshake_ = scheduler_.schedule(handshakeTimeout, [self, generation] {
        if (!self || generation != self->generation_)
            return;
        // This token has already fired, so it is cleared before dropSocket() would cancel it.
        self->handshake_ = 0;
        self->scheduleRetry(kNotRunning);
    });
    socket->open(url);
}

void OBSClient::handleReceiveFailure(std::uint64_t generation)
{
    // One broken socket can report both an error and a disconnect. The first report drops it and
    // raises generation_, so a second one ends here and does not replace the message.
    if (generation != generation_ || !task_)
        return;
    // The server closes with its own code when the password is wrong; anything else means OBS or
    // its server is not there.
    bool wrongPassword = task_->closeCode() == kAuthenticationFailedCloseCode;
    // The close code had to be read before this call, which drops the socket and leaves task_
    // null.
    scheduleRetry(wrongPassword ? kWrongPassword : kNotRunning);
}

void OBSClient::scheduleRetry(const std::string& message)
{
    dropSocket();
    publish(disconnected(message));
    // At most one retry waits at a time, however many failures come in. When it fires, connect()
    // publishes the searching message in place of this one.
    scheduler_.cancel(retry_);
    QPointer<OBSClient> self(this);
    retry_ = scheduler_.scheduleLoosely(retryDelay, [self] {
        if (!self)
            return;
        self->retry_ = 0;
        self->connect();
    });
}

void OBSClient::handleReceive(std::uint64_t generation, const QString& text)
{
    if (generation != generation_ || !task_)
        return;
    // Text that does not parse to a JSON object is ignored, and the link stays up.
    QByteArray bytes = text.toUtf8();
    auto message = json::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (message && message->is_object())
        handle(*message);
}

void OBSClient::handle(const Json& message)
{
    auto op = intField(message, "op");
    const Json* d = objectField(message, "d");
    if (!op || !d)
        return;
    switch (*op) {
    case 0: // Hello
        identify(*d);
        break;
    case 2: { // Identified
        // The handshake is complete; without this the timeout would drop a working link.
        scheduler_.cancel(std::exchange(handshake_, 0));
        // Starting from a fresh status clears the searching message. The other fields keep their
        // defaults until the replies to requestInitialState() fill them, while connected already
        // lets run() and setInputVolume() send.
        OBSStatus s;
        s.connected = true;
        publish(std::move(s));
        requestInitialState();
        break;
    }
    case 5: { // Event
        std::string eventType = textField(*d, "eventType").value_or(std::string());
        const Json* data = objectField(*d, "eventData");
        // An event without data is handled as an empty object, so its fields simply read as
        // absent.
        handleEvent(eventType, data ? *data : Json::object());
        break;
    }
    case 7: // RequestResponse
        handleResponse(*d);
        break;
    default:
        break;
    }
}

std::string OBSClient::authenticationString(const std::string& password, const std::string& salt,
                                            const std::string& challenge)
{
    // The Base64 text of the first digest, not its raw bytes, goes into the second hash: 32 bytes
    // become 44 characters, and the challenge is appended to them.
    QByteArray secret = sha256Base64(utf8(password) + utf8(salt));
    QByteArray auth = sha256Base64(secret + utf8(challenge));
    return auth.toStdString();
}

void OBSClient::identify(const Json& hello)
{
    Json data = {{"rpcVersion", 1}};
    // Only a Hello with both a challenge and a salt asks for a password; otherwise the
    // identification goes out without one.
    const Json* auth = objectField(hello, "authentication");
    auto challenge = auth ? textField(*auth, "challenge") : std::nullopt;
    auto salt = auth ? textField(*auth, "salt") : std::nullopt;
    if (challenge && salt) {
        if (!passwordLoaded_) {
            pendingHello_ = hello; // answered once the keyring has been read
            return;
        }
        // An empty password cannot answer the challenge, so nothing is sent. The link is dropped
        // and tried again until setPassword() has supplied one.
        if (password_.empty()) {
            scheduleRetry(kNeedsPassword);
            return;
        }
        data["authentication"] = authenticationString(password_, *salt, *challenge);
    }
    send({{"op", 1}, {"d", std::move(data)}});
}

void OBSClient::send(const Json& envelope)
{
    // Without a socket the message is dropped, not kept for the next connection.
    if (!task_)
        return;
    task_->sendTextMessage(QString::fromStdString(json::dumpCompact(envelope)));
}

// --- requests ---------------------------------------------------------------------------------

void OBSClient::request(const std::string& requestType, std::optional<Json> requestData, Handler handler)
{
    std::string requestId = newUuid();
    // The handler is stored before sending, so the reply is sure to find it. A request without one
    // gets its reply ignored in handleResponse().
    if (handler)
        handlers_[requestId] = std::move(handler);
    Json d = {{"requestType", requestType}, {"requestId", requestId}};
    if (requestData)
        d["requestData"] = std::move(*requestData);
    send({{"op", 6}, {"d", std::move(d)}});
}

void OBSClient::handleResponse(const Json& d)
{
    auto requestId = textField(d, "requestId");
    if (!requestId)
        return;
    auto it = handlers_.find(*requestId);
    if (it == handlers_.end())
        return;
    // The handler is moved out and its entry erased before the call, because it may send requests
    // that add to handlers_, as the one for the input list does.
    Handler handler = std::move(it->second);
    handlers_.erase(it);
    const Json* data = objectField(d, "responseData");
    // The request's success is not looked at. A reply without data reaches the handler as an empty
    // object, so GetVirtualCamStatus, for instance, then reads as not active.
    handler(data ? *data : Json::object());
}

void OBSClient::requestInitialState()
{
    // The requests do not depend on each other: each reply edits only its own fields, so their
    // order does not matter.
    QPointer<OBSClient> self(this);
    request("GetRecordStatus", std::nullopt, [self](const Json& r) {
        if (!self)
            return;
        self->change([&](OBSStatus& s) {
            s.recording = boolField(r, "outputActive").value_or(false);
            s.recordPaused = boolField(r, "outputPaused").value_or(false);
        });
    });
    request("GetStreamStatus", std::nullopt, [self](const Json& r) {
        if (self)
            self->change([&](OBSStatus& s) { s.streaming = boolField(r, "outputActive").value_or(false); });
    });
    request("GetVirtualCamStatus", std::nullopt, [self](const Json& r) {
        if (self)
            self->change([&](OBSStatus& s) { s.virtualCam = boolField(r, "outputActive").value_or(false); });
    });
    request("GetSceneList", std::nullopt, [self](const Json& r) {
        if (!self)
            return;
        // The current scene and the scene list are published one after the other, so listeners may
        // see two changes for one reply.
        self->change([&](OBSStatus& s) { s.scene = textField(r, "currentProgramSceneName"); });
        const Json* scenes = arrayField(r, "scenes");
        self->setScenes(scenes ? *scenes : Json::array());
    });
    requestInputList();
}

void OBSClient::requestInputList()
{
    QPointer<OBSClient> self(this);
    request("GetInputList", std::nullopt, [self](const Json& r) {
        if (!self)
            return;
        const Json* inputs = arrayField(r, "inputs");
        self->setInputs(inputs ? *inputs : Json::array());
    });
}

std::vector<std::string> OBSClient::sortScenesByIndex(const Json& scenes)
{
    std::vector<const Json*> list;
    if (scenes.is_array())
        for (const auto& scene : scenes)
            list.push_back(&scene);
    // The highest index comes first: A at 0, B at 1 and C at 2 give C, B, A. A missing index
    // counts as 0, and the stable sort keeps equal ones in the order received.
    auto index = [](const Json* scene) { return intField(*scene, "sceneIndex").value_or(0); };
    std::stable_sort(list.begin(), list.end(),
                     [&](const Json* a, const Json* b) { return index(a) > index(b); });
    std::vector<std::string> names;
    // A scene without a name is left out, since setScene addresses scenes by name.
    for (const Json* scene : list)
        if (auto name = textField(*scene, "sceneName"))
            names.push_back(std::move(*name));
    return names;
}

void OBSClient::setScenes(const Json& list)
{
    auto names = sortScenesByIndex(list);
    change([&](OBSStatus& s) { s.scenes = std::move(names); });
}

void OBSClient::setInputs(const Json& list)
{
    // The table is rebuilt from nothing, so removed and renamed inputs disappear. Each input
    // counts as unmuted until its own GetInputMute reply arrives.
    inputs_.clear();
    QPointer<OBSClient> self(this);
    for (const auto& item : list) {
        auto name = textField(item, "inputName");
        if (!name)
            continue;
        inputs_[*name] = Input{textField(item, "inputKind").value_or(std::string()), false};
        request("GetInputMute", Json{{"inputName", *name}}, [self, name = *name](const Json& r) {
            if (!self)
                return;
            // The input is looked up again by name, because a newer list may have replaced the
            // table while the reply was on its way.
            auto it = self->inputs_.find(name);
            if (it != self->inputs_.end())
                it->second.muted = boolField(r, "inputMuted").value_or(false);
            self->updateMuteStatus();
        });
    }
    updateMuteStatus();
}

// The pointers lead into inputs_ and hold only until it is changed; null means there is no input
// of that class.
std::pair<const OBSClient::Input*, const OBSClient::Input*> OBSClient::pickMicAndDesktopInputs() const
{
    // With several inputs of a class, the first by name speaks for it, the same on every run.
    const Input* mic = nullptr;
    const Input* desktop = nullptr;
    for (const auto& [name, input] : inputs_) {
        if (!mic && isMicrophone(input.kind))
            mic = &input;
        if (!desktop && isDesktopAudio(input.kind))
            desktop = &input;
    }
    return {mic, desktop};
}

void OBSClient::updateMuteStatus()
{
    std::map<std::string, bool> muted;
    for (const auto& [name, input] : inputs_)
        muted[name] = input.muted;
    auto [mic, desktop] = pickMicAndDesktopInputs();
    change([&](OBSStatus& s) {
        s.muted = std::move(muted);
        // No value means there is no such input, which is different from false, an input that is
        // not muted.
        s.micMuted = mic ? std::optional(mic->muted) : std::nullopt;
        s.desktopMuted = desktop ? std::optional(desktop->muted) : std::nullopt;
    });
}

// --- events -----------------------------------------------------------------------------------

void OBSClient::handleEvent(const std::string& eventType, const Json& eventData)
{
    auto active = [&] { return boolField(eventData, "outputActive").value_or(false); };
    if (eventType == "RecordStateChanged") {
        std::string state = textField(eventData, "outputState").value_or(std::string());
        change([&](OBSStatus& s) {
            s.recording = active();
            // The state names share a long prefix, so only their endings are compared. States such
            // as starting or stopping leave recordPaused as it was.
            if (state.ends_with("RESUMED") || state.ends_with("STOPPED"))
                s.recordPaused = false;
            else if (state.ends_with("PAUSED"))
                s.recordPaused = true;
        });
    } else if (eventType == "StreamStateChanged") {
        change([&](OBSStatus& s) { s.streaming = active(); });
    } else if (eventType == "VirtualcamStateChanged") {
        change([&](OBSStatus& s) { s.virtualCam = active(); });
    } else if (eventType == "CurrentProgramSceneChanged") {
        change([&](OBSStatus& s) { s.scene = textField(eventData, "sceneName"); });
    } else if (eventType == "SceneListChanged") {
        const Json* scenes = arrayField(eventData, "scenes");
        setScenes(scenes ? *scenes : Json::array());
    } else if (eventType == "InputMuteStateChanged") {
        auto name = textField(eventData, "inputName");
        auto muted = boolField(eventData, "inputMuted");
        // An event without the mute field is ignored, because reading it as false would show a
        // muted input as unmuted.
        if (!name || !muted)
            return;
        // An unknown input is not added here, since the event does not tell its kind; the list
        // request after InputCreated brings it in.
        if (auto it = inputs_.find(*name); it != inputs_.end())
            it->second.muted = *muted;
        updateMuteStatus();
    } else if (eventType == "InputCreated" || eventType == "InputRemoved" || eventType == "InputNameChanged") {
        // The list is fetched whole instead of being patched, so names, kinds and mute states are
        // all renewed together.
        requestInputList();
    } else if (eventType == "ExitStarted") {
        // Acting on the announcement publishes the exit message. Dropping the socket also cuts its
        // signals, so the close that follows cannot replace that message with the not-running one.
        scheduleRetry(kExited);
    }
}

// --- operations -------------------------------------------------------------------------------

void OBSClient::run(OBSCommand::Op op, const std::optional<std::string>& target)
{
    // Commands given before Identified are dropped, not queued.
    if (!status_.connected)
        return;
    // Every input of the class is toggled, although the status shows only the first. The names are
    // gathered beforehand, so the walk over inputs_ is finished before anything is sent.
    auto toggleInputs = [this](bool (*matches)(const std::string&)) {
        std::vector<std::string> names;
        for (const auto& [name, input] : inputs_)
            if (matches(input.kind))
                names.push_back(name);
        for (const auto& name : names)
            request("ToggleInputMute", Json{{"inputName", name}});
    };
    // No case edits status_. The new state comes back as an event from OBS, so the status shows
    // what happened there and not what was asked for.
    switch (op) {
    case OBSCommand::Op::toggleRecord:
        request("ToggleRecord");
        break;
    case OBSCommand::Op::pauseRecord:
        request("ToggleRecordPause");
        break;
    case OBSCommand::Op::toggleStream:
        request("ToggleStream");
        break;
    case OBSCommand::Op::setScene:
        if (target)
            request("SetCurrentProgramScene", Json{{"sceneName", *target}});
        break;
    case OBSCommand::Op::toggleMic:
        toggleInputs(isMicrophone);
        break;
    case OBSCommand::Op::toggleDesktopAudio:
        toggleInputs(isDesktopAudio);
        break;
    case OBSCommand::Op::toggleMute:
        if (target)
            request("ToggleInputMute", Json{{"inputName", *target}});
        break;
    case OBSCommand::Op::saveReplay:
        request("SaveReplayBuffer");
        break;
    case OBSCommand::Op::toggleVirtualCam:
        request("ToggleVirtualCam");
        break;
    }
}

void OBSClient::setInputVolume(const std::string& inputName, double volume)
{
    if (!status_.connected)
        return;
    // The volume is an amplitude factor passed on unchanged: 1.0 leaves the level as it is, and
    // 0.5 lowers it by about 6 dB.
    request("SetInputVolume", Json{{"inputName", inputName}, {"inputVolumeMul", volume}});
}

} // namespace corvane
