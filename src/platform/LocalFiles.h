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

// Looks at `path`, following links, without changing anything.
FileFacts inspectFile(const std::string& path);

} // namespace corvane
