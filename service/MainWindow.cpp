// The service program's main window: unit state and the window design.
#include "MainWindow.h"

#include "AccessibleNames.h"
#include "Application.h"
#include "ConfigRecord.h"
#include "ControlFactory.h"
#include "Protocol.h"
#include "Button.h"
#include "Label.h"
#include "SysUtils.h"

#include <QDir>

// Unit state shared by the windows. InitUnitState resets all of it whenever a TForm1 is built.
ServiceSettings Settings;
LanguageTextTable LanguageTexts;
QString StartDirectory;
std::array<int, 8> TxFrame;
int TxLength;
std::array<int, 8> RxFrame;
int FirmwareVersion, Identified, SingleAxisModel, ControllerBaud;
int EcAxis, EcCount, EcIndex;
EcTable EcAdcTable1, EcBearingTable1, EcAdcTable2, EcBearingTable2;
EcTable EcPointList;
QString ConfigFileName;
QString SourceFileName, ContainerFileName;
// Shared by Save and Load. Each closes it before use, so a file left open by the other never stays
// assigned.
vcl::TextFile TextFileVar(vcl::TextFile::Checking::Unchecked);
TForm1 *Form1 = nullptr;
TForm2 *Form2 = nullptr;
TForm4 *Form4 = nullptr;

namespace {
// InitUnitState puts this at index 44, while every other language text starts empty.
const QString kLanguageFileMissing =
    QStringLiteral("IXO-M_language.csv") + QChar(u'"') + QStringLiteral(" not found !");
}

void InitUnitState()
{
    Settings = ServiceSettings{};
    LanguageTexts.fill(QString());
    LanguageTexts[44] = kLanguageFileMissing;
    StartDirectory.clear();
    TxFrame.fill(0);
    TxLength = 0;
    RxFrame.fill(0);
    FirmwareVersion = Identified = SingleAxisModel = ControllerBaud = 0;
    EcAxis = EcCount = EcIndex = 0;
    // All five tables are zeroed, the point list included.
    for (EcTable *t : {&EcAdcTable1, &EcBearingTable1, &EcAdcTable2, &EcBearingTable2, &EcPointList})
        t->fill(0);
    ConfigFileName.clear();
    SourceFileName.clear();
    ContainerFileName.clear();
    // Closes a file left open, so the next AssignFile starts fresh.
    TextFileVar.CloseFile();
}

// Only 14, 15 and 16 pick their own table; any other t, 17 or not, falls to EcBearingTable2. For
// example, 16 gives EcAdcTable2 and 3 gives EcBearingTable2. Load writes through the returned
// reference, so a wrong t overwrites axis 2's bearings.
EcTable &CalibrationTable(int t)
{
    switch (t) {
    case 14: return EcAdcTable1;
    case 15: return EcBearingTable1;
    case 16: return EcAdcTable2;
    default: return EcBearingTable2;
    }
}

// With ComPort 3 this gives "Port COM3" followed by language text 34, the same text Load puts
// after a missing file's name.
QString PortErrorText()
{
    return QStringLiteral("Port COM") + vcl::IntToStr(Settings.ComPort) + LanguageTexts[34];
}

QString InvalidEntryText(const QString &entry)
{
    // Language text 80, then the entry as vcl::ShortQuote gives it, in double quotes, then " !".
    // Load shows it for the first refused line.
    return LanguageTexts[80] + QStringLiteral(" \"") + vcl::ShortQuote(entry) + QStringLiteral("\" !");
}

TForm1::TForm1()
{
    // Runs before any control exists, so nothing from an earlier window survives into this one.
    InitUnitState();
    IsMainForm = true;
    setWindowTitle(QStringLiteral("Bravik IXO-M V3.3"));
    buildWindow();
    // Needs every control pointer that buildWindow sets. It must therefore come after it, or the
    // handlers would be attached through unset pointers.
    connectEvents();
}

TForm1::~TForm1() = default;

