// The extended-calibration window: shows the target bearings of EcPointList one at a
// time; each OK makes the controller capture the point, and after the last one the
// axis's tables are read back.
#include "ExtendedCalibration.h"

#include "CalibrationMath.h"
#include "Frames.h"
#include "AccessibleNames.h"
#include "Button.h"
#include "Label.h"
#include "SysUtils.h"
#include "MainWindow.h"

namespace {
constexpr int kWidth = 460;
const QChar kDegree(0x00B0);

QString degrees(int bearing) { return vcl::IntToStr(bearing) + kDegree; }
} // namespace

TForm4::TForm4()
{
    setWindowTitle(QStringLiteral("Form4"));

    Panel1 = new QFrame(this);
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setGeometry(8, 8, kWidth, 40);
    Button1 = new vcl::TButton(QStringLiteral("Exit"), Panel1);
    Button1->setGeometry(6, 6, 88, 28);

    GroupBox1 = new QGroupBox(QStringLiteral("GroupBox1"), this);
    GroupBox1->setGeometry(8, 56, kWidth, 170);
    Label1 = new vcl::TLabel(QStringLiteral("Label1"), GroupBox1);
    Label1->setWordWrap(true);
    Label1->setGeometry(10, 24, kWidth - 20, 36);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2 = new vcl::TLabel(QStringLiteral("Label2"), GroupBox1);
    QFont big = Label2->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() > 0 ? big.pointSizeF() * 2 : 18);
    Label2->setFont(big);
    Label2->setGeometry(10, 64, kWidth - 20, 44);
    Label3 = new vcl::TLabel(QStringLiteral("Label3"), GroupBox1);
    Label3->setWordWrap(true);
    Label3->setGeometry(10, 112, kWidth - 120, 44);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Button2 = new vcl::TButton(QStringLiteral("OK"), GroupBox1);
    Button2->setGeometry(kWidth - 100, 128, 88, 28);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setTabChangesFocus(true); // Tab goes on to the next control
    Memo1->setGeometry(8, 234, kWidth, 160);
    Memo1->setVisible(DebugMode);
    AutoSize();
    vcl::NameControls(this);

    vcl::OnClick(Button1, [this] { Button1Click(); });
    vcl::OnClick(Button2, [this] { Button2Click(); });
}

QLabel *TForm4::antennaTypeLabel() const { return Axis == 2 ? Form1->Label21 : Form1->Label6; }

void TForm4::showPointTitle()
{
    GroupBox1->setTitle(LanguageTexts[33] + vcl::IntToStr(Index) + LanguageTexts[35] + vcl::IntToStr(Count));
}

void TForm4::backToMainWindow()
{
    hide();
    Form1->show();
}

void TForm4::FormCreate() {}

void TForm4::FormActivate()
{
    Memo1->setVisible(DebugMode);
    AutoSize();
    setCaption(LanguageTexts[16]);
    Index = 1;
    showPointTitle();
    setLeft(Settings.WindowLeft);
    setTop(Settings.WindowTop);
    Memo1->appendPlainText(QStringLiteral("Axis ") + vcl::IntToStr(Axis));
    const QString type = antennaTypeLabel()->text();
    if (type == QLatin1String("0"))
        Label1->setText(LanguageTexts[36]);
    else if (type == QLatin1String("1"))
        Label1->setText(LanguageTexts[37]);
    Label2->setText(degrees(EcPointList[1])); // the first point unfolded
    Label3->setText(LanguageTexts[41]);
    EcIndex = Index;
    Button2->setFocus(Qt::TabFocusReason); // the point's OK: Return captures it
}

void TForm4::Button2Click()
{
    const int bearing = EcPointList[size_t(Index)];
    Form1->SendFrame(frames::CaptureRequest(ExtendedPointSelector(Axis), Index, bearing));
    Memo1->appendPlainText(vcl::IntToStr(Index) + u' ' + vcl::IntToStr(bearing));
    ++Index;
    if (Index > Count || Index > EcMaxPoints) {
        // All points captured: the reply to this request drives the read sequence through
        // the tables of this axis and those after them. The capture's reply may come
        // together with it; the intake takes both in order.
        Index = 1;
        EcIndex = Index;
        Form1->SendFrame(frames::CalibrationReadEntry(EcAdcTableOf(Axis), 1));
        backToMainWindow();
        return;
    }
    EcIndex = Index;
    showPointTitle();
    const QString type = antennaTypeLabel()->text();
    const int step = EcPointList[size_t(Index)] - EcPointList[size_t(Index - 1)];
    QString instruction = LanguageTexts[42] + vcl::IntToStr(step);
    if (type == QLatin1String("0"))
        instruction += LanguageTexts[43];
    else if (type == QLatin1String("1"))
        instruction += LanguageTexts[47];
    Label1->setText(instruction);
    Label2->setText(degrees(FoldForWindow(EcPointList[size_t(Index)])));
    Button2->setFocus(Qt::TabFocusReason);
}

void TForm4::Button1Click() { backToMainWindow(); }

void TForm4::FormClose() { backToMainWindow(); }
