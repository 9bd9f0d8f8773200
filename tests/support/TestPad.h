#pragma once
// A pad for end-to-end tests: a QTcpSocket that speaks newline-delimited JSON to the receiver,
// with helpers that wait (spinning the event loop, so a server in the same thread runs) for the
// receiver's lines, decode them and check their kinds.

#include "model/HostEvent.h"
#include "model/HostMessage.h"
#include "model/Json.h"
#include "model/PadEvent.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::test {

class TestPad {
public:
    // How long a helper waits for the receiver before the test fails. Generous: it only runs out
    // when something is wrong.
    static constexpr std::chrono::milliseconds kTimeout{10'000};

    // Connects at once; waitConnected() waits for it. `from`, when given, is the local address
    // the connection leaves from (127.0.0.2 and so on stand for other hosts).
    explicit TestPad(std::uint16_t port, const QHostAddress& host = QHostAddress(QHostAddress::LocalHost),
                     const QHostAddress& from = QHostAddress());
    ~TestPad();
    TestPad(const TestPad&) = delete;
    TestPad& operator=(const TestPad&) = delete;

    bool waitConnected(std::chrono::milliseconds timeout = kTimeout);

    // --- sending ---
    void send(const PadEvent& event);
    // `json` followed by a line feed.
    void sendLine(std::string_view json);
    // Bytes exactly as given.
    void sendRaw(std::string_view bytes);

    // Messages a pad sends, with the fields a test usually gives.
    static PadEvent hello(const std::string& name, std::optional<std::int64_t> protocolVersion = 2,
                          std::optional<std::string> deviceId = std::nullopt,
                          std::optional<std::string> token = std::nullopt,
                          std::optional<std::int64_t> revision = std::nullopt);
    static PadEvent pair(const std::string& code, std::optional<std::string> deviceId = std::nullopt,
                         std::optional<std::int64_t> revision = std::nullopt);
    static PadEvent control(PadEvent::Kind kind, const std::string& controlId);
    static PadEvent ofKind(PadEvent::Kind kind);

    // --- receiving ---
    // The next complete line from the receiver, without its line feed; none when none came in
    // time (or the connection closed without one).
    std::optional<std::string> nextLine(std::chrono::milliseconds timeout = kTimeout);
    // The next line as a protocol-2 message; none on timeout or when the line does not decode.
    std::optional<HostMessage> next(std::chrono::milliseconds timeout = kTimeout);
    // The next line, which must be a protocol-2 message of this kind; a test failure otherwise
    // (the message returned then has kind `unknown`).
    HostMessage expect(HostMessage::Kind kind, std::chrono::milliseconds timeout = kTimeout);
    // The same for a protocol-1 line.
    HostEvent expectLegacy(HostEvent::Kind kind, std::chrono::milliseconds timeout = kTimeout);
    // The kinds of the next `count` lines as protocol-2 messages ("?" for a line that is not one,
    // fewer entries when fewer came).
    std::vector<std::string> kinds(std::size_t count, std::chrono::milliseconds timeout = kTimeout);

    // Sends a ping and returns every message that arrived before its pong. The receiver answers
    // in order, so this is everything it sent up to now, with no waiting on the clock. Only for an
    // authorised pad (others get no pong: the helper then fails the test).
    std::vector<HostMessage> sync(std::chrono::milliseconds timeout = kTimeout);

    // Waits until the receiver has closed the connection; the lines it sent before stay readable.
    bool waitClosed(std::chrono::milliseconds timeout = kTimeout);
    bool closed() const { return closed_; }
    // Lines received and not yet taken.
    std::size_t pending() const { return lines_.size(); }
    // Every byte received so far, lines taken or not.
    const std::string& received() const { return received_; }

    QTcpSocket& socket() { return socket_; }

private:
    void readAvailable();
    template <typename Message>
    Message expectKind(typename Message::Kind kind, std::chrono::milliseconds timeout, const char* what);

    QTcpSocket socket_;
    std::string partial_;
    std::deque<std::string> lines_;
    std::string received_;
    bool closed_ = false;
};

} // namespace corvane::test