void TForm1::buildWindow()
{
    // Every width below derives from W. The Info box is W - 16 = 624 wide, and Compile sits at x =
    // 640 - 16 - 90 = 534.
    constexpr int W = 640; // client width
    const QColor blue(0, 0, 255); // the values read from the controller
    // Info
    GroupBox1 = new QGroupBox(QStringLiteral("Info"), this);
    GroupBox1->setGeometry(8, 4, W - 16, 50);
    Label1 = vcl::NewLabel(GroupBox1, QStringLiteral("Firmware:"), 10, 24);
    Label2 = vcl::NewValueLabel(GroupBox1, QStringLiteral("Firmware"), 80, 24, blue);
    Label36 = vcl::NewLabel(GroupBox1, QStringLiteral("Model:"), 180, 24);
    Label46 = vcl::NewValueLabel(GroupBox1, QStringLiteral("Model"), 230, 24, blue);
    Label3 = vcl::NewLabel(GroupBox1, QStringLiteral("Baudrate:"), 340, 24);
    Label4 = vcl::NewValueLabel(GroupBox1, QStringLiteral("Baudrate"), 410, 24, blue);
    Button11 = vcl::NewButton(GroupBox1, QStringLiteral("Compile"), {W - 16 - 90, 18, 82, 26});

    // Buttons, three rows; "Firmware" is a child of the window in the panel's free slot.
    Panel1 = new QFrame(this);
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setGeometry(8, 58, W - 16, 104);
    constexpr int bw = 112, bh = 28, step = 124;
    // Columns are 124 px apart and rows 33 px. slot(4, 2), for example, is (502, 72) with size 112
    // by 28.
    const auto slot = [&](int col, int row) { return QRect(6 + col * step, 6 + row * 33, bw, bh); };
    Button2 = vcl::NewButton(Panel1, QStringLiteral("Read IXO"), slot(0, 0));
    Button3 = vcl::NewButton(Panel1, QStringLiteral("Default"), slot(1, 0));
    // slot(2, 0) is (254, 6) inside the panel. Moved by the panel's position (8, 58), it becomes
    // (262, 64) in the window.
    Button1 = vcl::NewButton(this, QStringLiteral("Firmware"), slot(2, 0).translated(Panel1->pos()));
    Button4 = vcl::NewButton(Panel1, QStringLiteral("Help"), slot(3, 0));
    Button7 = vcl::NewButton(Panel1, QStringLiteral("Exit"), slot(4, 0));
    Button8 = vcl::NewButton(Panel1, QStringLiteral("Calibration 1"), slot(0, 1));
    Button9 = vcl::NewButton(Panel1, QStringLiteral("Calibration 2"), slot(1, 1));
    Button10 = vcl::NewButton(Panel1, QStringLiteral("Test"), slot(2, 1));
    Button5 = vcl::NewButton(Panel1, QStringLiteral("Save"), slot(3, 1));
    Button6 = vcl::NewButton(Panel1, QStringLiteral("Load"), slot(4, 1));
    Button12 = vcl::NewButton(Panel1, QStringLiteral("Extended 1"), slot(0, 2));
    Button13 = vcl::NewButton(Panel1, QStringLiteral("Extended 2"), slot(1, 2));
    Button16 = vcl::NewButton(Panel1, QStringLiteral("Cal.-table 1"), slot(2, 2));
    Button17 = vcl::NewButton(Panel1, QStringLiteral("Cal.table 2"), slot(3, 2));
    // Lifts the button above the panel, a sibling covering the same area, so the panel cannot hide
    // it.
    Button1->raise();

    // Calibration data
    const int half = (W - 24) / 2;
    GroupBox2 = new QGroupBox(QStringLiteral("Calibration-data axis 1"), this);
    GroupBox2->setGeometry(8, 166, half, 116);
    GroupBox3 = new QGroupBox(QStringLiteral("Calibration-data axis 2"), this);
    GroupBox3->setGeometry(16 + half, 166, half, 116);
    // Addresses of the member pointers, so one loop can create both axes' labels and store them in
    // the right members.
    struct CalibrationLabels {
        QLabel **caption[4];
        QLabel **type, **typeText, **mux, **adcMin, **adcMax, **bearingMin, **bearingMax, **count;
    };
    const CalibrationLabels axes[2] = {
        {{&Label5, &Label7, &Label12, &Label15}, &Label6, &Label9, &Label8, &Label10, &Label11, &Label13, &Label14, &Label16},
        {{&Label20, &Label22, &Label27, &Label30}, &Label21, &Label24, &Label23, &Label25, &Label26, &Label28, &Label29, &Label31},
    };
    // Each axis has the same captions and value positions; only the group box and the stored
    // members differ.
    for (int a = 0; a < 2; ++a) {
        QGroupBox *g = a == 0 ? GroupBox2 : GroupBox3;
        const CalibrationLabels &l = axes[a];
        *l.caption[0] = vcl::NewLabel(g, QStringLiteral("Antenna-Type:"), 10, 22);
        *l.caption[1] = vcl::NewLabel(g, QStringLiteral("ADC-Data:"), 10, 44);
        *l.caption[2] = vcl::NewLabel(g, QStringLiteral("Bearings:"), 10, 66);
        *l.caption[3] = vcl::NewLabel(g, QStringLiteral("Extended-Calibration:"), 10, 88);
        *l.type = vcl::NewValueLabel(g, QStringLiteral("Type"), 150, 22, blue);
        *l.typeText = vcl::NewValueLabel(g, QStringLiteral("Type"), 200, 22, blue);
        *l.mux = vcl::NewValueLabel(g, QStringLiteral("Mux"), 150, 44, blue);
        *l.adcMin = vcl::NewValueLabel(g, QStringLiteral("min"), 195, 44, blue);
        *l.adcMax = vcl::NewValueLabel(g, QStringLiteral("max"), 245, 44, blue);
        *l.bearingMin = vcl::NewValueLabel(g, QStringLiteral("min"), 150, 66, blue);
        *l.bearingMax = vcl::NewValueLabel(g, QStringLiteral("max"), 195, 66, blue);
        *l.count = vcl::NewValueLabel(g, QStringLiteral("EC"), 150, 88, blue);
    }

    // Configuration: port, language, protocol, baud rate
    GroupBox5 = new QGroupBox(QStringLiteral("Configuration"), this);
    GroupBox5->setGeometry(8, 286, W - 16, 54);
    QStringList ports;
    for (int n = 1; n <= 32; ++n)
        ports << QString::number(n);
    Label17 = vcl::NewLabel(GroupBox5, QStringLiteral("COM:"), 10, 26);
    ComboBox1 = vcl::NewComboBox(GroupBox5, ports, {50, 22, 64, 24}, QStringLiteral("1..32"));
    Label18 = vcl::NewLabel(GroupBox5, QStringLiteral("Language:"), 130, 26);
    ComboBox2 = vcl::NewComboBox(GroupBox5, LanguageCodes(),
                      {200, 22, 64, 24}, QStringLiteral("EN - DE - FR"));
    Label19 = vcl::NewLabel(GroupBox5, QStringLiteral("Protocol:"), 282, 26);
    ComboBox3 = vcl::NewComboBox(GroupBox5,
                      {QStringLiteral("GS232A"), QStringLiteral("GS232B"), QStringLiteral("DCU1"), QStringLiteral("Master")},
                      {346, 22, 96, 24}, QStringLiteral("GS232A - GS232B - DCU1 - Master"));
    Label52 = vcl::NewLabel(GroupBox5, QStringLiteral("Baudrate:"), 456, 26);
    QStringList rates;
    // Firmware update picks item 3 and Load reads Text() as the rate, so the items must be the
    // plain numbers in ControllerRates' order.
    for (const int rate : ControllerRates)
        rates << QString::number(rate);
    ComboBox6 = vcl::NewComboBox(GroupBox5, rates, {526, 22, 90, 24}, rates.join(QStringLiteral(" - ")));

    // Configuration axis 1 and 2, in the order of the window
    const QString ms = QStringLiteral("0..5000 ms");
    const QString offset = QStringLiteral("-180\u00B0..+180\u00B0");
    const QString endstop = QStringLiteral("0\u00B0..179\u00B0 relative to endstop");
    const QString tenDegrees = QStringLiteral("0\u00B0..10\u00B0");
    GroupBox4 = new QGroupBox(QStringLiteral("Configuration axis 1"), this);
    GroupBox4->setGeometry(8, 344, half, 178);
    GroupBox6 = new QGroupBox(QStringLiteral("Configuration axis 2"), this);
    GroupBox6->setGeometry(16 + half, 344, half, 178);
    struct AxisFields {
        QLabel **label[6];
        vcl::TPBNumEdit **edit[6];
        const char *overshoot;
    };
    // Both axes have six fields in the same order; only the overshoot caption's spelling differs
    // between them.
    const AxisFields fields[2] = {
        {{&Label34, &Label37, &Label38, &Label39, &Label40, &Label41},
         {&PBNumEdit2, &PBNumEdit5, &PBNumEdit6, &PBNumEdit7, &PBNumEdit8, &PBNumEdit9}, "Overshoot-correction:"},
        {{&Label44, &Label47, &Label48, &Label49, &Label50, &Label51},
         {&PBNumEdit11, &PBNumEdit14, &PBNumEdit15, &PBNumEdit16, &PBNumEdit17, &PBNumEdit18}, "Overshoot correction:"},
    };
    for (int a = 0; a < 2; ++a) {
        QGroupBox *g = a == 0 ? GroupBox4 : GroupBox6;
        const AxisFields &f = fields[a];
        const QString captions[6] = {QStringLiteral("Delay before move:"), QStringLiteral("Antenna-offset:"),
                                     QStringLiteral("Endstop CCW/DWN:"), QStringLiteral("Endstop CW/UP:"),
                                     QString::fromLatin1(f.overshoot), QStringLiteral("Tolerance:")};
        const QString hints[6] = {ms, offset, endstop, endstop, tenDegrees, tenDegrees};
        // Rows are 25 px apart. The sixth label is at y = 26 + 125 = 151, with its edit at 147.
        for (int i = 0; i < 6; ++i) {
            *f.label[i] = vcl::NewLabel(g, captions[i], 10, 26 + 25 * i);
            *f.edit[i] = vcl::NewNumEdit(g, {200, 22 + 25 * i, 80, 23}, hints[i]);
        }
    }

    // Configuration AUX 1 and 2
    const QStringList functions = {QStringLiteral("none"), QStringLiteral("brake"), QStringLiteral("speed"),
                                   QStringLiteral("speed reverse")};
    const QString thirtyDegrees = QStringLiteral("0\u00B0..30\u00B0");
    GroupBox7 = new QGroupBox(QStringLiteral("Configuration AUX 1"), this);
    GroupBox7->setGeometry(8, 526, half, 104);
    Label32 = vcl::NewLabel(GroupBox7, QStringLiteral("Function of AUX 1:"), 10, 26);
    ComboBox4 = vcl::NewComboBox(GroupBox7, functions, {160, 22, 120, 24},
                                 QStringLiteral("none - brake- speed - speed reverse"));
    Label33 = vcl::NewLabel(GroupBox7, QStringLiteral("Delay for AUX 1:"), 10, 51);
    PBNumEdit1 = vcl::NewNumEdit(GroupBox7, {200, 47, 80, 23}, ms);
    Label35 = vcl::NewLabel(GroupBox7, QStringLiteral("Angle for high-speed:"), 10, 76);
    PBNumEdit3 = vcl::NewNumEdit(GroupBox7, {200, 72, 80, 23}, thirtyDegrees);
    GroupBox8 = new QGroupBox(QStringLiteral("Configuration AUX 2"), this);
    GroupBox8->setGeometry(16 + half, 526, half, 104);
    Label42 = vcl::NewLabel(GroupBox8, QStringLiteral("Function of AUX 1:"), 10, 26);
    ComboBox5 = vcl::NewComboBox(GroupBox8, functions, {160, 22, 120, 24},
                                 QStringLiteral("none - brake - speed - speed reverse"));
    Label43 = vcl::NewLabel(GroupBox8, QStringLiteral("Delay for AUX 2:"), 10, 51);
    PBNumEdit10 = vcl::NewNumEdit(GroupBox8, {200, 47, 80, 23}, ms);
    Label45 = vcl::NewLabel(GroupBox8, QStringLiteral("Angle for high-speed:"), 10, 76);
    PBNumEdit12 = vcl::NewNumEdit(GroupBox8, {200, 72, 80, 23}, thirtyDegrees);
    // Each edit the parameter table names gets that table's bounds. Load's setValue bypasses them.
    for (const ConfigRecord::Parameter &p : ConfigRecord::Parameters())
        if (p.edit) {
            (this->*p.edit)->MinValue = p.minValue;
            (this->*p.edit)->MaxValue = p.maxValue;
        }

    // Log, with "X" and "S" on its right edge, and the calibration-table memo
    Memo1 = new vcl::TLogMemo(this);
    // The memo leaves 36 px on the right: 640 - 16 - 36 = 588 wide. X and S are 32 wide at x =
    // 600.
    Memo1->setGeometry(8, 634, W - 16 - 36, 150);
    Memo1->setToolTip(QStringLiteral("log"));
    {
        // A log line is plain 8-bit text: it needs no text shaping.
        QFont f = Memo1->font();
        f.setStyleStrategy(QFont::PreferNoShaping);
        Memo1->setFont(f);
    }
    {
        QPalette p = Memo1->palette();
        // Log text in the same blue as the values read from the controller.
        p.setColor(QPalette::Text, QColor(0, 0, 255));
        Memo1->setPalette(p);
    }
    Button14 = vcl::NewButton(this, QStringLiteral("X"), {W - 8 - 32, 634, 32, 26}, QStringLiteral("clear log"));
    Button15 = vcl::NewButton(this, QStringLiteral("S"), {W - 8 - 32, 664, 32, 26}, QStringLiteral("save log"));
    Memo2 = new QPlainTextEdit(this);
    Memo2->setGeometry(8, 788, W - 16, 120);
    // Otherwise Tab would insert a tab character into this memo instead of moving focus.
    Memo2->setTabChangesFocus(true); // as the class library's memo: Tab goes on to the next control

    ApdComPort1 = new vcl::TApdComPort(this);
    Timer1 = new vcl::TTimer(this); // 1000 ms, enabled in the design
    Timer2 = new vcl::TTimer(this);
    // Timer2 is the only interval set here, at 200 ms.
    Timer2->setInterval(200);

    // Save and Load set the .ixo filters again in prepare(), together with the extension and the
    // start directory.
    OpenDialog1.Filter = QStringLiteral("ACY files|*.acy");
    OpenDialog2.Filter = QStringLiteral("HEX files|*.hex");
    SaveDialog1.Filter = QStringLiteral("ACY files|*.acy");
    SaveDialog2.Filter = QStringLiteral("IXO files|*.ixo");
    OpenDialog3.Filter = QStringLiteral("IXO files|*.ixo");
    // Firmware update then reports a missing file with language texts 38 and 39.
    OpenDialog1.FileMustExist = false; // a missing file gets the program's own box
    // Runs after every control exists, so the window can fit all of them.
    AutoSize();
    vcl::NameControls(this);
}

