#pragma once
// The language file: one numbered text per line in fixed columns, for the codes
// "EN", "DE" and "FR". Columns 1-2 code, 4-5 two-digit number, 7-106 the text.
#include "TextFile.h"

#include <QString>
#include <QStringList>
#include <array>

using LanguageTextTable = std::array<QString, 101>;

// The language codes, in the order of both programs' language lists.
QStringList LanguageCodes();
// The position of `code` in LanguageCodes() (exact, upper case), or -1 for any other text.
int LanguageCodeIndex(const QString &code);
inline bool IsLanguageCode(const QString &code) { return LanguageCodeIndex(code) >= 0; }

// A language file holds up to 100 numbered texts of at most 100 characters for each of
// three languages, some 33 KByte. 256 KByte leaves room for headings and comments. Lines
// are read up to 1024 characters: a text line needs 106, the rest is ignored anyway.
inline constexpr vcl::TextLimits LanguageFileLimits{256 * 1024, 1024};

// Reads the lines of `code` from `fileName` into `texts` through `file` (checked or
// unchecked, as the program uses its files). Entries without a line keep their text.
// A taken line whose number is not an integer raises the conversion error; the file is
// closed all the same. A negative number addresses no entry and is skipped. A file larger
// than LanguageFileLimits allow, or one that is not a regular file, raises EInOutError.
void ReadLanguageFile(vcl::TextFile &file, const QString &fileName, const QString &code,
                      LanguageTextTable &texts);
