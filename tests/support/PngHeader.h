#pragma once
// A PNG file that is all header: it claims a size but carries no pixels that decode, so only a
// reader that looks at the header can tell its size.

#include <QByteArray>
#include <QtEndian>

namespace corvane::test {

// One PNG chunk: length, type and data, and the CRC-32 over type and data.
inline void appendPngChunk(QByteArray& bytes, const QByteArray& type, const QByteArray& data)
{
    char be[4];
    qToBigEndian(quint32(data.size()), be);
    bytes.append(be, 4);
    const QByteArray body = type + data;
    bytes.append(body);
    quint32 crc = 0xFFFFFFFFu;
    for (unsigned char c : body) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    qToBigEndian(crc ^ 0xFFFFFFFFu, be);
    bytes.append(be, 4);
}

// RGBA with `bitDepth` bits per sample (8 or 16).
inline QByteArray pngHeader(quint32 w, quint32 h, char bitDepth = 8)
{
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    char be[4];
    qToBigEndian(w, be);
    header.append(be, 4);
    qToBigEndian(h, be);
    header.append(be, 4);
    header.append(bitDepth);
    header.append("\x06\x00\x00\x00", 4);
    appendPngChunk(bytes, "IHDR", header);
    appendPngChunk(bytes, "IDAT", QByteArray("\x78\x9c\x00\x00\x00", 5));
    appendPngChunk(bytes, "IEND", {});
    return bytes;
}

} // namespace corvane::test
