// Start-up, settings, language texts, lists, log, help and closing of the main window.
#include "ServiceFixture.h"

#include "Application.h"
#include "ComPort.h"
#include "Dialogs.h"
#include "SysUtils.h"
#include "CalibrationWizard.h"
#include "../support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <unistd.h>

using testsupport::WaitUntil;

namespace {

using Getter = QWidget *(*)(TForm1 *);
// Each use expands to two initializers: the control's name as a string and a captureless lambda
// that fetches it from a window. The lambda converts to Getter, so the tables can name controls
// before any window exists.
#define CONTROL(n) #n, [](TForm1 *f) -> QWidget * { return f->n; }

// This is the program's message for a missing language file. It is also the value that text entry
// 44 must keep.
const QString kMissingLanguageFile = QStringLiteral("IXO-M_language.csv\" not found !");
const QString kNoFrenchHelp = QStringLiteral("SORRY, helpfiles are only available in English and German");

// Labels and buttons give their text and group boxes their title. Any other widget gives a marker
// that no expected caption equals, so a wrong row fails visibly.
QString captionOf(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<QPushButton *>(w))
        return b->text();
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return g->title();
    return QStringLiteral("<no caption>");
}

// The captions that the language file sets: text number, control, suffix.
struct LanguageCaption {
    // This is the text number in the language file that fills the caption.
    int text;
    const char *name;
    Getter control;
    // The suffix is appended after the loaded text. Text 5 with " 1" captions GroupBox2 and with "
    // 2" captions GroupBox3.
    const char *suffix;
};
// Most numbers appear twice, once for an axis 1 or AUX 1 control and once for its axis 2 or AUX 2
// twin. The same text therefore reaches both groups.
const LanguageCaption kLanguageCaptions[] = {
    {1, CONTROL(Button2), ""},    {2, CONTROL(Button3), ""},     {3, CONTROL(Button4), ""},
    {4, CONTROL(Button7), ""},    {5, CONTROL(GroupBox2), " 1"}, {5, CONTROL(GroupBox3), " 2"},
    {6, CONTROL(Label5), ""},     {6, CONTROL(Label20), ""},     {7, CONTROL(Label7), ""},
    {7, CONTROL(Label22), ""},    {8, CONTROL(Label12), ""},     {8, CONTROL(Label27), ""},
    {9, CONTROL(Label3), ""},     {9, CONTROL(Label52), ""},     {10, CONTROL(Button8), " 1"},
    {10, CONTROL(Button9), " 2"}, {11, CONTROL(Button5), ""},    {12, CONTROL(Button6), ""},
    {13, CONTROL(Button12), " 1"}, {13, CONTROL(Button13), " 2"}, {14, CONTROL(GroupBox4), " 1"},
    {14, CONTROL(GroupBox6), " 2"}, {15, CONTROL(Label32), ""},  {15, CONTROL(Label42), ""},
    {16, CONTROL(Label15), ""},   {16, CONTROL(Label30), ""},    {17, CONTROL(Label38), ""},
    {17, CONTROL(Label48), ""},   {18, CONTROL(Label39), ""},    {18, CONTROL(Label49), ""},
    {19, CONTROL(GroupBox7), " 1"}, {19, CONTROL(GroupBox8), " 2"}, {20, CONTROL(Label33), ""},
    {20, CONTROL(Label43), ""},   {22, CONTROL(Label34), ""},    {22, CONTROL(Label44), ""},
    {23, CONTROL(Label18), ""},   {24, CONTROL(Label37), ""},    {24, CONTROL(Label47), ""},
    {28, CONTROL(Label40), ""},   {28, CONTROL(Label50), ""},    {46, CONTROL(GroupBox5), ""},
    {78, CONTROL(Label41), ""},   {78, CONTROL(Label51), ""},    {81, CONTROL(Label19), ""},
    {83, CONTROL(Label35), ""},   {83, CONTROL(Label45), ""},
};

