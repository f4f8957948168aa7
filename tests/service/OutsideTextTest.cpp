// Text from outside the program (configuration files, the language file, the settings
// file) is shown as it stands and quoted shortly: nothing in it is read as markup, and a
// huge entry gives a short box at once.
#include "ConfigFile.h"
#include "ConfigTestSupport.h"

#include "CalibrationWizard.h"
#include "ExtendedCalibration.h"
#include "Widgets.h"
#include "../support/OddFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QWindow>
#include <optional>

namespace {

const QString kEllipsis = QString(QChar(0x2026));

// A label shows its text literally: as plain text, and a one-line label as wide as the
// literal text needs (a rendered "<b>12</b>" would be the width of a bold "12").
void expectLiteral(const QLabel *label, const QString &text)
{
    EXPECT_EQ(label->text().toStdString(), text.toStdString());
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    if (!label->wordWrap()) {
        EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(text));
    }
}

// Every label of every window: a control added later cannot take markup either.
void expectAllLabelsPlain()
{
    for (QWidget *window : std::initializer_list<QWidget *>{Form1, Form2, Form4})
        for (const QLabel *label : window->findChildren<QLabel *>()) {
            SCOPED_TRACE(label->text().left(40).toStdString());
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
}

// A whole configuration file: "1" on the number lines, calibration values from calibration.
QStringList configLines(const std::map<int, QString> &calibration, std::optional<QString> parameterLine = {})
{
    QStringList lines;
    bool firstParameter = true;
    for (const configfile::FixedLine &l : configfile::Layout()) {
        switch (l.kind) {
        case configfile::LineKind::Title: lines << QString::fromLatin1(l.title); break;
        case configfile::LineKind::Reserved: lines << "0"; break;
        case configfile::LineKind::Parameter:
            // Line 2 is the baud entry: 1 is 9600, the simulator's rate. A bad line goes after it.
            lines << (!firstParameter && parameterLine ? *parameterLine : QStringLiteral("1"));
            if (!firstParameter)
                parameterLine.reset();
            firstParameter = false;
            break;
        case configfile::LineKind::Calibration:
            lines << (calibration.count(l.number) ? calibration.at(l.number) : QStringLiteral("5"));
            break;
        }
    }
    return lines << "Extended calibration axis 2" << "EOF";
}

class OutsideTextTest : public ConfigTest {
protected:
    void TearDown() override
    {
        vcl::testing::SetFileResponder(nullptr);
        ConfigTest::TearDown();
    }

    // Loads lines as a configuration file: "Load" clicked, the file picked in the dialog.
    void load(const QStringList &lines)
    {
        dir->write("cfg.ixo", testsupport::CrLf(lines));
        const QString name = dir->file("cfg.ixo");
        vcl::testing::SetFileResponder([name](const vcl::testing::FileDialogRequest &) { return name; });
        showWindow();
        QTest::mouseClick(Form1->Button6, Qt::LeftButton);
    }

    // Runs the start-up from the message loop and waits, with a generous deadline, until
    // it has come back: a box that lays out a huge text would hold it up for minutes.
    bool startSoon(const QStringList &ini)
    {
        return testsupport::RunFromLoop([&] { start(ini); }, 60000);
    }
};

TEST_F(OutsideTextTest, CalibrationLinesWithMarkupBecomeTheirLabelsTextUnchanged)
{
    startAttached();
    const std::map<int, QString> markup = {
        {1, "<b>12</b>"},
        {2, "<img src=\"/dev/zero\">"},
        {8, "<i>x</i> &amp; <br>y"},
        {9, "<table><tr><td>7</td></tr></table>"},
    };
    load(configLines(markup));
    ASSERT_TRUE(testsupport::WaitUntil([] { return !TextFileVar.IsOpen(); }, 10000));
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    for (const auto &[value, text] : markup) {
        SCOPED_TRACE(value);
        expectLiteral(ConfigRecord::CalibrationLabel(*Form1, value), text);
    }
    // The pixels: the label draws the literal text, as a plain label of that text does.
    QLabel *bold = ConfigRecord::CalibrationLabel(*Form1, 1);
    QLabel reference(bold->parentWidget());
    reference.setTextFormat(Qt::PlainText);
    reference.setFont(bold->font());
    reference.setPalette(bold->palette());
    reference.setText(bold->text());
    reference.resize(bold->size());
    EXPECT_EQ(bold->grab().toImage(), reference.grab().toImage());
    expectAllLabelsPlain();
}

TEST_F(OutsideTextTest, LanguageTextsWithMarkupShowLiterallyInAllThreeWindows)
{
    dir->write("IXO-M_language.csv",
               testsupport::CrLf({"EN;05;<i>Calibration</i>", "EN;06;<b>Antenna</b>", "EN;10;Cal [*] <b>wizard</b>",
                                  "EN;16;<u>Extended</u> [*]", "EN;25;<img src=\"/dev/zero\">", "EN;26;a &lt; b",
                                  "EN;33;<b>P</b>", "EN;35;/", "EN;36;<h1>Turn</h1>", "EN;41;<a href=\"x\">go</a>"}));
    startAttached();
    expectLiteral(Form1->Label5, "<b>Antenna</b>");
    expectLiteral(Form1->Label20, "<b>Antenna</b>");
    EXPECT_EQ(Form1->GroupBox2->title(), "<i>Calibration</i> 1");
    expectAllLabelsPlain();

    // The wizard takes its caption and texts when it is activated.
    showWindow();
    QTest::mouseClick(Form1->Button8, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2));
    Form2->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form2));
    EXPECT_EQ(Form2->windowHandle()->title(), "Cal [*] <b>wizard</b>");
    expectLiteral(Form2->Label6, "<img src=\"/dev/zero\">");
    expectLiteral(Form2->Label1, "a &lt; b");
    QTest::mouseClick(Form2->Button1, Qt::LeftButton); // Exit: the main window comes back
    ASSERT_TRUE(testsupport::WaitUntil([] { return Form1->isVisible(); }));

    // The extended calibration, with usable calibration values loaded for axis 1.
    load(configLines({{0, "0"}, {3, "1000"}, {4, "0"}, {5, "360"}}));
    ASSERT_TRUE(testsupport::WaitUntil([] { return !TextFileVar.IsOpen(); }, 10000));
    QTest::mouseClick(Form1->Button12, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form4));
    Form4->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form4));
    EXPECT_EQ(Form4->windowHandle()->title(), "<u>Extended</u> [*]");
    EXPECT_TRUE(Form4->GroupBox1->title().startsWith("<b>P</b>1/"));
    expectLiteral(Form4->Label1, "<h1>Turn</h1>");
    expectLiteral(Form4->Label3, "<a href=\"x\">go</a>");
    expectAllLabelsPlain();
}

