#include <QCoreApplication>

#include <gtest/gtest.h>

// A core application for QProcess (running the picture generator).
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
