#pragma once
#include <string>

namespace corvane {

// A fresh random UUID in its 36-character upper-case text form.
std::string newUuid();

} // namespace corvane
