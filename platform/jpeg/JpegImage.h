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
// ('Cannot open file "<fileName>"'), and EInvalidGraphic when its content is not
// a complete, decodable JPEG ('JPEG error in file "<fileName>": <decoder message>'):
// a decoder error, any corrupt-data warning, or a declared size above 4096 pixels a side.
QImage LoadJpegFile(const QString &fileName);

// The same decoding of a file's bytes already read; fileName only names it in the error.
QImage DecodeJpeg(const QByteArray &content, const QString &fileName);

} // namespace vcl
