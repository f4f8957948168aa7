// Checks the language files and help pages that ship with both programs: the fixed-column
// layout that the loaders read, the 8-bit Windows-1252 encoding, and that every text number a
// program shows or joins into a message is present in every language.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cctype>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

const QString kDataDir = QStringLiteral(DATA_DIR);
const char *const kLanguages[] = {"EN", "DE", "FR"};

QByteArray readData(const QString &relativePath)
{
    QFile file(kDataDir + QLatin1Char('/') + relativePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::string joined(const std::vector<std::string> &problems)
{
    std::string all;
    for (const std::string &p : problems)
        all += "\n  " + p;
    return all;
}

// Bytes that Windows-1252 leaves undefined, control characters other than CR, LF (and TAB where
// allowed), and anything that forms a UTF-8 multi-byte sequence: such a file was saved in the
// wrong encoding and would show "Ã¼" where "ü" belongs.
std::vector<std::string> encodingProblems(const QByteArray &bytes, bool allowTab)
{
    std::vector<std::string> problems;
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = at(i);
        const std::string where = "byte " + std::to_string(i) + ": ";
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
            problems.push_back(where + "undefined in Windows-1252");
        } else if (b < 0x20 && b != '\r' && b != '\n' && !(allowTab && b == '\t')) {
            problems.push_back(where + "control character " + std::to_string(b));
        } else if (b >= 0xC2 && b <= 0xF4) {
            const int follow = b <= 0xDF ? 1 : (b <= 0xEF ? 2 : 3);
            bool utf8 = i + follow < bytes.size();
            for (int k = 1; utf8 && k <= follow; ++k)
                utf8 = (at(i + k) & 0xC0) == 0x80;
            if (utf8)
                problems.push_back(where + "UTF-8 sequence");
        }
    }
    return problems;
}

struct LanguageLine {
    int lineNumber;
    std::string code;
    int number;
    QByteArray text;
};

// Splits a language file into its lines and checks each line's fixed columns: code, ";",
// two-digit number, ";", text of at most 100 characters, ended by CR LF.
std::vector<LanguageLine> parseLanguageFile(const QByteArray &bytes,
                                            std::vector<std::string> &problems)
{
    std::vector<LanguageLine> lines;
    if (!bytes.endsWith("\r\n"))
        problems.push_back("last line not ended by CR LF");
    qsizetype start = 0;
    int lineNumber = 0;
    while (start < bytes.size()) {
        ++lineNumber;
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArray line = bytes.mid(start, end - start);
        start = end + 1;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (end < bytes.size() && !line.endsWith('\r'))
            problems.push_back(where + "ended by LF without CR");
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.contains('\r'))
            problems.push_back(where + "CR inside the line");
        if (line.size() < 7) {
            problems.push_back(where + "shorter than 7 characters (no text)");
            continue;
        }
        const std::string code = line.left(2).toStdString();
        if (code != "EN" && code != "DE" && code != "FR")
            problems.push_back(where + "language code '" + code + "'");
        if (line[2] != ';' || line[5] != ';')
            problems.push_back(where + "separator missing in column 3 or 6");
        const bool twoDigits = std::isdigit(static_cast<unsigned char>(line[3]))
            && std::isdigit(static_cast<unsigned char>(line[4]));
        if (!twoDigits)
            problems.push_back(where + "number is not two digits");
        const QByteArray text = line.mid(6);
        if (text.size() > 100)
            problems.push_back(where + "text of " + std::to_string(text.size()) + " characters");
        if (twoDigits)
            lines.push_back({lineNumber, code, (line[3] - '0') * 10 + (line[4] - '0'), text});
    }
    return lines;
}

// A text that is glued to a number or a name without a separator of its own.
struct JoinRule {
    int number;
    bool leadingBlank;
    bool trailingBlank;
};

struct LanguageFileCase {
    const char *fileName;
    std::set<int> used;
    std::set<int> absent;
    std::vector<JoinRule> joins;
};

std::set<int> numbers(std::initializer_list<std::pair<int, int>> ranges)
{
    std::set<int> result;
    for (const auto &[from, to] : ranges)
        for (int n = from; n <= to; ++n)
            result.insert(n);
    return result;
}

const LanguageFileCase kPanelFile{
    "QV_M_language.csv",
    // language label, Exit, port-open error tail, manual groups, park hints, invalid entry
    {1, 2, 4, 5, 7, 8},
    {},
    // "Port COM" + number + text 4; text 8 + " \"entry\" !"
    {{4, true, false}, {8, false, false}},
};

