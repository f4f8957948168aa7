// The log memo's lines, its "X" and "S" buttons, and "Help".
#include "MainWindow.h"

#include "Exceptions.h"
#include "OutputFile.h"
#include "SysUtils.h"

#include <QDir>
#include <QFile>

namespace {
const QString kLogFile = QStringLiteral("IXO-M.log");
} // namespace

void TForm1::AppendLogLine(const QString &text)
{
    // The line is 8-bit text: what the code page cannot hold becomes "?".
    Memo1->appendAnsiLine(vcl::ToAnsi(vcl::NowStamp() + u' ' + text));
}

void TForm1::Button14Click() { Memo1->clear(); }

void TForm1::Button15Click()
{
    // The lines are held in the code page already: they go out byte for byte. A memo
    // whose only line is empty holds no text.
    QByteArray bytes;
    const int lines = Memo1->lineCount();
    if (lines > 1 || (lines == 1 && !Memo1->lineBytes(0).isEmpty()))
        for (int i = 0; i < lines; ++i)
            bytes += Memo1->lineBytes(i) + "\r\n";
    // The earlier log is replaced only by a complete one; a failure leaves it and says so.
    const QString path = QDir::current().absoluteFilePath(kLogFile);
    std::string reason;
    outputfile::Writer::Stage failedAt = outputfile::Writer::Stage::None;
    if (!outputfile::WriteWhole(QFile::encodeName(path).toStdString(), bytes.toStdString(), reason, &failedAt))
        throw vcl::Exception((failedAt == outputfile::Writer::Stage::Create ? QStringLiteral("Cannot create file \"%1\". %2")
                                                                            : QStringLiteral("Cannot write file \"%1\". %2"))
                                 .arg(path, QString::fromLocal8Bit(reason.c_str())));
}

void TForm1::Button4Click()
{
    if (Settings.LanguageCode == QLatin1String("EN"))
        vcl::ShellOpen(QStringLiteral("EN_help/EN_IXO-M_Bravik.html"));
    else if (Settings.LanguageCode == QLatin1String("DE"))
        vcl::ShellOpen(QStringLiteral("DE_help/DE_IXO-M_Bravik.html"));
    else if (Settings.LanguageCode == QLatin1String("FR"))
        vcl::ShowInformationBox(QStringLiteral("SORRY, helpfiles are only available in English and German"));
}
