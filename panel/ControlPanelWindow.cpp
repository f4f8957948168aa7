// Main window of the rotator control panel: the window design and the start-up.
#include "ControlPanelWindow.h"

#include "AccessibleNames.h"
#include "Application.h"
#include "Dialogs.h"
#include "ControlFactory.h"
#include "Label.h"
#include "SysUtils.h"

#include <QDir>

// Every method of the window shares this state: FormCreate fills the controls from Settings after
// LoadSettings, and OpenPort's error text uses LanguageTexts[4].
PanelSettings Settings;
LanguageTextTable LanguageTexts;
QString StartDirectory;
// sendText fills this buffer from index 0 with a command and its CR. The longest command built
// here, "W045 120" and CR, takes 9 of the 13 entries.
std::array<int, 13> CommandBuffer;
// ApdComPort1TriggerAvail keeps at most the first 29 bytes of each reply here, however many bytes
// were waiting.
std::array<int, 29> ReplyBuffer;
// The last parsed positions: index 0 is dial 1 and index 1 is dial 2. The labels and DrawNeedles
// read them.
std::array<int, 2> AxisPositions;

// The constructor runs this first, so each new window starts from these values and not from
// whatever an earlier window left in the globals.
void InitUnitState()
{
    Settings = PanelSettings{};
    // The texts stay empty until LoadLanguage fills the table in FormCreate.
    LanguageTexts.fill(QString());
    StartDirectory.clear();
    CommandBuffer.fill(0);
    ReplyBuffer.fill(0);
    AxisPositions.fill(0);
}

// This builds every control and wires its events before FormCreate loads the settings into them.
TForm1::TForm1()
{
    InitUnitState();
    IsMainForm = true;
    setWindowTitle(QStringLiteral("Quorvan M V1.7"));
    buildWindow();
}

TForm1::~TForm1() = default;

