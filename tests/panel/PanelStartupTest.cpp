// Start-up, settings file, the saving handlers, closing and Exit.
#include "PanelFixture.h"

#include <QApplication>
#include <QElapsedTimer>

#include "Application.h"
#include "jpeg/JpegImage.h"
#include "../support/FileSizeLimit.h"
#include "../support/OddFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

using testsupport::WaitUntil;

// With no settings file the panel writes the first-start defaults, places the window at 50,50,
// opens COM1 at 9600 and shows both dials.
TEST_F(PanelTest, FirstStartWritesDefaultsOpensComOneAndPollsEverySecond)
{
    start(nullptr);
    EXPECT_EQ(iniFile(), (QStringList{"1", "EN", "1000", "10", "0", "0", "2", "50", "50"}));
    EXPECT_EQ(form->Left(), 50);
    EXPECT_EQ(form->Top(), 50);
    EXPECT_TRUE(form->ApdComPort1->Open());
    EXPECT_EQ(form->ApdComPort1->ComNumber(), 1);
    EXPECT_EQ(sim->lineRate(), 9600);
    // The first start value of the axis set-up is the same everywhere: AZ/EL.
    EXPECT_EQ(form->ComboBox4->ItemIndex(), 2);
    EXPECT_TRUE(form->Image2->isVisibleTo(form.get()));
    QElapsedTimer clock;
    clock.start();
    // The first poll waits for one 1000 ms tick; checking for 700 leaves room for timer slack.
    ASSERT_TRUE(WaitUntil([&] { return !polls().empty(); }));
    EXPECT_GE(clock.elapsed(), 700) << "the first poll goes out one interval later";
    EXPECT_EQ(polls().front(), "C2");
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(PanelTest, SettingsFromFileFillTheControls)
{
    IniLines ini;
    ini.port = "7";
    ini.language = "DE";
    ini.poll = "2000";
    ini.park1 = "500";
    ini.park2 = "45";
    ini.axis = "3";
    ini.left = "120";
    ini.top = "80";
    // Port 7 is linked to the simulator so opening it succeeds; ComboBox1's item index is the port
    // number less one, 6 for COM7.
    ports->link(7, QString::fromStdString(sim->slavePath()));
    startWith(ini);
    EXPECT_EQ(form->ComboBox1->ItemIndex(), 6);
    EXPECT_EQ(form->ApdComPort1->ComNumber(), 7);
    EXPECT_TRUE(form->ApdComPort1->Open());
    EXPECT_EQ(form->ComboBox2->Text(), "DE");
    EXPECT_EQ(form->ComboBox3->Text(), "2000");
    EXPECT_EQ(form->Timer1->Interval(), 2000);
    // 500 lies outside the 0 to 359 bounds that leaving the edit enforces, yet it is shown as
    // read.
    EXPECT_EQ(form->PBNumEdit3->text(), "500") << "a value from the file is shown unchecked";
    EXPECT_EQ(form->PBNumEdit4->text(), "45");
    EXPECT_EQ(form->ComboBox4->ItemIndex(), 3);
    EXPECT_EQ(form->Left(), 120);
    EXPECT_EQ(form->Top(), 80);
    EXPECT_EQ(form->Button1->text(), "Beenden");
}

// 40 has no item in the port list, so the index is -1 and the text empty; saving converts that
// empty text, fails, keeps the window open and leaves the file's "40" in place.
TEST_F(PanelTest, PortFortyLeavesTheListEmptyAndLaterSavesFail)
{
    IniLines ini;
    ini.port = "40";
    startWith(ini);
    EXPECT_EQ(form->ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(form->ComboBox1->Text(), "");
    EXPECT_EQ(form->ApdComPort1->ComNumber(), 40);
    ASSERT_EQ(boxes().size(), 1); // COM40 does not exist
    EXPECT_EQ(boxes().front(), "Port COM40 could not be opened !");
    vcl::testing::Boxes().clear();
    form->close(); // the save fails on the empty port text: the window stays
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().front(), "'' is not a valid integer value.");
    EXPECT_EQ(iniFile().front(), "40");
}

TEST_F(PanelTest, APortInUseShowsTheBoxAndWritesWhyToStandardError)
{
    vcl::TApdComPort other; // another program holds COM1
    other.setComNumber(1);
    other.setOpen(true);
    ASSERT_TRUE(other.Open());
    testsupport::StderrCapture captured;
    startWith(IniLines{});
    EXPECT_EQ(boxes(), QStringList{"Port COM1 could not be opened !"}) << "the box keeps its text";
    EXPECT_FALSE(form->ApdComPort1->Open());
    // The busy message names the device COM1 links to, so the expected text is built from the
    // link's target.
    const QString device = QFileInfo(vcl::TApdComPort::DeviceFor(1)).symLinkTarget();
    EXPECT_TRUE(captured.text().contains("COM1 = " + device + ": Device or resource busy\n"))
        << captured.text().toStdString();
}

// Without the ninth line the reader gets an empty string, which fails; start-up then leaves the
// port closed and the poll timer off, so the simulator receives nothing.
TEST_F(PanelTest, EightLineFileFailsAtTheNinthAndLeavesThePortClosed)
{
    IniLines ini;
    QStringList lines = ini.lines();
    lines.removeLast();
    dir->write("QV_M.ini", testsupport::CrLf(lines));
    start(nullptr);
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().front(), "'' is not a valid integer value.");
    EXPECT_FALSE(form->ApdComPort1->Open());
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_TRUE(sim->received().empty()); // no port: nothing can go out
    EXPECT_TRUE(form->isVisible()) << "the panel goes on";
    EXPECT_EQ(form->Memo1->isVisibleTo(form.get()), DebugMode) << "the trace belongs to the diagnostic build";
}

