#pragma once
// The class library's exception family. An exception that leaves an event handler is
// caught by the application's default handler, which shows its message and goes on.
#include <QString>
#include <stdexcept>

namespace vcl {

class Exception : public std::runtime_error {
public:
    explicit Exception(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

// A text that is not a number (StrToInt and friends).
class EConvertError : public Exception { using Exception::Exception; };
// A failed text-file operation.
class EInOutError : public Exception {
public:
    EInOutError(const QString &message, int code) : Exception(message), ErrorCode(code) {}
    int ErrorCode;
};
// A file that cannot be opened (pictures).
class EFOpenError : public Exception { using Exception::Exception; };
// A picture file whose content cannot be decoded.
class EInvalidGraphic : public Exception { using Exception::Exception; };
// The serial-port component's failures (open, send).
class EComPortError : public Exception { using Exception::Exception; };

} // namespace vcl
