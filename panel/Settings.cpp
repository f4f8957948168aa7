// The panel's settings file "QV_M.ini", its language texts, and the handlers that save
// the settings after a change.
#include "ControlPanelWindow.h"

#include "AccessibleNames.h"
#include "Application.h"
#include "CaptionLayout.h"
#include "DialGeometry.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "SysUtils.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kSettingsFile = QStringLiteral("QV_M.ini");
const QString kLanguageFile = QStringLiteral("QV_M_language.csv");

// The settings and language file names are relative, so they are found in StartDirectory only
// while it is the current directory. A directory that cannot be entered raises an input/output
// error with code 3 instead of reading elsewhere.
void enterStartDirectory()
{
    if (!QDir::setCurrent(StartDirectory))
        throw vcl::EInOutError(QStringLiteral("Path not found"), 3);
}
} // namespace

// Reads the nine lines into Settings when the file exists, else writes the first-start values.
// Either way, the dial layout and the port number follow from Settings at the end. The read is
// capped by SettingsFileLimits; the write in SaveSettings has no cap.
void TForm1::LoadSettings()
{
    enterStartDirectory();
    vcl::TextFile file(vcl::TextFile::Checking::Checked);
    file.AssignFile(kSettingsFile, SettingsFileLimits);
    if (QFileInfo::exists(kSettingsFile)) {
        file.Reset();
        // ReadSettingsLines keeps what it could store and hands back the error, so the controls
        // below can show the good lines before the error is raised.
        const SettingsRead read = ReadSettingsLines([&] { return file.ReadLn(); }, Settings);
        // The controls of the lines stored, before a bad line's error goes up.
        const auto stored = [&](SettingsLine line) { return read.stored > int(line); };
        // Example: a bad sixth line (ParkPosition2, index 5) leaves stored at 5. Only the first
        // park edit is then set, while the axis list and the window place keep their values.
        if (stored(SettingsLine::ParkPosition1))
            PBNumEdit3->setValue(Settings.ParkPosition1);
        if (stored(SettingsLine::ParkPosition2))
            PBNumEdit4->setValue(Settings.ParkPosition2);
        if (stored(SettingsLine::AxisConfiguration))
            ComboBox4->setItemIndex(Settings.AxisConfiguration);
        if (stored(SettingsLine::WindowLeft))
            setLeft(Settings.WindowLeft);
        if (stored(SettingsLine::WindowTop))
            setTop(Settings.WindowTop);
        // A rethrown error skips CloseFile, layOutDials and the port number below.
        if (read.error)
            std::rethrow_exception(read.error);
        file.CloseFile();
    } else {
        // Line by line: each value is taken, and its control set, once its line is written.
        const PanelSettings first = FirstStartSettings();
        // Rewrite creates the file in the start directory entered above.
        file.Rewrite();
        for (int i = 0; i < SettingsLineCount; ++i) {
            const auto line = SettingsLine(i);
            file.WriteLn(SettingsLineText(first, line));
            // If WriteLn raises, this line's field is not copied and its control is not set.
            CopySettingsLine(first, Settings, line);
            // On a first start the park edits are not set; only the axis list and the window place
            // follow the written lines.
            if (line == SettingsLine::AxisConfiguration)
                ComboBox4->setItemIndex(Settings.AxisConfiguration);
            else if (line == SettingsLine::WindowLeft)
                setLeft(Settings.WindowLeft);
            else if (line == SettingsLine::WindowTop)
                setTop(Settings.WindowTop);
        }
        file.CloseFile();
    }
    // Runs after both branches have set the axis list, so the layout matches its current index.
    layOutDials();
    // Narrowed to 16 bits: a value outside 0 to 65535 wraps.
    ApdComPort1->setComNumber(static_cast<uint16_t>(Settings.ComPort));
}