// The window design: where each captioned control sits, its caption and its hint.
struct Design {
    const char *name;
    Getter control;
    // The parent's name is used only in failure messages. The parent getter is what the placement
    // check compares against.
    const char *parentName;
    Getter parent;
    const char *caption;
    // An empty hint means the tooltip is not checked for that control.
    const char *hint;
};
// The window itself as a parent, in the same name-plus-getter shape that CONTROL gives.
#define FORM "Form1", [](TForm1 *f) -> QWidget * { return f; }
// These are the captions shown when no language file is loaded. They are what the no-file and
// bad-file tests expect to survive.
const Design kDesign[] = {
    {CONTROL(GroupBox1), FORM, "Info", ""},
    {CONTROL(Label1), CONTROL(GroupBox1), "Firmware:", ""},
    {CONTROL(Label2), CONTROL(GroupBox1), "Firmware", ""},
    {CONTROL(Label36), CONTROL(GroupBox1), "Model:", ""},
    {CONTROL(Label46), CONTROL(GroupBox1), "Model", ""},
    {CONTROL(Label3), CONTROL(GroupBox1), "Baudrate:", ""},
    {CONTROL(Label4), CONTROL(GroupBox1), "Baudrate", ""},
    {CONTROL(Button11), CONTROL(GroupBox1), "Compile", ""},
    {CONTROL(Button2), CONTROL(Panel1), "Read IXO", ""},
    {CONTROL(Button3), CONTROL(Panel1), "Default", ""},
    {CONTROL(Button1), FORM, "Firmware", ""},
    {CONTROL(Button4), CONTROL(Panel1), "Help", ""},
    {CONTROL(Button7), CONTROL(Panel1), "Exit", ""},
    {CONTROL(Button8), CONTROL(Panel1), "Calibration 1", ""},
    {CONTROL(Button9), CONTROL(Panel1), "Calibration 2", ""},
    {CONTROL(Button10), CONTROL(Panel1), "Test", ""},
    {CONTROL(Button5), CONTROL(Panel1), "Save", ""},
    {CONTROL(Button6), CONTROL(Panel1), "Load", ""},
    {CONTROL(Button12), CONTROL(Panel1), "Extended 1", ""},
    {CONTROL(Button13), CONTROL(Panel1), "Extended 2", ""},
    {CONTROL(Button16), CONTROL(Panel1), "Cal.-table 1", ""},
    {CONTROL(Button17), CONTROL(Panel1), "Cal.table 2", ""},
    {CONTROL(GroupBox2), FORM, "Calibration-data axis 1", ""},
    {CONTROL(Label5), CONTROL(GroupBox2), "Antenna-Type:", ""},
    {CONTROL(Label6), CONTROL(GroupBox2), "Type", ""},
    {CONTROL(Label9), CONTROL(GroupBox2), "Type", ""},
    {CONTROL(Label7), CONTROL(GroupBox2), "ADC-Data:", ""},
    {CONTROL(Label8), CONTROL(GroupBox2), "Mux", ""},
    {CONTROL(Label10), CONTROL(GroupBox2), "min", ""},
    {CONTROL(Label11), CONTROL(GroupBox2), "max", ""},
    {CONTROL(Label12), CONTROL(GroupBox2), "Bearings:", ""},
    {CONTROL(Label13), CONTROL(GroupBox2), "min", ""},
    {CONTROL(Label14), CONTROL(GroupBox2), "max", ""},
    {CONTROL(Label15), CONTROL(GroupBox2), "Extended-Calibration:", ""},
    {CONTROL(Label16), CONTROL(GroupBox2), "EC", ""},
    {CONTROL(GroupBox3), FORM, "Calibration-data axis 2", ""},
    {CONTROL(Label20), CONTROL(GroupBox3), "Antenna-Type:", ""},
    {CONTROL(Label21), CONTROL(GroupBox3), "Type", ""},
    {CONTROL(Label24), CONTROL(GroupBox3), "Type", ""},
    {CONTROL(Label22), CONTROL(GroupBox3), "ADC-Data:", ""},
    {CONTROL(Label23), CONTROL(GroupBox3), "Mux", ""},
    {CONTROL(Label25), CONTROL(GroupBox3), "min", ""},
    {CONTROL(Label26), CONTROL(GroupBox3), "max", ""},
    {CONTROL(Label27), CONTROL(GroupBox3), "Bearings:", ""},
    {CONTROL(Label28), CONTROL(GroupBox3), "min", ""},
    {CONTROL(Label29), CONTROL(GroupBox3), "max", ""},
    {CONTROL(Label30), CONTROL(GroupBox3), "Extended-Calibration:", ""},
    {CONTROL(Label31), CONTROL(GroupBox3), "EC", ""},
    {CONTROL(GroupBox5), FORM, "Configuration", ""},
    {CONTROL(Label17), CONTROL(GroupBox5), "COM:", ""},
    {CONTROL(Label18), CONTROL(GroupBox5), "Language:", ""},
    {CONTROL(Label19), CONTROL(GroupBox5), "Protocol:", ""},
    {CONTROL(Label52), CONTROL(GroupBox5), "Baudrate:", ""},
    {CONTROL(GroupBox4), FORM, "Configuration axis 1", ""},
    {CONTROL(Label34), CONTROL(GroupBox4), "Delay before move:", ""},
    {CONTROL(Label37), CONTROL(GroupBox4), "Antenna-offset:", ""},
    {CONTROL(Label38), CONTROL(GroupBox4), "Endstop CCW/DWN:", ""},
    {CONTROL(Label39), CONTROL(GroupBox4), "Endstop CW/UP:", ""},
    {CONTROL(Label40), CONTROL(GroupBox4), "Overshoot-correction:", ""},
    {CONTROL(Label41), CONTROL(GroupBox4), "Tolerance:", ""},
    {CONTROL(GroupBox6), FORM, "Configuration axis 2", ""},
    {CONTROL(Label44), CONTROL(GroupBox6), "Delay before move:", ""},
    {CONTROL(Label47), CONTROL(GroupBox6), "Antenna-offset:", ""},
    {CONTROL(Label48), CONTROL(GroupBox6), "Endstop CCW/DWN:", ""},
    {CONTROL(Label49), CONTROL(GroupBox6), "Endstop CW/UP:", ""},
    {CONTROL(Label50), CONTROL(GroupBox6), "Overshoot correction:", ""},
    {CONTROL(Label51), CONTROL(GroupBox6), "Tolerance:", ""},
    {CONTROL(GroupBox7), FORM, "Configuration AUX 1", ""},
    {CONTROL(Label32), CONTROL(GroupBox7), "Function of AUX 1:", ""},
    {CONTROL(Label33), CONTROL(GroupBox7), "Delay for AUX 1:", ""},
    {CONTROL(Label35), CONTROL(GroupBox7), "Angle for high-speed:", ""},
    {CONTROL(GroupBox8), FORM, "Configuration AUX 2", ""},
    {CONTROL(Label42), CONTROL(GroupBox8), "Function of AUX 1:", ""},
    {CONTROL(Label43), CONTROL(GroupBox8), "Delay for AUX 2:", ""},
    {CONTROL(Label45), CONTROL(GroupBox8), "Angle for high-speed:", ""},
    {CONTROL(Button14), FORM, "X", "clear log"},
    {CONTROL(Button15), FORM, "S", "save log"},
};

// Numeric edits: group, bounds and hint.
struct EditDesign {
    const char *name;
    Getter control;
    const char *parentName;
    Getter parent;
    // The bounds are compared exactly with the edit's MinValue and MaxValue.
    double min, max;
    const char *hint;
};
const EditDesign kEdits[] = {
    {CONTROL(PBNumEdit2), CONTROL(GroupBox4), 0, 5000, "0..5000 ms"},
    {CONTROL(PBNumEdit5), CONTROL(GroupBox4), -180, 180, "-180\u00B0..+180\u00B0"},
    {CONTROL(PBNumEdit6), CONTROL(GroupBox4), 0, 179, "0\u00B0..179\u00B0 relative to endstop"},
    {CONTROL(PBNumEdit7), CONTROL(GroupBox4), 0, 179, "0\u00B0..179\u00B0 relative to endstop"},
    {CONTROL(PBNumEdit8), CONTROL(GroupBox4), 0, 10, "0\u00B0..10\u00B0"},
    {CONTROL(PBNumEdit9), CONTROL(GroupBox4), 0, 10, "0\u00B0..10\u00B0"},
    {CONTROL(PBNumEdit1), CONTROL(GroupBox7), 0, 5000, "0..5000 ms"},
    {CONTROL(PBNumEdit3), CONTROL(GroupBox7), 0, 30, "0\u00B0..30\u00B0"},
    {CONTROL(PBNumEdit11), CONTROL(GroupBox6), 0, 5000, "0..5000 ms"},
    {CONTROL(PBNumEdit14), CONTROL(GroupBox6), -180, 180, "-180\u00B0..+180\u00B0"},
    {CONTROL(PBNumEdit15), CONTROL(GroupBox6), 0, 179, "0\u00B0..179\u00B0 relative to endstop"},
    {CONTROL(PBNumEdit16), CONTROL(GroupBox6), 0, 179, "0\u00B0..179\u00B0 relative to endstop"},
    {CONTROL(PBNumEdit17), CONTROL(GroupBox6), 0, 10, "0\u00B0..10\u00B0"},
    {CONTROL(PBNumEdit18), CONTROL(GroupBox6), 0, 10, "0\u00B0..10\u00B0"},
    {CONTROL(PBNumEdit10), CONTROL(GroupBox8), 0, 5000, "0..5000 ms"},
    {CONTROL(PBNumEdit12), CONTROL(GroupBox8), 0, 30, "0\u00B0..30\u00B0"},
};

// Lists: group, items and hint.
struct ListDesign {
    const char *name;
    Getter control;
    const char *parentName;
    Getter parent;
    // The items are compared in order, so a reordered list fails even when it holds the same
    // texts.
    QStringList items;
    const char *hint;
};

// The port list holds "1" to "32", so a port's list index is its number minus one. For example,
// COM7 is index 6.
QStringList portItems()
{
    QStringList items;
    for (int n = 1; n <= 32; ++n)
        items << QString::number(n);
    return items;
}

// Both AUX lists share the same four functions in the same order.
const QStringList kFunctions{"none", "brake", "speed", "speed reverse"};

QStringList itemsOf(QComboBox *c)
{
    QStringList items;
    for (int i = 0; i < c->count(); ++i)
        items << c->itemText(i);
    return items;
}

