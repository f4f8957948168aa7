// Configuration files "*.ixo": Save and Load in the window, and a loaded file written to
// the simulated controller (the line layout on its own: ConfigFileLayoutTest.cpp).
#include "ConfigFile.h"
#include "ServiceFixture.h"

#include "Dialogs.h"
#include "Exceptions.h"
#include "Form.h"
#include "SysUtils.h"
#include "../support/FileSizeLimit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <map>
#include <optional>

// ---------------------------------------------------------------------------------
// Save and Load in the window
// ---------------------------------------------------------------------------------
namespace {

class ConfigFileTest : public ServiceTest {
protected:
    void TearDown() override
    {
        vcl::testing::SetFileResponder(nullptr);
        vcl::testing::SetShellWatcher(nullptr);
        ServiceTest::TearDown();
    }

    // Starts the program and waits until identification and the read have run out: the
    // read ends with the reply for table 17, entry 1 (the simulator's point counts are 0).
    void startConnected()
    {
        startSettled();
        ASSERT_FALSE(logTexts().filter(QStringLiteral("RXD 59 11 00 00 01")).isEmpty())
            << logTexts().join('\n').toStdString();
        vcl::testing::Boxes().clear();
    }

    // The next file dialog answers with name (nothing: Cancel); requests are kept.
    void answerDialogs(std::optional<QString> name)
    {
        vcl::testing::SetFileResponder([this, name](const vcl::testing::FileDialogRequest &r) {
            requests.push_back(r);
            return name;
        });
    }

    // "Save" and "Load" clicked as a person clicks them, on the shown and active window.
    void save(const std::optional<QString> &name)
    {
        answerDialogs(name);
        ASSERT_TRUE(ShowActive(Form1));
        QTest::mouseClick(Form1->Button5, Qt::LeftButton);
    }
    void load(const std::optional<QString> &name)
    {
        answerDialogs(name);
        ASSERT_TRUE(ShowActive(Form1));
        QTest::mouseClick(Form1->Button6, Qt::LeftButton);
    }
    void loadLines(const QStringList &lines, const QString &name = QStringLiteral("cfg.ixo"))
    {
        dir->write(name, testsupport::CrLf(lines));
        load(dir->file(name));
    }

    QStringList sentFrames() const
    {
        QStringList out;
        for (const QString &t : logTexts())
            if (t.contains("TXD:"))
                out << t.mid(t.indexOf("TXD:") + 4).trimmed();
        return out;
    }
    static bool containsPrefix(const QStringList &list, const QString &prefix)
    {
        for (const QString &s : list)
            if (s.startsWith(prefix))
                return true;
        return false;
    }

    std::vector<vcl::testing::FileDialogRequest> requests;
};

struct Fields {
    std::vector<vcl::TComboBox *> lists;
    std::vector<vcl::TPBNumEdit *> edits;
    std::vector<QLabel *> labels;
};
Fields fields()
{
    TForm1 &f = *Form1;
    return {{f.ComboBox6, f.ComboBox3, f.ComboBox4, f.ComboBox5},
            {f.PBNumEdit1, f.PBNumEdit2, f.PBNumEdit3, f.PBNumEdit5, f.PBNumEdit6, f.PBNumEdit7, f.PBNumEdit8,
             f.PBNumEdit9, f.PBNumEdit10, f.PBNumEdit11, f.PBNumEdit12, f.PBNumEdit14, f.PBNumEdit15,
             f.PBNumEdit16, f.PBNumEdit17, f.PBNumEdit18},
            {f.Label6, f.Label8, f.Label10, f.Label11, f.Label13, f.Label14, f.Label16, f.Label21, f.Label23,
             f.Label25, f.Label26, f.Label28, f.Label29, f.Label31}};
}

// What the window shows of the configuration, and the four tables, as text.
QStringList windowState()
{
    QStringList s;
    const Fields f = fields();
    for (auto *l : f.lists)
        s << QStringLiteral("%1 '%2'").arg(l->ItemIndex()).arg(l->Text());
    for (auto *e : f.edits)
        s << e->text();
    for (auto *l : f.labels)
        s << l->text();
    for (int t = 14; t <= 17; ++t)
        for (int p = 0; p <= EcTableEntries; ++p)
            s << QString::number(CalibrationTable(t)[p]);
    return s;
}

// Fills every control and table from seed; the point counts are count1 and count2.
void fillWindow(int seed, int count1, int count2)
{
    const Fields f = fields();
    f.lists[0]->setItemIndex(1); // 9600, the simulator's rate
    for (size_t i = 1; i < f.lists.size(); ++i)
        f.lists[i]->setItemIndex(int(seed + i) % 4);
    for (size_t i = 0; i < f.edits.size(); ++i)
        f.edits[i]->setValue(seed * 10 + int(i));
    Form1->PBNumEdit5->setValue(-seed); // an offset, negative
    for (size_t i = 0; i < f.labels.size(); ++i)
        f.labels[i]->setText(QString::number(seed + 20 + int(i)));
    Form1->Label16->setText(QString::number(count1));
    Form1->Label31->setText(QString::number(count2));
    for (int t = 14; t <= 17; ++t)
        for (int p = 0; p <= EcTableEntries; ++p)
            CalibrationTable(t)[p] = seed * 1000 + t * 40 + p;
}

} // namespace

