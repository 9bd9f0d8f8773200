#pragma once
// An optional value kept on the heap: one pointer in size, null when empty. For large records
// that are mostly absent (a control's actions), where std::optional would hold their full size
// inline in every instance. Copies are deep and compare by value, as std::optional's do; a
// moved-from box is empty. Leaving it as std::optional takes an explicit toOptional(), so no
// large value is copied by accident.

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace corvane {

template <typename T>
class Boxed {
public:
    using value_type = T;

    Boxed() noexcept = default;
    Boxed(std::nullopt_t) noexcept {}
    Boxed(const T& value) : p_(std::make_unique<T>(value)) {}
    Boxed(T&& value) : p_(std::make_unique<T>(std::move(value))) {}
    Boxed(const std::optional<T>& value) : p_(value ? std::make_unique<T>(*value) : nullptr) {}
    Boxed(std::optional<T>&& value) : p_(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}

    Boxed(const Boxed& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
    Boxed(Boxed&&) noexcept = default;

    // Each assignment builds the new value before dropping the old one, so assigning from a value
    // that lives inside this box's own value is safe.
    Boxed& operator=(const Boxed& other)
    {
        if (this != &other)
            p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    Boxed& operator=(std::nullopt_t) noexcept
    {
        p_.reset();
        return *this;
    }
    Boxed& operator=(const T& value)
    {
        p_ = std::make_unique<T>(value);
        return *this;
    }
    Boxed& operator=(T&& value)
    {
        p_ = std::make_unique<T>(std::move(value));
        return *this;
    }
    Boxed& operator=(const std::optional<T>& value)
    {
        p_ = value ? std::make_unique<T>(*value) : nullptr;
        return *this;
    }
    Boxed& operator=(std::optional<T>&& value)
    {
        p_ = value ? std::make_unique<T>(std::move(*value)) : nullptr;
        return *this;
    }

    bool has_value() const noexcept { return p_ != nullptr; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    // Unchecked, like std::optional's.
    T& operator*() & noexcept { return *p_; }
    const T& operator*() const& noexcept { return *p_; }
    T&& operator*() && noexcept { return std::move(*p_); }
    T* operator->() noexcept { return p_.get(); }
    const T* operator->() const noexcept { return p_.get(); }

    T& value() &
    {
        check();
        return *p_;
    }
    const T& value() const&
    {
        check();
        return *p_;
    }
    T&& value() &&
    {
        check();
        return std::move(*p_);
    }

    template <typename U>
    T value_or(U&& fallback) const&
    {
        return p_ ? *p_ : static_cast<T>(std::forward<U>(fallback));
    }
    template <typename U>
    T value_or(U&& fallback) &&
    {
        return p_ ? std::move(*p_) : static_cast<T>(std::forward<U>(fallback));
    }

    void reset() noexcept { p_.reset(); }

    template <typename... Args>
    T& emplace(Args&&... args)
    {
        p_ = std::make_unique<T>(std::forward<Args>(args)...);
        return *p_;
    }

    void swap(Boxed& other) noexcept { p_.swap(other.p_); }

    // The value, or null when empty.
    const T* get() const noexcept { return p_.get(); }
    T* get() noexcept { return p_.get(); }

    // A copy as std::optional, for the few places that need one.
    std::optional<T> toOptional() const& { return p_ ? std::optional<T>(*p_) : std::nullopt; }
    std::optional<T> toOptional() && { return p_ ? std::optional<T>(std::move(*p_)) : std::nullopt; }

    friend bool operator==(const Boxed& a, const Boxed& b)
    {
        if (!a.p_ || !b.p_)
            return !a.p_ && !b.p_;
        return *a.p_ == *b.p_;
    }
    friend bool operator==(const Boxed& a, std::nullopt_t) noexcept { return !a.p_; }
    friend bool operator==(const Boxed& a, const T& b) { return a.p_ && *a.p_ == b; }
    friend bool operator==(const Boxed& a, const std::optional<T>& b)
    {
        if (!a.p_ || !b)
            return !a.p_ && !b;
        return *a.p_ == *b;
    }

private:
    void check() const
    {
        if (!p_)
            throw std::bad_optional_access();
    }

    std::unique_ptr<T> p_;
};

template <typename T>
void swap(Boxed<T>& a, Boxed<T>& b) noexcept
{
    a.swap(b);
}

} // namespace corvane
