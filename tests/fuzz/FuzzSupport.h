#pragma once
// Shared pieces of the fuzz targets: an offscreen application for the targets that need
// Qt, a private working folder, and the fuzz input written to a file in it.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace fuzz {

// Creates the application once (offscreen platform); call from LLVMFuzzerInitialize.
void StartApplication();
// A private folder, made once and kept for the whole run. (The settings readers make the
// start directory current, so the run's own paths are best given in full.)
QString WorkFolder();
// Writes the input as the file `name` in the work folder; gives its full path.
QString WriteInput(const QString &name, const uint8_t *data, size_t size);

} // namespace fuzz
