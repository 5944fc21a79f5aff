#include "platform/qt/LocalPath.h"

#include "platform/Utf8.h"

#include <QByteArray>
#include <QUrl>

std::optional<std::u16string> LocalPathOfUrl(const QUrl& url)
{
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        return std::nullopt;
    // The path still percent-encoded holds the bytes as they are; decoded only to bytes, not to text.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return NativeToUtf16(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}
