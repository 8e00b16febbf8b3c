/*
 * Decoding is all or nothing: one bad sequence discards the UTF-8 result, and the whole input is
 * read again as Latin-1. Encoding is UTF-8 only.
 */
#include "shell/bytes.h"

#include <QStringDecoder>

QString BytesToText(std::string_view bytes)
{
    // Stateless reports a sequence cut off at the end as an error; ConvertInitialBom keeps a
    // leading BOM as a character.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

std::string TextToBytes(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}
