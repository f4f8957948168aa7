#include "TextFile.h"

#include "Exceptions.h"
#include "SysUtils.h"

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

int errorCode(const QFile &file)
{
    switch (file.error()) {
    case QFileDevice::OpenError:
        return file.exists() ? 5 : 2;
    case QFileDevice::PermissionsError: return 5;
    case QFileDevice::WriteError: return 101;
    case QFileDevice::ReadError: return 100;
    default: return 5;
    }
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

void TextFile::AssignFile(const QString &fileName)
{
    m_name = fileName;
}

void TextFile::Reset()
{
    if (m_name.isEmpty())
        return fail(102);
    CloseFile();
    m_file.setFileName(m_name);
    if (!m_file.open(QIODevice::ReadOnly))
        return fail(errorCode(m_file));
    m_content = m_file.readAll();
    if (m_file.error() != QFileDevice::NoError) {
        m_file.close();
        return fail(100);
    }
    m_file.close();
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
    m_file.setFileName(m_name);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(errorCode(m_file));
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
        if (c != '\r')
            line.append(c);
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
