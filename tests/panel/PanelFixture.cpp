/*
 * Each test gets its own start directory, COM port directory and a simulated controller at 9600
 * baud linked as COM1, with the language table and both dial pictures copied in before any panel
 * starts. The form is created only in start, which writes the settings file first when given any.
 * commands and polls split the same received log, GS232B entries only, by whether the text is "C"
 * or "C2", so each GS232B entry lands in exactly one of the two.
 */
#include "PanelFixture.h"

#include "Application.h"
#include "Dialogs.h"

void PanelTest::SetUp()
{
    vcl::testing::Boxes().clear();
    vcl::testing::SetAutoClose(20);
    vcl::Application::ResetTerminated();
    dir = std::make_unique<testsupport::StartDir>();
    ports = std::make_unique<testsupport::ComPortDir>();
    sim = std::make_unique<sim::IxoSimulator>(9600);
    sim->setSpeed(600, 600);
    sim->start();
    sim->linkAs(ports->stdPath(), 1);
    for (const char *name : {"QV_M_language.csv", "Windrose_AZ.jpg", "Windrose_EL.jpg"})
        dir->copyData(QString::fromLatin1(name));
}

// The form is destroyed first, before the simulator and directories it was started against are
// released.
void PanelTest::TearDown()
{
    destroyForm();
    sim.reset();
    ports.reset();
    dir.reset();
}

void PanelTest::start(const IniLines *ini)
{
    if (ini)
        dir->write(QStringLiteral("QV_M.ini"), testsupport::CrLf(ini->lines()));
    form = std::make_unique<TForm1>();
    form->Create();
}

void PanelTest::destroyForm()
{
    if (form) {
        form->Destroy();
        form.reset();
    }
}

std::vector<std::string> PanelTest::commands() const
{
    std::vector<std::string> out;
    for (const auto &e : sim->received()) {
        const std::string text(e.bytes.begin(), e.bytes.end());
        if (e.kind == sim::LogEntry::Kind::Gs232b && text != "C" && text != "C2")
            out.push_back(text);
    }
    return out;
}

std::vector<std::string> PanelTest::polls() const
{
    std::vector<std::string> out;
    for (const auto &e : sim->received()) {
        const std::string text(e.bytes.begin(), e.bytes.end());
        if (e.kind == sim::LogEntry::Kind::Gs232b && (text == "C" || text == "C2"))
            out.push_back(text);
    }
    return out;
}

QStringList PanelTest::boxes() const { return vcl::testing::BoxTexts(); }
