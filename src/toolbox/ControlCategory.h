#pragma once
// The toolbox category a control belongs to, named in the selected control's header.

#include "model/PadConfig.h"

#include <string>

namespace corvane {

// By kind; buttons and controls of unknown kind by their action.
std::string categoryTitle(const PadConfig::Control& control);

} // namespace corvane
