#pragma once
// A panel started in a temporary start directory against the simulated controller on COM1.
#include "IxoSimulator.h"
#include "PersonActions.h"
#include "TestSupport.h"
#include "ControlPanelWindow.h"
#include "Dialogs.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

// Input as a person gives it, on the panel shown and active (PersonActions.h).
using testsupport::Click;
using testsupport::Leave;
using testsupport::PickItem;
using testsupport::Press;
using testsupport::ShowActive;
using testsupport::TabTo;
using testsupport::TypeOver;

// The nine settings lines, with a quick poll by default.
struct IniLines {
    QString port = QStringLiteral("1"), language = QStringLiteral("EN"), poll = QStringLiteral("100"),
            reserved = QStringLiteral("10"), park1 = QStringLiteral("0"), park2 = QStringLiteral("0"),
            axis = QStringLiteral("2"), left = QStringLiteral("50"), top = QStringLiteral("50");
    QStringList lines() const { return {port, language, poll, reserved, park1, park2, axis, left, top}; }
};

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies the delivered files, writes the settings (unless nullptr) and starts the panel.
    void start(const IniLines *ini);
    void startWith(const IniLines &ini) { start(&ini); }
    void destroyForm();

    // GS232B commands the controller received, without the polls.
    std::vector<std::string> commands() const;
    std::vector<std::string> polls() const;
    QStringList iniFile() const { return testsupport::ReadLines(dir->file(QStringLiteral("QV_M.ini"))); }
    QStringList boxes() const;

    std::unique_ptr<testsupport::StartDir> dir;
    std::unique_ptr<testsupport::ComPortDir> ports;
    std::unique_ptr<sim::IxoSimulator> sim;
    std::unique_ptr<TForm1> form;
};
