/*
 * Answers the editor's toolbox lookups by passing them to the palette or to the user's tools. It
 * holds just references, so the objects given to the constructor must outlive it.
 */
#include "toolbox/ToolboxResolver.h"

#include "toolbox/Palette.h"
#include "toolbox/ToolboxCustom.h"

namespace corvane {

std::optional<PadConfig::Control> ToolboxResolver::builtInControl(const std::string& id,
    const std::vector<std::string>& obsScenes) const
{
    auto item = Palette::item(id, obsScenes);
    return item ? std::optional<PadConfig::Control>(item->make()) : std::nullopt;
}

std::optional<PadConfig::Control> ToolboxResolver::customControl(const std::string& ref) const
{
    return custom_.controlForRef(ref);
}

std::optional<PadConfig::Control> ToolboxResolver::appControl(const QUrl& fileUrl) const
{
    return Palette::openAppControl(fileUrl, applications_);
}

} // namespace corvane