TEST_F(PanelTest, MalformedSettingsLineShowsTheConversionErrorAndThePanelGoesOn)
{
    IniLines ini;
    // The third line fails, so the port stays closed and the language load is skipped, leaving
    // Button1's built-in "Exit".
    ini.poll = "fast";
    startWith(ini);
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().front(), "'fast' is not a valid integer value.");
    EXPECT_FALSE(form->ApdComPort1->Open());
    EXPECT_EQ(form->Button1->text(), "Exit") << "the language load was skipped";
    ASSERT_TRUE(Click(form->Button5)); // still responds; the port is closed, nothing goes out
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Memo1->isVisibleTo(form.get()), DebugMode) << "the trace belongs to the diagnostic build";
}

// Closing runs the close handler, which saves and ends the application; removing the file in
// between shows that the destroy handler saves again with the same nine lines, poll 100 coming
// from IniLines.
TEST_F(PanelTest, NormalCloseWritesTheFileTwiceAndExitOnce)
{
    IniLines ini;
    ini.park1 = "12";
    startWith(ini);
    const QString file = dir->file("QV_M.ini");
    QFile::remove(file);
    form->close();
    EXPECT_TRUE(vcl::Application::Terminated());
    ASSERT_TRUE(QFile::exists(file)) << "written by the close handler";
    const QStringList first = iniFile();
    QFile::remove(file);
    destroyForm();
    ASSERT_TRUE(QFile::exists(file)) << "written again by the destroy handler";
    EXPECT_EQ(iniFile(), first);
    EXPECT_EQ(first, (QStringList{"1", "EN", "100", "10", "12", "0", "2", "50", "50"}));
}

// Button1 closes the port, stops the timer and takes at least 500 ms before ending; it bypasses
// the close handler, so only destroyForm writes the file.
TEST_F(PanelTest, ExitClosesThePortWaitsAndSavesOnceOnDestroy)
{
    startWith(IniLines());
    const QString file = dir->file("QV_M.ini");
    QFile::remove(file);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(Click(form->Button1));
    EXPECT_GE(clock.elapsed(), 500);
    EXPECT_TRUE(vcl::Application::Terminated());
    EXPECT_FALSE(form->ApdComPort1->Open());
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_FALSE(QFile::exists(file)) << "no close handler ran";
    destroyForm();
    EXPECT_TRUE(QFile::exists(file));
}

