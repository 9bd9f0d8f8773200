#pragma once
// What the editor needs of the toolbox to turn a dragged or dropped item into a control. The
// toolbox layer implements it; the program hands it to the editor model at start-up.

#include "model/PadConfig.h"

#include <QUrl>

#include <optional>
#include <string>
#include <vector>

namespace corvane {

class ToolboxItems {
public:
    virtual ~ToolboxItems() = default;
    // A built-in item by its exact id, with a fresh control id; the OBS scene items are made
    // from `obsScenes` (in OBS's order). None for an unknown id.
    virtual std::optional<PadConfig::Control> builtInControl(const std::string& id,
                                                             const std::vector<std::string>& obsScenes) const = 0;
    // A "custom:" reference, with fresh ids for the control and every folder child. None when
    // no such tool is stored.
    virtual std::optional<PadConfig::Control> customControl(const std::string& ref) const = 0;
    // An application button for a desktop file; none when the file is no application entry.
    virtual std::optional<PadConfig::Control> appControl(const QUrl& fileUrl) const = 0;
};

} // namespace corvane