TEST_F(OutsideTextTest, AHugeSettingsLineGivesAShortBoxAtOnce)
{
    // A line longer than a settings line can be, in a file of a settings file's size: the
    // conversion message, quoting its start.
    const QString digits(1000, u'7');
    ASSERT_TRUE(startSoon({digits, "EN", "50", "50"}));
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().front(), "'" + digits.left(vcl::QuoteLimit) + kEllipsis + "' is not a valid integer value.");
}

TEST_F(OutsideTextTest, ASettingsFileOfAMegabyteIsRefusedUnread)
{
    // 1 MB of digits: larger than a settings file can be, refused before it is read.
    ASSERT_TRUE(startSoon({QString(1 << 20, u'7'), "EN", "50", "50"}));
    EXPECT_EQ(boxes(), QStringList{"File \"IXO-M.ini\": larger than 4096 bytes."});
}

TEST_F(OutsideTextTest, ANulInASettingsEntryKeepsTheWholeMessage)
{
    ASSERT_TRUE(startSoon({"1", "EN", QStringLiteral("5") + QChar(0) + "0px", "50"}));
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().front(), QStringLiteral("'5") + QChar(0) + "0px' is not a valid integer value.");
}

TEST_F(OutsideTextTest, AHugeConfigurationLineGivesAShortBoxAtOnce)
{
    startAttached();
    // A line no configuration file has, and 1 MB of digits, larger than such a file can be:
    // each refused at once, before anything is shown or sent.
    const QString digits(1000, u'3');
    load(configLines({}, digits));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !boxes().isEmpty() && !TextFileVar.IsOpen(); }, 60000));
    EXPECT_EQ(boxes(), QStringList{InvalidEntryText(digits)});
    EXPECT_TRUE(InvalidEntryText(digits).contains(digits.left(vcl::QuoteLimit) + kEllipsis + "\""));
    vcl::testing::Boxes().clear();
    load(configLines({}, QString(1 << 20, u'3')));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !boxes().isEmpty() && !TextFileVar.IsOpen(); }, 60000));
    EXPECT_EQ(boxes(), QStringList{"File \"cfg.ixo\": larger than 65536 bytes."});
    EXPECT_FALSE(logTexts().join('\n').contains("Change to")); // nothing sent
}