TEST_F(ConfigFileTest, SaveWritesTheWindowInItsLines)
{
    start({"2", "EN", "50", "50"}); // no controller: nothing on the wire
    vcl::testing::Boxes().clear();
    TForm1 &f = *Form1;
    f.ComboBox6->setItemIndex(2);
    f.ComboBox3->setItemIndex(3);
    f.ComboBox4->setItemIndex(-1);
    f.ComboBox5->setItemIndex(1);
    const std::pair<vcl::TPBNumEdit *, double> values[] = {
        {f.PBNumEdit2, 104},    {f.PBNumEdit5, -107},  {f.PBNumEdit6, 109},  {f.PBNumEdit7, 108},
        {f.PBNumEdit8, 111},    {f.PBNumEdit9, 110},   {f.PBNumEdit11, 114}, {f.PBNumEdit14, -117},
        {f.PBNumEdit15, 119},   {f.PBNumEdit16, 118},  {f.PBNumEdit17, 121}, {f.PBNumEdit18, 120},
        {f.PBNumEdit1, 103.75}, {f.PBNumEdit3, 9999},  {f.PBNumEdit10, 113}, {f.PBNumEdit12, 115},
    };
    for (const auto &[edit, v] : values)
        edit->setValue(v);
    QLabel *const labels[] = {f.Label6,  f.Label8,  f.Label10, f.Label11, f.Label13, f.Label14, f.Label16,
                              f.Label21, f.Label23, f.Label25, f.Label26, f.Label28, f.Label29, f.Label31};
    for (int i = 0; i < 14; ++i)
        labels[i]->setText(QStringLiteral("v%1").arg(i));
    f.Label6->setText("Type"); // the design text, saved as it stands
    f.Label16->setText("5");
    f.Label31->setText("0");
    for (int p = 1; p <= 36; ++p) {
        EcBearingTable1[p] = 360 + 10 * p;
        EcAdcTable1[p] = 100 * p;
        EcBearingTable2[p] = EcAdcTable2[p] = 7;
    }
    const int ecAxis = EcAxis = 2, ecCount = EcCount = 9, ecIndex = EcIndex = 4;

    const QString folder = dir->path() + "/configs";
    QDir().mkpath(folder);
    save(folder + "/station"); // the default extension is added
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, vcl::TFileDialog::Kind::Save);
    EXPECT_EQ(requests[0].filter, "IXO files|*.ixo");
    EXPECT_EQ(requests[0].defaultExt, "ixo");
    EXPECT_EQ(requests[0].initialDir, StartDirectory);
    EXPECT_TRUE(requests[0].overwritePrompt);
    EXPECT_EQ(ConfigFileName, "station.ixo");

    const QStringList expected = {
        "General configuration", "2", "3",
        "Configuration axis 1", "104", "-107", "109", "108", "111", "110",
        "Configuration axis 2", "114", "-117", "119", "118", "121", "120",
        "Configuration AUX 1", "-1", "103", "9999", "0",
        "Configuration AUX 2", "1", "113", "115", "0",
        "Calibration axis 1", "Type", "v1", "v2", "v3", "v4", "v5", "5",
        "Calibration axis 2", "v7", "v8", "v9", "v10", "v11", "v12", "0",
        "Extended calibration axis 1",
        "1", "370", "100", "2", "380", "200", "3", "390", "300", "4", "400", "400", "5", "410", "500",
        "Extended calibration axis 2", "EOF"};
    ASSERT_EQ(expected.size(), 61);
    EXPECT_EQ(testsupport::ReadBytes(folder + "/station.ixo"), testsupport::CrLf(expected));
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_EQ(sentFrames(), QStringList());
    EXPECT_EQ(EcAxis, ecAxis);
    EXPECT_EQ(EcCount, ecCount);
    EXPECT_EQ(EcIndex, ecIndex);

    // The dialog has left the current directory at the file's folder: the log and the
    // help page are taken from there.
    EXPECT_EQ(QDir::currentPath(), QFileInfo(folder).canonicalFilePath());
    ASSERT_TRUE(Click(f.Button15));
    EXPECT_TRUE(QFileInfo::exists(folder + "/IXO-M.log"));
    QString opened;
    vcl::testing::SetShellWatcher([&](const QString &path) { opened = path; });
    ASSERT_TRUE(Click(f.Button4));
    EXPECT_EQ(QFileInfo(opened).absolutePath(), QFileInfo(folder).canonicalFilePath() + "/EN_help");

    // The next Save proposes the file, and a confirmed replacement replaces it.
    f.Label16->setText("0");
    save(folder + "/station.ixo");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].fileName, QFileInfo(folder + "/station.ixo").absoluteFilePath());
    EXPECT_EQ(testsupport::ReadLines(folder + "/station.ixo").size(), 46);
    EXPECT_EQ(QDir::currentPath(), QFileInfo(folder).canonicalFilePath());
}

