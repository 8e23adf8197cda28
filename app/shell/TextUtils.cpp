/*
 * Tells image file names from others by their suffix, and turns full-width typed characters into
 * their ASCII equivalents.
 */
#include "app/shell/TextUtils.h"

#include <QByteArray>

bool isImageSuffix(const QString& fileName, QString& filter)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // No dot, or only a leading one as in ".png", counts as no suffix; filter is then left as it
    // was.
    if (dot <= 0)
        return false;
    const QString suffix = fileName.mid(dot + 1);
    for (const char* s : {"jpg", "jpeg", "png", "tiff", "tif"})
        if (suffix == QLatin1String(s))
            return true;
    filter = QStringLiteral("*.") + suffix;
    return false;
}

QString toHalfWidth(const QString& text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (int i = 0; i < in.size();) {
        const auto lead = static_cast<unsigned char>(in[i]);
        // Only a complete three-byte UTF-8 sequence is decoded; both code points of interest lie
        // in that range.
        if (lead >= 0xE0 && lead <= 0xEF && i + 2 < in.size()) {
            const unsigned c = ((lead & 0x0Fu) << 12) | ((static_cast<unsigned char>(in[i + 1]) & 0x3Fu) << 6) |
                               (static_cast<unsigned char>(in[i + 2]) & 0x3Fu);
            if (c == 0x3000u) {
                out.append(' ');
                i += 3;
                continue;
            }
            if (c >= 0xFF01u && c <= 0xFF5Eu) {
                // The two ranges run in parallel: U+FF11 minus 0xFEE0 is 0x31, the digit 1.
                out.append(static_cast<char>(c - 0xFEE0u));
                i += 3;
                continue;
            }
            out.append(in.constData() + i, 3);
            i += 3;
            continue;
        }
        out.append(in[i]);
        ++i;
    }
    return QString::fromUtf8(out);
}
