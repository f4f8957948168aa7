// Reading the language file, line by line.
#include "LanguageFile.h"

#include "Exceptions.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {
// Writes content to lang.csv and reads it with a checked text file for the given code into a copy
// of texts, then returns that copy. A prefilled table shows which entries the file left alone.
LanguageTextTable readLines(const QByteArray &content, const QString &code, LanguageTextTable texts = {})
{
    testsupport::StartDir dir;
    dir.write("lang.csv", content);
    vcl::TextFile file(vcl::TextFile::Checking::Checked);
    ReadLanguageFile(file, "lang.csv", code, texts);
    return texts;
}
} // namespace

TEST(LanguageFile, LinesOfTheCodeSetTheirNumbers)
{
    struct Case {
        QByteArray content;
        QString text5;
    } cases[] = {
        {"EN;05;Manual\r\n", "Manual"},
        {"DE;05;Hand\r\nen;05;manual\r\n", "old"},
        {"EN;05;\r\n", ""},
        {"EN;05", ""},
        {"EN;05;first\nEN;05;second\n", "second"},
        {"EN;05;a;b  c \r\n", "a;b  c "},
        {"# heading\r\nEN;05;x\r\n\r\n", "x"},
        {"EN;05;cut\x1A" "EN;05;after the end", "cut"},
        {"", "old"},
        {"EN;-1;negative\r\n", "old"},
        {"EN;05;" + QByteArray(120, 'y'), QString(100, 'y')},
        {"EN;05;Grad \xB0\r\n", "Grad \u00B0"},
    };
    // Entry 5 starts as "old", so an expected "old" means no line set it. Rows that expect "old"
    // include a code other than EN (matching is case-sensitive), an empty file and a negative
    // number. The cases also show that later lines win, semicolons and blanks in the text are
    // kept, byte 0x1A ends reading, text is cut at 100 characters and byte 0xB0 reads as a degree
    // sign.
    for (const Case &c : cases) {
        LanguageTextTable start;
        start[5] = "old";
        EXPECT_EQ(readLines(c.content, "EN", start)[5], c.text5) << c.content.toStdString();
    }
}

// A one-digit number throws EConvertError. Entries set by earlier lines stay set, later lines are
// not read, and the file is closed afterwards.
TEST(LanguageFile, OneDigitNumberIsAConversionError)
{
    LanguageTextTable texts;
    EXPECT_THROW(texts = readLines("EN;01;set\r\nEN;5;Manual\r\n", "EN"), vcl::EConvertError);
    testsupport::StartDir dir;
    dir.write("lang.csv", "EN;01;set\r\nEN;5;Manual\r\nEN;02;later\r\n");
    vcl::TextFile file(vcl::TextFile::Checking::Checked);
    EXPECT_THROW(ReadLanguageFile(file, "lang.csv", "EN", texts), vcl::EConvertError);
    EXPECT_EQ(texts[1], "set") << "lines before keep their texts";
    EXPECT_EQ(texts[2], "");
    EXPECT_FALSE(file.IsOpen());
}

// The number is always read from columns 4 and 5 and the text from column 7 on. So "EN;100;x"
// stores ";x" as text 10, and entry 100 stays empty.
TEST(LanguageFile, NoLineReachesEntryHundred)
{
    const LanguageTextTable texts = readLines("EN;99;last\r\nEN;100;x\r\n", "EN");
    EXPECT_EQ(texts[99], "last");
    EXPECT_EQ(texts[10], ";x") << "columns 4-5 of EN;100 are 10";
    EXPECT_EQ(texts[100], "");
}

// Codes must match exactly, with no case folding or trimming. Any other string gives index -1 and
// is not a language code.
TEST(LanguageFile, CodesAndTheirListPositions)
{
    EXPECT_EQ(LanguageCodes(), (QStringList{"EN", "DE", "FR"}));
    const struct {
        QString code;
        int index;
    } cases[] = {
        {"EN", 0}, {"DE", 1}, {"FR", 2}, {"en", -1}, {"De", -1}, {"EN ", -1}, {"ENG", -1}, {"", -1}, {"IT", -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LanguageCodeIndex(c.code), c.index) << c.code.toStdString();
        EXPECT_EQ(IsLanguageCode(c.code), c.index >= 0) << c.code.toStdString();
    }
}
