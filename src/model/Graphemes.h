#pragma once
// User-perceived characters (extended grapheme clusters) of UTF-8 text: a flag, an emoji with a
// skin tone or a letter with combining marks is one character, and so is a CR LF pair.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::graphemes {

// The characters of `text` in order, each as its own UTF-8 text. Invalid UTF-8 sequences come
// back as U+FFFD.
std::vector<std::string> split(std::string_view text);

std::size_t count(std::string_view text);

// The longest run of whole characters at the start of `text` that takes at most `maxBytes` bytes.
std::string prefix(std::string_view text, std::size_t maxBytes);

} // namespace corvane::graphemes
