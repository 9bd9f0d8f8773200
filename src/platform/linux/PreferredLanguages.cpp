#include "platform/linux/PreferredLanguages.h"

#include <QLocale>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>

namespace corvane {

namespace {

// "sr_RS.UTF-8@latin" -> "sr-RS@latin": the encoding goes, the modifier stays (translations
// such as Name[sr@latin] are chosen by it); empty for no language.
std::string languageTag(std::string_view entry)
{
    const auto at = entry.find('@');
    const std::string_view modifier = at == std::string_view::npos ? std::string_view() : entry.substr(at);
    std::string tag(entry.substr(0, entry.find_first_of(".@")));
    std::replace(tag.begin(), tag.end(), '_', '-');
    if (tag.empty() || tag == "C" || tag == "POSIX")
        return {};
    return tag + std::string(modifier);
}

} // namespace

std::vector<std::string> preferredLanguagesFrom(std::string_view languageVariable, std::string_view messagesLocale,
                                                const std::vector<std::string>& uiLanguages)
{
    std::vector<std::string> out;
    auto add = [&out](std::string_view entry) {
        std::string tag = languageTag(entry);
        if (!tag.empty() && std::find(out.begin(), out.end(), tag) == out.end())
            out.push_back(std::move(tag));
    };
    while (!languageVariable.empty()) {
        auto colon = languageVariable.find(':');
        add(languageVariable.substr(0, colon));
        if (colon == std::string_view::npos)
            break;
        languageVariable.remove_prefix(colon + 1);
    }
    add(messagesLocale);
    for (const auto& entry : uiLanguages)
        add(entry);
    return out;
}

std::vector<std::string> preferredLanguages()
{
    std::vector<std::string> ui;
    for (const QString& language : QLocale::system().uiLanguages())
        ui.push_back(language.toStdString());
    // The locale as the C library takes it for messages: Qt's own names drop the modifier.
    std::string messages;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        messages = qEnvironmentVariable(variable).toStdString();
        if (!messages.empty())
            break;
    }
    return preferredLanguagesFrom(qEnvironmentVariable("LANGUAGE").toStdString(), messages, ui);
}

} // namespace corvane