TEST_F(OutsideTextTest, AnEntryRefusedByTheListsIsQuotedShortly)
{
    startAttached();
    showWindow();
    const QString pasted = QString(200, u'x');
    testsupport::PasteInto(Form1->ComboBox1, pasted);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !boxes().isEmpty(); }));
    EXPECT_EQ(boxes().front().toStdString(),
              (LanguageTexts[80] + " \"" + pasted.left(vcl::QuoteLimit) + kEllipsis + "\" !").toStdString());
}

} // namespace

namespace {
// The settings file and the language file as a named pipe, a link to /dev/zero or a
// sparse file of 1 GByte: the reader's error at once, and the program can be ended.
TEST_F(OutsideTextTest, StartFilesThatAreNoFilesOfTheirKindGiveTheirReadersError)
{
    const struct {
        const char *name;
        QString refused, tooLarge; // the box for a pipe or a device, and for the large file
    } readers[] = {
        {"IXO-M.ini", "File \"IXO-M.ini\": not a regular file.", "File \"IXO-M.ini\": larger than 4096 bytes."},
        {"IXO-M_language.csv", "IXO-M_language.csv\" not found !", // the missing file's box
         "File \"IXO-M_language.csv\": larger than 262144 bytes."},
    };
    for (const auto &r : readers)
        for (const oddfiles::Kind kind : oddfiles::All) {
            SCOPED_TRACE(std::string(r.name) + " as " + oddfiles::Name(kind));
            const QString name = QString::fromLatin1(r.name);
            dir->write(QStringLiteral("IXO-M.ini"), testsupport::CrLf({"3", "EN", "50", "50"}));
            ASSERT_TRUE(oddfiles::Make(dir->file(name).toStdString(), kind));
            vcl::testing::Boxes().clear();
            const long memoryBefore = oddfiles::PeakMemoryKb();
            QElapsedTimer clock;
            clock.start();
            ASSERT_TRUE(testsupport::RunFromLoop([&] { startWithoutSettings(); }, 60000));
            ASSERT_FALSE(boxes().isEmpty());
            EXPECT_EQ(boxes().front(), kind == oddfiles::Kind::Sparse1G ? r.tooLarge : r.refused);
            stop(); // the settings are saved, or refused unnoticed, without waiting on a pipe
            EXPECT_LT(clock.elapsed(), 10000);
            EXPECT_LT(oddfiles::PeakMemoryKb() - memoryBefore, 100 * 1024);
            QFile::remove(dir->file(name));
            if (name != QLatin1String("IXO-M.ini"))
                dir->copyData(name);
        }
}

// A configuration file that is no such file: a pipe or a device gets the missing file's
// box, as a folder does; a large file its size; nothing is shown or sent.
TEST_F(OutsideTextTest, ConfigurationFilesThatAreNoFilesOfTheirKindAreRefusedAtOnce)
{
    startAttached();
    showWindow();
    const QString name = dir->file("odd.ixo");
    vcl::testing::SetFileResponder([name](const vcl::testing::FileDialogRequest &) { return name; });
    for (const oddfiles::Kind kind : oddfiles::All) {
        SCOPED_TRACE(oddfiles::Name(kind));
        ASSERT_TRUE(oddfiles::Make(name.toStdString(), kind));
        vcl::testing::Boxes().clear();
        Form1->Memo1->clear();
        const long memoryBefore = oddfiles::PeakMemoryKb();
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(Form1->Button6, Qt::LeftButton);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !boxes().isEmpty(); }, 10000));
        EXPECT_EQ(boxes(), QStringList{kind == oddfiles::Kind::Sparse1G
                                           ? QStringLiteral("File \"odd.ixo\": larger than 65536 bytes.")
                                           : "File: odd.ixo " + LanguageTexts[34]});
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_LT(oddfiles::PeakMemoryKb() - memoryBefore, 100 * 1024);
        EXPECT_EQ(logTexts(), QStringList()); // nothing sent
        EXPECT_FALSE(TextFileVar.IsOpen());
    }
}
} // namespace
