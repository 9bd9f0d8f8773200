#pragma once
// A thread of its own for slow work on large documents (decoding, encoding, copying, freeing),
// made when first asked for. Post to context() with QMetaObject::invokeMethod; what is still
// queued when the owner goes is dropped, and the destructor waits for what is running.

#include <QObject>
#include <QThread>

#include <memory>

namespace corvane {

class WorkerThread {
public:
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread() { stop(); }

    // The object whose thread it is; the thread starts on the first call.
    QObject& context()
    {
        if (!thread_) {
            thread_ = std::make_unique<QThread>();
            context_ = std::make_unique<QObject>();
            context_->moveToThread(thread_.get());
            thread_->start();
        }
        return *context_;
    }
    bool started() const { return thread_ != nullptr; }
    // Waits for what runs there and drops what is queued.
    void stop()
    {
        if (!thread_)
            return;
        thread_->quit();
        thread_->wait();
        context_.reset();
        thread_.reset();
    }

private:
    std::unique_ptr<QThread> thread_;
    std::unique_ptr<QObject> context_;
};

} // namespace corvane