void TForm1::connectEvents()
{
    // Lists 3, 4 and 5 get their OnChange from connectFieldEdits instead.
    ComboBox1->OnChange = [this] { ComboBox1Change(); };
    ComboBox2->OnChange = [this] { ComboBox2Change(); };
    ComboBox6->OnChange = [this] { ComboBox6Change(); };
    // One handler per button. A button missing here stays without a click handler.
    const std::pair<QPushButton *, void (TForm1::*)()> clicks[] = {
        {Button1, &TForm1::Button1Click},   {Button2, &TForm1::Button2Click},   {Button3, &TForm1::Button3Click},
        {Button4, &TForm1::Button4Click},   {Button5, &TForm1::Button5Click},   {Button6, &TForm1::Button6Click},
        {Button7, &TForm1::Button7Click},   {Button8, &TForm1::Button8Click},   {Button9, &TForm1::Button9Click},
        {Button10, &TForm1::Button10Click}, {Button11, &TForm1::Button11Click}, {Button12, &TForm1::Button12Click},
        {Button13, &TForm1::Button13Click}, {Button14, &TForm1::Button14Click}, {Button15, &TForm1::Button15Click},
        {Button16, &TForm1::Button16Click}, {Button17, &TForm1::Button17Click},
    };
    // The member pointer is captured by copy, so each lambda keeps its own pointer after the loop
    // ends.
    for (const auto &[b, handler] : clicks)
        vcl::OnClick(b, [this, handler = handler] { (this->*handler)(); });
    Timer1->OnTimer = [this] { Timer1Timer(); };
    Timer2->OnTimer = [this] { Timer2Timer(); };
    ApdComPort1->OnTriggerAvail = [this](vcl::TApdComPort *cp, uint16_t count) { ApdComPort1TriggerAvail(cp, count); };
    // Why a port did not open goes into the log, beside the box that only names the port.
    ApdComPort1->OnOpenFailure = [this](const QString &line) { AppendLogLine(line); };
    // Last, because it attaches handlers to the edits and lists built above and sets typed-text
    // completion on lists 3, 4 and 5.
    connectFieldEdits();
}
