#include "platform/linux/RtMidiSystem.h"

#include <RtMidi.h>
#include <jack/jack.h>

#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(lcMidi, "corvane.midi", QtWarningMsg)

RtMidi::Api rtApi(RtMidiSystem::Api api)
{
    return api == RtMidiSystem::Api::alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

// libjack and RtMidi print every failed connection attempt to standard error; without a MIDI
// system the receiver retries now and then, so their messages go to a debug category instead.
void quietJack(const char* message)
{
    qCDebug(lcMidi) << "jack:" << message;
}

void installJackMessageHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(quietJack);
        jack_set_info_function(quietJack);
    });
}

// Errors RtMidi reports through its callback (it throws without one). Runs on whatever thread
// RtMidi is on.
struct ErrorFlag {
    std::atomic<bool> failed{false};

    static void report(RtMidiError::Type type, const std::string& text, void* self)
    {
        qCDebug(lcMidi) << "rtmidi:" << text.c_str();
        if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING)
            static_cast<ErrorFlag*>(self)->failed = true;
    }
};

class RtSource final : public MidiSource {
public:
    RtSource(std::unique_ptr<RtMidiOut> out, std::unique_ptr<ErrorFlag> errors, std::int32_t identity)
        : errors_(std::move(errors)), out_(std::move(out)), identity_(identity)
    {
    }

    std::optional<std::int32_t> uniqueId() const override { return identity_; }
    bool setUniqueId(std::int32_t id) override { return id == identity_; }

    void send(const MidiBytes& bytes) override
    {
        for (const auto& message : RtMidiSystem::splitForTransport(bytes)) {
            try {
                out_->sendMessage(message.data(), message.size());
            } catch (const RtMidiError& e) {
                qCDebug(lcMidi) << "send failed:" << e.getMessage().c_str();
            }
        }
    }

private:
    std::unique_ptr<ErrorFlag> errors_; // outlives out_, which reports into it
    std::unique_ptr<RtMidiOut> out_;
    std::int32_t identity_;
};

class RtDestination final : public MidiDestination {
public:
    RtDestination(MidiClient::PacketHandler handler, std::int32_t identity)
        : handler_(std::move(handler)), identity_(identity), receiver_(std::make_unique<QObject>())
    {
    }

    ~RtDestination() override
    {
        // Closing the input stops RtMidi's thread; only then may the object it posts to go.
        in_.reset();
        receiver_.reset();
    }

    bool open(RtMidi::Api api, const std::string& client, const std::string& port)
    {
        try {
            in_ = std::make_unique<RtMidiIn>(api, client);
            in_->setErrorCallback(&ErrorFlag::report, &errors_);
            in_->ignoreTypes(false, true, true); // sysex wanted; clock and sensing are not
            in_->setCallback(&RtDestination::arrived, this);
            in_->openVirtualPort(port);
        } catch (const RtMidiError& e) {
            qCDebug(lcMidi) << "input port failed:" << e.getMessage().c_str();
            return false;
        }
        return !errors_.failed;
    }

    std::optional<std::int32_t> uniqueId() const override { return identity_; }
    bool setUniqueId(std::int32_t id) override { return id == identity_; }

private:
    // RtMidi's thread: copy the bytes and hand them to the main thread.
    static void arrived(double, std::vector<unsigned char>* message, void* self)
    {
        if (!message || message->empty())
            return;
        auto* d = static_cast<RtDestination*>(self);
        QMetaObject::invokeMethod(
            d->receiver_.get(), [d, bytes = MidiBytes(message->begin(), message->end())]() mutable {
                d->enqueue(std::move(bytes));
            },
            Qt::QueuedConnection);
    }

    // Main thread. Everything that reached the queue before the drain runs is one batch.
    void enqueue(MidiBytes bytes)
    {
        pending_.push_back(std::move(bytes));
        if (drainPosted_)
            return;
        drainPosted_ = true;
        QMetaObject::invokeMethod(receiver_.get(), [this] { drain(); }, Qt::QueuedConnection);
    }

    void drain()
    {
        drainPosted_ = false;
        MidiPacketList batch;
        batch.swap(pending_);
        if (handler_ && !batch.empty())
            handler_(batch);
    }

    MidiClient::PacketHandler handler_;
    std::int32_t identity_;
    ErrorFlag errors_;
    std::unique_ptr<QObject> receiver_; // lives on the main thread
    std::unique_ptr<RtMidiIn> in_;
    MidiPacketList pending_;
    bool drainPosted_ = false;
};

class RtClient final : public MidiClient {
public:
    RtClient(std::string name, RtMidiSystem::Api api) : name_(std::move(name)), api_(api) {}

