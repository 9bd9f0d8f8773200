#pragma once
#include "platform/PadSocket.h"

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace corvane {

// One pad's TCP connection, on the descriptor the listener accepted. The socket classes would
// read every chunk into a buffer of their own and ask the kernel what waits before each read;
// here a chunk goes from the socket straight to the caller's buffer.
class PadConnection final : public QObject {
    Q_OBJECT
public:
    PadConnection(std::intptr_t descriptor, PadSockets& sockets);
    ~PadConnection() override; // closes what is still open, without a signal
    PadConnection(const PadConnection&) = delete;
    PadConnection& operator=(const PadConnection&) = delete;

    std::intptr_t descriptor() const { return descriptor_; }
    // Taken when accepted: they stay known after the connection closed.
    const std::string& peerAddress() const { return peer_.address; }
    std::uint16_t peerPort() const { return peer_.port; }
    // Open until it is closed, from either end.
    bool isOpen() const { return descriptor_ >= 0; }
    // Whether it is still read: not after disconnectFromHost.
    bool isReading() const;

    // Reads what waits, up to `size` bytes; 0 when nothing does. A peer that closed or a failed
    // connection closes it, and disconnected follows.
    std::size_t read(char* data, std::size_t size);
    // Stops and resumes readyRead, while the caller cannot take more (the bytes wait in the kernel).
    void pauseReading(bool paused);

    // Queues `bytes` after what waits already; they go as the socket takes them. `bytes` is
    // shared, not copied.
    void write(const QByteArray& bytes);
    // Hands the socket what it takes now, without waiting, up to kTurnBytes: copying a large
    // configuration into the kernel takes milliseconds a megabyte, and every other pad waits
    // while it runs. The rest goes at the loop's next turns.
    void flush();
    static constexpr std::size_t kTurnBytes = 512 * 1024;
    std::int64_t bytesToWrite() const { return queued_; }

    // Reads no more, and closes once everything queued is out.
    void disconnectFromHost();
    // Closes now; what is queued is dropped.
    void abort();

signals:
    void readyRead();
    // Once, when the connection closed (queued: never from inside the caller's own call).
    void disconnected();

private:
    void writable();
    void closeNow();

    std::intptr_t descriptor_;
    PadSockets& sockets_;
    const PadSockets::Peer peer_;
    std::unique_ptr<QSocketNotifier> reader_;
    std::unique_ptr<QSocketNotifier> writer_;
    std::deque<QByteArray> queue_;
    std::size_t sentOfFront_ = 0; // bytes of queue_.front() already out
    std::int64_t queued_ = 0;
    bool closeWhenWritten_ = false;
};

// The listening socket: hands over the descriptors it accepts, for PadConnection to take.
class PadListener final : public QTcpServer {
    Q_OBJECT
public:
    explicit PadListener(PadSockets& sockets) : sockets_(sockets) {}
    ~PadListener() override;
    // The descriptors accepted since the last call, oldest first (newConnection says when).
    std::vector<std::intptr_t> takeAccepted();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    PadSockets& sockets_;
    std::vector<std::intptr_t> accepted_;
};

} // namespace corvane