// Every keystroke saves and moves the port at once: after "1" the port is COM1, after "2" the text
// "12" is saved and COM12, linked to a pty peer, receives the polls.
TEST_F(PanelTest, TypingIntoThePortListChangesPortPerKeystroke)
{
    startWith(IniLines());
    testsupport::PtyPeer com12;
    ports->link(12, com12.slavePath());
    QLineEdit *edit = form->ComboBox1->lineEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_1);
    EXPECT_EQ(iniFile().front(), "1");
    EXPECT_EQ(form->ApdComPort1->ComNumber(), 1);
    EXPECT_TRUE(form->ApdComPort1->Open());
    QTest::keyClick(edit, Qt::Key_2);
    EXPECT_EQ(iniFile().front(), "12");
    EXPECT_EQ(form->ApdComPort1->ComNumber(), 12);
    EXPECT_TRUE(form->ApdComPort1->Open());
    EXPECT_TRUE(form->ApdComPort1->DeviceName().endsWith("COM12"));
    EXPECT_TRUE(WaitUntil([&] { return com12.take().contains("C2\r"); })) << "polls go to COM12";
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(PanelTest, RefusedEntriesShowTheMessageAndFallBackToTheFirstItem)
{
    IniLines ini;
    ini.port = "3";
    ports->link(3, QString::fromStdString(sim->slavePath()));
    startWith(ini);
    const QStringList before = iniFile();
    struct Case {
        vcl::TComboBox *combo;
        QString typed, message, shownAfter;
    } cases[] = {
        {form->ComboBox1, "x", "Invalid entry \"x\" !", "1"},
        {form->ComboBox2, "X", "Invalid entry \"X\" !", "EN"},
        {form->ComboBox3, "q", "Invalid entry \"q\" !", "500"},
    };
    // Text that matches no item shows the Invalid entry box and puts the list back to its first
    // item, "1", "EN" or "500", without saving, so the port and the interval keep their values.
    for (const Case &c : cases) {
        vcl::testing::Boxes().clear();
        c.combo->lineEdit()->selectAll();
        QTest::keyClicks(c.combo->lineEdit(), c.typed);
        ASSERT_EQ(boxes().size(), 1) << c.typed.toStdString();
        EXPECT_EQ(boxes().front(), c.message);
        EXPECT_EQ(c.combo->Text(), c.shownAfter);
        EXPECT_EQ(iniFile(), before) << "nothing is saved";
    }
    EXPECT_EQ(form->ApdComPort1->ComNumber(), 3) << "the port stays on its old number";
    EXPECT_TRUE(form->ApdComPort1->Open());
    EXPECT_EQ(form->Timer1->Interval(), 100);
    // The next save by another handler takes the port list's "1" and moves the port.
    ports->link(1, QString::fromStdString(sim->slavePath()));
    // Picking an axis item saves the settings from the controls, so the port list's fallback "1"
    // becomes the port; COM1 is linked first so that opening succeeds.
    ASSERT_TRUE(PickItem(form->ComboBox4, 0));
    EXPECT_EQ(iniFile().front(), "1");
    EXPECT_EQ(form->ApdComPort1->ComNumber(), 1);
}

TEST_F(PanelTest, PollIntervalTypedIsTakenAndZeroStopsTheTicks)
{
    startWith(IniLines());
    QLineEdit *edit = form->ComboBox3->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, "250");
    EXPECT_EQ(form->Timer1->Interval(), 250);
    EXPECT_EQ(iniFile()[2], "250");
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_0);
    EXPECT_EQ(form->Timer1->Interval(), 0);
    EXPECT_FALSE(form->Timer1->Running()) << "an interval of 0 never ticks";
}

TEST_F(PanelTest, AxisListLaysOutTheDials)
{
    startWith(IniLines());
    const int wide = form->width();
    ASSERT_TRUE(PickItem(form->ComboBox4, 1));
    EXPECT_FALSE(form->Image2->isVisibleTo(form.get()));
    EXPECT_FALSE(form->GroupBox4->isVisibleTo(form.get()));
    EXPECT_FALSE(form->GroupBox5->isVisibleTo(form.get()));
    EXPECT_FALSE(form->Label7->isVisibleTo(form.get()));
    EXPECT_LT(form->width(), wide);
    EXPECT_EQ(iniFile()[6], "1");
    // A text that matches no item stores -1 and shows one azimuth dial.
    form->ComboBox4->lineEdit()->selectAll();
    // An unmatched text stores index -1, which lays out a single azimuth dial with the AZ picture;
    // item 2 brings back both dials and the full width.
    QTest::keyClicks(form->ComboBox4->lineEdit(), "z");
    EXPECT_EQ(iniFile()[6], "-1");
    EXPECT_FALSE(form->Image2->isVisibleTo(form.get()));
    EXPECT_EQ(form->Image1->Picture(), vcl::LoadJpegFile("Windrose_AZ.jpg"));
    ASSERT_TRUE(PickItem(form->ComboBox4, 2));
    EXPECT_TRUE(form->Image2->isVisibleTo(form.get()));
    EXPECT_EQ(form->width(), wide);
}

