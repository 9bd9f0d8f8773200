#pragma once
#include "platform/LocalFiles.h"

namespace corvane {

// Files of this computer as the file system and their first bytes tell.
class LinuxLocalFiles final : public LocalFiles {
public:
    FileFacts inspect(const std::string& path) const override;
};

} // namespace corvane
