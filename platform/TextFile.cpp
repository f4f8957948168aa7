#include "TextFile.h"

#include "Exceptions.h"
#include "InputFile.h"
#include "SysUtils.h"

#include <QFileInfo>
#include <unistd.h>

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

TextFile::~TextFile() { m_file.close(); }

void TextFile::fail(int code)
{
    m_lastError = code;
    if (m_checked)
        throw EInOutError(ioMessage(code), code);
}

int TextFile::IOResult()
{
    const int code = m_lastError;
    m_lastError = 0;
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
    CloseFile();
    const auto maxSize = static_cast<std::uint64_t>(m_limits.maxSize);
    inputfile::Contents in = inputfile::Read(QFile::encodeName(m_name).toStdString(), maxSize);
    switch (in.refusal) {
    case inputfile::Refusal::None: break;
    case inputfile::Refusal::NotRegular:
    case inputfile::Refusal::TooLarge:
        refuse(m_name, QString::fromStdString(inputfile::Reason(in.refusal, maxSize)), 5);
    default: return fail(errorCode(in.refusal));
    }
    m_content = QByteArray::fromStdString(in.bytes);
    in.bytes = {};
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
    inputfile::Refusal refusal;
    const int fd = inputfile::OpenForWriting(QFile::encodeName(m_name).toStdString(), refusal);
    if (fd < 0)
        return fail(errorCode(refusal));
    if (!m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(5);
    }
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
    if (m_file.write(bytes) != bytes.size() || !m_file.flush())
        fail(101);
}

bool TextFile::Eof()
{
    if (m_mode == Mode::Reading)
        return m_pos >= m_content.size();
    if (m_mode == Mode::Closed)
        fail(103);
    return true;
}

void TextFile::CloseFile()
{
    if (m_mode == Mode::Writing) {
        const bool flushed = m_file.flush();
        m_file.close();
        m_mode = Mode::Closed;
        if (!flushed)
            fail(101);
        return;
    }
    m_content.clear();
    m_pos = 0;
    m_mode = Mode::Closed;
}

} // namespace vcl