TEST_F(PanelTest, ParkEditBoundsAreCheckedOnLeaving)
{
    IniLines ini;
    ini.park1 = "500";
    startWith(ini);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    testsupport::ClickOn(form->PBNumEdit3);
    ASSERT_TRUE(form->PBNumEdit3->hasFocus());
    const int beeps = vcl::BeepCount();
    // Leaving the edit with 500 clamps it to the upper bound 359, beeps once and takes focus back
    // without saving; only the next leave, with 359 inside the bounds, saves.
    testsupport::ClickOn(form->PBNumEdit1); // leaves 500 with bounds 0..359
    EXPECT_EQ(form->PBNumEdit3->text(), "359");
    EXPECT_EQ(vcl::BeepCount(), beeps + 1);
    EXPECT_TRUE(form->PBNumEdit3->hasFocus());
    EXPECT_EQ(iniFile()[4], "500") << "no save while the value was outside";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_FALSE(form->PBNumEdit3->hasFocus());
    EXPECT_EQ(iniFile()[4], "359");
}

// A settings write that fails (the disk is full): the I/O error names the file and the
// reason, and the earlier file stays byte for byte.
TEST_F(PanelTest, ASettingsWriteThatFailsLeavesTheEarlierFileAndSaysSo)
{
    startWith(IniLines());
    const QByteArray earlier = testsupport::ReadBytes(dir->file("QV_M.ini"));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    testsupport::ClickOn(form->PBNumEdit3);
    ASSERT_TRUE(form->PBNumEdit3->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "123");
    {
        // The size limit holds only inside this block, so the Tab that leaves the edit makes the
        // save fail with File too large; afterwards the old file is unchanged and no hidden file
        // named .QV_M.ini* remains beside it.
        testsupport::FileSizeLimit full(8);
        ASSERT_TRUE(full.ok());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // leaves the edit: a save
    }
    EXPECT_FALSE(form->PBNumEdit3->hasFocus());
    EXPECT_EQ(boxes().filter("QV_M.ini"), QStringList({"File \"QV_M.ini\" could not be written: File too large."}));
    EXPECT_EQ(testsupport::ReadBytes(dir->file("QV_M.ini")), earlier);
    EXPECT_EQ(QDir(dir->path()).entryList({".QV_M.ini*"}, QDir::Files | QDir::Hidden), QStringList());

    // With room again, the next save writes it.
    testsupport::ClickOn(form->PBNumEdit3);
    // With the limit gone, clicking back in and leaving again saves 123.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(iniFile()[4], "123");
}

TEST_F(PanelTest, LanguageChangeLoadsTheTextsAndKeepsThoseWithoutALine)
{
    // DE lacks number 7 here, so its English text stays.
    dir->write("QV_M_language.csv", testsupport::CrLf({"EN;01;Language", "EN;02;Exit", "EN;05;Manual",
                                                       "EN;07;Park", "DE;01;Sprache", "DE;02;Ende",
                                                       "DE;05;Hand"}));
    startWith(IniLines());
    EXPECT_EQ(form->GroupBox4->title(), "Manual 1+2");
    ASSERT_TRUE(PickItem(form->ComboBox2, 1));
    EXPECT_EQ(iniFile()[1], "DE");
    EXPECT_EQ(form->Label2->text(), "Sprache");
    EXPECT_EQ(form->Button1->text(), "Ende");
    EXPECT_EQ(form->GroupBox3->title(), "Hand 1");
    EXPECT_EQ(form->GroupBox5->title(), "Hand 2");
    EXPECT_EQ(form->PBNumEdit3->toolTip(), "Park 1");
    EXPECT_EQ(form->PBNumEdit4->toolTip(), "Park 2");
}

