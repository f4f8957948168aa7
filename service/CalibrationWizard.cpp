// The calibration wizard. Each OK sends its frames at once; the wizard keeps no
// calibration data of its own, and after the last step the main window reads the whole
// configuration again.
#include "CalibrationWizard.h"

#include "CalibrationMath.h"
#include "Frames.h"
#include "AccessibleNames.h"
#include "Button.h"
#include "Label.h"
#include "SysUtils.h"
#include "MainWindow.h"

// Set here only by Button3Click, to the bearing sent as the corrected maximum; it keeps that value
// after the wizard closes.
int CorrectedMaximum = 0;

namespace {
constexpr int kGroupWidth = 520;

// A word-wrapped, top-aligned label across the group, 18 pixels tall for each line of text it is
// meant to hold.
QLabel *stepLabel(QWidget *parent, const QString &text, int y, int lines)
{
    auto *l = new vcl::TLabel(text, parent);
    l->setWordWrap(true);
    l->setGeometry(10, y, kGroupWidth - 20, 18 * lines);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QPushButton *okButton(QWidget *parent)
{
    auto *b = new vcl::TButton(QStringLiteral("OK"), parent);
    b->setGeometry(kGroupWidth - 100, 112, 88, 28);
    return b;
}

vcl::TPBNumEdit *bearingEdit(QWidget *parent)
{
    auto *e = new vcl::TPBNumEdit(parent); // right-aligned, no bounds
    e->setGeometry(10, 114, 100, 24);
    return e;
}
} // namespace

TForm2::TForm2()
{
    setWindowTitle(QStringLiteral("Calibration"));

    Panel1 = new QFrame(this);
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setGeometry(8, 8, kGroupWidth, 40);
    Button1 = new vcl::TButton(QStringLiteral("Exit"), Panel1);
    Button1->setGeometry(6, 6, 88, 28);

    // All three groups share one rectangle, and showStep keeps just one of them visible, so the
    // window reads as a single page that changes.
    const QRect groupPlace(8, 56, kGroupWidth, 150);
    GroupBox1 = new QGroupBox(QStringLiteral("Rotator-Type"), this);
    GroupBox1->setGeometry(groupPlace);
    Label6 = stepLabel(GroupBox1,
                       QStringLiteral("Step1: Select if your rotator is Azimuth or Elevation and confirm with OK"),
                       24, 3);
    Label1 = stepLabel(GroupBox1, QStringLiteral("Is your rotator Azimuth or Elevation ?"), 84, 1);
    ComboBox1 = new vcl::TComboBox(GroupBox1);
    ComboBox1->setItems({QStringLiteral("Azimuth"), QStringLiteral("Elevation")});
    ComboBox1->setGeometry(10, 114, 160, 24);
    Button4 = okButton(GroupBox1);

    GroupBox2 = new QGroupBox(QStringLiteral("Maximum-Values"), this);
    GroupBox2->setGeometry(groupPlace);
    Label2 = stepLabel(
        GroupBox2, QStringLiteral("Step2: Move your rotator manually clockwise until it reaches its end-position"),
        24, 3);
    Label3 = stepLabel(GroupBox2, QStringLiteral("Enter the position of the antenna and confirm with OK"), 84, 1);
    PBNumEdit1 = bearingEdit(GroupBox2);
    Button2 = okButton(GroupBox2);

    GroupBox3 = new QGroupBox(QStringLiteral("Minimum-Values"), this);
    GroupBox3->setGeometry(groupPlace);
    Label4 = stepLabel(
        GroupBox3,
        QStringLiteral("Step3: Move your rotator manually counterclockwise until it reches its end-position"), 24,
        3);
    Label5 = stepLabel(GroupBox3, QStringLiteral("Enter the position of the antenna and confirm with OK"), 84, 1);
    PBNumEdit2 = bearingEdit(GroupBox3);
    Button3 = okButton(GroupBox3);

    // The wizard starts on the rotator-type group; FormActivate returns to that group again each
    // time the window is activated.
    GroupBox2->hide();
    GroupBox3->hide();
    AutoSize();
    vcl::NameControls(this);

    vcl::OnClick(Button1, [this] { Button1Click(); });
    vcl::OnClick(Button2, [this] { Button2Click(); });
    vcl::OnClick(Button3, [this] { Button3Click(); });
    vcl::OnClick(Button4, [this] { Button4Click(); });
}

// The step comes from which group is visible and is not stored: with the first two groups hidden,
// the result is MinimumValuesStep.
TForm2::WizardStep TForm2::Step() const
{
    if (isHidden())
        return WizardStep::Closed;
    if (!GroupBox1->isHidden())
        return WizardStep::RotatorTypeStep;
    if (!GroupBox2->isHidden())
        return WizardStep::MaximumValuesStep;
    return WizardStep::MinimumValuesStep;
}

void TForm2::showStep(QGroupBox *group)
{
    for (QGroupBox *g : {GroupBox1, GroupBox2, GroupBox3})
        g->setVisible(g == group);
}

void TForm2::backToMainWindow()
{
    hide();
    Form1->show();
}

void TForm2::FormCreate() {}

// Each activation starts a fresh run: the position from Settings, the first step, Azimuth
// selected, both bearings at 0 and the texts in the current language.
void TForm2::FormActivate()
{
    setLeft(Settings.WindowLeft);
    setTop(Settings.WindowTop);
    showStep(GroupBox1);
    ComboBox1->setItemIndex(0);
    PBNumEdit1->setValue(0);
    PBNumEdit2->setValue(0);
    setCaption(LanguageTexts[10]);
    Button1->setText(LanguageTexts[4]);
    GroupBox1->setTitle(LanguageTexts[21]);
    GroupBox2->setTitle(LanguageTexts[48]);
    GroupBox3->setTitle(LanguageTexts[49]);
    Label6->setText(LanguageTexts[25]);
    Label1->setText(LanguageTexts[26]);
    // Both entry labels share one text; Label2 and Label4 get their texts only in Button4Click,
    // once the rotator type is known.
    Label5->setText(LanguageTexts[30]);
    Label3->setText(LanguageTexts[30]);
    vcl::NameControls(this);
    ComboBox1->setFocus(Qt::TabFocusReason); // the step's field, ready for the keyboard
}

void TForm2::Button4Click()
{
    const int type = ComboBox1->ItemIndex();
    if (type < 0)
        return; // a typed text selects nothing
    const bool azimuth = type == 0;
    // Item 0 is Azimuth and item 1 Elevation; the index goes to the controller as it is, at the
    // axis's antenna-type parameter (0 or 7).
    Label2->setText(LanguageTexts[azimuth ? 27 : 29]);
    Label4->setText(LanguageTexts[azimuth ? 31 : 32]);
    Form1->Timer1->setEnabled(true);
    Form1->SendFrame(frames::CalibrationSet(AntennaTypeIndex(Axis), type));
    showStep(GroupBox2);
    PBNumEdit1->setFocus(Qt::TabFocusReason); // selected: the bearing typed replaces it
}

void TForm2::Button2Click()
{
    Form1->Timer1->setEnabled(true);
    // The clockwise end is captured first, and then the bearing typed for it is stored as the
    // bearing at maximum; for axis 2 these use selector 4 and index 12.
    Form1->SendFrame(frames::CaptureRequest(ClockwiseEndSelector(Axis), 0, 0));
    Form1->Timer1->setEnabled(true);
    Form1->SendFrame(frames::CalibrationSet(BearingMaxIndex(Axis), PBNumEdit1->AsInteger()));
    showStep(GroupBox3);
    PBNumEdit2->setFocus(Qt::TabFocusReason);
}

void TForm2::Button3Click()
{
    // Plain waits: the controller stores each value before the next frame comes.
    Form1->SendFrame(frames::CaptureRequest(CounterClockwiseEndSelector(Axis), 0, 0));
    vcl::Sleep(500);
    Form1->SendFrame(frames::CalibrationSet(BearingMinIndex(Axis), PBNumEdit2->AsInteger()));
    vcl::Sleep(500);
    // Each new calibration clears the axis's extended-calibration point count to 0.
    Form1->SendFrame(frames::CalibrationSet(EcCountIndex(Axis), 0));
    vcl::Sleep(500);
    // Only an azimuth rotator gets the corrected maximum; for Elevation, the bearing at maximum
    // stays as Button2Click sent it.
    if (ComboBox1->ItemIndex() == 0) {
        // PBNumEdit2 holds the minimum and PBNumEdit1 the maximum; min 350 and max 10 send 730,
        // while min 0 and max 270 send nothing more because that range is wider than 180.
        if (const auto v = CorrectedBearingMax(PBNumEdit2->AsInteger(), PBNumEdit1->AsInteger())) {
            CorrectedMaximum = *v;
            Form1->SendFrame(frames::CalibrationSet(BearingMaxIndex(Axis), CorrectedMaximum));
            vcl::Sleep(500);
        }
    }
    // The wizard hides and the main window reappears before it reads the whole configuration back,
    // including the values just sent.
    backToMainWindow();
    Form1->ReadConfiguration();
}

void TForm2::Button1Click() { backToMainWindow(); }

// Closing the window acts like Exit: frames sent by earlier steps stay, and the configuration is
// not read again.
void TForm2::FormClose() { backToMainWindow(); }