    std::unique_ptr<MidiSource> createSource(const std::string& port) override
    {
        auto errors = std::make_unique<ErrorFlag>();
        std::unique_ptr<RtMidiOut> out;
        try {
            out = std::make_unique<RtMidiOut>(rtApi(api_), name_);
            out->setErrorCallback(&ErrorFlag::report, errors.get());
            out->openVirtualPort(port);
        } catch (const RtMidiError& e) {
            qCDebug(lcMidi) << "output port failed:" << e.getMessage().c_str();
            return nullptr;
        }
        if (errors->failed)
            return nullptr;
        return std::make_unique<RtSource>(std::move(out), std::move(errors),
                                          RtMidiSystem::portIdentity(api_, name_, port, true));
    }

    std::unique_ptr<MidiDestination> createDestination(const std::string& port, PacketHandler handler) override
    {
        auto d = std::make_unique<RtDestination>(std::move(handler),
                                                 RtMidiSystem::portIdentity(api_, name_, port, false));
        if (!d->open(rtApi(api_), name_, port))
            return nullptr;
        return d;
    }

private:
    std::string name_;
    RtMidiSystem::Api api_;
};

} // namespace

bool RtMidiSystem::alsaSequencerPresent()
{
    return ::access("/dev/snd/seq", R_OK | W_OK) == 0;
}

bool RtMidiSystem::jackSocketPresent(const std::string& shmFolder)
{
    // A JACK 2 server listens on a socket "jack_<server>_<uid>_0" in /dev/shm.
    if (DIR* dir = ::opendir(shmFolder.c_str())) {
        bool found = false;
        while (dirent* entry = ::readdir(dir)) {
            if (std::strncmp(entry->d_name, "jack_", 5) != 0)
                continue;
            struct stat st {};
            if (entry->d_type == DT_SOCK
                || (entry->d_type == DT_UNKNOWN && ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0
                    && S_ISSOCK(st.st_mode))) {
                found = true;
                break;
            }
        }
        ::closedir(dir);
        if (found)
            return true;
    }
    // PipeWire's JACK library serves JACK clients through PipeWire's own socket.
    const char* runtime = std::getenv("PIPEWIRE_RUNTIME_DIR");
    if (!runtime || !*runtime)
        runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* remote = std::getenv("PIPEWIRE_REMOTE");
    if (remote && *remote == '/')
        return ::access(remote, F_OK) == 0;
    if (!runtime || !*runtime)
        return false;
    const std::string socket = std::string(runtime) + "/" + (remote && *remote ? remote : "pipewire-0");
    return ::access(socket.c_str(), F_OK) == 0;
}

bool RtMidiSystem::jackServerRunning(const std::string& clientName)
{
    // Asking libjack costs a thread, a database and shared memory even when no server is there;
    // without a server's socket it cannot succeed, and the ports are retried every few seconds.
    if (!jackSocketPresent())
        return false;
    installJackMessageHandlers();
    jack_status_t status{};
    jack_client_t* probe = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (!probe)
        return false;
    jack_client_close(probe);
    return true;
}

std::int32_t RtMidiSystem::portIdentity(Api api, const std::string& client, const std::string& port,
                                        bool output)
{
    // FNV-1a over the system, the client, the port and the direction, each ended by a 0 byte.
    std::string key;
    for (std::string_view part : {std::string_view(api == Api::alsa ? "alsa" : "jack"),
                                  std::string_view(client), std::string_view(port),
                                  std::string_view(output ? "out" : "in")}) {
        key.append(part);
        key.push_back('\0');
    }
    std::uint32_t h = 2166136261u;
    for (unsigned char c : key) {
        h ^= c;
        h *= 16777619u;
    }
    auto id = static_cast<std::int32_t>(h & 0x7fffffffu);
    return id == 0 ? 1 : id;
}

MidiPacketList RtMidiSystem::splitForTransport(const MidiBytes& bytes)
{
    MidiPacketList out;
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        std::uint8_t s = bytes[i];
        std::size_t end;
        if (s < 0x80) {
            // Data without a status of its own: passed on as it is, up to the next status.
            end = i + 1;
            while (end < n && bytes[end] < 0x80)
                ++end;
        } else if (s == 0xF0) {
            end = i + 1;
            while (end < n && bytes[end] != 0xF7)
                ++end;
            end = std::min(end + 1, n);
        } else {
            std::size_t length = 3;
            if ((s >= 0xC0 && s <= 0xDF) || s == 0xF1 || s == 0xF3)
                length = 2;
            else if (s >= 0xF4)
                length = 1;
            end = std::min(i + length, n);
        }
        out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                         bytes.begin() + static_cast<std::ptrdiff_t>(end));
        i = end;
    }
    return out;
}

std::unique_ptr<MidiClient> RtMidiSystem::createClient(const std::string& name)
{
    if (alsaSequencerPresent()) {
        try {
            RtMidiOut probe(RtMidi::LINUX_ALSA, name);
            return std::make_unique<RtClient>(name, Api::alsa);
        } catch (const RtMidiError& e) {
            qCDebug(lcMidi) << "ALSA sequencer unavailable:" << e.getMessage().c_str();
        }
    }
    if (jackServerRunning(name))
        return std::make_unique<RtClient>(name, Api::jack);
    return nullptr;
}

} // namespace corvane
