#include "TestPad.h"

#include "model/Enum.h"

#include <QTest>
#include <gtest/gtest.h>

namespace corvane::test {

TestPad::TestPad(std::uint16_t port, const QHostAddress& host, const QHostAddress& from)
{
    if (!from.isNull())
        socket_.bind(from);
    QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] { readAvailable(); });
    QObject::connect(&socket_, &QTcpSocket::disconnected, &socket_, [this] {
        readAvailable();
        closed_ = true;
    });
    socket_.connectToHost(host, port);
}

TestPad::~TestPad()
{
    socket_.disconnect();
    socket_.abort();
}

bool TestPad::waitConnected(std::chrono::milliseconds timeout)
{
    return QTest::qWaitFor([&] { return socket_.state() == QAbstractSocket::ConnectedState; },
                           static_cast<int>(timeout.count()));
}

void TestPad::send(const PadEvent& event) { sendLine(json::dumpCompact(event.encode())); }

void TestPad::sendLine(std::string_view json)
{
    std::string line(json);
    line += '\n';
    sendRaw(line);
}

void TestPad::sendRaw(std::string_view bytes)
{
    socket_.write(bytes.data(), static_cast<qint64>(bytes.size()));
    socket_.flush();
}

PadEvent TestPad::hello(const std::string& name, std::optional<std::int64_t> protocolVersion,
                        std::optional<std::string> deviceId, std::optional<std::string> token,
                        std::optional<std::int64_t> revision)
{
    PadEvent e;
    e.kind = PadEvent::Kind::hello;
    e.name = name;
    e.protocolVersion = protocolVersion;
    e.deviceId = std::move(deviceId);
    e.token = std::move(token);
    e.revision = revision;
    return e;
}

PadEvent TestPad::pair(const std::string& code, std::optional<std::string> deviceId, std::optional<std::int64_t> revision)
{
    PadEvent e;
    e.kind = PadEvent::Kind::pair;
    e.code = code;
    e.deviceId = std::move(deviceId);
    e.revision = revision;
    return e;
}

PadEvent TestPad::control(PadEvent::Kind kind, const std::string& controlId)
{
    PadEvent e;
    e.kind = kind;
    e.controlId = controlId;
    return e;
}

PadEvent TestPad::ofKind(PadEvent::Kind kind)
{
    PadEvent e;
    e.kind = kind;
    return e;
}

void TestPad::readAvailable()
{
    const QByteArray bytes = socket_.readAll();
    received_.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    partial_.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    std::size_t start = 0;
    for (std::size_t lf; (lf = partial_.find('\n', start)) != std::string::npos; start = lf + 1)
        lines_.push_back(partial_.substr(start, lf - start));
    partial_.erase(0, start);
}

std::optional<std::string> TestPad::nextLine(std::chrono::milliseconds timeout)
{
    if (lines_.empty())
        (void)QTest::qWaitFor([&] { return !lines_.empty() || closed_; }, static_cast<int>(timeout.count()));
    if (lines_.empty())
        return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

std::optional<HostMessage> TestPad::next(std::chrono::milliseconds timeout)
{
    auto line = nextLine(timeout);
    if (!line)
        return std::nullopt;
    return json::decodeText<HostMessage>(*line);
}

template <typename Message>
Message TestPad::expectKind(typename Message::Kind kind, std::chrono::milliseconds timeout, const char* what)
{
    auto line = nextLine(timeout);
    if (!line) {
        ADD_FAILURE() << "expected " << what << rawValue(kind) << ", got nothing" << (closed_ ? " (closed)" : "");
        return {};
    }
    auto message = json::decodeText<Message>(*line);
    if (!message || message->kind != kind) {
        ADD_FAILURE() << "expected " << what << rawValue(kind) << ", got " << *line;
        return {};
    }
    return *message;
}

HostMessage TestPad::expect(HostMessage::Kind kind, std::chrono::milliseconds timeout)
{
    return expectKind<HostMessage>(kind, timeout, "");
}

HostEvent TestPad::expectLegacy(HostEvent::Kind kind, std::chrono::milliseconds timeout)
{
    return expectKind<HostEvent>(kind, timeout, "legacy ");
}

std::vector<std::string> TestPad::kinds(std::size_t count, std::chrono::milliseconds timeout)
{
    std::vector<std::string> out;
    while (out.size() < count) {
        auto line = nextLine(timeout);
        if (!line)
            break;
        auto message = json::decodeText<HostMessage>(*line);
        out.push_back(message ? std::string(rawValue(message->kind)) : "?");
    }
    return out;
}

std::vector<HostMessage> TestPad::sync(std::chrono::milliseconds timeout)
{
    send(ofKind(PadEvent::Kind::ping));
    std::vector<HostMessage> before;
    for (;;) {
        auto line = nextLine(timeout);
        if (!line) {
            ADD_FAILURE() << "no pong" << (closed_ ? " (closed)" : "");
            return before;
        }
        auto message = json::decodeText<HostMessage>(*line);
        if (!message) {
            ADD_FAILURE() << "not a protocol-2 message: " << *line;
            continue;
        }
        if (message->kind == HostMessage::Kind::pong)
            return before;
        before.push_back(std::move(*message));
    }
}

bool TestPad::waitClosed(std::chrono::milliseconds timeout)
{
    return closed_ || QTest::qWaitFor([&] { return closed_; }, static_cast<int>(timeout.count()));
}

} // namespace corvane::test
