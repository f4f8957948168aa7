// Configuration files "*.ixo": Save writes what the window shows, Load reads it back,
// switches the controller and the port to the file's rate and starts the write sequence
// with parameter 2. The line layout is in ConfigFile.h.
#include "MainWindow.h"

#include "ConfigFile.h"
#include "ConfigRecord.h"
#include "OutputFile.h"
#include "SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString kFilter = QStringLiteral("IXO files|*.ixo");
const QString kExtension = QStringLiteral("ixo");

// The count label of an axis: calibration value 6 (axis 1) or 13 (axis 2).
QLabel *countLabelOf(TForm1 &f, int axis) { return ConfigRecord::CalibrationLabel(f, axis == 1 ? 6 : 13); }

void prepare(vcl::TFileDialog &dialog)
{
    dialog.Filter = kFilter;
    dialog.DefaultExt = kExtension;
    dialog.InitialDir = StartDirectory;
}
} // namespace

void TForm1::Button5Click()
{
    QDir::setCurrent(StartDirectory);
    prepare(SaveDialog2);
    SaveDialog2.OverwritePrompt = true;
    // FileName keeps the previous Save's choice, which the dialog proposes.
    if (!SaveDialog2.Execute(this))
        return;
    ConfigFileName = QFileInfo(SaveDialog2.FileName).fileName();
    if (ConfigFileName.isEmpty())
        return;
    TextFileVar.CloseFile();

    // The whole file is put together first: a point count that is not a number ends the
    // save with its conversion message before the chosen file is touched.
    const QStringList lines = configfile::ComposeFile({
        [this](int k) { return ConfigRecord::ParameterValue(*this, k); },
        [this](int i) { return ConfigRecord::CalibrationLabel(*this, i)->text(); },
        [this](int axis) { return vcl::StrToInt(countLabelOf(*this, axis)->text()); },
        [](int t, int p) { return CalibrationTable(t)[p]; },
    });

    // Written beside the chosen file and put in its place only when complete: a save that
    // fails leaves the earlier file as it was, and says so.
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += vcl::ToAnsi(line) + "\r\n";
    std::string reason;
    if (!outputfile::WriteWhole(QFile::encodeName(SaveDialog2.FileName).toStdString(), bytes.toStdString(), reason))
        vcl::ShowErrorBox(QStringLiteral("File: ") + ConfigFileName + QStringLiteral(" could not be written (")
                          + QString::fromLocal8Bit(reason.c_str()) + QStringLiteral(") !"));
}

void TForm1::Button6Click()
{
    prepare(OpenDialog3);
    OpenDialog3.OverwritePrompt = false;
    OpenDialog3.FileMustExist = false; // a missing file gets the program's own box below
    OpenDialog3.FileName.clear();
    const bool chosen = OpenDialog3.Execute(this);
    ConfigFileName = QFileInfo(OpenDialog3.FileName).fileName();
    if (!chosen)
        return;
    if (!QFileInfo(OpenDialog3.FileName).isFile()) {
        vcl::ShowErrorBox(QStringLiteral("File: ") + ConfigFileName + u' ' + LanguageTexts[34]);
        return;
    }

    const configfile::LoadTarget target = {
        [this](int k, int v) {
            if (vcl::TComboBox *list = ConfigRecord::ParameterList(*this, k)) {
                list->setItemIndex(v); // raises no change
                if (k == 1) {
                    // The baud switch, on every load and before the rest is read.
                    ChangeBaud(vcl::StrToInt(ComboBox6->Text()));
                    vcl::Sleep(1000);
                    DropBaudChangeAck(); // what came back is no answer to the writes
                }
            } else if (vcl::TPBNumEdit *field = ConfigRecord::ParameterEdit(*this, k)) {
                field->setValue(v); // no bounds check, no event
            }
        },
        [this](int i, const QString &text) {
            QLabel *label = ConfigRecord::CalibrationLabel(*this, i);
            label->setText(text);
            label->adjustSize();
        },
        [](int t, int p, int v) { CalibrationTable(t)[p] = v; },
    };

    // The dialog has left the current directory at the file's folder. The file is read
    // whole first, within its limits: a file or a line that no configuration file has is
    // refused there, and so is a value that its place in the record cannot carry, before
    // anything is shown or sent.
    TextFileVar.CloseFile();
    TextFileVar.AssignFile(ConfigFileName, configfile::Limits);
    TextFileVar.Reset();
    QStringList lines;
    while (!TextFileVar.Eof())
        lines << TextFileVar.ReadLn();
    TextFileVar.CloseFile();
    if (const std::optional<QString> refused = configfile::FirstRefusedLine(lines)) {
        vcl::ShowErrorBox(InvalidEntryText(*refused));
        return;
    }

    // A line that is not a whole number ends the load where it stands; what was read stays.
    qsizetype next = 0;
    configfile::ReadFile([&] { return next < lines.size() ? lines[next++] : QString(); }, target);

    StartWriteSequence();
}
