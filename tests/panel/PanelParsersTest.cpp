// The panel's plain readers: the position reply and the settings lines.
#include "PositionReply.h"
#include "SettingsFile.h"

#include "Exceptions.h"

#include <QStringList>
#include <tuple>

#include <gtest/gtest.h>

namespace {
// Appends spaces until the bytes reach size and returns longer input unchanged; the default 16 is
// the length of a whole reply such as "AZ=045  EL=180\r\n", so padded cases reach a whole reply's
// length.
QByteArray Padded(QByteArray bytes, int size = 16)
{
    while (bytes.size() < size)
        bytes += ' ';
    return bytes;
}
} // namespace

// Each digit counts as its byte minus '0', read as unsigned: a blank gives 32 - 48 = -16, so three
// blanks give -16*111, and 0xFF gives 255 - 48 = 207. Fewer than sixteen bytes are refused, one
// leading CR is passed over but two are not, and bytes after the first reply are ignored.
TEST(PositionReply, AcceptedReadsAndTheirPositions)
{
    using Positions = std::optional<std::array<int, 2>>;
    const struct {
        const char *name;
        QByteArray read;
        Positions positions;
    } cases[] = {
        {"a reply", "AZ=045  EL=180\r\n", std::array{45, 180}},
        {"one leading CR", "\rAZ=200  EL=010\r", std::array{200, 10}},
        {"two leading CRs", "\r\rAZ=200  EL=010", std::nullopt},
        {"other letters", "EL=045  AZ=180\r\n", std::nullopt},
        {"lower case", "az=045  el=180\r\n", std::nullopt},
        {"15 bytes", "AZ=045  EL=180\r", std::nullopt},
        {"nothing", "", std::nullopt},
        {"blanks count -16 each", Padded("AZ=   "), std::array{-16 * 111, -16 * 111}},
        {"bytes above 127", Padded("AZ=\xFF\xFF\xFF  EL=\x80\x80\x80"), std::array{207 * 111, 80 * 111}},
        {"more than a reply", "AZ=359  EL=090\r\nAZ=000  EL=000\r\n", std::array{359, 90}},
        {"only A and Z are examined", Padded(QByteArray("AZ\0" "001\0\0\0\0\0" "002", 14)), std::array{1, 2}},
    };
    // In the last case the digits sit at offsets 3 to 5 and 11 to 13 among NUL bytes, so the
    // equals signs, the blanks and the EL letters are not checked.
    for (const auto &c : cases)
        EXPECT_EQ(ParsePositionReply(c.read), c.positions) << c.name;
}

// stored counts the lines taken before the first conversion failure; each later field keeps its
// earlier value, and the failure comes back as an exception pointer instead of being thrown.
TEST(SettingsFile, LinesStoredUntilTheFirstBadOne)
{
    // Values that differ from every case's lines, so a field the read left alone can be told apart
    // from one it wrote.
    const PanelSettings before{7, "FR", 500, 3, 11, 12, 1, 60, 70};
    const struct {
        const char *name;
        QStringList lines;
        int stored;
        QString error; // the conversion error's message, or empty
    } cases[] = {
        {"a whole file", {"3", "DE", "2000", "10", "90", "45", "2", "100", "120"}, 9, ""},
        {"a language code as it stands", {"3", "xx yy", "2000", "10", "90", "45", "2", "100", "120"}, 9, ""},
        {"a bad park position", {"3", "DE", "2000", "10", "90", "4x", "2", "100", "120"}, 5, "'4x' is not a valid integer value"},
        {"a bad port", {"COM3"}, 0, "'COM3' is not a valid integer value"},
        {"a file that ends early", {"3", "DE", "2000"}, 3, "'' is not a valid integer value"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PanelSettings s = before;
        int next = 0;
        const SettingsRead read = ReadSettingsLines([&] { return next < c.lines.size() ? c.lines[next++] : QString(); }, s);
        EXPECT_EQ(read.stored, c.stored);
        QString message;
        if (read.error) {
            try {
                // Rethrown only to reach the message; an exception of another type would escape
                // this test.
                std::rethrow_exception(read.error);
            } catch (const vcl::Exception &e) {
                message = e.Message();
            }
        }
        EXPECT_EQ(message, c.error);
        // Slot 1 stands for the string language code, held as 0 and skipped below, so each index
        // is its line number less one.
        const int values[9] = {s.ComPort, 0, s.PollInterval, s.Reserved, s.ParkPosition1,
                               s.ParkPosition2, s.AxisConfiguration, s.WindowLeft, s.WindowTop};
        const int old[9] = {before.ComPort, 0, before.PollInterval, before.Reserved, before.ParkPosition1,
                            before.ParkPosition2, before.AxisConfiguration, before.WindowLeft, before.WindowTop};
        for (int i = 0; i < 9; ++i) {
            if (i != 1) {
                EXPECT_EQ(values[i], i < c.stored ? c.lines[i].toInt() : old[i]) << "line " << i + 1;
            }
        }
        EXPECT_EQ(s.LanguageCode, c.stored >= 2 ? c.lines[1] : before.LanguageCode);
    }
}

// Each of the nine lines holds a field of its own: settings with a different value in every
// field come back whole through their written lines and through a copy line by line, also
// the first start's.
TEST(SettingsFile, EveryFieldHasALineOfItsOwn)
{
    const auto fields = [](const PanelSettings &s) {
        return std::tuple(s.ComPort, s.LanguageCode, s.PollInterval, s.Reserved, s.ParkPosition1, s.ParkPosition2,
                          s.AxisConfiguration, s.WindowLeft, s.WindowTop);
    };
    // The -12 park position checks that a negative value comes back through both the written lines
    // and the copy.
    for (const PanelSettings &written : {PanelSettings{7, "FR", 500, 3, 11, -12, 1, 60, 70}, FirstStartSettings()}) {
        SCOPED_TRACE(written.LanguageCode.toStdString());
        QStringList lines;
        for (int i = 0; i < SettingsLineCount; ++i)
            lines << SettingsLineText(written, SettingsLine(i));
        PanelSettings read;
        int next = 0;
        const SettingsRead r = ReadSettingsLines([&] { return next < lines.size() ? lines[next++] : QString(); }, read);
        EXPECT_EQ(r.stored, SettingsLineCount);
        EXPECT_FALSE(r.error);
        EXPECT_EQ(fields(read), fields(written)) << lines.join(u'|').toStdString();

        PanelSettings copied;
        for (int i = 0; i < SettingsLineCount; ++i)
            CopySettingsLine(written, copied, SettingsLine(i));
        EXPECT_EQ(fields(copied), fields(written));
    }
}
