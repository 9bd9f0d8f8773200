#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The user's preferred languages, most preferred first, as language tags ("ja-JP", "en",
// "sr-RS@latin"): the entries of LANGUAGE, then the messages locale (LC_ALL, LC_MESSAGES, LANG),
// then the UI languages of the user's locale. "C" and "POSIX" name no language and are left out,
// so a plain C locale gives an empty list.
std::vector<std::string> preferredLanguages();

// The same from given inputs: LANGUAGE's value ("ja_JP:en"), the messages locale
// ("sr_RS.UTF-8@latin") and the locale's UI languages.
std::vector<std::string> preferredLanguagesFrom(std::string_view languageVariable, std::string_view messagesLocale,
                                                const std::vector<std::string>& uiLanguages);

} // namespace corvane