const LanguageFileCase kServiceFile{
    "IXO-M_language.csv",
    // captions of the main window, the wizard and the extended calibration, and the message
    // parts: 1-43 and 45-49 without gaps, plus the captions 78, 81, 83 and the invalid entry 80.
    numbers({{1, 43}, {45, 49}, {78, 78}, {80, 81}, {83, 83}}),
    // 44 is the program's own missing-file message and must not be overwritten by the file.
    {44},
    {
        {34, true, false},  // "Port COM" + number + text 34
        {40, false, false}, // text 40 + number + ": !"
        {33, false, true},  // text 33 + point + text 35 + count
        {35, true, true},
        {42, false, true},  // text 42 + step + text 43 / 47
        {80, false, false}, // text 80 + " \"entry\" !"
    },
};

// Names the case by its file in test output instead of dumping its bytes.
void PrintTo(const LanguageFileCase &c, std::ostream *os)
{
    *os << c.fileName;
}

class LanguageFileTest : public ::testing::TestWithParam<LanguageFileCase> {
protected:
    void SetUp() override
    {
        bytes = readData(QString::fromLatin1(GetParam().fileName));
        ASSERT_FALSE(bytes.isEmpty()) << "missing or empty: " << GetParam().fileName;
    }
    QByteArray bytes;
};

TEST_P(LanguageFileTest, EveryLineHasTheFixedColumns)
{
    std::vector<std::string> problems;
    parseLanguageFile(bytes, problems);
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

TEST_P(LanguageFileTest, IsWindows1252)
{
    const std::vector<std::string> problems = encodingProblems(bytes, false);
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

TEST_P(LanguageFileTest, EveryUsedNumberOnceInEveryLanguage)
{
    std::vector<std::string> ignored;
    std::map<std::string, std::map<int, int>> count;
    std::map<std::string, std::map<int, QByteArray>> text;
    for (const LanguageLine &line : parseLanguageFile(bytes, ignored)) {
        ++count[line.code][line.number];
        text[line.code][line.number] = line.text;
    }
    for (const char *code : kLanguages) {
        for (int n : GetParam().used) {
            SCOPED_TRACE(std::string(code) + " text " + std::to_string(n));
            EXPECT_EQ(count[code][n], 1);
            EXPECT_FALSE(text[code][n].trimmed().isEmpty());
        }
        for (int n : GetParam().absent)
            EXPECT_EQ(count[code][n], 0) << code << " must not carry text " << n;
        for (const auto &[n, c] : count[code])
            EXPECT_LE(c, 1) << code << " text " << n << " given " << c << " times";
    }
}

TEST_P(LanguageFileTest, JoinedTextsCarryTheirBlanks)
{
    std::vector<std::string> ignored;
    std::map<std::string, std::map<int, QByteArray>> text;
    for (const LanguageLine &line : parseLanguageFile(bytes, ignored))
        text[line.code][line.number] = line.text;
    for (const char *code : kLanguages) {
        for (const JoinRule &rule : GetParam().joins) {
            const QByteArray &t = text[code][rule.number];
            SCOPED_TRACE(std::string(code) + " text " + std::to_string(rule.number) + " \""
                         + t.toStdString() + "\"");
            ASSERT_FALSE(t.isEmpty());
            EXPECT_EQ(t.startsWith(' '), rule.leadingBlank);
            EXPECT_EQ(t.endsWith(' '), rule.trailingBlank);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Delivered, LanguageFileTest, ::testing::Values(kPanelFile, kServiceFile),
                         [](const ::testing::TestParamInfo<LanguageFileCase> &info) {
                             return std::string(info.index == 0 ? "Panel" : "Service");
                         });

class HelpPageTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        bytes = readData(QString::fromLatin1(GetParam()));
        ASSERT_FALSE(bytes.isEmpty()) << "missing or empty: " << GetParam();
        lower = bytes.toLower();
    }
    QByteArray bytes;
    QByteArray lower;
};

TEST_P(HelpPageTest, DeclaresAndUsesWindows1252)
{
    const qsizetype head = lower.indexOf("</head>");
    ASSERT_GE(head, 0);
    const QByteArray header = lower.left(head);
    EXPECT_TRUE(header.contains("<meta") && header.contains("charset=windows-1252"));
    const std::vector<std::string> problems = encodingProblems(bytes, true);
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

TEST_P(HelpPageTest, IsSelfContained)
{
    for (const char *forbidden : {"<script", "http:", "https:", "src=", "<link", "@import", "url("})
        EXPECT_FALSE(lower.contains(forbidden)) << "contains " << forbidden;
}

INSTANTIATE_TEST_SUITE_P(Delivered, HelpPageTest,
                         ::testing::Values("EN_help/EN_IXO-M_Bravik.html",
                                           "DE_help/DE_IXO-M_Bravik.html"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.index == 0 ? "English" : "German");
                         });

} // namespace
