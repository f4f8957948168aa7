// The settings file "IXO-M.ini", the language texts and captions, and the port and
// language lists. The service program checks none of its text-file operations but the
// writes: a settings file that could not be written says so in an error box, and the
// handler goes on as before.
#include "MainWindow.h"

#include "AccessibleNames.h"
#include "CaptionLayout.h"
#include "SysUtils.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kSettingsFile = QStringLiteral("IXO-M.ini");
const QString kLanguageFile = QStringLiteral("IXO-M_language.csv");
// Four lines of a number or a language code each (the lines after them are not read):
// some 20 bytes. A larger file or a longer line is no settings file.
constexpr vcl::TextLimits kSettingsLimits{4096, 64};

void enterStartDirectory() { QDir::setCurrent(StartDirectory); }

// After the settings file was written and closed: a write that failed left the earlier
// file as it was, and that is said.
void reportFailedWrite()
{
    const QString message = TextFileVar.IOMessage();
    if (TextFileVar.IOResult() != 0)
        vcl::ShowErrorBox(message + u'.');
}
} // namespace

void TForm1::LoadSettings()
{
    enterStartDirectory();
    TextFileVar.AssignFile(kSettingsFile, kSettingsLimits);
    if (QFileInfo::exists(kSettingsFile)) {
        TextFileVar.Reset();
        try {
            Settings.ComPort = vcl::StrToInt(TextFileVar.ReadLn());
            Settings.LanguageCode = TextFileVar.ReadLn();
            Settings.WindowLeft = vcl::StrToInt(TextFileVar.ReadLn());
            setLeft(Settings.WindowLeft);
            Settings.WindowTop = vcl::StrToInt(TextFileVar.ReadLn());
            setTop(Settings.WindowTop);
        } catch (...) {
            TextFileVar.CloseFile();
            throw;
        }
        TextFileVar.CloseFile();
    } else {
        TextFileVar.IOResult(); // a failure of an earlier file is not this one's
        TextFileVar.Rewrite();
        for (const char *line : {"1", "EN", "50", "50"})
            TextFileVar.WriteLn(QString::fromLatin1(line));
        Settings = ServiceSettings{};
        setLeft(50);
        setTop(50);
        TextFileVar.CloseFile();
        reportFailedWrite();
    }
    ApdComPort1->setComNumber(static_cast<uint16_t>(Settings.ComPort));
}

void TForm1::SaveSettings()
{
    enterStartDirectory();
    Settings.ComPort = vcl::StrToInt(ComboBox1->Text());
    Settings.LanguageCode = ComboBox2->Text();
    Settings.WindowLeft = Left();
    Settings.WindowTop = Top();
    TextFileVar.AssignFile(kSettingsFile);
    TextFileVar.IOResult(); // a failure of an earlier file is not this one's
    TextFileVar.Rewrite();
    TextFileVar.WriteLn(vcl::IntToStr(Settings.ComPort));
    TextFileVar.WriteLn(Settings.LanguageCode);
    TextFileVar.WriteLn(vcl::IntToStr(Settings.WindowLeft));
    TextFileVar.WriteLn(vcl::IntToStr(Settings.WindowTop));
    TextFileVar.CloseFile();
    reportFailedWrite();
}

void TForm1::LoadLanguage()
{
    enterStartDirectory();
    // A name that is no regular file (a pipe, a device) is no language file either.
    if (!QFileInfo(kLanguageFile).isFile()) {
        vcl::ShowErrorBox(LanguageTexts[44]);
        return;
    }
    // Entry 44 is the program's own missing-file message, whatever the file says for 44;
    // it is put back also when a bad line ends the reading, so the message stays right.
    const QString missingMessage = LanguageTexts[44];
    try {
        ReadLanguageFile(TextFileVar, kLanguageFile, Settings.LanguageCode, LanguageTexts);
    } catch (...) {
        LanguageTexts[44] = missingMessage;
        throw;
    }
    LanguageTexts[44] = missingMessage;

    const auto text = [](int n) { return LanguageTexts[n]; };
    struct Caption {
        int text;
        std::initializer_list<QWidget *> controls;
        bool numbered; // " 1", " 2" after the text
    };
    const Caption captions[] = {
        {1, {Button2}, false},   {2, {Button3}, false},   {3, {Button4}, false},
        {4, {Button7}, false},   {5, {GroupBox2, GroupBox3}, true},
        {6, {Label5, Label20}, false},   {7, {Label7, Label22}, false},
        {8, {Label12, Label27}, false},  {9, {Label3, Label52}, false},
        {10, {Button8, Button9}, true},  {11, {Button5}, false}, {12, {Button6}, false},
        {13, {Button12, Button13}, true}, {14, {GroupBox4, GroupBox6}, true},
        {15, {Label32, Label42}, false}, {16, {Label15, Label30}, false},
        {17, {Label38, Label48}, false}, {18, {Label39, Label49}, false},
        {19, {GroupBox7, GroupBox8}, true}, {20, {Label33, Label43}, false},
        {22, {Label34, Label44}, false}, {23, {Label18}, false},
        {24, {Label37, Label47}, false}, {28, {Label40, Label50}, false},
        {46, {GroupBox5}, false},        {78, {Label41, Label51}, false},
        {81, {Label19}, false},          {83, {Label35, Label45}, false},
    };
    for (const Caption &c : captions) {
        int suffix = 1;
        for (QWidget *w : c.controls) {
            const QString caption = c.numbered ? text(c.text) + u' ' + QString::number(suffix++) : text(c.text);
            if (auto *l = qobject_cast<QLabel *>(w)) {
                l->setText(caption);
                l->adjustSize();
            } else if (auto *b = qobject_cast<QPushButton *>(w)) {
                b->setText(caption);
            } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
                g->setTitle(caption);
            }
        }
    }
    vcl::FitCaptions(this);
    vcl::NameControls(this);
}

void TForm1::ComboBox1Change()
{
    int port = 0;
    if (!vcl::TryStrToInt(ComboBox1->Text(), port)) {
        vcl::ShowErrorBox(InvalidEntryText(ComboBox1->Text()));
        ComboBox1->setItemIndex(0);
        return;
    }
    Settings.ComPort = port;
    SaveSettings();
    LoadSettings();
    if (!OpenPortOrReport())
        return;
    ConnectController();
}

void TForm1::ComboBox2Change()
{
    const QString code = ComboBox2->Text();
    if (!IsLanguageCode(code)) {
        vcl::ShowErrorBox(InvalidEntryText(code));
        ComboBox2->setItemIndex(0);
        return;
    }
    SaveSettings();
    LoadLanguage();
}
