#pragma once
#include "model/StatusValue.h"

#include <optional>
#include <string>

namespace corvane::test {

// Status entries with one field set, for expectations.
inline StatusValue on(bool b)
{
    StatusValue v;
    v.on = b;
    return v;
}

inline StatusValue text(std::optional<std::string> t)
{
    StatusValue v;
    v.text = std::move(t);
    return v;
}

inline StatusValue value(double d)
{
    StatusValue v;
    v.value = d;
    return v;
}

} // namespace corvane::test