// A pick from the list, as the user makes it with the mouse.
void pick(vcl::TComboBox *c, int index) { ASSERT_TRUE(PickItem(c, index)); }

// The texts of one language of a language file, read here on their own.
std::map<int, QString> textsOf(const QByteArray &file, const QString &code)
{
    // A later line with the same number overwrites an earlier one, as a map assignment does.
    std::map<int, QString> texts;
    for (QByteArray line : file.split('\n')) {
        // Dropping the CR keeps files with CR LF endings from leaving a stray character at the end
        // of each text.
        if (line.endsWith('\r'))
            line.chop(1);
        // FromAnsi decodes the 8-bit bytes of the file, so texts with accented letters compare
        // equal to what the program shows.
        const QString l = vcl::FromAnsi(line);
        // The code is the first two characters and the number is the two characters after the
        // first separator. The text starts at position 6 and is at most 100 characters long.
        // "EN;01;Lesen" gives texts[1] = "Lesen". In "EN;5;Calibration" the number field is "5;",
        // which toInt turns into 0.
        if (l.left(2) == code)
            texts[l.mid(3, 2).toInt()] = l.mid(6, 100);
    }
    return texts;
}

QByteArray linesOfLanguage(const QByteArray &file, const QByteArray &code)
{
    // Only lines starting with the given code are kept, with any CR left in place and a newline
    // added after each. The result is a file holding one language alone.
    QByteArray out;
    for (const QByteArray &line : file.split('\n'))
        if (line.startsWith(code))
            out += line + '\n';
    return out;
}

// Captions expected after a load with the given texts (a missing number is empty).
void expectLanguageCaptions(TForm1 *f, std::map<int, QString> texts)
{
    // The map is taken by value, so operator[] on a missing number inserts an empty text without
    // touching the caller's map. With an empty map, each caption is expected to be just its
    // suffix.
    for (const LanguageCaption &c : kLanguageCaptions)
        EXPECT_EQ(captionOf(c.control(f)), texts[c.text] + QString::fromLatin1(c.suffix))
            << c.name << " (text " << c.text << ")";
}

void expectDesignCaptions(TForm1 *f)
{
    // Only the captions are compared here. Placement and hints are checked once, in the design
    // test.
    for (const Design &d : kDesign)
        EXPECT_EQ(captionOf(d.control(f)), QString::fromUtf8(d.caption)) << d.name;
}

// These are the four settings lines in order: port, language code, left and top of the window.
QStringList defaultIni() { return {"1", "EN", "50", "50"}; }

} // namespace

// -- The window design ---------------------------------------------------------------

TEST_F(ServiceTest, WindowHoldsEveryControlWithItsDesignCaptionHintAndBounds)
{
    QFile::remove(dir->file("IXO-M_language.csv")); // design captions stay
    sim->setMuted(true); // and no answer changes the value labels
    // start is used rather than startSettled, because the muted simulator never answers and so
    // gives nothing to settle.
    start();
    TForm1 *f = Form1;
    EXPECT_EQ(f->windowTitle(), "Bravik IXO-M V3.3");
    for (const Design &d : kDesign) {
        EXPECT_EQ(d.control(f)->parentWidget(), d.parent(f)) << d.name << " in " << d.parentName;
        EXPECT_EQ(captionOf(d.control(f)), QString::fromUtf8(d.caption)) << d.name;
        // The hint is checked only where the row gives one. In this table that means the two log
        // buttons, whose captions are a single letter.
        if (*d.hint) {
            EXPECT_EQ(d.control(f)->toolTip(), QString::fromUtf8(d.hint)) << d.name;
        }
    }
    for (const EditDesign &e : kEdits) {
        auto *edit = static_cast<vcl::TPBNumEdit *>(e.control(f));
        EXPECT_EQ(edit->parentWidget(), e.parent(f)) << e.name << " in " << e.parentName;
        EXPECT_EQ(edit->MinValue, e.min) << e.name;
        EXPECT_EQ(edit->MaxValue, e.max) << e.name;
        EXPECT_EQ(edit->toolTip(), QString::fromUtf8(e.hint)) << e.name;
    }
    // The list rows are built here because the port items come from portItems() at run time.
    const ListDesign lists[] = {
        {CONTROL(ComboBox1), CONTROL(GroupBox5), portItems(), "1..32"},
        {CONTROL(ComboBox2), CONTROL(GroupBox5), {"EN", "DE", "FR"}, "EN - DE - FR"},
        {CONTROL(ComboBox3), CONTROL(GroupBox5), {"GS232A", "GS232B", "DCU1", "Master"},
         "GS232A - GS232B - DCU1 - Master"},
        {CONTROL(ComboBox6), CONTROL(GroupBox5), {"4800", "9600", "19200", "38400"},
         "4800 - 9600 - 19200 - 38400"},
        {CONTROL(ComboBox4), CONTROL(GroupBox7), kFunctions, "none - brake- speed - speed reverse"},
        {CONTROL(ComboBox5), CONTROL(GroupBox8), kFunctions, "none - brake - speed - speed reverse"},
    };
    for (const ListDesign &l : lists) {
        auto *combo = static_cast<vcl::TComboBox *>(l.control(f));
        EXPECT_EQ(combo->parentWidget(), l.parent(f)) << l.name << " in " << l.parentName;
        EXPECT_EQ(itemsOf(combo), l.items) << l.name;
        // Every list is editable, which is why typed text can reach them and has to be refused, as
        // the refusal tests further down show.
        EXPECT_TRUE(combo->isEditable()) << l.name;
        EXPECT_EQ(combo->toolTip(), QString::fromLatin1(l.hint)) << l.name;
    }
    EXPECT_EQ(f->Memo1->parentWidget(), f);
    EXPECT_EQ(f->Memo1->toolTip(), "log");
    // The log memo and the value labels draw in blue, unlike the black captions.
    EXPECT_EQ(f->Memo1->palette().color(QPalette::Text), QColor(0, 0, 255));
    for (QLabel *value : {f->Label2, f->Label46, f->Label4, f->Label6, f->Label16, f->Label21, f->Label31})
        EXPECT_EQ(value->palette().color(QPalette::WindowText), QColor(0, 0, 255)) << value->text().toStdString();
    // The intervals are in milliseconds: 1000 for Timer1 and 200 for Timer2.
    EXPECT_EQ(f->Timer1->Interval(), 1000);
    EXPECT_EQ(f->Timer2->Interval(), 200);
    // The filters keep the "description|pattern" form of the dialogs.
    EXPECT_EQ(f->OpenDialog1.Filter, "ACY files|*.acy");
    EXPECT_EQ(f->OpenDialog2.Filter, "HEX files|*.hex");
    EXPECT_EQ(f->SaveDialog1.Filter, "ACY files|*.acy");
    EXPECT_EQ(f->SaveDialog2.Filter, "IXO files|*.ixo");
    EXPECT_EQ(f->OpenDialog3.Filter, "IXO files|*.ixo");
    // Both calibration windows already exist after start-up, even though neither of them has been
    // shown.
    ASSERT_NE(Form2, nullptr) << "the program block creates the calibration windows";
    ASSERT_NE(Form4, nullptr);
    EXPECT_FALSE(Form2->isVisible());
}

