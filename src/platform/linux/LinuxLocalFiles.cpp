#include "platform/linux/LinuxLocalFiles.h"

#include <QFileInfo>

#include <sys/stat.h>

#include <fstream>

namespace corvane {

namespace {

// What a file says it is in its first bytes: a script ("#!"), a program (ELF) or a desktop entry
// (a "[Desktop Entry]" group before anything else). Unreadable counts as runnable: we cannot
// tell what the opener would do with it.
bool contentLooksRunnable(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return true;
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (head.rfind("#!", 0) == 0 || head.rfind("\x7f" "ELF", 0) == 0)
        return true;
    if (head.rfind("\xEF\xBB\xBF", 0) == 0)
        head.erase(0, 3);
    std::size_t pos = 0;
    while (pos < head.size()) {
        auto end = head.find('\n', pos);
        std::string line = head.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        auto first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] != '#')
            return line.compare(first, std::string::npos, "[Desktop Entry]") == 0;
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return false;
}

} // namespace

FileFacts LinuxLocalFiles::inspect(const std::string& path) const
{
    FileFacts facts;
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists())
        return facts;
    const QString target = info.canonicalFilePath();
    if (target.isEmpty())
        return facts;
    struct stat st {};
    if (::stat(target.toLocal8Bit().constData(), &st) != 0)
        return facts;

    facts.resolved = target.toStdString();
    if (S_ISDIR(st.st_mode))
        facts.kind = FileKind::folder;
    else if (!S_ISREG(st.st_mode))
        facts.kind = FileKind::special;
    else if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) || contentLooksRunnable(facts.resolved))
        facts.kind = FileKind::runnable;
    else
        facts.kind = FileKind::document;
    return facts;
}

} // namespace corvane
