#pragma once
// Scripted open panels: each call takes the next answer queued for its kind (nothing when none
// is queued, as a cancelled panel) and is counted. Installs itself while it lives.

#include "gui/common/Chooser.h"

#include <deque>

namespace corvane::test {

class FakeChooser final : public Chooser {
public:
    FakeChooser() { Chooser::setCurrent(this); }
    ~FakeChooser() override { Chooser::setCurrent(nullptr); }
    FakeChooser(const FakeChooser&) = delete;
    FakeChooser& operator=(const FakeChooser&) = delete;

    std::deque<std::optional<QUrl>> apps;
    std::deque<std::optional<QUrl>> files;
    std::deque<std::optional<QString>> pictures;
    int appCalls = 0;
    int fileCalls = 0;
    int pictureCalls = 0;

    std::optional<QUrl> chooseApp(QWidget*) override { ++appCalls; return take(apps); }
    std::optional<QUrl> chooseFile(QWidget*) override { ++fileCalls; return take(files); }
    std::optional<QString> choosePicture(QWidget*) override { ++pictureCalls; return take(pictures); }

private:
    template <typename T>
    static T take(std::deque<T>& queue)
    {
        if (queue.empty())
            return T{};
        T answer = std::move(queue.front());
        queue.pop_front();
        return answer;
    }
};

} // namespace corvane::test
