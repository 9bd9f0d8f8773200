#pragma once
// The toolbox as the editor sees it: built-in items from the catalogue, "custom:" references
// from the user's tools, application buttons from desktop entries.

#include "editor/ToolboxItems.h"

namespace corvane {

class Applications;
class ToolboxCustom;

class ToolboxResolver final : public ToolboxItems {
public:
    ToolboxResolver(const ToolboxCustom& custom, const Applications& applications)
        : custom_(custom), applications_(applications)
    {
    }

    std::optional<PadConfig::Control> builtInControl(const std::string& id,
        const std::vector<std::string>& obsScenes) const override;
    std::optional<PadConfig::Control> customControl(const std::string& ref) const override;
    std::optional<PadConfig::Control> appControl(const QUrl& fileUrl) const override;

private:
    const ToolboxCustom& custom_;
    const Applications& applications_;
};

} // namespace corvane