// Index 2 and above shows the second dial, its label and both groups, and widens the trace to 405.
// Index 1 puts the elevation rose on the single dial. Example: the first-start index 2 gives the
// azimuth rose on Image1 and the elevation rose on Image2; index 0 gives the azimuth rose alone at
// width 200.
void TForm1::layOutDials()
{
    const int i = ComboBox4->ItemIndex();
    const bool two = i >= 2;
    for (QWidget *w : std::initializer_list<QWidget *>{Image2, Label7, GroupBox4, GroupBox5})
        w->setVisible(two);
    Memo1->resize(two ? 405 : 200, Memo1->height()); // the trace spans the visible dials
    Image1->LoadFromFile(i == 1 ? QStringLiteral("Windrose_EL.jpg") : QStringLiteral("Windrose_AZ.jpg"));
    if (i == 2)
        Image2->LoadFromFile(QStringLiteral("Windrose_EL.jpg"));
    else if (i == 3)
        Image2->LoadFromFile(QStringLiteral("Windrose_AZ.jpg"));
    // Accessible names follow the index too, so they are set even on a hidden second dial.
    Image1->setAccessibleName(DialAxisName(i, 1));
    Image2->setAccessibleName(DialAxisName(i, 2));
    // AutoSize runs after visibility and widths change, so the window fits the dials shown, and
    // the needles are redrawn on that final layout.
    AutoSize();
    redrawNeedlesAfterLayout();
}

// Writes Settings as it stands. The relative name lands in the current directory, which
// LoadSettings and LoadLanguage set to StartDirectory.
void TForm1::SaveSettings()
{
    vcl::TextFile file(vcl::TextFile::Checking::Checked);
    file.AssignFile(kSettingsFile);
    file.Rewrite();
    for (int i = 0; i < SettingsLineCount; ++i)
        file.WriteLn(SettingsLineText(Settings, SettingsLine(i)));
    file.CloseFile();
}

// A missing file gives an error box and leaves the captions as they were. Otherwise texts 1, 2, 5
// and 7 fill the captions and hints. Sizing and naming come after the texts, since both read the
// new captions.
void TForm1::LoadLanguage()
{
    enterStartDirectory();
    // A name that is no regular file (a pipe, a device) is no language file either.
    if (!QFileInfo(kLanguageFile).isFile()) {
        vcl::ShowErrorBox(QStringLiteral("Language-file \"QV_M_language.csv\" not found !"));
        return;
    }
    vcl::TextFile file(vcl::TextFile::Checking::Checked);
    ReadLanguageFile(file, kLanguageFile, Settings.LanguageCode, LanguageTexts);
    Label2->setText(LanguageTexts[1]);
    Button1->setText(LanguageTexts[2]);
    GroupBox3->setTitle(LanguageTexts[5] + QStringLiteral(" 1"));
    GroupBox5->setTitle(LanguageTexts[5] + QStringLiteral(" 2"));
    GroupBox4->setTitle(LanguageTexts[5] + QStringLiteral(" 1+2"));
    PBNumEdit3->setToolTip(LanguageTexts[7] + QStringLiteral(" 1"));
    PBNumEdit4->setToolTip(LanguageTexts[7] + QStringLiteral(" 2"));
    Label2->adjustSize();
    vcl::FitCaptions(this);
    vcl::NameControls(this);
}

// Language text 8, then the entry as shortened by ShortQuote, in quotes.
QString TForm1::InvalidEntryText(const QString &entry) const
{
    return LanguageTexts[8] + QStringLiteral(" \"") + vcl::ShortQuote(entry) + QStringLiteral("\" !");
}

// ComPort, LanguageCode, (PollInterval), both park positions and the window's place,
// from the controls; the conversions are not guarded.
void TForm1::refreshFromControls(bool pollInterval)
{
    Settings.ComPort = vcl::StrToInt(ComboBox1->Text());
    Settings.LanguageCode = ComboBox2->Text();
    // Callers pass false where PollInterval is already set or is to stay as stored.
    if (pollInterval)
        Settings.PollInterval = vcl::StrToInt(ComboBox3->Text());
    Settings.ParkPosition1 = PBNumEdit3->AsInteger();
    Settings.ParkPosition2 = PBNumEdit4->AsInteger();
    Settings.WindowLeft = Left();
    Settings.WindowTop = Top();
}

