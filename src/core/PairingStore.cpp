#include "core/PairingStore.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QHostAddress>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, both UTC.
constexpr double kEpoch2001 = 978307200.0;

// The code point starting at `i`, and its length; invalid bytes read as themselves.
std::pair<char32_t, std::size_t> codePointAt(std::string_view s, std::size_t i)
{
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    if (i + length > s.size())
        return {b, 1};
    char32_t cp = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < length; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return {cp, length};
}

// Tab and the space separators (general category Zs).
bool isBlank(char32_t c)
{
    return c == U'\t' || c == U' ' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F
        || c == 0x205F || c == 0x3000;
}

} // namespace

PairingStore::Device PairingStore::Device::decode(const Json& value)
{
    json::object(value);
    Device device;
    device.id = json::requiredString(value, "id");
    device.name = json::requiredString(value, "name");
    device.tokenHash = json::requiredString(value, "tokenHash");
    device.pairedAt = json::requiredDouble(value, "pairedAt");
    return device;
}

Json PairingStore::Device::encode() const
{
    return Json{{"id", id}, {"name", name}, {"tokenHash", tokenHash}, {"pairedAt", pairedAt}};
}

PairingStore::PairingStore(UserDefaults& defaults, const Clock& clock, const WallClock& wallClock,
    RandomSource& random, std::function<void(const std::string&)> log, QObject* parent)
    : QObject(parent), defaults_(defaults), clock_(clock), wallClock_(wallClock), random_(random)
{
    code_ = freshCode();
    load(log);
}

void PairingStore::load(const std::function<void(const std::string&)>& log)
{
    auto stored = defaults_.value(kKey);
    if (!stored)
        return;
    if (auto* bytes = std::get_if<UserDefaults::Bytes>(&*stored)) {
        std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        if (auto value = json::parse(text)) {
            try {
                devices_ = json::toList<Device>(*value, &Device::decode);
                return;
            } catch (const json::DecodeError&) {
            } catch (const Json::exception&) {
            }
        }
    }
    // Unreadable: keep it aside rather than let the next save overwrite it.
    auto sideKey = keepUnreadableAside(defaults_, kKey, wallClock_.now());
    if (log)
        log(sideKey ? "ペアリング済みの端末の記録が読めないので「" + *sideKey + "」に残しました"
                    : std::string("ペアリング済みの端末の記録が読めず、別の名前でも残せませんでした"));
}

double PairingStore::secondsSince2001() const
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wallClock_.now().time_since_epoch()).count();
    return static_cast<double>(ms) / 1000.0 - kEpoch2001;
}

std::string PairingStore::freshCode()
{
    // Reject draws from the incomplete last block of 10,000 so every code is equally likely.
    constexpr std::uint64_t range = 1ull << 32;
    constexpr std::uint64_t limit = range - range % 10000;
    std::uint64_t draw = 0;
    do {
        auto b = random_.bytes(4);
        draw = std::uint64_t(b[0]) | std::uint64_t(b[1]) << 8 | std::uint64_t(b[2]) << 16 | std::uint64_t(b[3]) << 24;
    } while (draw >= limit);
    auto value = static_cast<unsigned>(draw % 10000);
    std::string code(4, '0');
    for (int i = 3; i >= 0; --i, value /= 10)
        code[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    return code;
}

void PairingStore::setCode(std::string code)
{
    code_ = std::move(code);
    emit changed();
    if (onCodeChange)
        onCodeChange(code_);
}

std::string PairingStore::tokenHash(const std::string& token)
{
    auto digest = QCryptographicHash::hash(QByteArray::fromStdString(token), QCryptographicHash::Sha256);
    return digest.toBase64().toStdString();
}

std::string PairingStore::trimCode(std::string_view code)
{
    std::size_t start = 0;
    while (start < code.size()) {
        auto [cp, length] = codePointAt(code, start);
        if (!isBlank(cp))
            break;
        start += length;
    }
    std::size_t end = start;
    for (std::size_t i = start; i < code.size();) {
        auto [cp, length] = codePointAt(code, i);
        i += length;
        if (!isBlank(cp))
            end = i;
    }
    return std::string(code.substr(start, end - start));
}

std::string PairingStore::hostKey(const std::string& host)
{
    QHostAddress address;
    if (!address.setAddress(QString::fromStdString(host)))
        return host;
    bool mapped = false;
    quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).toString().toStdString();
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return host;
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString().toStdString() + "/64";
}