TEST_F(ServiceTest, DiagnosticLookOnlyInTheDiagnosticBuild)
{
    start();
    TForm1 *f = Form1;
    // Each of the four controls is visible to the window exactly when the build is the diagnostic
    // one.
    for (QWidget *w : std::initializer_list<QWidget *>{f->Button11, f->Memo2, f->Button16, f->Button17})
        EXPECT_EQ(w->isVisibleTo(f), DebugMode);
    const QColor window = f->palette().color(QPalette::Window);
    if (DebugMode) {
        EXPECT_EQ(window, QColor(255, 0, 0));
        // In the diagnostic build the window grows to take in the second memo. Otherwise the
        // window ends within 8 pixels of where the hidden memo would start, while still covering
        // the log memo.
        EXPECT_GT(f->height(), f->Memo2->geometry().bottom()) << "the window takes in the second memo";
    } else {
        EXPECT_NE(window, QColor(255, 0, 0));
        EXPECT_LE(f->height(), f->Memo2->y() + 8) << "the hidden memo takes no room";
        EXPECT_GT(f->height(), f->Memo1->geometry().bottom());
    }
}

// -- Start-up, settings and language -------------------------------------------------

TEST_F(ServiceTest, FirstStartWithNeitherFile)
{
    QFile::remove(dir->file("IXO-M_language.csv"));
    sim->setMuted(true); // no answer changes the value labels
    // Without a settings file, start-up writes the defaults. The file then holds exactly those
    // four lines.
    startWithoutSettings();
    EXPECT_EQ(iniFile(), defaultIni());
    EXPECT_EQ(Form1->Left(), 50);
    EXPECT_EQ(Form1->Top(), 50);
    ASSERT_FALSE(boxes().isEmpty());
    // The missing-file box is the first one shown, before any box from the port hunt.
    EXPECT_EQ(boxes().front(), kMissingLanguageFile);
    expectDesignCaptions(Form1);
    EXPECT_EQ(Form1->ComboBox1->Text(), "1");
    EXPECT_EQ(Form1->ComboBox1->ItemIndex(), 0);
    EXPECT_EQ(Form1->ComboBox2->Text(), "EN");
    EXPECT_EQ(Form1->ComboBox2->ItemIndex(), 0);
    EXPECT_EQ(Form1->ApdComPort1->ComNumber(), 1);
    EXPECT_FALSE(Form1->Timer1->Enabled()) << "stopped at start-up; nothing has started it";
    // The first line logged is the identify request on COM1 at 4800 baud, which is the start of
    // the hunt.
    EXPECT_EQ(logTexts().value(0), "COM1 4800Baud TXD:49 02 0D ") << "then port 1 is tried at 4800 baud";
    EXPECT_EQ(Form1->ApdComPort1->Baud(), 4800);

    // A language change finds no file either: the message again, the captions stay.
    ASSERT_TRUE(WaitSettled()); // the hunt has given up, its box is shown
    vcl::testing::Boxes().clear();
    // Item 1 is DE. The load fails the same way, yet the settings file still records the new code.
    pick(Form1->ComboBox2, 1);
    EXPECT_EQ(boxes().value(0), kMissingLanguageFile);
    expectDesignCaptions(Form1);
    EXPECT_EQ(iniFile(), (QStringList{"1", "DE", "50", "50"}));
}

TEST_F(ServiceTest, SettingsPlaceTheWindowAndFillTheLists)
{
    // The link makes COM7 reach the simulator, so port 7 exists for this start.
    ports->link(7, QString::fromStdString(sim->slavePath()));
    // Only the first four lines are read. The fifth is ignored without any message.
    start({"7", "DE", "120", "80", "ignored fifth line"});
    EXPECT_EQ(Form1->Left(), 120);
    EXPECT_EQ(Form1->Top(), 80);
    EXPECT_EQ(Form1->ComboBox1->ItemIndex(), 6);
    EXPECT_EQ(Form1->ComboBox2->ItemIndex(), 1);
    EXPECT_EQ(Form1->ApdComPort1->ComNumber(), 7);
    EXPECT_EQ(Settings.LanguageCode, "DE");
    EXPECT_EQ(StartDirectory, QDir(dir->path()).absolutePath());
    // Exit's caption is the German text from the delivered language file, which proves that the DE
    // line in the settings chose the language.
    EXPECT_EQ(Form1->Button7->text(), "Beenden");
}

class ServiceLanguageTest : public ServiceTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(ServiceLanguageTest, CaptionsComeFromTheLanguageFile)
{
    // Each instance runs with one of the delivered codes and starts with it in the settings.
    const QString code = QString::fromLatin1(GetParam());
    start({"1", code, "50", "50"});
    // The expected texts are read from the file here on their own, without the program's loader.
    const std::map<int, QString> texts = textsOf(testsupport::ReadBytes(dir->file("IXO-M_language.csv")), code);
    // Without this check, a number missing from the file would give an empty expected caption. An
    // empty caption from the program would then pass unnoticed.
    for (const LanguageCaption &c : kLanguageCaptions)
        ASSERT_TRUE(texts.count(c.text)) << "the delivered file lacks text " << c.text << " in " << GetParam();
    expectLanguageCaptions(Form1, texts);
    // Controls outside the table keep their design captions.
    EXPECT_EQ(Form1->Label1->text(), "Firmware:");
    EXPECT_EQ(Form1->Label17->text(), "COM:");
    EXPECT_EQ(Form1->Button10->text(), "Test");
    EXPECT_EQ(Form1->Button1->text(), "Firmware");
    EXPECT_EQ(Form1->GroupBox1->title(), "Info");
    // Even after a successful load, entry 44 holds the program's own missing-file message.
    EXPECT_EQ(LanguageTexts[44], kMissingLanguageFile);
    for (const QString &box : boxes())
        EXPECT_NE(box, kMissingLanguageFile);
}

INSTANTIATE_TEST_SUITE_P(Delivered, ServiceLanguageTest, ::testing::Values("EN", "DE", "FR"));

TEST_F(ServiceTest, LanguageFileWithoutTheCurrentCodeEmptiesCaptionsAndKeepsEarlierTexts)
{
    const QByteArray delivered = testsupport::ReadBytes(dir->file("IXO-M_language.csv"));
    // The file is rewritten to hold only the German lines. A start with the default EN settings
    // then finds no line for its language.
    dir->write("IXO-M_language.csv", linesOfLanguage(delivered, "DE"));
    start();
    // The captions come from stored texts that a load only replaces for the lines it finds. At
    // start the store is empty, so each caption is empty apart from its suffix.
    expectLanguageCaptions(Form1, {}); // every caption empty, or just its suffix
    EXPECT_EQ(Form1->GroupBox2->title(), " 1");

    const std::map<int, QString> german = textsOf(delivered, "DE");
    // Picking DE loads the German lines and writes the new code to the settings.
    pick(Form1->ComboBox2, 1);
    expectLanguageCaptions(Form1, german);
    EXPECT_EQ(iniFile().value(1), "DE");

    pick(Form1->ComboBox2, 0); // the file has no "EN" line: the German texts stay
    expectLanguageCaptions(Form1, german);
    // The settings follow the list even though the file gave no English texts.
    EXPECT_EQ(Settings.LanguageCode, "EN");
    EXPECT_EQ(iniFile().value(1), "EN");
}

