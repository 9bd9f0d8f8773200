#pragma once
#include "platform/LocalFiles.h"

#include <map>
#include <string>

namespace corvane::test {

// Files that are what a test says they are; any other path is missing.
class FakeLocalFiles final : public LocalFiles {
public:
    FileFacts inspect(const std::string& path) const override
    {
        auto it = files.find(path);
        return it == files.end() ? FileFacts{} : it->second;
    }

    // `resolved` defaults to the path itself (no link).
    void add(const std::string& path, FileKind kind, std::string resolved = {})
    {
        files[path] = FileFacts{kind, resolved.empty() ? path : std::move(resolved)};
    }

    std::map<std::string, FileFacts> files;
};

} // namespace corvane::test