void TForm1::buildWindow()
{
    // Manual 1 over dial 1, Manual 2 over dial 2: the same controls for each axis.
    struct ManualGroup {
        QGroupBox **group;
        vcl::TPBNumEdit **target, **park;
        QPushButton **go, **stop, **ccw, **cw, **parkButton;
        const char *ccwHint;
        double parkMax;
    };
    // Axis 1 parks in 0..359 and axis 2 in 0..180; the two groups also differ in the CCW hint
    // text.
    const ManualGroup manual[2] = {
        {&GroupBox3, &PBNumEdit1, &PBNumEdit3, &Button2, &Button5, &Button9, &Button11, &Button8, "CCW/DOWN", 359},
        {&GroupBox5, &PBNumEdit2, &PBNumEdit4, &Button3, &Button7, &Button12, &Button13, &Button14, "CCW/DWN", 180},
    };
    // The group for axis a sits at x = 205·a (0 and 205), the same columns as the two dials below.
    for (int a = 0; a < 2; ++a) {
        const ManualGroup &m = manual[a];
        const QString n = QString::number(a + 1);
        // The new box goes both into the member that m.group points to and into g, which the
        // controls below use as their parent.
        auto *g = *m.group = new QGroupBox(QStringLiteral("Manual ") + n, this);
        g->setGeometry(205 * a, 0, 200, 92);
        *m.target = vcl::NewNumEdit(g, {8, 20, 50, 24}, QStringLiteral("Position ") + n);
        *m.go = vcl::NewButton(g, QStringLiteral("GO ") + n, {62, 20, 62, 26}, QStringLiteral("GO ") + n);
        *m.stop = vcl::NewButton(g, QStringLiteral("STOP ") + n, {128, 20, 66, 26}, QStringLiteral("STOP ") + n);
        *m.ccw = vcl::NewButton(g, QStringLiteral("|<<"), {8, 54, 40, 26}, QString::fromLatin1(m.ccwHint) + u' ' + n);
        *m.cw = vcl::NewButton(g, QStringLiteral(">>|"), {50, 54, 40, 26}, QStringLiteral("CW/UP ") + n);
        *m.park = vcl::NewNumEdit(g, {94, 55, 40, 24}, QStringLiteral("Parking Position ") + n, 0, m.parkMax);
        *m.parkButton = vcl::NewButton(g, QStringLiteral("PARK ") + n, {138, 54, 56, 26}, QStringLiteral("PARK ") + n);
    }

    // The dials, with the position texts over their top-left corners
    Image1 = new vcl::TImage(this);
    // The dials are 200 by 200 at y 96, so the pivot sits at (100, 100) in each picture, where
    // DialGeometry expects it.
    Image1->setGeometry(0, 96, 200, 200);
    Image1->setToolTip(QStringLiteral("Click any position to move"));
    Image2 = new vcl::TImage(this);
    Image2->setGeometry(205, 96, 200, 200);
    Image2->setToolTip(QStringLiteral("Click any position to move"));
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    // The position texts read as the dial's axis and the position ("Azimuth: 123°").
    auto *position1 = new vcl::TValueLabel(QStringLiteral("0"), this);
    auto *position2 = new vcl::TValueLabel(QStringLiteral("0"), this);
    position1->CaptionControl = Image1;
    position2->CaptionControl = Image2;
    Label6 = position1;
    Label7 = position2;
    // Each label sits 4 pixels right and 2 pixels down from its dial's top-left corner, at (0, 96)
    // and (205, 96).
    Label6->move(4, 98);
    Label7->move(209, 98);
    for (QLabel *l : {Label6, Label7}) {
        l->setFont(bold);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, QColor(0, 128, 0));
        l->setPalette(p);
        // adjustSize keeps this minimum width, so a short text such as "0°" still leaves the label
        // 60 pixels wide.
        l->setMinimumWidth(60);
        l->adjustSize();
    }

    // Manual 1+2, under dial 2
    GroupBox4 = new QGroupBox(QStringLiteral("Manual 1+2"), this);
    // Dial 2 ends at y 296, so this box starts 4 pixels below it.
    GroupBox4->setGeometry(205, 300, 200, 60);
    Button4 = vcl::NewButton(GroupBox4, QStringLiteral("GO 1+2"), {6, 24, 54, 26}, QStringLiteral("GO 1+2"));
    Button6 = vcl::NewButton(GroupBox4, QStringLiteral("STOP 1+2"), {64, 24, 66, 26}, QStringLiteral("STOP 1+2"));
    Button10 = vcl::NewButton(GroupBox4, QStringLiteral("PARK 1+2"), {134, 24, 62, 26}, QStringLiteral("PARK 1+2"));

    // Settings
    GroupBox2 = new QGroupBox(QStringLiteral("Configuration (GS232B 9600 Baud)"), this);
    // This box sits under dial 1 and ends at y 428; the trace starts at y 432.
    GroupBox2->setGeometry(0, 300, 200, 128);
    GroupBox2->setFocusPolicy(Qt::StrongFocus);
    {
        // The long title fits the narrow window in a smaller type; the controls keep theirs.
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        GroupBox2->setFont(small);
    }
    QStringList ports;
    // The entries "1" to "32" give item index = port − 1, which FormCreate relies on.
    for (int n = 1; n <= 32; ++n)
        ports << QString::number(n);
    Label1 = vcl::NewLabel(GroupBox2, QStringLiteral("Comport"), 8, 24);
    ComboBox1 = vcl::NewComboBox(GroupBox2, ports, {72, 20, 56, 24}, QStringLiteral("COM1..COM32"), QString());
    Button1 = vcl::NewButton(GroupBox2, QStringLiteral("Exit"), {134, 19, 60, 26});
    Label2 = vcl::NewLabel(GroupBox2, QStringLiteral("Language"), 8, 50);
    ComboBox2 = vcl::NewComboBox(GroupBox2, LanguageCodes(), {72, 46, 90, 24}, QStringLiteral("DE EN FR"),
                                  QStringLiteral("Language"));
    Label3 = vcl::NewLabel(GroupBox2, QStringLiteral("Pollrate"), 8, 76);
    ComboBox3 = vcl::NewComboBox(
        GroupBox2, {QStringLiteral("500"), QStringLiteral("1000"), QStringLiteral("2000"), QStringLiteral("5000")},
        {72, 72, 90, 24}, QStringLiteral("Pollrate 500..5000 ms"), QString());
    Label4 = vcl::NewLabel(GroupBox2, QStringLiteral("Axis"), 8, 102);
    ComboBox4 = vcl::NewComboBox(GroupBox2,
                                  {QStringLiteral("axis1=AZ | axis2=none"), QStringLiteral("axis1=EL | axis2=none"),
                                   QStringLiteral("axis1=AZ | axis2=EL"), QStringLiteral("axis1=AZ | axis2=AZ")},
                                  {40, 98, 154, 24}, QStringLiteral("AZ - EL - AZ/EL - AZ/EL"),
                                  QStringLiteral("Axis configuration"));

    // The children would inherit the group's smaller font, so the window font is set on the direct
    // children again and only the title stays small.
    for (QWidget *child : GroupBox2->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        child->setFont(font());

    // Reply trace, shown in the diagnostic build only
    Memo1 = new TReplyTrace(this);
    // The trace is 405 pixels wide, so it spans both columns, 0 to 405.
    Memo1->setGeometry(0, 432, 405, 120);
    Memo1->setPlainText(QStringLiteral("Memo1"));
    Memo1->setVisible(DebugMode); // also when the start-up stops before its diagnostic look

    ApdComPort1 = new vcl::TApdComPort(this);
    Timer1 = new vcl::TTimer(this);
    // The timer stays off until OpenPort manages to open the port.
    Timer1->setEnabled(false);

    // Events
    ComboBox1->OnChange = [this] { ComboBox1Change(); };
    ComboBox2->OnChange = [this] { ComboBox2Change(); };
    ComboBox3->OnChange = [this] { ComboBox3Change(); };
    ComboBox4->OnChange = [this] { ComboBox4Change(); };
    PBNumEdit3->OnExit = [this] { PBNumEdit3Exit(); };
    PBNumEdit4->OnExit = [this] { PBNumEdit4Exit(); };
    vcl::OnClick(Button1, [this] { Button1Click(); });
    vcl::OnClick(Button2, [this] { Button2Click(); });
    vcl::OnClick(Button3, [this] { Button3Click(); });
    vcl::OnClick(Button4, [this] { Button4Click(); });
    vcl::OnClick(Button5, [this] { Button5Click(); });
    vcl::OnClick(Button6, [this] { Button6Click(); });
    vcl::OnClick(Button7, [this] { Button7Click(); });
    vcl::OnClick(Button8, [this] { Button8Click(); });
    vcl::OnClick(Button9, [this] { Button9Click(); });
    vcl::OnClick(Button10, [this] { Button10Click(); });
    vcl::OnClick(Button11, [this] { Button11Click(); });
    vcl::OnClick(Button12, [this] { Button12Click(); });
    vcl::OnClick(Button13, [this] { Button13Click(); });
    vcl::OnClick(Button14, [this] { Button14Click(); });
    Timer1->OnTimer = [this] { Timer1Timer(); };
    // The port hands over itself and the count of bytes waiting; the handler returns early below
    // the reply minimum.
    ApdComPort1->OnTriggerAvail = [this](vcl::TApdComPort *cp, uint16_t count) {
        ApdComPort1TriggerAvail(cp, count);
    };
    // Moving the pointer over a dial only sets the target edit; the click then sends the go-to for
    // that edit.
    Image1->OnMouseMove = [this](int x, int y) { Image1MouseMove(x, y); };
    Image2->OnMouseMove = [this](int x, int y) { Image2MouseMove(x, y); };
    Image1->OnClick = [this] { Image1Click(); };
    Image2->OnClick = [this] { Image2Click(); };

    // The overlay is created last, so raise places it above every control built before it.
    createOverlay();
    AutoSize();
    vcl::NameControls(this);
}

