/*
 * Gives the fuzz targets one offscreen QApplication, created only if no application exists yet,
 * and one temporary folder made on first use and kept for the run; inputs are written into it as
 * named files, and any failure aborts.
 */
#include "FuzzSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace fuzz {

void StartApplication()
{
    // Static because QApplication needs argc and argv to stay valid for as long as it lives.
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv); // lives for the whole run
}

QString WorkFolder()
{
    static QTemporaryDir *dir = [] {
        auto *d = new QTemporaryDir;
        if (!d->isValid())
            std::abort();
        return d;
    }();
    return dir->path();
}

QString WriteInput(const QString &name, const uint8_t *data, size_t size)
{
    const QString path = QDir(WorkFolder()).filePath(name);
    QFile file(path);
    // Truncate drops what a longer earlier input left under the same name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
    return path;
}

} // namespace fuzz
