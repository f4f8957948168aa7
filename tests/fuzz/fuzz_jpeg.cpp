// The dial pictures' JPEG decoder: any bytes give a picture within the size bound or the
// picture error. A picture decoded has the size its frame header declares, as a plain walk
// of the markers reads it; a frame declared larger than the bound is refused.
#include "Exceptions.h"
#include "JpegImage.h"

#include <QByteArray>
#include <optional>

namespace {

constexpr int kMaxSide = 4096;

// Width and height from the first frame header (SOF0 to SOF15 but DHT, JPG and DAC),
// walking the segments from the start marker; none when the walk finds none.
std::optional<QSize> DeclaredSize(const uint8_t *data, size_t size)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return std::nullopt;
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return std::nullopt;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (at + 9 > size || length < 7)
                return std::nullopt;
            return QSize(data[at + 7] << 8 | data[at + 8], data[at + 5] << 8 | data[at + 6]);
        }
        if (marker == 0xD9 || marker == 0xDA || length < 2)
            return std::nullopt; // the picture data before any frame header
        at += 2 + length;
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QSize> declared = DeclaredSize(data, size);
    try {
        const QImage picture = vcl::DecodeJpeg(bytes, QStringLiteral("fuzz.jpg"));
        if (picture.isNull() || picture.width() > kMaxSide || picture.height() > kMaxSide)
            __builtin_trap();
        if (declared && picture.size() != *declared)
            __builtin_trap();
    } catch (const vcl::EInvalidGraphic &) {
        return 0;
    }
    if (declared && (declared->width() > kMaxSide || declared->height() > kMaxSide))
        __builtin_trap(); // decoded although its frame is larger than the bound
    return 0;
}