TEST_F(ConfigFileTest, SaveCancelledOrFailingChangesNoFile)
{
    start({"2", "EN", "50", "50"});
    vcl::testing::Boxes().clear();
    ConfigFileName = "before.ixo";
    const QByteArray kept = "kept\r\n";
    dir->write("old.ixo", kept);

    save(std::nullopt);
    EXPECT_EQ(ConfigFileName, "before.ixo");
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_EQ(QDir(dir->path()).entryList({"*.ixo"}), QStringList({"old.ixo"}));

    // Before the first read the count label shows "EC": the conversion message ends the
    // save, and the file chosen is left as it was.
    ASSERT_EQ(Form1->Label16->text(), "EC");
    save(dir->file("old.ixo"));
    EXPECT_EQ(ConfigFileName, "old.ixo");
    EXPECT_EQ(boxes(), QStringList({"'EC' is not a valid integer value."}));
    EXPECT_EQ(testsupport::ReadBytes(dir->file("old.ixo")), kept);

    // The axis-2 count alike.
    Form1->Label16->setText("1");
    save(dir->file("new.ixo"));
    EXPECT_EQ(boxes().size(), 2);
    EXPECT_FALSE(QFileInfo::exists(dir->file("new.ixo")));
}

TEST_F(ConfigFileTest, SaveThenLoadGivesTheWindowBack)
{
    startConnected();
    fillWindow(3, 3, 2);
    Form1->PBNumEdit1->setValue(12.9); // comes back as a whole number
    Form1->Label6->setText("Type");    // a label text that is not a number
    save(dir->file("round.ixo"));
    QStringList saved = windowState();
    saved[4] = "12";

    fillWindow(5, 7, 9);
    const QStringList changed = windowState();
    Form1->OpenDialog3.FileName = "proposed";
    load(dir->file("round.ixo"));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].kind, vcl::TFileDialog::Kind::Open);
    EXPECT_EQ(requests[1].fileName, ""); // emptied before the dialog
    EXPECT_EQ(requests[1].filter, "IXO files|*.ixo");
    EXPECT_EQ(requests[1].initialDir, StartDirectory);
    EXPECT_EQ(ConfigFileName, "round.ixo");

    // Lists, fields and labels as saved; table entries up to the saved counts as saved,
    // the others as they were before the load.
    QStringList expected = saved;
    const int tablesAt = 4 + 16 + 14;
    const int counts[] = {3, 3, 2, 2};
    for (int t = 0; t < 4; ++t)
        for (int p = 0; p <= EcTableEntries; ++p)
            if (p == 0 || p > counts[t]) {
                const int i = tablesAt + t * (EcTableEntries + 1) + p;
                expected[i] = changed[i];
            }
    EXPECT_EQ(windowState(), expected);
    EXPECT_TRUE(sentFrames().contains("51 01 03 25 80 0D"));
    EXPECT_TRUE(containsPrefix(sentFrames(), "51 02 01"));
}