PairingStore::Result PairingStore::pair(const std::optional<std::string>& deviceId, const std::string& name,
    const std::optional<std::string>& code, const std::string& host)
{
    if (!deviceId || deviceId->empty())
        return {false, kNoDeviceId};

    const auto now = clock_.now();
    std::erase_if(recentFailures_, [&](auto time) { return now - time > kBurstWindow; });

    const std::string key = hostKey(host);
    auto entry = failures_.find(key);
    if (entry != failures_.end() && now < entry->second.lockedUntil)
        return {false, kLocked};
    // A burst of wrong codes stops every host, new ones too, so fresh addresses gain nothing.
    if (burstLockedUntil_ && now <= *burstLockedUntil_)
        return {false, kBurstText};

    if (code && trimCode(*code) == code_) {
        failures_.erase(key);
        burstLocks_ = 0;
        setCode(freshCode());
        std::string token = json::base64Encode(random_.bytes(32));
        removeDevice(*deviceId);
        devices_.push_back(Device{*deviceId, name, tokenHash(token), secondsSince2001()});
        save();
        emit changed();
        return {true, token};
    }

    // Quiet for an hour, counted from the end of the last lock (no wrong code can come in one).
    if (lastWrongCode_ && now - std::max(*lastWrongCode_, burstLockedUntil_.value_or(*lastWrongCode_)) > kBurstMemory)
        burstLocks_ = 0;
    lastWrongCode_ = now;

    if (entry == failures_.end() && failures_.size() >= kMaxHostsRemembered)
        failures_.erase(std::min_element(failures_.begin(), failures_.end(),
            [](const auto& a, const auto& b) { return a.second.last < b.second.last; }));
    Failures& failures = failures_[key];
    failures.last = now;
    failures.count += 1;
    if (failures.count >= kLockAfter) {
        failures.lockedUntil = now + kLockFor;
        failures.count = 0;
    }
    recentFailures_.push_back(now);
    if (static_cast<int>(recentFailures_.size()) >= kBurst) {
        // Counted from the first wrong code of the window; the next window starts empty.
        burstLockedUntil_ = recentFailures_.front() + nextBurstLock();
        ++burstLocks_;
        recentFailures_.clear();
    }
    totalFailures_ += 1;
    if (totalFailures_ >= kReplaceCodeAfter) {
        totalFailures_ = 0;
        setCode(freshCode());
    }
    return {false, kWrongCode};
}

std::chrono::milliseconds PairingStore::nextBurstLock() const
{
    std::chrono::milliseconds lock = kBurstWindow;
    for (int i = 0; i < burstLocks_ && lock < kLongestBurstLock; ++i)
        lock *= 2;
    return std::min<std::chrono::milliseconds>(lock, kLongestBurstLock);
}

bool PairingStore::verify(const std::optional<std::string>& deviceId, const std::optional<std::string>& token) const
{
    if (!deviceId || !token || token->empty())
        return false;
    std::string hash;
    for (const auto& device : devices_) {
        if (device.id != *deviceId)
            continue;
        if (hash.empty())
            hash = tokenHash(*token);
        if (device.tokenHash == hash)
            return true;
    }
    return false;
}

void PairingStore::save()
{
    Json list = Json::array();
    for (const auto& device : devices_)
        list.push_back(device.encode());
    std::string text = json::dumpCompact(list);
    defaults_.set(kKey, UserDefaults::Bytes(text.begin(), text.end()));
}

void PairingStore::removeDevice(const std::string& id)
{
    auto removed = std::erase_if(devices_, [&](const Device& d) { return d.id == id; });
    if (removed)
        emit changed();
}

} // namespace corvane
