#pragma once

// Helpers shared by the end-to-end tests on Linux (tests/e2e) and under Wine (tests/wine):
// the picture the stand-in messenger shows as an avatar, and reading its event log.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>

// A 64 x 64 PNG, for the avatar server to hand out.
inline QByteArray pictureBytes()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The non-empty lines of a UTF-8 text file; none when it cannot be read.
inline QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The words of the last event line that starts with `event`.
inline QStringList lastEvent(const QString& logPath, const QString& event)
{
    const QStringList lines = fileLines(logPath);
    for (int i = lines.size() - 1; i >= 0; --i) {
        const QStringList words = lines.at(i).split(QLatin1Char(' '));
        if (words.value(0) == event)
            return words;
    }
    return {};
}
