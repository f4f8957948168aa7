#pragma once
// Loading of JPEG pictures for the picture controls.
#include <QByteArray>
#include <QImage>
#include <QString>

#include "Exceptions.h"

namespace vcl {

// Decodes a baseline or progressive JPEG file, grayscale or colour, into a
// QImage of Format_RGB32.
// Throws EFOpenError when the file is missing or cannot be opened or read
// ('Cannot open file "<fileName>"'; also for what is not a regular file, which is not
// waited on) or is larger than MaxPictureFileSize ('Cannot open file "<fileName>": larger
// than <n> bytes', refused before it is read); and EInvalidGraphic when its content is not
// a complete, decodable JPEG ('JPEG error in file "<fileName>": <decoder message>'):
// a decoder error, any corrupt-data warning, or a declared size above 4096 pixels a side.
QImage LoadJpegFile(const QString &fileName);

// The programs' pictures are a few hundred pixels a side: a 200 x 200 dial needs some
// 120 KByte even uncompressed. 2 MByte leaves room for any metadata such a file carries.
inline constexpr qint64 MaxPictureFileSize = 2 * 1024 * 1024;

// The same decoding of a file's bytes already read; fileName only names it in the error.
QImage DecodeJpeg(const QByteArray &content, const QString &fileName);

} // namespace vcl
