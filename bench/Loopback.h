#pragma once
// Loopback sockets as a pad sees them, and the bare baselines a benchmark measures beside the
// receiver in the same run: a blocking line client, a listener, a line reader, and percentiles.
#include "model/PadConfig.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

using Steady = std::chrono::steady_clock;

// ---- A blocking line client -------------------------------------------------------------------

class LineClient {
public:
    explicit LineClient(std::uint16_t port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            std::abort();
    }
    ~LineClient() { ::close(fd_); }
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    void send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                std::abort();
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // The next line, without its line feed; empty when the connection ended.
    std::string line()
    {
        // Each byte is looked at once: a long line arrives in many reads, and searching it from
        // its start after each one would make this reader, not the peer, the slow side.
        std::size_t searched = from_;
        for (;;) {
            auto lf = buffer_.find('\n', searched);
            searched = buffer_.size();
            if (lf != std::string::npos) {
                std::string out = buffer_.substr(from_, lf - from_);
                from_ = lf + 1;
                if (from_ > (1 << 20) || from_ == buffer_.size()) {
                    buffer_.erase(0, from_);
                    from_ = 0;
                }
                return out;
            }
            char chunk[1 << 16];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return {};
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Reads lines until one of `kind`; long lines are not kept, only their ends are looked at
    // (the kind comes first or last, as keys are sorted). False when the connection ended.
    bool until(const std::string& kind)
    {
        const std::string needle = "\"kind\":\"" + kind + "\"";
        auto matches = [&](const std::string& head, const std::string& tail) {
            return head.find(needle) != std::string::npos || tail.find(needle) != std::string::npos;
        };
        std::string head, tail;
        for (;;) {
            while (from_ < buffer_.size()) {
                const std::size_t lf = buffer_.find('\n', from_);
                const std::size_t end = lf == std::string::npos ? buffer_.size() : lf;
                const std::size_t length = end - from_;
                if (head.size() < 64)
                    head.append(buffer_, from_, std::min(64 - head.size(), length));
                if (length >= 128) {
                    tail.assign(buffer_, end - 128, 128);
                } else {
                    tail.append(buffer_, from_, length);
                    if (tail.size() > 128)
                        tail.erase(0, tail.size() - 128);
                }
                if (lf == std::string::npos) {
                    from_ = buffer_.size();
                    break;
                }
                from_ = lf + 1;
                if (matches(head, tail)) {
                    buffer_.erase(0, from_);
                    from_ = 0;
                    return true;
                }
                head.clear();
                tail.clear();
            }
            buffer_.clear();
            from_ = 0;
            char chunk[1 << 16];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            buffer_.assign(chunk, static_cast<std::size_t>(n));
        }
    }

    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::string buffer_;
    std::size_t from_ = 0;
};

// ---- Bare baselines: an echo of lines and a relay of one line to many ---------------------------

class Listener {
public:
    Listener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 64);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd_); }
    int accept() const
    {
        int c = ::accept(fd_, nullptr, nullptr);
        int one = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return c;
    }
    std::uint16_t port() const { return port_; }
    int descriptor() const { return fd_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Reads lines from `fd` and hands each to `onLine` until the peer closes.
template <typename OnLine>
void readLines(int fd, OnLine onLine)
{
    std::string buffer;
    char chunk[1 << 16];
    for (;;) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return;
        buffer.append(chunk, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t lf; (lf = buffer.find('\n', start)) != std::string::npos; start = lf + 1)
            onLine(std::string_view(buffer).substr(start, lf - start + 1));
        buffer.erase(0, start);
    }
}

inline void sendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// An echo of lines in a process of its own, as the receiver is: on some machines waking another
// process costs much more than waking a thread of this one, and a baseline that does not pay it
// measures the machine. The child does nothing but read and write (a fork of a program with
// threads may do no more), and dies with this one. Given a program, the child runs it instead,
// with the listening descriptor's number as its argument, to serve the one connection.
class ProcessEcho {
public:
    explicit ProcessEcho(const std::string& program = {})
    {
        // Made before the fork: the child of a program with threads may not allocate.
        const std::string descriptor = std::to_string(listener_.descriptor());
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (!program.empty()) {
                ::execl(program.c_str(), program.c_str(), descriptor.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            const int fd = listener_.accept();
            char chunk[1 << 16];
            for (;;) {
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0)
                    ::_exit(0);
                for (ssize_t at = 0; at < n;) {
                    const ssize_t w = ::send(fd, chunk + at, static_cast<std::size_t>(n - at), MSG_NOSIGNAL);
                    if (w <= 0)
                        ::_exit(0);
                    at += w;
                }
            }
        }
        if (pid_ < 0)
            std::abort();
        client_ = std::make_unique<LineClient>(listener_.port());
        // A program that cannot run (or is no echo) would leave every tap waiting: it must echo a
        // first line in time.
        if (!program.empty()) {
            client_->send("ready\n");
            pollfd ready{client_->fd(), POLLIN, 0};
            if (::poll(&ready, 1, 10000) != 1 || client_->line() != "ready") {
                client_.reset();
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                throw std::runtime_error(program + " does not echo");
            }
        }
    }
    ~ProcessEcho()
    {
        client_.reset();
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ProcessEcho(const ProcessEcho&) = delete;
    ProcessEcho& operator=(const ProcessEcho&) = delete;

    LineClient& client() { return *client_; }

private:
    Listener listener_;
    pid_t pid_ = -1;
    std::unique_ptr<LineClient> client_;
};

// The fader both programs stream values to: it drives a MIDI controller (channel 1, CC 7), which
// reaches no device where there is no MIDI system.
inline corvane::PadConfig::Control midiFader()
{
    corvane::PadConfig::Control fader("FADER");
    fader.kind = corvane::PadConfig::ControlKind::fader;
    fader.title = "Fader";
    corvane::PadConfig::ValueTarget target;
    target.kind = corvane::PadConfig::ValueTarget::Kind::midiCC;
    target.midi = corvane::PadConfig::MidiCC{1, 7};
    fader.target = target;
    return fader;
}

inline std::string helloLine(const std::string& name, std::int64_t revision)
{
    return R"({"kind":"hello","name":")" + name + R"(","protocolVersion":2,"deviceId":"bench-)" + name +
           R"(","revision":)" + std::to_string(revision) + "}\n";
}

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

inline double micros(Steady::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The bare relay a pad's edit is measured against: seconds from sending `line` to one thread that
// writes it on to `readers` loopback readers until each has read it whole (it must hold `marker`).
inline double bareRelaySeconds(const std::string& line, int readers, const std::string& marker)
{
    Listener relay;
    LineClient sender(relay.port());
    int in = relay.accept();
    std::vector<std::unique_ptr<LineClient>> readersSide;
    std::vector<int> out;
    for (int i = 0; i < readers; ++i) {
        readersSide.push_back(std::make_unique<LineClient>(relay.port()));
        out.push_back(relay.accept());
    }
    std::thread relayThread([&] {
        readLines(in, [&](std::string_view l) {
            for (int fd : out)
                sendAll(fd, l);
        });
    });
    auto t0 = Steady::now();
    sender.send(line);
    for (auto& r : readersSide)
        r->until(marker);
    const double seconds = std::chrono::duration<double>(Steady::now() - t0).count();
    ::shutdown(sender.fd(), SHUT_RDWR);
    relayThread.join();
    ::close(in);
    for (int fd : out)
        ::close(fd);
    return seconds;
}

} // namespace bench
