#include "JpegImage.h"

#include <QByteArray>
#include <QFile>

#include "InputFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

namespace vcl {
namespace {

// libjpeg reports fatal errors through error_exit, which must not return. It jumps
// back into the step that called libjpeg; the steps below hold no C++ objects, so
// no destructor is skipped by the jump. The C++ exception is thrown only after the
// decoder has been released.
struct ErrorManager {
    jpeg_error_mgr pub; // first member: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    bool created;
};

void OnFatalError(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int msgLevel)
{
    // Level -1 is a warning about corrupt data: libjpeg would go on and fill the rest
    // of the picture with grey (a file cut short, a truncated scan before an end
    // marker, ...). Every such picture is taken as broken.
    if (msgLevel < 0)
        OnFatalError(cinfo);
    // Trace messages are of no interest here.
}

void OnOutputMessage(j_common_ptr) {}

// The dials are 200 by 200 pixels; a picture declaring sides far beyond that is refused
// before any pixel is decoded, and libjpeg's own working memory is capped.
constexpr JDIMENSION MaxSide = 4096;
constexpr long MaxDecoderMemory = 64L * 1024 * 1024;

bool CreateDecoder(Decoder &d)
{
    d.cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = OnFatalError;
    d.err.pub.emit_message = OnMessage;
    d.err.pub.output_message = OnOutputMessage;
    if (setjmp(d.err.jump))
        return false;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    d.cinfo.mem->max_memory_to_use = MaxDecoderMemory;
    return true;
}

// Reads the header and starts decompression, so that the output size is known.
bool StartDecoding(Decoder &d, const unsigned char *data, unsigned long size)
{
    if (setjmp(d.err.jump))
        return false;
    jpeg_mem_src(&d.cinfo, data, size);
    jpeg_read_header(&d.cinfo, TRUE);
    if (d.cinfo.image_width > MaxSide || d.cinfo.image_height > MaxSide) {
        std::snprintf(d.err.message, sizeof d.err.message,
                      "Picture of %u x %u pixels is larger than %u x %u", unsigned(d.cinfo.image_width),
                      unsigned(d.cinfo.image_height), unsigned(MaxSide), unsigned(MaxSide));
        return false;
    }
    // Grayscale stays grayscale; everything else is asked for as RGB, and libjpeg
    // refuses the colour spaces it cannot convert (such as CMYK).
    d.cinfo.out_color_space = d.cinfo.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&d.cinfo);
    return true;
}

// Decodes all scan lines into an RGB32 pixel buffer of output_width by output_height.
bool ReadPixels(Decoder &d, unsigned char *bits, long bytesPerLine)
{
    if (setjmp(d.err.jump))
        return false;
    const JDIMENSION width = d.cinfo.output_width;
    const int components = d.cinfo.output_components;
    JSAMPARRAY row = (*d.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d.cinfo), JPOOL_IMAGE,
                                                   width * components, 1);
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        const JDIMENSION y = d.cinfo.output_scanline;
        jpeg_read_scanlines(&d.cinfo, row, 1);
        const JSAMPLE *src = row[0];
        auto *dst = reinterpret_cast<QRgb *>(bits + static_cast<long>(y) * bytesPerLine);
        if (components == 1) {
            for (JDIMENSION x = 0; x < width; ++x)
                dst[x] = qRgb(src[x], src[x], src[x]);
        } else {
            for (JDIMENSION x = 0; x < width; ++x, src += 3)
                dst[x] = qRgb(src[0], src[1], src[2]);
        }
    }
    jpeg_finish_decompress(&d.cinfo);
    return true;
}

[[noreturn]] void ThrowInvalid(const QString &fileName, const char *message)
{
    throw EInvalidGraphic(QStringLiteral("JPEG error in file \"%1\": %2").arg(fileName, QString::fromLatin1(message)));
}

} // namespace

QImage LoadJpegFile(const QString &fileName)
{
    inputfile::Contents in = inputfile::Read(QFile::encodeName(fileName).toStdString(), MaxPictureFileSize);
    switch (in.refusal) {
    case inputfile::Refusal::None: break;
    case inputfile::Refusal::TooLarge:
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\": %2")
                              .arg(fileName, QString::fromStdString(inputfile::Reason(in.refusal, MaxPictureFileSize))));
    default: throw EFOpenError(QStringLiteral("Cannot open file \"%1\"").arg(fileName));
    }
    const QByteArray content = QByteArray::fromStdString(in.bytes);
    in.bytes = {};
    return DecodeJpeg(content, fileName);
}

QImage DecodeJpeg(const QByteArray &content, const QString &fileName)
{
    Decoder d;
    std::memset(&d, 0, sizeof d);
    const auto release = [&d] {
        if (d.created)
            jpeg_destroy_decompress(&d.cinfo);
    };

    if (!CreateDecoder(d) ||
        !StartDecoding(d, reinterpret_cast<const unsigned char *>(content.constData()),
                       static_cast<unsigned long>(content.size()))) {
        release();
        ThrowInvalid(fileName, d.err.message);
    }

    QImage image(static_cast<int>(d.cinfo.output_width), static_cast<int>(d.cinfo.output_height),
                 QImage::Format_RGB32);
    if (image.isNull()) {
        release();
        ThrowInvalid(fileName, "Insufficient memory");
    }
    if (!ReadPixels(d, image.bits(), static_cast<long>(image.bytesPerLine()))) {
        release();
        ThrowInvalid(fileName, d.err.message);
    }
    release();
    return image;
}

} // namespace vcl
