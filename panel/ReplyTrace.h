#pragma once
// The reply trace memo: one line per read, the newest kept. While the memo is hidden
// (the delivered build never shows it) the lines are only held, not laid out, so that
// polling costs no text layout; showing the memo puts them in.
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>
#include <utility>

class TReplyTrace : public QPlainTextEdit {
public:
    static constexpr int MaxLines = 2000; // a panel left polling for days stays bounded

    explicit TReplyTrace(QWidget *parent) : QPlainTextEdit(parent)
    {
        setMaximumBlockCount(MaxLines);
        setTabChangesFocus(true); // as the class library's memo: Tab goes on to the next control
    }

    void appendLine(const QString &line)
    {
        if (isVisible()) {
            appendPlainText(line);
            return;
        }
        m_pending << line;
        if (m_pending.size() > MaxLines)
            m_pending.removeFirst();
    }
    int lineCount() const { return std::min<int>(MaxLines, document()->blockCount() + m_pending.size()); }
    QString lastLine() const
    {
        return m_pending.isEmpty() ? document()->lastBlock().text() : m_pending.last();
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QPlainTextEdit::showEvent(event);
        for (const QString &line : std::exchange(m_pending, {}))
            appendPlainText(line);
    }

private:
    QStringList m_pending;
};
