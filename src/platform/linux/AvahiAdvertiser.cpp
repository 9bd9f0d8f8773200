#include "platform/linux/AvahiAdvertiser.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QTimer>

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include <sys/time.h>

#include <algorithm>
#include <string>

// Avahi's main-loop hooks, served by Qt socket notifiers and timers. Avahi may free a watch or a
// timeout from inside its own callback, so nothing touches one after calling back into Avahi,
// and Qt objects are released with deleteLater.
struct AvahiWatch {
    int fd = -1;
    AvahiWatchEvent wanted{};
    AvahiWatchEvent happened{};
    AvahiWatchCallback callback = nullptr;
    void* userdata = nullptr;
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
};

struct AvahiTimeout {
    AvahiTimeoutCallback callback = nullptr;
    void* userdata = nullptr;
    QTimer* timer = nullptr;
};

namespace corvane {

namespace {

void fireWatch(AvahiWatch* w, AvahiWatchEvent event)
{
    w->happened = event;
    auto callback = w->callback;
    auto userdata = w->userdata;
    auto fd = w->fd;
    callback(w, fd, event, userdata); // may free w
}

void applyWatchEvents(AvahiWatch* w, AvahiWatchEvent event)
{
    w->wanted = event;
    w->read->setEnabled((event & (AVAHI_WATCH_IN | AVAHI_WATCH_ERR | AVAHI_WATCH_HUP)) != 0);
    w->write->setEnabled((event & AVAHI_WATCH_OUT) != 0);
}

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent event, AvahiWatchCallback callback, void* userdata)
{
    auto* w = new AvahiWatch;
    w->fd = fd;
    w->callback = callback;
    w->userdata = userdata;
    w->read = new QSocketNotifier(fd, QSocketNotifier::Read);
    w->write = new QSocketNotifier(fd, QSocketNotifier::Write);
    QObject::connect(w->read, &QSocketNotifier::activated, w->read, [w] { fireWatch(w, AVAHI_WATCH_IN); });
    QObject::connect(w->write, &QSocketNotifier::activated, w->write, [w] { fireWatch(w, AVAHI_WATCH_OUT); });
    applyWatchEvents(w, event);
    return w;
}

void watchUpdate(AvahiWatch* w, AvahiWatchEvent event)
{
    applyWatchEvents(w, event);
}

AvahiWatchEvent watchGetEvents(AvahiWatch* w)
{
    return w->happened;
}

void watchFree(AvahiWatch* w)
{
    w->read->setEnabled(false);
    w->write->setEnabled(false);
    w->read->deleteLater();
    w->write->deleteLater();
    delete w;
}

void timeoutSet(AvahiTimeout* t, const struct timeval* tv)
{
    if (!tv) {
        t->timer->stop();
        return;
    }
    timeval now{};
    gettimeofday(&now, nullptr);
    long long ms = (static_cast<long long>(tv->tv_sec) - now.tv_sec) * 1000
        + (static_cast<long long>(tv->tv_usec) - now.tv_usec + 999) / 1000;
    t->timer->start(static_cast<int>(std::clamp<long long>(ms, 0, INT32_MAX)));
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* tv, AvahiTimeoutCallback callback, void* userdata)
{
    auto* t = new AvahiTimeout;
    t->callback = callback;
    t->userdata = userdata;
    t->timer = new QTimer;
    t->timer->setSingleShot(true);
    QObject::connect(t->timer, &QTimer::timeout, t->timer, [t] {
        auto callback = t->callback;
        auto userdata = t->userdata;
        callback(t, userdata); // may free t
    });
    timeoutSet(t, tv);
    return t;
}

void timeoutFree(AvahiTimeout* t)
{
    t->timer->stop();
    t->timer->deleteLater();
    delete t;
}

const AvahiPoll qtPoll = {nullptr, watchNew, watchUpdate, watchGetEvents, watchFree, timeoutNew, timeoutSet, timeoutFree};

// DNS-SD labels hold at most 63 bytes; cut a longer name between UTF-8 characters.
std::string fitServiceName(std::string name)
{
    constexpr std::size_t limit = 63;
    if (name.size() <= limit)
        return name;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    name.resize(cut);
    return name;
}

} // namespace