TEST_F(ConfigFileTest, LoadTakesAnyPointOrderAndLfLineEnds)
{
    start({"2", "EN", "50", "50"});
    vcl::testing::Boxes().clear();
    fillWindow(1, 0, 0);
    const QStringList before = windowState();
    QStringList lines = {"General configuration", "1", "2", "t", "1", "2", "3", "4", "5", "6",
                         "t", "7", "8", "9", "10", "11", "12", "t", "3", "13", "9999", "0",
                         "t", "2", "14", "15", "0", "t", "0", "1", "2", "3", "4", "5", "3",
                         "t", "6", "7", "8", "9", "10", "11", "1", "Extended calibration axis 1",
                         "3", "725", "30", "1", "10", "11", "37", "1", "1", "0", "2", "2",
                         "Extended calibration axis 2", "2", "-20", "22", "EOF"};
    dir->write("lf.ixo", lines.join('\n').toLatin1() + '\n');
    load(dir->file("lf.ixo"));
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_EQ(Form1->ComboBox6->ItemIndex(), 1);
    EXPECT_EQ(Form1->ComboBox4->ItemIndex(), 3);
    EXPECT_EQ(Form1->PBNumEdit3->text(), "9999"); // beyond its bounds, shown as it is
    EXPECT_EQ(Form1->PBNumEdit17->text(), "11");
    EXPECT_EQ(Form1->Label16->text(), "3");
    EXPECT_EQ(Form1->Label31->text(), "1");
    EXPECT_EQ(EcBearingTable1[3], 725);
    EXPECT_EQ(EcAdcTable1[3], 30);
    EXPECT_EQ(EcBearingTable1[1], 10);
    EXPECT_EQ(EcAdcTable1[1], 11);
    EXPECT_EQ(EcBearingTable2[2], -20);
    EXPECT_EQ(EcAdcTable2[2], 22);
    // Slots not named keep their values; points 37 and 0 are not stored anywhere.
    const QStringList after = windowState();
    const int tablesAt = 4 + 16 + 14;
    int changedEntries = 0;
    for (int i = tablesAt; i < after.size(); ++i)
        changedEntries += after[i] != before[i];
    EXPECT_EQ(changedEntries, 6);
    EXPECT_EQ(Form1->Label9->text(), "Type"); // the type texts stay
    EXPECT_TRUE(logTexts().contains("Change to 9600"));
}

