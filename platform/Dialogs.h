#pragma once
// Modal boxes and file dialogs. Each runs a nested message loop, so timer ticks and
// serial events go on while it is open.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace vcl {

void ShowErrorBox(const QString &text);       // error icon, one OK button
void ShowInformationBox(const QString &text); // information icon, one OK button

// An input box; masked hides what is typed. OK gives true and the entry in value.
bool InputQuery(const QString &caption, const QString &prompt, QString &value, bool masked);

// The class library's file dialogs: filter in its own form "Name|*.ext|Name2|*.x".
// A confirmed dialog sets FileName to the full name and leaves the current directory
// at the chosen file's folder.
class TFileDialog {
public:
    enum class Kind { Open, Save };
    explicit TFileDialog(Kind kind) : m_kind(kind) {}
    QString FileName;
    QString InitialDir;
    QString Filter;
    QString DefaultExt;
    bool OverwritePrompt = false;
    // An open dialog that accepts only existing files; off, the program checks itself.
    bool FileMustExist = true;
    bool Execute(QWidget *owner = nullptr);

private:
    Kind m_kind;
};
class TOpenDialog : public TFileDialog {
public:
    TOpenDialog() : TFileDialog(Kind::Open) {}
};
class TSaveDialog : public TFileDialog {
public:
    TSaveDialog() : TFileDialog(Kind::Save) {}
};

// Hooks for tests: what was shown, and answers in place of a person.
namespace testing {
enum class BoxKind { Error, Information };
struct ShownBox {
    BoxKind kind;
    QString text;
};
std::vector<ShownBox> &Boxes();
QStringList BoxTexts();
// Every modal box closes itself after ms milliseconds (negative: boxes wait for a person).
void SetAutoClose(int ms);
int AutoClose();

struct FileDialogRequest {
    TFileDialog::Kind kind;
    QString fileName, initialDir, filter, defaultExt;
    bool overwritePrompt;
    bool fileMustExist = true;
};
// Answers a file dialog: a file name, or nothing for Cancel. Called inside the nested loop.
using FileResponder = std::function<std::optional<QString>(const FileDialogRequest &)>;
void SetFileResponder(FileResponder responder);

struct InputRequest {
    QString caption, prompt, defaultValue;
    bool masked;
};
// Answers an input box: the entry for OK, or nothing for Cancel.
using InputResponder = std::function<std::optional<QString>(const InputRequest &)>;
void SetInputResponder(InputResponder responder);
} // namespace testing

} // namespace vcl