TEST_F(ServiceTest, LanguageCodeOutsideTheListLeavesItEmptyAndHelpSilent)
{
    // IT is not one of the list's three codes, so no item matches it.
    start({"1", "IT", "50", "50"});
    expectLanguageCaptions(Form1, {});
    EXPECT_EQ(Form1->ComboBox2->ItemIndex(), -1);
    EXPECT_EQ(Form1->ComboBox2->Text(), "");
    QStringList opened;
    vcl::testing::SetShellWatcher([&](const QString &path) { opened << path; });
    vcl::testing::Boxes().clear();
    // Help finds no page for this code and shows no French notice either.
    ASSERT_TRUE(Click(Form1->Button4));
    vcl::testing::SetShellWatcher(nullptr);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(boxes().contains(kNoFrenchHelp));
    // The close goes through, and the close handler saves the empty language code as the list
    // shows it.
    Form1->close();
    EXPECT_TRUE(vcl::Application::Terminated());
    EXPECT_EQ(iniFile(), (QStringList{"1", "", "50", "50"})) << "the empty list is saved as it stands";
}

TEST_F(ServiceTest, BadSettingsLineEndsTheStartUpInsideLoadSettings)
{
    // The third line, the window's left position, is not an integer. The conversion error ends
    // start-up at that point, and its message is the first box.
    start({"1", "DE", "wide", "50"});
    ASSERT_FALSE(boxes().isEmpty());
    EXPECT_EQ(boxes().front(), "'wide' is not a valid integer value.");
    EXPECT_EQ(Settings.LanguageCode, "DE") << "the lines before the bad one are taken";
    EXPECT_EQ(Form1->Button2->text(), "Read IXO") << "the language load is skipped";
    EXPECT_EQ(Form1->ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(Form1->ComboBox2->ItemIndex(), -1);
    // The settings file is closed even though the read stopped partway through.
    EXPECT_FALSE(TextFileVar.IsOpen()) << "the settings file is released";
    EXPECT_FALSE(Form1->ApdComPort1->Open());
    EXPECT_FALSE(Form1->Timer2->Enabled()) << "no hunt runs";
    EXPECT_TRUE(framesReceived().isEmpty()) << "no connection is made";
}

TEST_F(ServiceTest, BadLanguageLineEndsTheLoadAndEntry44StaysTheMissingFileMessage)
{
    // The third line carries a one-digit number. The two characters read as the number are "5;",
    // which fails the integer conversion. The entry 44 line before it is valid.
    dir->write("IXO-M_language.csv", "EN;01;Lesen\r\nEN;44;Something else\r\nEN;5;Calibration\r\n");
    start();
    ASSERT_FALSE(boxes().isEmpty());
    EXPECT_EQ(boxes().front(), "'5;' is not a valid integer value.");
    EXPECT_EQ(LanguageTexts[1], "Lesen") << "texts before the bad line keep their new value";
    // Entry 44 keeps its message even though a valid line for 44 was read before the bad one.
    EXPECT_EQ(LanguageTexts[44], kMissingLanguageFile);
    EXPECT_EQ(Form1->Button2->text(), "Read IXO") << "no caption is set";
    EXPECT_EQ(Form1->ComboBox1->ItemIndex(), -1) << "the create handler ended in the load";
    EXPECT_FALSE(TextFileVar.IsOpen());
    EXPECT_FALSE(Form1->Timer2->Enabled()) << "no hunt runs";
    EXPECT_TRUE(framesReceived().isEmpty());

    // Without the file, the message of entry 44 is the program's own.
    QFile::remove(dir->file("IXO-M_language.csv"));
    vcl::testing::Boxes().clear();
    // Start-up ended in the language load, so the port list is empty. An empty port text fails the
    // settings save with the '' error, as the port-forty test below shows.
    Form1->ComboBox1->setItemIndex(0); // a port the next save can take
    pick(Form1->ComboBox2, 1);
    EXPECT_EQ(boxes().value(0), kMissingLanguageFile);
}

TEST_F(ServiceTest, ValidLanguageLineForNumber44DoesNotReplaceTheMessage)
{
    dir->write("IXO-M_language.csv", "EN;01;Lesen\r\nEN;44;Something else\r\n");
    start();
    // A file without bad lines loads fully, so Button2 takes text 1. Entry 44 still keeps the
    // program's message.
    EXPECT_EQ(Form1->Button2->text(), "Lesen");
    EXPECT_EQ(LanguageTexts[44], kMissingLanguageFile);
}

// -- Port and language lists --------------------------------------------------------

TEST_F(ServiceTest, PortFortyLeavesTheListEmptyAndTheCloseFailsUntilAPortIsPicked)
{
    // Port 40 lies beyond the 32 list items. The list shows nothing, while the port component
    // keeps 40.
    start({"40", "EN", "50", "50"});
    EXPECT_EQ(Form1->ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(Form1->ComboBox1->Text(), "");
    EXPECT_EQ(Form1->ApdComPort1->ComNumber(), 40);
    EXPECT_TRUE(boxes().contains("Port COM40 is not available !"));
    Form1->show();
    vcl::testing::Boxes().clear();
    // The close handler saves the settings. The empty port text fails the integer conversion, so
    // the window stays open and the file stays unchanged.
    Form1->close();
    EXPECT_TRUE(Form1->isVisible()) << "the save in the close handler fails";
    EXPECT_FALSE(vcl::Application::Terminated());
    EXPECT_TRUE(boxes().contains("'' is not a valid integer value."));
    EXPECT_EQ(iniFile(), (QStringList{"40", "EN", "50", "50"})) << "the file is not touched";

    // Picking item 0 writes port 1, opens it and identifies again. After that, a close can save
    // and end the program.
    pick(Form1->ComboBox1, 0);
    EXPECT_EQ(iniFile().value(0), "1");
    EXPECT_EQ(Form1->ApdComPort1->ComNumber(), 1);
    EXPECT_TRUE(Form1->ApdComPort1->Open());
    EXPECT_TRUE(logTexts().contains("COM1 4800Baud TXD:49 02 0D "));
    Form1->close();
    EXPECT_TRUE(vcl::Application::Terminated());
}

TEST_F(ServiceTest, PortZeroAsksForAPortWhenTheLinkOpensIt)
{
    QStringList offered;
    vcl::testing::SetSelectPortResponder([&](const QStringList &entries) -> std::optional<QString> {
        offered = entries.isEmpty() ? QStringList{"<none>"} : entries;
        return std::nullopt; // Cancel
    });
    start({"0", "EN", "50", "50"});
    // The responder is cleared right after start, because its lambda captures a local list.
    vcl::testing::SetSelectPortResponder(nullptr);
    EXPECT_FALSE(offered.isEmpty()) << "the port component's selection dialog was shown";
    EXPECT_EQ(Form1->ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(Form1->ApdComPort1->ComNumber(), 0);
    EXPECT_TRUE(boxes().contains("Port COM0 is not available !"));
    EXPECT_FALSE(Form1->ApdComPort1->Open());
}

TEST_F(ServiceTest, PickingThePortInUseRewritesTheSettingsAndIdentifiesAgain)
{
    startSettled(); // the start-up hunt's lines all logged before the pick
    ASSERT_TRUE(Form1->ApdComPort1->Open());
    const QString request = QStringLiteral("COM1 4800Baud TXD:49 02 0D ");
    // Start-up sent exactly one identify request. The pick must add a second one.
    EXPECT_EQ(logTexts().count(request), 1);
    const qsizetype before = logTexts().size();
    // Removing the file makes the pick's rewrite visible, even though it writes the same four
    // lines.
    QFile::remove(dir->file("IXO-M.ini"));
    pick(Form1->ComboBox1, 0);
    EXPECT_EQ(iniFile(), defaultIni());
    EXPECT_TRUE(Form1->ApdComPort1->Open());
    EXPECT_EQ(Form1->ApdComPort1->ComNumber(), 1);
    EXPECT_EQ(logTexts().count(request), 2) << "identified again from 4800 baud";
    // The new hunt's first line; its later tries may follow by now on a slow machine.
    EXPECT_EQ(logTexts().mid(before).value(0), request) << logTexts().join(u'\n').toStdString();
}

TEST_F(ServiceTest, PortChangeMovesTheOpenConnectionOrFailsInsideTheSettingsLoad)
{
    // Only COM2 is linked to the simulator, so item 1 can open and item 4 (COM5) cannot.
    ports->link(2, QString::fromStdString(sim->slavePath()));
    startSettled();
    ASSERT_TRUE(Form1->ApdComPort1->Open());
    const qsizetype before = logTexts().size();
    pick(Form1->ComboBox1, 1);
    EXPECT_EQ(iniFile().value(0), "2");
    EXPECT_EQ(Settings.ComPort, 2);
    EXPECT_EQ(Form1->ApdComPort1->ComNumber(), 2);
    EXPECT_TRUE(Form1->ApdComPort1->Open());
    // The new hunt's first line; its later tries may follow by now on a slow machine.
    EXPECT_EQ(logTexts().mid(before).value(0), "COM2 4800Baud TXD:49 02 0D ") << logTexts().join(u'\n').toStdString();

    // From an open port to one that does not exist: the component's own failure, passed on
    // by the default handler; the file already holds the new number; no connection.
    vcl::testing::Boxes().clear();
    // Here the failure comes from the port component itself, not from the program's own "not
    // available" message. The new number is already in the file, and no identify request is sent
    // on COM5.
    pick(Form1->ComboBox1, 4);
    EXPECT_EQ(iniFile().value(0), "5");
    EXPECT_FALSE(Form1->ApdComPort1->Open());
    const QStringList failures = boxes().filter("COM5");
    ASSERT_EQ(failures.size(), 1) << boxes().join(" | ").toStdString();
    EXPECT_NE(failures.front(), "Port COM5 is not available !");
    EXPECT_FALSE(logTexts().contains("COM5 4800Baud TXD:49 02 0D "));
}

TEST_F(ServiceTest, LetterTypedIntoThePortListIsRefused)
{
    ports->link(2, QString::fromStdString(sim->slavePath()));
    start({"2", "EN", "50", "50"});
    const bool wasOpen = Form1->ApdComPort1->Open();
    vcl::testing::Boxes().clear();
    // TypeOver replaces the list's text with "x". The refusal puts the list on its first item, not
    // on port 2 in use. Settings, component and file keep 2 until the close saves the "1" that the
    // list shows.
    ASSERT_TRUE(TypeOver(Form1->ComboBox1, "x"));
    EXPECT_EQ(boxes().value(0), "Invalid entry \"x\" !");
    EXPECT_EQ(Form1->ComboBox1->Text(), "1");
    EXPECT_EQ(Form1->ComboBox1->ItemIndex(), 0);
    EXPECT_EQ(Settings.ComPort, 2);
    EXPECT_EQ(Form1->ApdComPort1->ComNumber(), 2);
    EXPECT_EQ(Form1->ApdComPort1->Open(), wasOpen);
    EXPECT_EQ(iniFile().value(0), "2");
    Form1->close();
    EXPECT_EQ(iniFile().value(0), "1") << "the close saves what the list shows";
}

TEST_F(ServiceTest, LanguageEntryOutsideTheThreeCodesIsRefused)
{
    start({"1", "DE", "50", "50"});
    const QString german = Form1->Button2->text();
    vcl::testing::Boxes().clear();
    // The refusal box uses the German text of the language in use. The list falls back to EN while
    // the settings keep DE.
    ASSERT_TRUE(TypeOver(Form1->ComboBox2, "X"));
    EXPECT_EQ(boxes().value(0), "Ung\u00FCltige Eingabe \"X\" !");
    EXPECT_EQ(Form1->ComboBox2->Text(), "EN");
    EXPECT_EQ(Form1->ComboBox2->ItemIndex(), 0);
    EXPECT_EQ(Form1->Button2->text(), german) << "the captions stay in the language in use";
    EXPECT_EQ(Settings.LanguageCode, "DE");
    EXPECT_EQ(iniFile().value(1), "DE");

    // Help goes by the settings, not by what the list shows.
    QStringList opened;
    vcl::testing::SetShellWatcher([&](const QString &path) { opened << path; });
    ASSERT_TRUE(Click(Form1->Button4));
    vcl::testing::SetShellWatcher(nullptr);
    EXPECT_EQ(opened, QStringList{QDir(dir->path()).filePath("DE_help/DE_IXO-M_Bravik.html")});

    Form1->close();
    // The close saves the EN that the list shows, not the DE held in the settings.
    EXPECT_EQ(iniFile().value(1), "EN");
}

TEST_F(ServiceTest, PortChangeThatCannotOpenReportsThePortAndLeavesItClosed)
{
    start();
    // The port is closed before the change, so the failure comes from the program's own open path.
    // That gives the program's "not available" message, unlike the move from an open port above.
    Form1->ApdComPort1->setOpen(false);
    vcl::testing::Boxes().clear();
    pick(Form1->ComboBox1, 4); // no COM5
    EXPECT_EQ(boxes().value(0), "Port COM5 is not available !");
    EXPECT_FALSE(Form1->ApdComPort1->Open());
    EXPECT_EQ(iniFile().value(0), "5");
    EXPECT_EQ(Settings.ComPort, 5);
}

// -- Log ----------------------------------------------------------------------------

TEST_F(ServiceTest, LogLinesCarryDateAndTimeAndSaveReplacesTheFile)
{
    startSettled(); // the memo changes only by the test's own lines
    // The stamp has a resolution of one second. Each second from the start of before's second up
    // to after is a candidate. For example, before 10:00:00.900 and after 10:00:01.100 give
    // candidates for :00 and :01.
    const QDateTime before = QDateTime::currentDateTime();
    Form1->AppendLogLine(QStringLiteral("first 90\u00B0"));
    const QDateTime after = QDateTime::currentDateTime();
    const QString line = logLines().last();
    ASSERT_TRUE(line.endsWith(QStringLiteral(" first 90\u00B0")));
    const QString stamp = line.chopped(QStringLiteral(" first 90\u00B0").size());
    QStringList stamps;
    for (QDateTime t = before.addMSecs(-before.time().msec()); t <= after; t = t.addSecs(1))
        stamps << vcl::DateToStr(t.date()) + u' ' + vcl::TimeToStr(t.time());
    EXPECT_TRUE(stamps.contains(stamp)) << stamp.toStdString();

    const QString log = dir->file("IXO-M.log");
    // These are the expected file bytes: each memo line encoded as 8-bit text with CR LF after it.
    auto memoBytes = [&] {
        QByteArray bytes;
        for (const QString &l : logLines())
            bytes += vcl::ToAnsi(l) + "\r\n";
        return bytes;
    };
    ASSERT_TRUE(Click(Form1->Button15));
    EXPECT_EQ(testsupport::ReadBytes(log), memoBytes());
    EXPECT_TRUE(testsupport::ReadBytes(log).contains("first 90\xB0\r\n")) << "8-bit text";

    // X empties the memo. The single line written next must then replace the whole earlier file.
    ASSERT_TRUE(Click(Form1->Button14));
    EXPECT_TRUE(logLines().isEmpty());
    Form1->AppendLogLine(QStringLiteral("second"));
    ASSERT_TRUE(Click(Form1->Button15));
    const QByteArray second = testsupport::ReadBytes(log);
    EXPECT_EQ(second, memoBytes());
    EXPECT_FALSE(second.contains("first")) << "the second save replaces the file";
}

// Resident memory of this process in KiB.
long ResidentKiB()
{
    // The second field of statm is the resident size in pages. Multiplying by the page size in KiB
    // gives KiB. If the file cannot be read, both readings are 0.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// GCC defines the __SANITIZE_ macros, and Clang reports sanitizers through __has_feature. Under
// either, the memory bound below is not applied.
bool UnderSanitizer()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return true;
#endif
#endif
    return false;
}

// A day's worth of frames in the shown log: resident memory grows by a few megabytes, the
// newest line is in view, and "S" writes every line exactly.
TEST_F(ServiceTest, TwentyThousandLogLinesStaySmallAndAreSavedExactly)
{
    startSettled(); // nothing logged between the memo's copy and its save
    Form1->show();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    constexpr int Lines = 20000;
    auto text = [](int i) {
        // i % 256 is written as two lowercase hex digits. For example, i = 300 gives "2c". The
        // trailing degree sign gives every line one 8-bit byte to count in the saved file.
        return QStringLiteral("Sent: 59 0E 00 00 %1 00 00 0D \u00B0").arg(i % 256, 2, 16, QChar(u'0'));
    };
    // The pumps let the window draw the log in between (nothing marks it drawn): the
    // memory is measured with the log shown as a person sees it.
    for (int i = 0; i < 200; ++i)
        Form1->AppendLogLine(text(i));
    testsupport::Pump(20);
    QTest::mouseClick(Form1->Button14, Qt::LeftButton); // "X"
    testsupport::Pump(20);
    const long before = ResidentKiB();
    for (int i = 0; i < Lines; ++i) {
        Form1->AppendLogLine(text(i));
        if (i % 500 == 0)
            testsupport::Pump(1); // let it draw now and then, as a running read does
    }
    testsupport::Pump(20);
    const long grown = ResidentKiB() - before;
    if (!UnderSanitizer()) {
        // The growth must stay under 5 MiB for 20000 lines.
        EXPECT_LT(grown, 5 * 1024) << grown << " KiB";
    }

    // The program logs its own traffic in between; ours are all there, in order.
    const QStringList lines = logLines();
    QStringList ours;
    for (const QString &l : lines)
        if (StripStamp(l).startsWith(QLatin1String("Sent: 59 ")))
            ours << StripStamp(l);
    ASSERT_EQ(ours.size(), Lines);
    // The first, second, middle and last lines prove that the order held.
    for (int i : {0, 1, Lines / 2, Lines - 1})
        EXPECT_EQ(ours[i], text(i)) << i;

    QTest::mouseClick(Form1->Button15, Qt::LeftButton); // "S"
    const QByteArray saved = testsupport::ReadBytes(dir->file("IXO-M.log"));
    QByteArray expected;
    for (const QString &l : lines)
        expected += vcl::ToAnsi(l) + "\r\n";
    EXPECT_EQ(saved.size(), expected.size());
    EXPECT_TRUE(saved == expected);
    // Each of the test's lines ends in the degree sign followed by CR LF. The count therefore
    // equals Lines exactly when every line is saved with its 8-bit byte and one line end.
    EXPECT_EQ(saved.count("\xB0\r\n"), Lines) << "8-bit text, one CR LF a line";
}

TEST_F(ServiceTest, LogAndHelpGoWhereTheCurrentDirectoryIs)
{
    startSettled(); // no hunt or read adds to the memo while it is compared
    QTemporaryDir elsewhere;
    // From here on, the log save and the help path both resolve against the new current directory
    // rather than the program's start directory.
    QDir::setCurrent(elsewhere.path()); // as a file dialog leaves it
    Form1->AppendLogLine(QStringLiteral("moved"));
    ASSERT_TRUE(Click(Form1->Button15));
    EXPECT_TRUE(QFile::exists(QDir(elsewhere.path()).filePath("IXO-M.log")));
    EXPECT_FALSE(QFile::exists(dir->file("IXO-M.log")));

    QStringList opened;
    vcl::testing::SetShellWatcher([&](const QString &path) { opened << path; });
    vcl::testing::Boxes().clear();
    ASSERT_TRUE(Click(Form1->Button4)); // no page there: nothing is reported
    vcl::testing::SetShellWatcher(nullptr);
    // The page path is built under the current directory even though no page exists there.
    EXPECT_EQ(opened, QStringList{QDir(elsewhere.path()).filePath("EN_help/EN_IXO-M_Bravik.html")});

    // A log file that cannot be created: the library's message, the memo unchanged.
    QFile::remove(QDir(elsewhere.path()).filePath("IXO-M.log"));
    // A directory with the log file's name makes the file impossible to create. The save then
    // shows exactly one box naming the file and leaves the memo as it was.
    QDir(elsewhere.path()).mkdir("IXO-M.log");
    const QStringList memo = logLines();
    ASSERT_TRUE(Click(Form1->Button15));
    EXPECT_EQ(logLines(), memo);
    EXPECT_EQ(boxes().filter("IXO-M.log").size(), 1) << boxes().join(" | ").toStdString();
    // The current directory is restored so that later file access in the test directory resolves
    // as before.
    QDir::setCurrent(dir->path());
}

// "S" and a settings write on a full disk: the earlier file stays byte for byte and a box
// names the file and the reason; with room again the same action writes it.
TEST_F(ServiceTest, AWriteThatFailsLeavesTheEarlierFileAndSaysSo)
{
    startSettled();
    // Each case names the file it writes, the action that writes it and the box text expected when
    // the write fails. The settings action always picks the language item that is not current, so
    // the pick really changes the settings and writes them.
    const struct Case {
        const char *file;
        std::function<void()> act;
        const char *box;
    } cases[] = {
        {"IXO-M.log", [] { QTest::mouseClick(Form1->Button15, Qt::LeftButton); }, "Cannot write file \"%1\". File too large."},
        {"IXO-M.ini", [] { ASSERT_TRUE(PickItem(Form1->ComboBox2, Form1->ComboBox2->ItemIndex() == 0 ? 1 : 0)); }, "File \"IXO-M.ini\" could not be written: File too large."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray earlier = "the earlier file\r\nof two lines\r\n";
        dir->write(c.file, earlier);
        // The new line makes the log longer than the 8-byte limit, so the log save cannot fit.
        Form1->AppendLogLine(QStringLiteral("a line longer than the limit"));
        ASSERT_TRUE(ShowActive(Form1));
        vcl::testing::Boxes().clear();
        {
            // For the life of this block, files may grow to at most 8 bytes. The limit ends before
            // the checks and before the retry.
            testsupport::FileSizeLimit full(8);
            ASSERT_TRUE(full.ok());
            c.act();
        }
        EXPECT_EQ(boxes(), QStringList({QString::fromLatin1(c.box).arg(dir->file(c.file))}));
        EXPECT_EQ(testsupport::ReadBytes(dir->file(c.file)), earlier);
        // No hidden file named after the target may be left behind by the failed write.
        EXPECT_EQ(QDir(dir->path()).entryList({"." + QString::fromLatin1(c.file) + "*"}, QDir::Files | QDir::Hidden),
                  QStringList());
        vcl::testing::Boxes().clear();
        ASSERT_TRUE(ShowActive(Form1));
        // Without the limit, the same action writes the file with no box, and the file's content
        // changes.
        c.act();
        EXPECT_EQ(boxes(), QStringList());
        EXPECT_NE(testsupport::ReadBytes(dir->file(c.file)), earlier);
    }
}

// -- Help ---------------------------------------------------------------------------

TEST_F(ServiceTest, HelpOpensThePageOfTheLanguage)
{
    start();
    struct Case {
        const char *code;
        const char *page; // "" for none
        bool notice;
    };
    // Only the exact codes EN and DE have pages. FR gets an information notice. Lowercase "en" and
    // an empty code get neither a page nor a notice.
    const Case cases[] = {
        {"EN", "EN_help/EN_IXO-M_Bravik.html", false},
        {"DE", "DE_help/DE_IXO-M_Bravik.html", false},
        {"FR", "", true},
        {"en", "", false},
        {"", "", false},
    };
    for (const Case &c : cases) {
        Settings.LanguageCode = QString::fromLatin1(c.code);
        QStringList opened;
        vcl::testing::SetShellWatcher([&](const QString &path) { opened << path; });
        vcl::testing::Boxes().clear();
        ASSERT_TRUE(Click(Form1->Button4));
        vcl::testing::SetShellWatcher(nullptr);
        if (*c.page) {
            const QString page = QDir(dir->path()).filePath(QString::fromLatin1(c.page));
            EXPECT_EQ(opened, QStringList{page}) << c.code;
            EXPECT_TRUE(QFile::exists(page)) << "the delivered page " << c.page;
        } else {
            EXPECT_TRUE(opened.isEmpty()) << c.code;
        }
        EXPECT_EQ(boxes().contains(kNoFrenchHelp), c.notice) << c.code;
        if (c.notice) {
            ASSERT_FALSE(vcl::testing::Boxes().empty());
            EXPECT_EQ(vcl::testing::Boxes().front().kind, vcl::testing::BoxKind::Information);
        }
    }
}

// The test platform has nothing to open a page with, as a desktop without a browser or
// xdg-open: the failure is shown in an error box that names the page.
TEST_F(ServiceTest, HelpWithNothingToOpenThePageSaysSo)
{
    startSettled();
    ASSERT_TRUE(ShowActive(Form1));
    for (const QString &code : {QStringLiteral("EN"), QStringLiteral("DE")}) {
        Settings.LanguageCode = code;
        vcl::testing::Boxes().clear();
        QTest::mouseClick(Form1->Button4, Qt::LeftButton);
        // The page in the box uses native separators, and the box lists one page per press.
        const QString page = QDir::toNativeSeparators(QDir(dir->path()).filePath(code + "_help/" + code + "_IXO-M_Bravik.html"));
        ASSERT_EQ(vcl::testing::Boxes().size(), 1u) << code.toStdString();
        EXPECT_EQ(vcl::testing::Boxes().front().kind, vcl::testing::BoxKind::Error);
        EXPECT_EQ(boxes().value(0), "Unable to open " + page + ": no browser or launcher (xdg-open) was found.");
    }
}

// -- Closing ------------------------------------------------------------------------

TEST_F(ServiceTest, NormalCloseWritesTheSettingsTwiceWithTheSameLines)
{
    start({"1", "EN", "120", "80"});
    Form1->show();
    // Moving the window shows that the close saves the window's place at the moment of closing.
    Form1->setLeft(130);
    const QString file = dir->file("IXO-M.ini");
    // The file is removed before each write, so each handler's own write can be seen apart from
    // the other.
    QFile::remove(file);
    Form1->close();
    EXPECT_TRUE(vcl::Application::Terminated());
    EXPECT_FALSE(Form1->isVisible());
    ASSERT_TRUE(QFile::exists(file)) << "written by the close handler";
    const QStringList first = iniFile();
    EXPECT_EQ(first, (QStringList{"1", "EN", "130", "80"})) << "the window's place at the close";
    QFile::remove(file);
    // stop destroys the window. The destroy handler writes the settings a second time, with the
    // same lines.
    stop();
    ASSERT_TRUE(QFile::exists(file)) << "written again by the destroy handler";
    EXPECT_EQ(iniFile(), first);
}

TEST_F(ServiceTest, ExitEndsAtOnceEvenWhileTheKitWorks)
{
    start();
    // Exit ends the program even while the kit is working. It neither asks to close nor runs the
    // close handler.
    KitTestSetMode(Form1->Loader, KIT_MODE_WORKING);
    const QString file = dir->file("IXO-M.ini");
    QFile::remove(file);
    ASSERT_TRUE(Click(Form1->Button7));
    EXPECT_TRUE(vcl::Application::Terminated());
    EXPECT_FALSE(QFile::exists(file)) << "no close query and no close handler";
    EXPECT_EQ(Form1->Loader->GetMode(), KIT_MODE_WORKING) << "the kit is not disconnected";
    stop();
    // Only the destroy handler writes the settings in this case.
    EXPECT_EQ(testsupport::ReadLines(file), defaultIni()) << "the destroy handler still saves";
}

TEST_F(ServiceTest, CloseIsRefusedWhileTheKitIsNotIdleAndDisconnectsIt)
{
    start();
    Form1->show();
    const QString file = dir->file("IXO-M.ini");
    // Every mode listed here counts as not idle. Each close is refused, and the kit is set back to
    // idle each time.
    for (int mode : {1, 2, 3, 4, 255}) {
        QFile::remove(file);
        KitTestSetMode(Form1->Loader, static_cast<uint8_t>(mode));
        Form1->close();
        EXPECT_TRUE(Form1->isVisible()) << "mode " << mode;
        EXPECT_FALSE(vcl::Application::Terminated()) << "mode " << mode;
        EXPECT_FALSE(QFile::exists(file)) << "no close handler, mode " << mode;
        EXPECT_EQ(Form1->Loader->GetMode(), KIT_MODE_IDLE) << "Disconnect was called, mode " << mode;
    }
    // The last pass left the kit idle, so this close goes through and the close handler writes the
    // settings.
    Form1->close(); // the kit reports idle now
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_TRUE(vcl::Application::Terminated());
    EXPECT_TRUE(QFile::exists(file));
}
