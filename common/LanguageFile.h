#pragma once
// The language file: one numbered text per line in fixed columns, for the codes
// "EN", "DE" and "FR". Columns 1-2 code, 4-5 two-digit number, 7-106 the text.
#include "TextFile.h"

#include <QString>
#include <array>

using LanguageTextTable = std::array<QString, 101>;

// A language file holds up to 100 numbered texts of at most 100 characters for each of
// three languages, some 33 KByte. 256 KByte leaves room for headings and comments; a line
// of more than 1024 characters (a text line needs 106) is no line of such a file.
inline constexpr vcl::TextLimits LanguageFileLimits{256 * 1024, 1024};

// Reads the lines of `code` from `fileName` into `texts` through `file` (checked or
// unchecked, as the program uses its files). Entries without a line keep their text.
// A taken line whose number is not an integer raises the conversion error; the file is
// closed all the same. A negative number addresses no entry and is skipped. A file or a
// line beyond LanguageFileLimits raises EInOutError, with the texts read before it kept.
void ReadLanguageFile(vcl::TextFile &file, const QString &fileName, const QString &code,
                      LanguageTextTable &texts);