TEST_F(ConfigFileTest, ABadLineEndsTheLoadWithTheConversionMessage)
{
    startConnected();
    QStringList good = {"General configuration", "1", "0", "t", "1", "2", "3", "4", "5", "6",
                        "t", "7", "8", "9", "10", "11", "12", "t", "2", "13", "14", "0",
                        "t", "2", "15", "16", "0", "t", "0", "1", "2", "3", "4", "5", "1",
                        "t", "6", "7", "8", "9", "10", "11", "0", "Extended calibration axis 1",
                        "1", "100", "200", "Extended calibration axis 2", "EOF"};
    struct Case {
        const char *what;
        std::function<void(QStringList &)> edit;
        QString message;
        bool baudSwitched;
        std::function<void()> check; // what stays of the lines read
    };
    const std::vector<Case> cases = {
        {"baud line outside 0 to 3", [](QStringList &l) { l[1] = "4"; }, "'' is not a valid integer value.",
         false,
         [] {
             EXPECT_EQ(Form1->ComboBox6->ItemIndex(), -1);
             EXPECT_EQ(Form1->ComboBox6->Text(), "");
             EXPECT_EQ(Form1->ComboBox3->ItemIndex(), 3); // line 3 not read
         }},
        {"baud line past 32 bits", [](QStringList &l) { l[1] = "99999999999999999999"; },
         "'99999999999999999999' is not a valid integer value.", false,
         [] { EXPECT_EQ(Form1->ComboBox3->ItemIndex(), 3); }}, // line 3 not read
        // Text that is no number comes first: the conversion message at it, as before.
        {"a fraction before a number past 32 bits",
         [](QStringList &l) {
             l[19] = "13.5";
             l[20] = "99999999999999999999";
         },
         "'13.5' is not a valid integer value.", true, [] { EXPECT_EQ(Form1->ComboBox4->ItemIndex(), 2); }},
        {"value line with a fraction", [](QStringList &l) { l[19] = "13.5"; }, "'13.5' is not a valid integer value.",
         true,
         [] {
             EXPECT_EQ(Form1->ComboBox3->ItemIndex(), 0);
             EXPECT_EQ(Form1->PBNumEdit17->text(), "11");
             EXPECT_EQ(Form1->ComboBox4->ItemIndex(), 2);
             EXPECT_EQ(Form1->PBNumEdit1->text(), "20"); // the bad line's field keeps its value
         }},
        {"blank line inside a point list", [](QStringList &l) { l.insert(47, ""); },
         "'' is not a valid integer value.", true,
         [] {
             EXPECT_EQ(Form1->Label31->text(), "0");
             EXPECT_EQ(EcBearingTable1[1], 100);
             EXPECT_EQ(EcAdcTable1[1], 200);
         }},
        {"EOF right after the axis-1 title",
         [](QStringList &l) {
             l = l.mid(0, 44);
             l << "EOF";
         },
         "'' is not a valid integer value.", true,
         [] {
             EXPECT_EQ(Form1->Label16->text(), "1");
             EXPECT_EQ(EcBearingTable1[1], 2000 + 15 * 40 + 1); // as filled
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fillWindow(2, 4, 5);
        Form1->Memo1->clear();
        vcl::testing::Boxes().clear();
        QStringList lines = good;
        c.edit(lines);
        loadLines(lines);
        EXPECT_EQ(boxes(), QStringList({c.message}));
        c.check();
        EXPECT_EQ(logTexts().contains("Change to 9600"), c.baudSwitched);
        EXPECT_FALSE(containsPrefix(sentFrames(), "51 02 01")); // no write sequence
        EXPECT_FALSE(TextFileVar.IsOpen());
    }
}

// A save that cannot be written says so, naming the file, and leaves no file, or no
// half-written one, in place of the earlier one.
TEST_F(ConfigFileTest, SaveThatCannotBeWrittenSaysSo)
{
    startConnected();
    fillWindow(2, 1, 1);
    save(dir->file("no such folder/cfg.ixo"));
    EXPECT_EQ(ConfigFileName, "cfg.ixo");
    EXPECT_EQ(boxes(), QStringList({"File: cfg.ixo could not be written (No such file or directory) !"}));
    EXPECT_FALSE(QFileInfo::exists(dir->file("no such folder/cfg.ixo")));

    // A full disk: the earlier file stays byte for byte, and the box says why.
    vcl::testing::Boxes().clear();
    dir->write("old.ixo", "kept\r\n");
    {
        testsupport::FileSizeLimit full(64);
        ASSERT_TRUE(full.ok());
        save(dir->file("old.ixo"));
    }
    EXPECT_EQ(boxes(), QStringList({"File: old.ixo could not be written (File too large) !"}));
    EXPECT_EQ(testsupport::ReadBytes(dir->file("old.ixo")), QByteArray("kept\r\n"));

    // A good save over an earlier file replaces it whole, with nothing left beside it.
    vcl::testing::Boxes().clear();
    save(dir->file("old.ixo"));
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_EQ(testsupport::ReadLines(dir->file("old.ixo")).last(), "EOF");
    EXPECT_EQ(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden).filter("old.ixo"), QStringList({"old.ixo"}));
}

TEST_F(ConfigFileTest, MissingFileOrCancelChangesNothing)
{
    startConnected();
    fillWindow(4, 1, 1);
    const QStringList before = windowState();
    Form1->Memo1->clear();
    const QString startDir = QDir::currentPath();

    load(dir->file("gone.ixo"));
    EXPECT_EQ(ConfigFileName, "gone.ixo");
    EXPECT_EQ(boxes(), QStringList({"File: gone.ixo " + LanguageTexts[34]}));
    // The dialog lets a name of a missing file through, so that this box is the one shown.
    ASSERT_FALSE(requests.empty());
    EXPECT_FALSE(requests.back().fileMustExist);

    ConfigFileName = "before.ixo";
    load(std::nullopt);
    EXPECT_EQ(ConfigFileName, ""); // a cancelled Load clears the name
    EXPECT_EQ(boxes().size(), 1);

    EXPECT_EQ(windowState(), before);
    EXPECT_EQ(logTexts(), QStringList()); // nothing sent, no baud change
    EXPECT_EQ(QDir::currentPath(), startDir);
}

TEST_F(ConfigFileTest, ListsWithoutSelectionGoOutAsMinusOne)
{
    startConnected();
    fillWindow(6, 0, 0);
    QStringList lines = {"General configuration", "1", "1", "t", "1", "2", "3", "4", "5", "6",
                         "t", "7", "8", "9", "10", "11", "12", "t", "-1", "13", "14", "0",
                         "t", "-1", "15", "16", "0", "t", "0", "1", "2", "3", "4", "5", "0",
                         "t", "6", "7", "8", "9", "10", "11", "0", "Extended calibration axis 1",
                         "Extended calibration axis 2", "EOF"};
    sim->clearLog();
    Form1->Memo1->clear();
    QElapsedTimer clock;
    clock.start();
    loadLines(lines);
    // The rate is the one the controller runs at, and still the baud switch and its wait.
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_EQ(Form1->ComboBox4->ItemIndex(), -1);
    EXPECT_EQ(Form1->ComboBox5->ItemIndex(), -1);
    EXPECT_EQ(Form1->PBNumEdit10->text(), "15");
    const QStringList sent = sentFrames();
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(sent[0], "51 01 03 25 80 0D");
    EXPECT_EQ(sent[1], "51 02 01 FF FF 0D");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return framesReceived().size() >= 2; }));
    EXPECT_EQ(framesReceived().mid(0, 2), QStringList({"51 01 03 25 80 0D", "51 02 01 FF FF 0D"}));
}

