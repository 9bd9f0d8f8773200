#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corvane::test {

// A /sys/class/backlight of backlight device folders, made in a temporary folder.
struct FakeSysfs {
    QTemporaryDir root;

    // A device whose brightness reads 1; returns the path of its brightness file.
    QString device(const QString& name, const QByteArray& type, const QByteArray& max, bool brightnessFile = true)
    {
        QDir(root.path()).mkpath(name);
        write(name + "/type", type + "\n");
        write(name + "/max_brightness", max + "\n");
        if (brightnessFile)
            write(name + "/brightness", "1\n");
        return root.filePath(name + "/brightness");
    }
    void write(const QString& file, const QByteArray& content)
    {
        QFile f(root.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray brightness(const QString& name)
    {
        QFile f(root.filePath(name + "/brightness"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
};

} // namespace corvane::test
