#pragma once
#include <string>

namespace corvane {

// What a file on this computer is, as far as handing it to its default application goes.
enum class FileKind {
    missing,  // nothing there, or it cannot be examined
    folder,
    document, // a regular file that neither says nor is marked that it runs
    runnable, // executable bits, a script ("#!"), a program (ELF), a desktop entry, or unreadable
    special,  // device, pipe, socket
};

struct FileFacts {
    FileKind kind = FileKind::missing;
    std::string resolved; // the absolute path with every link followed; empty when missing
};

class LocalFiles {
public:
    virtual ~LocalFiles() = default;
    // Looks at `path`, following links, without changing anything.
    virtual FileFacts inspect(const std::string& path) const = 0;
};

} // namespace corvane
