#pragma once
// Pascal-style text files: AssignFile, Reset, Rewrite, ReadLn, WriteLn, Eof, CloseFile.
// Checked files raise EInOutError on a failed operation; unchecked files let failures
// pass unnoticed (a file that did not open reads as empty lines and is at its end).
// Outside files are bounded: Reset refuses what is not a regular file, without waiting on
// it, and a file larger than its limits allow, before reading it; these refusals raise
// EInOutError in both kinds of file. ReadLn gives a line longer than the limits allow cut
// one character past them, so that its reader can tell it is too long.
// Writing goes to a new file beside the named one, which takes the name at CloseFile once
// it is complete: a failure, or a file never closed, leaves the earlier file as it was.
#include "OutputFile.h"

#include <QByteArray>
#include <QString>

namespace vcl {

// What one kind of text file can hold: bytes in all, characters in a line (line end not
// counted).
struct TextLimits {
    qint64 maxSize = 1024 * 1024;
    int maxLine = 4096;
};

class TextFile {
public:
    enum class Checking { Checked, Unchecked };
    explicit TextFile(Checking checking) : m_checked(checking == Checking::Checked) {}
    ~TextFile();
    TextFile(const TextFile &) = delete;
    TextFile &operator=(const TextFile &) = delete;

    // The limits hold for the reading of this name; writing is not bounded.
    void AssignFile(const QString &fileName, TextLimits limits = {});
    void Reset();   // open for reading
    void Rewrite(); // a new file for writing, in place of the earlier one at CloseFile
    // A line ends at LF, with or without a CR before it; a lone CR is dropped; Ctrl-Z ends
    // the file. Past the end it gives empty lines.
    QString ReadLn();
    void WriteLn(const QString &line); // ended by CR LF
    bool Eof();
    // Closing a file written puts it in place; a failure there is a failed write.
    void CloseFile();

    bool IsOpen() const { return m_mode != Mode::Closed; }
    const QString &FileName() const { return m_name; }
    // The code of the last failure of an unchecked file, 0 when none; reading it clears it.
    // The first failure stays until IOResult reads it.
    int IOResult();
    // The message of the failure IOResult gives, naming the file; empty when none.
    const QString &IOMessage() const { return m_lastMessage; }

private:
    enum class Mode { Closed, Reading, Writing };
    void fail(int code, const QString &message = {});
    void failWrite();

    bool m_checked;
    QString m_name;
    TextLimits m_limits;
    Mode m_mode = Mode::Closed;
    outputfile::Writer m_writer;
    QByteArray m_content; // whole file while reading
    qsizetype m_pos = 0;
    int m_lastError = 0;
    QString m_lastMessage;
};

} // namespace vcl
