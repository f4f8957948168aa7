// The panel's window in each delivered language and axis set-up: each caption fits its
// room and no two controls of a group overlap, at the desktop's default font.
#include "PanelFixture.h"

#include "LayoutCheck.h"

#include <QTest>

TEST_F(PanelTest, EveryCaptionFitsInEachLanguageAndAxisSetUp)
{
    for (const char *language : {"EN", "DE", "FR"}) {
        for (const char *axis : {"0", "1", "2", "3"}) {
            IniLines ini;
            ini.language = QString::fromLatin1(language);
            ini.axis = QString::fromLatin1(axis);
            startWith(ini);
            form->show();
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
            ASSERT_EQ(form->ComboBox2->Text(), ini.language);
            const QStringList faults = testsupport::LayoutFaults(form.get());
            EXPECT_TRUE(faults.isEmpty()) << language << ", axis set-up " << axis << ":\n  "
                                          << faults.join("\n  ").toStdString();
            destroyForm();
        }
    }
}
