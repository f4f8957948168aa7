/*
 * Pascal-style text files over a whole-file read and an outputfile::Writer. Reset loads the file
 * into memory and ReadLn walks it with m_pos, decoding each line from the 8-bit code page;
 * Rewrite, WriteLn and CloseFile encode lines into the Writer and commit it. Failures go through
 * fail, which throws in a checked file and otherwise keeps the first code and message for
 * IOResult; refuse throws in both kinds.
 */
#include "TextFile.h"

#include "Exceptions.h"
#include "InputFile.h"
#include "SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace vcl {

namespace {
QString ioMessage(int code)
{
    switch (code) {
    case 2: return QStringLiteral("File not found");
    case 3: return QStringLiteral("Path not found");
    case 5: return QStringLiteral("File access denied");
    case 102: return QStringLiteral("File not assigned");
    case 103: return QStringLiteral("File not open");
    case 104: return QStringLiteral("File not open for input");
    case 105: return QStringLiteral("File not open for output");
    default: return QStringLiteral("I/O error %1").arg(code);
    }
}

// Only a missing file gives 2, "File not found"; every other read refusal counts as access denied.
int errorCode(inputfile::Refusal refusal)
{
    switch (refusal) {
    case inputfile::Refusal::Missing: return 2;
    default: return 5;
    }
}

// The refusals that hold in checked and unchecked files alike.
[[noreturn]] void refuse(const QString &name, const QString &reason, int code)
{
    throw EInOutError(QStringLiteral("File \"%1\": %2").arg(ShortQuote(QFileInfo(name).fileName()), reason), code);
}
} // namespace

TextFile::~TextFile() = default; // a file written but not closed is not put in place

void TextFile::fail(int code, const QString &message)
{
    const QString text = message.isEmpty() ? ioMessage(code) : message;
    if (m_checked)
        throw EInOutError(text, code);
    if (m_lastError == 0) {
        m_lastError = code;
        m_lastMessage = text;
    }
}

void TextFile::failWrite()
{
    const int error = m_writer.Error();
    // The Writer's errno maps to 3 for a missing folder, 5 for a refused one, and 101 for anything
    // else, such as a full disk.
    const int code = error == ENOENT || error == ENOTDIR ? 3
                     : error == EACCES || error == EPERM || error == EROFS || error == EINVAL ? 5
                                                                                             : 101;
    // Discard leaves the Writer's error in place, so Reason below still gives the first failure.
    m_writer.Discard();
    m_mode = Mode::Closed;
    fail(code, QStringLiteral("File \"%1\" could not be written: %2")
                   .arg(ShortQuote(QFileInfo(m_name).fileName()), QString::fromLocal8Bit(m_writer.Reason().c_str())));
}

int TextFile::IOResult()
{
    const int code = m_lastError;
    m_lastError = 0;
    m_lastMessage.clear();
    return code;
}

void TextFile::AssignFile(const QString &fileName, TextLimits limits)
{
    m_name = fileName;
    m_limits = limits;
}

void TextFile::Reset()
{
    if (m_name.isEmpty())
        return fail(102);
    // Closing first commits a file still being written; if the read then fails in an unchecked
    // file, the mode stays Closed.
    CloseFile();
    const auto maxSize = static_cast<std::uint64_t>(m_limits.maxSize);
    inputfile::Contents in = inputfile::Read(QFile::encodeName(m_name).toStdString(), maxSize);
    switch (in.refusal) {
    case inputfile::Refusal::None: break;
    case inputfile::Refusal::NotRegular:
    case inputfile::Refusal::TooLarge:
        // refuse does not return, so these cases never fall into default.
        refuse(m_name, QString::fromStdString(inputfile::Reason(in.refusal, maxSize)), 5);
    default: return fail(errorCode(in.refusal));
    }
    m_content = QByteArray::fromStdString(in.bytes);
    in.bytes = {};
    // Bytes from the first Ctrl-Z on are dropped, as if the file ended there.
    const qsizetype eofMark = m_content.indexOf('\x1A');
    if (eofMark >= 0)
        m_content.truncate(eofMark);
    m_pos = 0;
    m_mode = Mode::Reading;
}

void TextFile::Rewrite()
{
    if (m_name.isEmpty())
        return fail(102);
    CloseFile();
    if (!m_writer.Begin(QFile::encodeName(m_name).toStdString()))
        return failWrite();
    m_mode = Mode::Writing;
}

QString TextFile::ReadLn()
{
    if (m_mode != Mode::Reading) {
        fail(m_mode == Mode::Closed ? 103 : 104);
        return {};
    }
    QByteArray line;
    while (m_pos < m_content.size()) {
        const char c = m_content[m_pos++];
        if (c == '\n')
            break;
        // With maxLine 4096 a line keeps up to 4097 bytes, so its reader can tell it was too long;
        // the rest up to LF is skipped.
        if (c != '\r' && line.size() <= m_limits.maxLine)
            line.append(c); // a longer line is cut one character past the limit
    }
    return FromAnsi(line);
}

void TextFile::WriteLn(const QString &line)
{
    if (m_mode != Mode::Writing)
        return fail(m_mode == Mode::Closed ? 103 : 105);
    const QByteArray bytes = ToAnsi(line) + "\r\n";
    if (!m_writer.Write(bytes.constData(), std::size_t(bytes.size())))
        failWrite();
}

bool TextFile::Eof()
{
    if (m_mode == Mode::Reading)
        return m_pos >= m_content.size();
    // A closed file also fails with 103; a file being written or closed reports its end.
    if (m_mode == Mode::Closed)
        fail(103);
    return true;
}

void TextFile::CloseFile()
{
    if (m_mode == Mode::Writing) {
        // A failed commit goes through failWrite, which also sets the mode to Closed.
        if (!m_writer.Commit())
            return failWrite();
        m_mode = Mode::Closed;
        return;
    }
    m_content.clear();
    m_pos = 0;
    m_mode = Mode::Closed;
}

} // namespace vcl