TEST_F(PanelTest, LanguageFileMissingOrWithoutTheCode)
{
    QFile::remove(dir->file("QV_M_language.csv"));
    startWith(IniLines());
    // With no file one box appears, the built-in English texts stay and start-up goes on to open
    // the port.
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().front(), "Language-file \"QV_M_language.csv\" not found !");
    EXPECT_EQ(form->Button1->text(), "Exit");
    EXPECT_EQ(form->GroupBox3->title(), "Manual 1");
    EXPECT_TRUE(form->ApdComPort1->Open()) << "start-up goes on";
    destroyForm();

    dir->write("QV_M_language.csv", testsupport::CrLf({"DE;01;Sprache"}));
    vcl::testing::Boxes().clear();
    startWith(IniLines());
    // A file with no EN line gives no box, but the texts shown become empty, leaving only the
    // number suffixes.
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(form->Label2->text(), "");
    EXPECT_EQ(form->Button1->text(), "");
    EXPECT_EQ(form->GroupBox3->title(), " 1");
    EXPECT_EQ(form->GroupBox4->title(), " 1+2");
    EXPECT_EQ(form->PBNumEdit4->toolTip(), " 2");
}

TEST_F(PanelTest, DiagnosticLook)
{
    startWith(IniLines());
    // The memo trace, the red window and a position log written when the form is destroyed appear
    // only in the diagnostic build.
    EXPECT_EQ(form->Memo1->isVisibleTo(form.get()), DebugMode);
    EXPECT_EQ(form->palette().color(QPalette::Window) == QColor(255, 0, 0), DebugMode);
    // This run's position log takes its place once the window has closed.
    EXPECT_FALSE(QFile::exists(dir->file("QV_M.log")));
    destroyForm();
    EXPECT_EQ(QFile::exists(dir->file("QV_M.log")), DebugMode);
}

// Each file the panel reads, as a named pipe, a link to /dev/zero or a sparse file of
// 1 GByte: its reader's error at once, and the panel goes on and can be ended.
TEST_F(PanelTest, FilesThatAreNoFilesOfTheirKindGiveTheirReadersError)
{
    const QString notFound = QStringLiteral("Language-file \"QV_M_language.csv\" not found !");
    const struct {
        const char *name;
        QString refused, tooLarge; // the box for a pipe or a device, and for the large file
    } readers[] = {
        {"QV_M.ini", "File \"QV_M.ini\": not a regular file.", "File \"QV_M.ini\": larger than 4096 bytes."},
        {"QV_M_language.csv", notFound, "File \"QV_M_language.csv\": larger than 262144 bytes."},
        {"Windrose_AZ.jpg", "Cannot open file \"Windrose_AZ.jpg\".",
         "Cannot open file \"Windrose_AZ.jpg\": larger than 2097152 bytes."},
        {"Windrose_EL.jpg", "Cannot open file \"Windrose_EL.jpg\".",
         "Cannot open file \"Windrose_EL.jpg\": larger than 2097152 bytes."},
    };
    // Each reader meets each odd kind in turn: the settings are rewritten whole, the odd file is
    // made, and start-up must put the expected box first, with the 1 GByte sparse file giving the
    // size refusal.
    for (const auto &r : readers)
        for (const oddfiles::Kind kind : oddfiles::All) {
            SCOPED_TRACE(std::string(r.name) + " as " + oddfiles::Name(kind));
            destroyForm();
            const QString name = QString::fromLatin1(r.name);
            // A whole settings file each round, so only the reader under test meets an odd file.
            dir->write(QStringLiteral("QV_M.ini"), testsupport::CrLf(IniLines().lines()));
            ASSERT_TRUE(oddfiles::Make(dir->file(name).toStdString(), kind));
            vcl::testing::Boxes().clear();
            const long memoryBefore = oddfiles::PeakMemoryKb();
            QElapsedTimer clock;
            clock.start();
            start(nullptr);
            ASSERT_FALSE(boxes().isEmpty());
            EXPECT_EQ(boxes().front(), kind == oddfiles::Kind::Sparse1G ? r.tooLarge : r.refused);
            EXPECT_TRUE(form->isVisible()) << "the panel goes on";
            vcl::testing::Boxes().clear();
            destroyForm(); // the settings are saved, or refused, without waiting on a pipe
            // These bound the time and the growth in peak memory, measured in KB, that an odd file
            // may cost: 10 s and 100 MB.
            EXPECT_LT(clock.elapsed(), 10000);
            EXPECT_LT(oddfiles::PeakMemoryKb() - memoryBefore, 100 * 1024);
            QFile::remove(dir->file(name));
            // The data files are copied back for the next round; the settings file is rewritten at
            // the top of the loop instead.
            if (name != QLatin1String("QV_M.ini"))
                dir->copyData(name);
        }
}
