// Every window of the service program in each delivered language: each caption fits its
// room and no two controls of a group overlap, at the desktop's default font.
#include "ServiceFixture.h"

#include "CalibrationWizard.h"
#include "ExtendedCalibration.h"
#include "LayoutCheck.h"

#include <QLineEdit>
#include <QTest>

namespace {

using testsupport::WaitUntil;

class CaptionLayoutTest : public ServiceTest, public ::testing::WithParamInterface<const char *> {
protected:
    void startIn(const QString &language)
    {
        start({QStringLiteral("1"), language, QStringLiteral("50"), QStringLiteral("50")});
        Form1->show();
        Form1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
        ASSERT_TRUE(WaitUntil([] { return Form1->ApdComPort1->Open(); }));
    }

    static void click(QWidget *button) { QTest::mouseClick(button, Qt::LeftButton); }

    static void expectFits(const QWidget *window, const QString &where)
    {
        const QStringList faults = testsupport::LayoutFaults(window);
        EXPECT_TRUE(faults.isEmpty()) << where.toStdString() << ":\n  " << faults.join("\n  ").toStdString();
    }

    // The wizard from its first step to its last, for one kind of rotator.
    void walkWizard(int rotatorType, const QString &language)
    {
        click(Form1->Button8);
        ASSERT_TRUE(WaitUntil([] { return Form2->isActiveWindow(); }));
        const QString kind = rotatorType == 0 ? QStringLiteral("azimuth") : QStringLiteral("elevation");
        expectFits(Form2, language + " wizard, step 1");
        Form2->ComboBox1->setItemIndex(rotatorType);
        click(Form2->Button4);
        ASSERT_EQ(Form2->Step(), TForm2::WizardStep::MaximumValuesStep);
        expectFits(Form2, language + " wizard, step 2, " + kind);
        click(Form2->Button2);
        ASSERT_EQ(Form2->Step(), TForm2::WizardStep::MinimumValuesStep);
        expectFits(Form2, language + " wizard, step 3, " + kind);
        click(Form2->Button1); // Exit
        ASSERT_TRUE(WaitUntil([] { return Form1->isActiveWindow(); }));
    }
};

TEST_P(CaptionLayoutTest, EveryCaptionFitsAndNoControlsOverlap)
{
    const QString language = QString::fromLatin1(GetParam());
    startIn(language);
    ASSERT_EQ(Form1->ComboBox2->Text(), language);
    expectFits(Form1, language + " main window");
    // Values as long as the controller gives them, read from the simulated controller.
    ASSERT_TRUE(WaitSettled());
    expectFits(Form1, language + " main window after the read");

    walkWizard(0, language);
    walkWizard(1, language);

    // The extended calibration, at its first point and at the next, for an axis that a
    // read has shown usable (the simulated sensor ends at 1023, which is refused).
    Form1->Label6->setText("0");
    Form1->Label11->setText("1000");
    Form1->Label13->setText("0");
    Form1->Label14->setText("360");
    click(Form1->Button12);
    ASSERT_TRUE(WaitUntil([] { return Form4->isActiveWindow(); })) << boxes().join('|').toStdString();
    expectFits(Form4, language + " extended calibration, point 1");
    click(Form4->Button2);
    ASSERT_TRUE(WaitUntil([] { return EcIndex == 2; }));
    expectFits(Form4, language + " extended calibration, point 2");
    click(Form4->Button1);
}

INSTANTIATE_TEST_SUITE_P(Languages, CaptionLayoutTest, ::testing::Values("EN", "DE", "FR"));

// A value keeps its design place while its caption fits, and moves after a longer one;
// a change back to a shorter language puts it back.
TEST_F(CaptionLayoutTest, ValuesMoveAfterLongCaptionsAndBackAtTheLanguageChange)
{
    startIn(QStringLiteral("FR"));
    const auto rightOf = [](const QWidget *w) { return w->x() + w->width(); };
    // "Débit en bauds :" is longer than the design planned for, in Info and in Configuration.
    EXPECT_GT(Form1->Label4->x(), 410);
    EXPECT_GE(Form1->Label4->x(), rightOf(Form1->Label3) + 4);
    EXPECT_GE(Form1->ComboBox6->x(), rightOf(Form1->Label52) + 4);
    EXPECT_LE(rightOf(Form1->ComboBox6), Form1->GroupBox5->width());
    // "Type d'antenne :" fits before its value: the value stays.
    EXPECT_EQ(Form1->Label6->x(), 150);

    // Up in the language list, as a person picks English from French.
    QTest::mouseClick(Form1->ComboBox2->lineEdit(), Qt::LeftButton);
    ASSERT_TRUE(Form1->ComboBox2->hasFocus());
    QTest::keyClick(Form1->ComboBox2, Qt::Key_Up);
    QTest::keyClick(Form1->ComboBox2, Qt::Key_Up);
    ASSERT_EQ(Form1->ComboBox2->Text(), "EN");
    ASSERT_EQ(Form1->Label3->text(), "Baud rate:");
    EXPECT_EQ(Form1->Label4->x(), 410);
    EXPECT_EQ(Form1->ComboBox1->x(), 50);
    EXPECT_EQ(Form1->ComboBox2->x(), 200);
    EXPECT_EQ(Form1->ComboBox3->x(), 346);
    EXPECT_EQ(Form1->ComboBox6->x(), 526);
    expectFits(Form1, "EN after FR");
}

} // namespace
