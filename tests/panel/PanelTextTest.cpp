// Text from outside the panel (the language file, the settings file, a pasted entry) is
// shown as it stands and quoted shortly: nothing in it is read as markup, and a huge
// entry gives a short box at once.
#include "PanelFixture.h"

#include "SysUtils.h"
#include "Widgets.h"

#include <QToolTip>
#include <QtTest>

namespace {

const QString kEllipsis = QString(QChar(0x2026));

class PanelTextTest : public PanelTest {
protected:
    void showWindow()
    {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    // Runs the start-up from the message loop and waits, with a generous deadline, until
    // it has come back: a box that lays out a huge text would hold it up for minutes.
    bool startSoon(const IniLines &ini)
    {
        return testsupport::RunFromLoop([&] { startWith(ini); }, 60000);
    }
};

TEST_F(PanelTextTest, LanguageTextsWithMarkupShowLiterally)
{
    dir->write("QV_M_language.csv",
               testsupport::CrLf({"EN;01;<b>Language</b>", "EN;02;<i>Exit</i>", "EN;05;<u>Hand</u>",
                                  "EN;07;<img src=\"/dev/zero\">"}));
    startWith(IniLines());
    EXPECT_EQ(form->Label2->text().toStdString(), "<b>Language</b>");
    EXPECT_EQ(form->Label2->textFormat(), Qt::PlainText);
    EXPECT_GE(form->Label2->width(), form->Label2->fontMetrics().horizontalAdvance("<b>Language</b>"));
    EXPECT_EQ(form->Button1->text().toStdString(), "<i>Exit</i>");
    EXPECT_EQ(form->GroupBox3->title().toStdString(), "<u>Hand</u> 1");
    for (const QLabel *label : form->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();

    // The park hint, as the pointer resting on the edit shows it.
    showWindow();
    QTest::mouseMove(form->PBNumEdit3, QPoint(5, 5));
    QTest::mouseMove(form->PBNumEdit3, QPoint(10, 8));
    ASSERT_TRUE(testsupport::WaitUntil([] { return testsupport::ShownToolTip() != nullptr; }, 5000));
    EXPECT_EQ(testsupport::ToolTipReading(testsupport::ShownToolTip()).toStdString(), "<img src=\"/dev/zero\"> 1");
    QToolTip::hideText();
}

TEST_F(PanelTextTest, AHugeSettingsLineGivesAShortBoxAtOnce)
{
    // A line longer than a settings line can be, in a file of a settings file's size.
    IniLines ini;
    ini.poll = QString(1000, u'7');
    ASSERT_TRUE(startSoon(ini));
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().front().toStdString(),
              ("'" + ini.poll.left(vcl::QuoteLimit) + kEllipsis + "' is not a valid integer value.").toStdString());
    EXPECT_TRUE(form->isVisible()) << "the panel goes on";
}

TEST_F(PanelTextTest, ASettingsFileOfAMegabyteIsRefusedUnread)
{
    IniLines ini;
    ini.poll = QString(1 << 20, u'7'); // 1 MB of digits: larger than a settings file can be
    ASSERT_TRUE(startSoon(ini));
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().front().toStdString(), "File \"QV_M.ini\": larger than 4096 bytes.");
    EXPECT_TRUE(form->isVisible()) << "the panel goes on";
}

TEST_F(PanelTextTest, ANulInASettingsEntryKeepsTheWholeMessage)
{
    IniLines ini;
    ini.poll = QStringLiteral("1") + QChar(0) + "000ms";
    ASSERT_TRUE(startSoon(ini));
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().front(), QStringLiteral("'1") + QChar(0) + "000ms' is not a valid integer value.");
}

TEST_F(PanelTextTest, APastedEntryRefusedByThePortListIsQuotedShortly)
{
    startWith(IniLines());
    showWindow();
    vcl::testing::Boxes().clear();
    const QString pasted = QString(300, u'<');
    testsupport::PasteInto(form->ComboBox1, pasted);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !boxes().isEmpty(); }));
    EXPECT_EQ(boxes().front().toStdString(),
              (LanguageTexts[8] + " \"" + pasted.left(vcl::QuoteLimit) + kEllipsis + "\" !").toStdString());
}

} // namespace
