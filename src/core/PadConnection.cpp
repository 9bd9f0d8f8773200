/*
 * Moves bytes between an accepted descriptor and the caller, driven by two socket notifiers.
 * Reading is left to the caller on readyRead; writes collect in a queue that flush() drains,
 * either when called directly or through writable(). queued_ and sentOfFront_ track what is still
 * unsent and must change together with the queue. Apart from the destructor, each way of closing
 * ends in closeNow(), which sets the descriptor to -1 and thereby makes later calls do nothing.
 */
#include "core/PadConnection.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <algorithm>
#include <utility>

namespace corvane {

PadConnection::PadConnection(std::intptr_t descriptor, PadSockets& sockets)
    : descriptor_(descriptor), sockets_(sockets), peer_(sockets.peer(descriptor)),
      reader_(std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read)),
      writer_(std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Write))
{
    writer_->setEnabled(false); // armed only while bytes wait
    connect(reader_.get(), &QSocketNotifier::activated, this, &PadConnection::readyRead);
    connect(writer_.get(), &QSocketNotifier::activated, this, &PadConnection::writable);
}

PadConnection::~PadConnection()
{
    if (isOpen()) {
        // The notifiers watch the descriptor, so they go before it is closed and its number can be
        // reused.
        reader_.reset();
        writer_.reset();
        sockets_.close(descriptor_);
    }
}

bool PadConnection::isReading() const { return isOpen() && !closeWhenWritten_; }

std::size_t PadConnection::read(char* data, std::size_t size)
{
    if (!isReading())
        return 0;
    const auto received = sockets_.receiveNow(descriptor_, data, size);
    if (received.ended)
        closeNow();
    // Bytes that came together with the end are still returned, although the connection is closed
    // by now.
    return received.bytes;
}

void PadConnection::pauseReading(bool paused)
{
    if (isReading())
        reader_->setEnabled(!paused);
}

void PadConnection::write(const QByteArray& bytes)
{
    if (!isOpen() || bytes.isEmpty())
        return;
    queue_.push_back(bytes);
    queued_ += bytes.size();
    writer_->setEnabled(true);
}

void PadConnection::flush()
{
    std::size_t budget = kTurnBytes;
    while (isOpen() && !queue_.empty() && budget > 0) {
        const QByteArray& front = queue_.front();
        const std::size_t rest = static_cast<std::size_t>(front.size()) - sentOfFront_;
        const std::size_t offered = std::min(rest, budget);
        const std::size_t sent = sockets_.sendNow(descriptor_, front.constData() + sentOfFront_, offered);
        queued_ -= static_cast<std::int64_t>(sent);
        budget -= sent;
        // With 600000 bytes in front and a fresh budget, 524288 are offered; even if all are
        // taken, 75712 remain, so the block stays at the front with its offset moved on.
        if (sent < rest) {
            sentOfFront_ += sent;
            return; // the socket is full, or this turn's share is out; the write watch goes on
        }
        queue_.pop_front();
        sentOfFront_ = 0;
    }
    if (!isOpen() || !queue_.empty())
        return; // the rest at the loop's next turn
    writer_->setEnabled(false);
    if (closeWhenWritten_)
        closeNow();
}

void PadConnection::writable()
{
    const std::int64_t before = queued_;
    flush();
    // Told it can write, yet it took nothing: the connection failed.
    if (isOpen() && queued_ == before && before > 0)
        closeNow();
}

void PadConnection::disconnectFromHost()
{
    if (!isOpen() || closeWhenWritten_)
        return;
    closeWhenWritten_ = true;
    reader_->setEnabled(false);
    // With an empty queue the write watch is off, so no later flush() would come to close it.
    if (queue_.empty())
        closeNow();
}

void PadConnection::abort()
{
    if (isOpen())
        closeNow();
}

void PadConnection::closeNow()
{
    reader_.reset();
    writer_.reset();
    sockets_.close(descriptor_);
    descriptor_ = -1;
    queue_.clear();
    queued_ = 0;
    sentOfFront_ = 0;
    QMetaObject::invokeMethod(this, &PadConnection::disconnected, Qt::QueuedConnection);
}

PadListener::~PadListener()
{
    for (std::intptr_t d : accepted_)
        sockets_.close(d);
}

// Leaves the list empty, so the destructor closes only descriptors nobody took.
std::vector<std::intptr_t> PadListener::takeAccepted() { return std::exchange(accepted_, {}); }

// Replaces the QTcpServer default, which would make a QTcpSocket for the descriptor.
void PadListener::incomingConnection(qintptr descriptor) { accepted_.push_back(descriptor); }

} // namespace corvane