// An entry that is no integer shows the error, falls back to the first item and saves nothing.
void TForm1::ComboBox1Change()
{
    int port = 0;
    if (!vcl::TryStrToInt(ComboBox1->Text(), port)) {
        vcl::ShowErrorBox(InvalidEntryText(ComboBox1->Text()));
        ComboBox1->setItemIndex(0);
        return;
    }
    Settings.ComPort = port;
    // The port is closed before LoadSettings hands it the new number, and it is opened again only
    // at the end. LanguageCode stays as stored; it is not read from its list here.
    ApdComPort1->setOpen(false);
    Settings.PollInterval = vcl::StrToInt(ComboBox3->Text());
    Settings.ParkPosition1 = PBNumEdit3->AsInteger();
    Settings.ParkPosition2 = PBNumEdit4->AsInteger();
    Settings.WindowLeft = Left();
    Settings.WindowTop = Top();
    // Saving and then loading sets the park edits, the axis list, the window place and the layout
    // again from the file just written.
    SaveSettings();
    LoadSettings();
    OpenPort();
}

// An unknown code is refused as in ComboBox1Change. Otherwise the settings are saved, and the
// language file is read again for the new code.
void TForm1::ComboBox2Change()
{
    const QString code = ComboBox2->Text();
    if (!IsLanguageCode(code)) {
        vcl::ShowErrorBox(InvalidEntryText(code));
        ComboBox2->setItemIndex(0);
        return;
    }
    refreshFromControls(true);
    SaveSettings();
    LoadSettings();
    LoadLanguage();
}

// The parsed interval is stored first, and refreshFromControls is told not to read it again. The
// timer takes the new interval before the save.
void TForm1::ComboBox3Change()
{
    int interval = 0;
    if (!vcl::TryStrToInt(ComboBox3->Text(), interval)) {
        vcl::ShowErrorBox(InvalidEntryText(ComboBox3->Text()));
        ComboBox3->setItemIndex(0);
        return;
    }
    Settings.PollInterval = interval;
    refreshFromControls(false);
    Timer1->setInterval(Settings.PollInterval);
    SaveSettings();
    LoadSettings();
}

// The layout follows the new index through layOutDials in LoadSettings.
void TForm1::ComboBox4Change()
{
    Settings.AxisConfiguration = ComboBox4->ItemIndex();
    refreshFromControls(false);
    Timer1->setInterval(Settings.PollInterval);
    SaveSettings();
    LoadSettings();
}

// Leaving either park edit saves every control's value, the poll interval with them. The lists are
// not checked here, so a text that is no integer raises from StrToInt.
void TForm1::PBNumEdit3Exit()
{
    refreshFromControls(true);
    Timer1->setInterval(Settings.PollInterval);
    SaveSettings();
    LoadSettings();
}

void TForm1::PBNumEdit4Exit() { PBNumEdit3Exit(); }

// Saves the controls' values; the position log is closed only in debug mode and only while open.
void TForm1::FormClose()
{
    refreshFromControls(true);
    SaveSettings();
    if (DebugMode && PositionLog.IsOpen())
        PositionLog.CloseFile();
}

// Destroying the form saves once more through FormClose.
void TForm1::FormDestroy() { FormClose(); }

// The port is closed and the timer stopped first, so no further poll starts during the pause;
// Terminate then stops the message loop.
void TForm1::Button1Click()
{
    ApdComPort1->setOpen(false);
    Timer1->setEnabled(false);
    vcl::Sleep(500);
    vcl::Application::Terminate();
}
