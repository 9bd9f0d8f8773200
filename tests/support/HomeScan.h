#pragma once
#include <QDirIterator>
#include <QFile>

#include <string>
#include <vector>

namespace corvane::test {

// Files under $HOME whose bytes contain `secret`.
inline std::vector<std::string> filesHolding(const std::string& secret)
{
    std::vector<std::string> found;
    QByteArray needle = QByteArray::fromStdString(secret);
    QDirIterator it(qEnvironmentVariable("HOME"), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found.push_back(file.fileName().toStdString());
    }
    return found;
}

} // namespace corvane::test
