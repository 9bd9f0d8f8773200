#pragma once
// Whole-file reads and writes for stored documents: a write goes to a temporary file that then
// replaces the old one, so a reader never sees half a file and a failed write keeps the old one.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The file's bytes; none when it is missing or cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

// Replaces the file's content atomically, making missing parent folders first. False when any
// step failed, with the system's reason in `error` when given; the file then keeps its previous
// content. A private file is readable and writable by its owner only.
enum class FileAccess { ordinary, ownerOnly };
bool writeFileAtomically(const std::string& path, std::string_view bytes, FileAccess access = FileAccess::ordinary,
                         std::string* error = nullptr);
// The same for content in pieces, written one after another.
bool writeFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces,
                         FileAccess access = FileAccess::ordinary, std::string* error = nullptr);

// "YYYYMMDD-HHMMSS" of a moment in local time, for names of set-aside files.
std::string fileStamp(std::chrono::system_clock::time_point when);

// Renames an unreadable file to "<path>.unreadable-<stamp>" (with "-2", "-3", ... when that name
// is taken) so that writing a fresh file in its place loses nothing. Gives the new path, or none
// when the rename failed.
std::optional<std::string> moveAside(const std::string& path, const std::string& stamp);

// The file that `path` leads to through symbolic links, relative links taken from the link's
// folder; `path` itself when it is no link. A dangling link gives the missing file it names.
std::string resolveLinks(const std::string& path);

// A second name for a file, in its folder, that keeps its blocks while the file is replaced;
// the name is removed when the last holder lets go of it (where that happens, the blocks are
// freed).
class HeldFile {
public:
    explicit HeldFile(std::string path) : path_(std::move(path)) {}
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
// Links `file` to "<file>.replaced-<unique>"; none when there is no such file or it cannot be
// linked.
std::shared_ptr<HeldFile> holdFile(const std::string& file);

} // namespace corvane
