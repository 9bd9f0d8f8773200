#include "platform/linux/PreferredLanguages.h"

#include <QLocale>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>

namespace corvane {

namespace {

// "ja_JP.UTF-8@euro" -> "ja-JP"; empty for no language.
std::string languageTag(std::string_view entry)
{
    std::string tag(entry.substr(0, entry.find_first_of(".@")));
    std::replace(tag.begin(), tag.end(), '_', '-');
    if (tag == "C" || tag == "POSIX")
        return {};
    return tag;
}

} // namespace

std::vector<std::string> preferredLanguagesFrom(std::string_view languageVariable,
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
    for (const auto& entry : uiLanguages)
        add(entry);
    return out;
}

std::vector<std::string> preferredLanguages()
{
    std::vector<std::string> ui;
    for (const QString& language : QLocale::system().uiLanguages())
        ui.push_back(language.toStdString());
    return preferredLanguagesFrom(qEnvironmentVariable("LANGUAGE").toStdString(), ui);
}

} // namespace corvane
