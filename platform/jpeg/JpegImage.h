#pragma once
// Loading of JPEG pictures for the picture controls.
#include <QImage>
#include <QString>

#include "Exceptions.h"

namespace vcl {

// Decodes a baseline or progressive JPEG file, grayscale or colour, into a
// QImage of Format_RGB32.
// Throws EFOpenError when the file is missing or cannot be opened or read
// ('Cannot open file "<fileName>"'), and EInvalidGraphic when its content is not
// a complete, decodable JPEG ('JPEG error in file "<fileName>": <decoder message>').
QImage LoadJpegFile(const QString &fileName);

} // namespace vcl