// A value that its place in the record cannot carry would go out as another value: the
// file is refused with the invalid-entry message before anything is shown or sent.
TEST_F(ConfigFileTest, AValueItsFieldCannotTakeRefusesTheFile)
{
    startConnected();
    QStringList good = {"General configuration", "1", "0", "t", "1", "2", "3", "4", "5", "6",
                        "t", "7", "8", "9", "10", "11", "12", "t", "2", "13", "14", "0",
                        "t", "2", "15", "16", "0", "t", "0", "1", "2", "3", "4", "5", "1",
                        "t", "6", "7", "8", "9", "10", "11", "1", "Extended calibration axis 1",
                        "1", "100", "200", "Extended calibration axis 2", "1", "50", "60", "EOF"};
    const struct Case {
        const char *what;
        int line; // index into good
        const char *value;
    } cases[] = {
        {"AUX 1 high-speed angle past 16 bits", 20, "99999"},
        {"AUX 1 high-speed angle past 32 bits", 20, "99999999999999999999"},
        {"antenna offset below 32 bits", 5, "-99999999999999999999"},
        {"AUX 1 function past 32 bits", 18, "+99999999999999999999"},
        {"calibration value past 32 bits", 30, "99999999999999999999"},
        {"ADC value past 32 bits", 46, "4294967296"},
        {"axis-2 point number past 32 bits", 48, "99999999999999999999"},
        {"axis 1 delay, the largest integer", 4, "2147483647"},
        {"axis 1 delay below 0", 4, "-1"},
        {"antenna offset below a signed 16-bit value", 5, "-32769"},
        {"end stop above a signed 16-bit value", 6, "32768"},
        {"AUX 1 function past the list", 18, "4"},
        {"AUX 2 function past the list", 23, "9"},
        {"protocol below no selection", 2, "-2"},
        {"calibration value past 16 bits", 30, "70000"},
        {"calibration value below 0", 29, "-1"},
        {"ADC value past 16 bits", 46, "65536"},
        {"bearing past 16 bits", 45, "70000"},
        {"axis-2 bearing below a signed 16-bit value", 49, "-32769"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fillWindow(2, 4, 5);
        const QStringList before = windowState();
        Form1->Memo1->clear();
        sim->clearLog();
        vcl::testing::Boxes().clear();
        QStringList lines = good;
        lines[c.line] = c.value;
        loadLines(lines);
        EXPECT_EQ(boxes(), QStringList({InvalidEntryText(c.value)}));
        EXPECT_EQ(windowState(), before);
        EXPECT_EQ(sentFrames(), QStringList()); // no baud change, no write
        EXPECT_FALSE(TextFileVar.IsOpen());
    }
    // The same file with the value in range goes out.
    ASSERT_TRUE(WaitSettled());
    EXPECT_EQ(framesReceived(), QStringList());
    vcl::testing::Boxes().clear();
    loadLines(good);
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_TRUE(sentFrames().contains("51 02 01 00 02 0D"));
}

// The largest and smallest values the window can show, and texts in the calibration
// labels, are saved and load back as they were.
TEST_F(ConfigFileTest, TheWindowsExtremesSaveAndLoadBack)
{
    startConnected();
    fillWindow(1, 2, 2);
    for (vcl::TPBNumEdit *e : fields().edits)
        e->setValue(65535);
    for (vcl::TPBNumEdit *e : {Form1->PBNumEdit5, Form1->PBNumEdit14})
        e->setValue(-32768); // offsets
    for (vcl::TPBNumEdit *e : {Form1->PBNumEdit6, Form1->PBNumEdit7, Form1->PBNumEdit15, Form1->PBNumEdit16})
        e->setValue(32767); // end stops
    Form1->ComboBox3->setItemIndex(-1);
    Form1->ComboBox5->setItemIndex(3);
    Form1->Label6->setText("65535");
    Form1->Label8->setText("Mux"); // not a number: a text
    Form1->Label10->setText("0");
    CalibrationTable(14)[1] = 65535;
    CalibrationTable(15)[2] = 65535;
    CalibrationTable(17)[1] = -32768;
    save(dir->file("extremes.ixo"));
    ASSERT_EQ(boxes(), QStringList());
    const QStringList saved = windowState();

    fillWindow(5, 2, 2);
    Form1->Memo1->clear();
    load(dir->file("extremes.ixo"));
    EXPECT_EQ(boxes(), QStringList());
    // Lists, fields and labels, and the table entries up to the saved counts of 2.
    const QStringList loaded = windowState();
    const int tablesAt = 4 + 16 + 14;
    EXPECT_EQ(loaded.mid(0, tablesAt), saved.mid(0, tablesAt));
    for (int t = 0; t < 4; ++t)
        for (int p = 1; p <= 2; ++p) {
            const int i = tablesAt + t * (EcTableEntries + 1) + p;
            EXPECT_EQ(loaded[i].toStdString(), saved[i].toStdString()) << "table " << 14 + t << " entry " << p;
        }
    EXPECT_TRUE(containsPrefix(sentFrames(), "51 02 01"));
}

TEST_F(ConfigFileTest, ALoadedFileEndsUpInTheController)
{
    startConnected();
    ASSERT_EQ(sim->controllerRate(), 9600);
    const int protocolBefore = sim->parameter(0);
    sim->setParameter(6, 77); // reserved: written as 0
    sim->setParameter(16, 77);

    // The file's configuration, by parameter number; the lines follow the window.
    std::map<int, int> param = {{0, (protocolBefore + 2) % 4}, {2, 3}, {3, 1200}, {4, 800}, {5, 20},
                                {7, -30}, {8, 12}, {9, 14}, {10, 3}, {11, 4}, {12, 1}, {13, 900},
                                {14, 700}, {15, 25}, {17, 45}, {18, 16}, {19, 18}, {20, 5}, {21, 6}};
    const int cal[14] = {0, 2, 11, 1000, 5, 445, 3, 1, 3, 13, 990, 2, 178, 2};
    QStringList lines = {"General configuration", "2" /* 19200 */, QString::number(param[0])};
    const auto add = [&](std::initializer_list<int> ks) {
        for (int k : ks)
            lines << QString::number(param[k]);
    };
    lines << "Configuration axis 1";
    add({4, 7, 9, 8, 11, 10});
    lines << "Configuration axis 2";
    add({14, 17, 19, 18, 21, 20});
    lines << "Configuration AUX 1";
    add({2, 3, 5});
    lines << "0" << "Configuration AUX 2";
    add({12, 13, 15});
    lines << "0" << "Calibration axis 1";
    for (int i = 0; i < 7; ++i)
        lines << QString::number(cal[i]);
    lines << "Calibration axis 2";
    for (int i = 7; i < 14; ++i)
        lines << QString::number(cal[i]);
    lines << "Extended calibration axis 1";
    const int bearing1[] = {0, 5, 180, 725}, adc1[] = {0, 40, 500, 1010};
    const int bearing2[] = {0, 10, 170}, adc2[] = {0, 60, 950};
    for (int p : {2, 1, 3}) // any order
        lines << QString::number(p) << QString::number(bearing1[p]) << QString::number(adc1[p]);
    lines << "Extended calibration axis 2";
    for (int p : {1, 2})
        lines << QString::number(p) << QString::number(bearing2[p]) << QString::number(adc2[p]);
    lines << "EOF";

    vcl::testing::Boxes().clear();
    loadLines(lines);
    ASSERT_EQ(sim->controllerRate(), 19200);
    // The sequence ends with the write of table 17, entry 2.
    ASSERT_TRUE(waitForLog("RXD 59 11 01 00 02 00 AA 0D ", 8000)) << logTexts().join('\n').toStdString();

    for (int k = 2; k < 22; ++k)
        EXPECT_EQ(sim->parameter(k), param.count(k) ? param[k] : 0) << "parameter " << k;
    EXPECT_EQ(sim->parameter(0), protocolBefore); // the protocol is not written
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(sim->calibrationValue(i), cal[i]) << "calibration value " << i;
    for (int p = 1; p <= 3; ++p) {
        EXPECT_EQ(sim->tableEntry(14, p), adc1[p]);
        EXPECT_EQ(sim->tableEntry(15, p), bearing1[p]);
    }
    for (int p = 1; p <= 2; ++p) {
        EXPECT_EQ(sim->tableEntry(16, p), adc2[p]);
        EXPECT_EQ(sim->tableEntry(17, p), bearing2[p]);
    }
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_EQ(framesReceived().last(), "59 11 01 00 02 00 AA 0D"); // nothing after the last entry
}

// Load with a file of another rate, the baud change answered in each form the program may
// meet: the writes go through at the new rate, and "Read IXO" reads the whole record there.
class LoadRateTest : public ConfigFileTest, public ::testing::WithParamInterface<sim::BaudAck> {};

TEST_P(LoadRateTest, TheControllerIsWrittenAndReadAtTheFilesRate)
{
    sim->setBaudAck(GetParam());
    startConnected();
    save(dir->file(QStringLiteral("saved.ixo")));
    QStringList lines = testsupport::ReadLines(dir->file(QStringLiteral("saved.ixo")));
    ASSERT_GT(lines.size(), 2);
    for (int rate : {38400, 4800}) {
        SCOPED_TRACE("to " + std::to_string(rate) + " from " + std::to_string(sim->controllerRate()));
        lines[1] = QString::number(BaudRow(rate));
        const qsizetype from = logTexts().size();
        loadLines(lines);
        // The sequence ends with the write of table 17, entry 1 (the point counts are 0).
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] { return Settled() && !logTexts().mid(from).filter(QStringLiteral("RXD 59 11 01 00 01 ")).isEmpty(); }))
            << logTexts().mid(from).join('\n').toStdString();
        const QStringList written = logTexts().mid(from);
        for (int k = 2; k < 22; ++k)
            EXPECT_TRUE(containsPrefix(written, QStringLiteral("RXD 51 %1 01 ").arg(k, 2, 16, QChar(u'0')).toUpper()))
                << "write of parameter " << k;
        EXPECT_FALSE(written.contains(QStringLiteral("Timeout 1")));
        const qsizetype read = logTexts().size();
        ASSERT_TRUE(ShowActive(Form1));
        ASSERT_TRUE(Click(Form1->Button2)); // "Read IXO"
        expectReadWholeAt(rate, read);
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, LoadRateTest, ::testing::ValuesIn(AllAckForms),
                         [](const auto &p) { return AckName(p.param); });
