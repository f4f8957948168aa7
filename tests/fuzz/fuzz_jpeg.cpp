// The dial pictures' JPEG decoder: any bytes give a picture within the size bound or the
// picture error.
#include "Exceptions.h"
#include "JpegImage.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const QImage picture = vcl::DecodeJpeg(bytes, QStringLiteral("fuzz.jpg"));
        if (picture.isNull() || picture.width() > 4096 || picture.height() > 4096)
            __builtin_trap();
    } catch (const vcl::EInvalidGraphic &) {
    }
    return 0;
}
