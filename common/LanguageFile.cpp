/*
 * Looks up the three language codes by position, and fills a text table from one code's
 * fixed-column lines in a language file, closing the file on every path.
 */
#include "LanguageFile.h"

#include "SysUtils.h"

QStringList LanguageCodes() { return {QStringLiteral("EN"), QStringLiteral("DE"), QStringLiteral("FR")}; }

int LanguageCodeIndex(const QString &code) { return int(LanguageCodes().indexOf(code)); }

void ReadLanguageFile(vcl::TextFile &file, const QString &fileName, const QString &code,
                      LanguageTextTable &texts)
{
    file.AssignFile(fileName, LanguageFileLimits);
    file.Reset();
    try {
        // The first line is read even from an empty file.
        do {
            const QString line = file.ReadLn();
            if (line.left(2) == code) {
                // For "DE 07 Hallo" this gives 7, and entry 7 becomes "Hallo".
                const int number = vcl::StrToInt(line.mid(3, 2));
                if (number >= 0 && number < static_cast<int>(texts.size()))
                    texts[number] = line.mid(6, 100);
            }
        } while (!file.Eof());
    } catch (...) {
        // The file is closed before the error goes on, so a failed number conversion leaves
        // nothing open.
        file.CloseFile();
        throw;
    }
    file.CloseFile();
}