struct AvahiAdvertiser::Impl {
    QObject context; // deferred work dies with the advertiser
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
    std::optional<Service> wanted;
    std::string name; // the name being advertised, after any renames
    std::optional<std::string> established;
    bool warnedNoDaemon = false;

    ~Impl()
    {
        if (client)
            avahi_client_free(client); // frees its groups too
    }

    void ensureClient()
    {
        if (client)
            return;
        int error = 0;
        // NO_FAIL: wait for a daemon that is not running yet instead of failing.
        client = avahi_client_new(&qtPoll, AVAHI_CLIENT_NO_FAIL, &Impl::clientChanged, this, &error);
        if (!client && !warnedNoDaemon) {
            warnedNoDaemon = true;
            qWarning("DNS-SD advertisement not available: %s", avahi_strerror(error));
        }
    }

    static void clientChanged(AvahiClient* c, AvahiClientState state, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            self->publish(c);
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // The host name is being (re)registered; the service follows once it runs.
            self->established.reset();
            if (self->group)
                avahi_entry_group_reset(self->group);
            break;
        case AVAHI_CLIENT_FAILURE:
            self->established.reset();
            if (avahi_client_errno(c) == AVAHI_ERR_DISCONNECTED) {
                // The daemon went away: start over, out of Avahi's own callback, and wait for it
                // to come back.
                QTimer::singleShot(0, &self->context, [self, c] {
                    if (self->client != c)
                        return;
                    avahi_client_free(c);
                    self->client = nullptr;
                    self->group = nullptr;
                    if (self->wanted)
                        self->ensureClient();
                });
            } else {
                qWarning("DNS-SD advertisement failed: %s", avahi_strerror(avahi_client_errno(c)));
            }
            break;
        case AVAHI_CLIENT_CONNECTING:
            break;
        }
    }

    static void groupChanged(AvahiEntryGroup* g, AvahiEntryGroupState state, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            self->established = self->name;
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            self->established.reset();
            self->rename();
            self->publish(avahi_entry_group_get_client(g));
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            self->established.reset();
            qWarning("DNS-SD advertisement failed: %s",
                avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(g))));
            break;
        default:
            break;
        }
    }

    void rename()
    {
        char* next = avahi_alternative_service_name(name.c_str());
        name = fitServiceName(next);
        avahi_free(next);
    }

    void publish(AvahiClient* c)
    {
        if (!wanted || avahi_client_get_state(c) != AVAHI_CLIENT_S_RUNNING)
            return;
        if (!group) {
            group = avahi_entry_group_new(c, &Impl::groupChanged, this);
            if (!group) {
                qWarning("DNS-SD advertisement failed: %s", avahi_strerror(avahi_client_errno(c)));
                return;
            }
        } else {
            avahi_entry_group_reset(group);
        }
        AvahiStringList* txt = nullptr;
        for (auto it = wanted->txt.rbegin(); it != wanted->txt.rend(); ++it)
            txt = avahi_string_list_add_pair(txt, it->first.c_str(), it->second.c_str());
        int result = AVAHI_ERR_COLLISION;
        for (int attempt = 0; attempt < 100 && result == AVAHI_ERR_COLLISION; ++attempt) {
            result = avahi_entry_group_add_service_strlst(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                AvahiPublishFlags(0), name.c_str(), wanted->type.c_str(), nullptr, nullptr, wanted->port, txt);
            if (result == AVAHI_ERR_COLLISION)
                rename();
        }
        avahi_string_list_free(txt);
        if (result >= 0)
            result = avahi_entry_group_commit(group);
        if (result < 0)
            qWarning("DNS-SD advertisement failed: %s", avahi_strerror(result));
    }
};

AvahiAdvertiser::AvahiAdvertiser() : d(std::make_unique<Impl>()) { }

AvahiAdvertiser::~AvahiAdvertiser() = default;

void AvahiAdvertiser::advertise(const Service& service)
{
    d->wanted = service;
    d->name = fitServiceName(service.name);
    d->established.reset();
    d->ensureClient();
    if (d->client)
        d->publish(d->client);
}

void AvahiAdvertiser::withdraw()
{
    d->wanted.reset();
    d->established.reset();
    if (d->group)
        avahi_entry_group_reset(d->group);
}

std::optional<std::string> AvahiAdvertiser::establishedName() const
{
    return d->established;
}

} // namespace corvane
