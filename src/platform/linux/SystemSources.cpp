#include "platform/RandomSource.h"
#include "platform/linux/SystemServices.h"
#include "platform/WallClock.h"

#include <QRandomGenerator>

namespace corvane {

namespace {

class SystemWallClock final : public WallClock {
public:
    std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

class SystemRandom final : public RandomSource {
public:
    std::vector<std::uint8_t> bytes(std::size_t count) override
    {
        std::vector<std::uint8_t> out(count);
        auto* generator = QRandomGenerator::system();
        for (auto& byte : out)
            byte = static_cast<std::uint8_t>(generator->bounded(256u));
        return out;
    }
};

} // namespace

WallClock& systemWallClock()
{
    static SystemWallClock clock;
    return clock;
}

RandomSource& systemRandom()
{
    static SystemRandom random;
    return random;
}

} // namespace corvane