// Steps run in order: the settings load before the controls take their values, and the timer gets
// its interval before OpenPort can enable it.
void TForm1::FormCreate()
{
    show();
    GroupBox2->setFocus();
    StartDirectory = QDir::currentPath();
    ApdComPort1->setBaud(9600);
    LoadSettings();
    LoadLanguage();
    // COM1 to COM32 map to index 0 to 31; for example port 5 selects index 4. Any other port
    // number clears the selection with -1.
    ComboBox1->setItemIndex(Settings.ComPort >= 1 && Settings.ComPort <= 32 ? Settings.ComPort - 1 : -1);
    if (const int language = LanguageCodeIndex(Settings.LanguageCode); language >= 0)
        ComboBox2->setItemIndex(language); // any other code leaves the list as it is
    // The interval is set as text, not as an item index.
    ComboBox3->setText(vcl::IntToStr(Settings.PollInterval));
    PBNumEdit3->setValue(Settings.ParkPosition1);
    PBNumEdit4->setValue(Settings.ParkPosition2);
    // The index follows the list order, 0 AZ to 3 AZ+AZ; Timer1Timer treats anything above 1 as
    // two axes.
    ComboBox4->setItemIndex(Settings.AxisConfiguration);
    if (DebugMode) {
        setColorRed();
        Memo1->show();
        PositionLog.AssignFile(QStringLiteral("QV_M.log"));
        // Rewrite starts the log empty on each start-up.
        PositionLog.Rewrite();
    } else {
        setColorButtonFace();
        Memo1->hide();
    }
    // The window is sized again because showing or hiding the trace changes the height it needs.
    AutoSize();
    Timer1->setInterval(Settings.PollInterval);
    OpenPort();
}

// If opening throws, the user sees the port and language text 4, the port is closed, and the timer
// stays off, so no poll goes out. Only a successful open starts polling.
void TForm1::OpenPort()
{
    try {
        ApdComPort1->setOpen(true);
    } catch (const std::exception &) {
        vcl::ShowErrorBox(QStringLiteral("Port COM") + vcl::IntToStr(Settings.ComPort) + LanguageTexts[4]);
        ApdComPort1->setOpen(false);
        Timer1->setEnabled(false);
        return;
    }
    Timer1->setEnabled(true);
}
