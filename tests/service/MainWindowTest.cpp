// Start-up, settings, language texts, lists, log, help and closing of the main window.
#include "ServiceFixture.h"

TEST_F(ServiceTest, StartsWithItsCaption)
{
    start();
    EXPECT_EQ(Form1->windowTitle(), "Bravik IXO-M V3.3");
    EXPECT_NE(Form1->Loader, nullptr);
}
