// The bootloader kit: its binding, the callbacks it calls, firmware update and Compile.
#include "MainWindow.h"

#include "Application.h"
#include "DeviceInfo.h"
#include "Password.h"
#include "SysUtils.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The text by which the kit recognises the controller's bootloader.
const QString kSignText = QStringLiteral("(IXO-M BOOT)");
// How the kit's log line of a failed update begins.
const QString kUpdateFailed = QStringLiteral("Update failed: ");

KitString kitString(const QString &text)
{
    return KitAllocString(reinterpret_cast<const char16_t *>(text.utf16()), uint32_t(text.size()));
}

// A file exists under this name (a folder does not count).
bool fileExists(const QString &name)
{
    const QFileInfo info(name);
    return !name.isEmpty() && info.exists() && !info.isDir();
}

// The kit opens names relative to the current directory. A bare name is handed over as
// it is while it still names the chosen file there; otherwise (the dialogs have moved
// the current directory since) the full name, so that the kit never takes another file
// of the same name.
QString nameForKit(const QString &bareName, const QString &fullName)
{
    if (bareName.isEmpty() || fullName.isEmpty())
        return bareName;
    const QString full = QFileInfo(fullName).absoluteFilePath();
    return QDir::current().absoluteFilePath(bareName) == full ? bareName : full;
}

// Marks a call into the kit as running for as long as it lives.
class KitCall {
public:
    explicit KitCall(bool &flag) : m_flag(flag) { m_flag = true; }
    ~KitCall() { m_flag = false; }
    KitCall(const KitCall &) = delete;
    KitCall &operator=(const KitCall &) = delete;

private:
    bool &m_flag;
};

} // namespace

void TForm1::BindLoader() { Loader = OpenAVRootloader(this); }

TForm1::LoaderRelease::~LoaderRelease()
{
    if (loader) {
        loader->Release();
        loader = nullptr;
    }
}

KitResult TForm1::QueryInterface(const GUID &iid, void **object)
{
    if (iid == IID_BootloaderCallbacks || iid == IID_IInterface) {
        *object = static_cast<BootloaderCallbacks *>(this);
        return KIT_S_OK;
    }
    *object = nullptr;
    return KIT_E_NOINTERFACE;
}
// The window's lifetime is its own: the kit's references count nothing.
uint32_t TForm1::AddRef() { return 1; }
uint32_t TForm1::Release() { return 1; }

void TForm1::ProcessPendingMessages() { vcl::Application::ProcessMessages(); }

void TForm1::StateChanged()
{
    if (!Loader)
        return;
    if (Loader->GetMode() == LoaderMode)
        return;
    if (LoaderMode != KIT_MODE_CONNECTED && LoaderMode != KIT_MODE_WORKING) {
        const uint8_t mode = Loader->GetMode();
        if (mode == KIT_MODE_CONNECTED || mode == KIT_MODE_WORKING)
            WriteDeviceInformation();
    }
    LoaderMode = Loader->GetMode();
    if (LoaderMode == KIT_MODE_IDLE) {
        Memo1->appendPlainText(QStringLiteral("Done..."));
        Button1->setText(QStringLiteral("Firmware"));
    } else if (LoaderMode == KIT_MODE_WORKING) {
        Memo1->appendPlainText(QStringLiteral("Working..."));
        Button1->setText(QStringLiteral("Working"));
    }
}

// The log is cleared and the block goes straight into it, without date and time.
void TForm1::WriteDeviceInformation()
{
    IDeviceInfo *device = Loader->GetDeviceInfo();
    IConnectionInfo *connection = Loader->GetConnection();
    if (device && connection) {
        const QStringList lines = DeviceInformationLines(ReadDeviceInformation(*device, *connection));
        Memo1->clear();
        for (const QString &line : lines)
            Memo1->appendPlainText(vcl::FromAnsi(vcl::ToAnsi(line)));
    }
    if (connection)
        connection->Release();
    if (device)
        device->Release();
}

void TForm1::AppendLogLine(const char16_t *text, int32_t)
{
    // The kit passes a zero-terminated text that stays its own.
    const QString line = text ? QString::fromUtf16(text) : QString();
    if (KitCallRunning && !CompileActive && UpdateFailure.isEmpty() && line.startsWith(kUpdateFailed))
        UpdateFailure = line;
    AppendLogLine(line);
}

KitString TForm1::GetSourceFileName()
{
    return CompileActive ? kitString(nameForKit(SourceFileName, SourceFilePath))
                         : kitString(nameForKit(ContainerFileName, ContainerFilePath));
}

KitString TForm1::GetExtraFileName() { return kitString(QString()); }

KitString TForm1::GetContainerFileName() { return kitString(nameForKit(ContainerFileName, ContainerFilePath)); }

KitString TForm1::AskPassword()
{
    const QString preset = PasswordPreset ? *PasswordPreset : BootloaderPassword();
    QString entry = preset;
    if (!vcl::InputQuery(QStringLiteral("Password required"), QStringLiteral("Password"), entry, true))
        entry = preset;
    return kitString(entry);
}

KitString TForm1::GetSignText() { return kitString(kSignText); }

KitTimingParameters TForm1::GetTimingParameters() { return {50, 20, 25, 20, 1, 0, 0}; }

IKitPort *TForm1::OpenConnection()
{
    const KitString name = kitString(QStringLiteral("\\\\.\\COM") + QString::number(Settings.ComPort));
    IKitPort *port = OpenCOM(name, this);
    KitFreeString(name);
    if (port)
        port->SetLineSettings(DebugMode ? 38400 : ApdComPort1->Baud(), 0, 8, 0, 0);
    return port;
}

void TForm1::Button1Click()
{
    if (KitCallRunning)
        return; // the kit works already: a click that its message pumping let through
    OpenDialog1.FileName.clear();
    OpenDialog1.Execute(this);
    OpenDialog1.InitialDir = StartDirectory;
    const QString chosen = OpenDialog1.FileName;
    SourceFileName = ContainerFileName = QFileInfo(chosen).fileName();
    SourceFilePath = ContainerFilePath = chosen;
    if (!fileExists(chosen)) {
        if (!SourceFileName.isEmpty())
            vcl::ShowErrorBox(LanguageTexts[38] + SourceFileName + LanguageTexts[39]);
        return;
    }

    // The store may take its time (or ask the desktop for a keyring): that happens
    // while the controller is still connected, not in the middle of the update.
    PasswordPreset = BootloaderPassword();

    int formerBaud = 0;
    if (DebugMode) {
        formerBaud = ApdComPort1->Baud();
        ComboBox6->setItemIndex(3);
        const int baud = vcl::StrToInt(ComboBox6->Text());
        Label4->setText(QString::number(baud));
        ChangeBaud(baud);
    }
    ShowConfigurationGroups(false);
    vcl::Sleep(500);
    ApdComPort1->setOpen(false);

    UpdateFailure.clear();
    if (Loader) {
        const KitCall running(KitCallRunning);
        Loader->SetUpdateOption(0);
        Loader->UpdateFirmware(-1, -1);
        Loader->Disconnect();
    }
    PasswordPreset.reset();
    // The log ends in "Done..." whatever the outcome: a failure gets a box of its own.
    if (!UpdateFailure.isEmpty())
        vcl::ShowErrorBox(UpdateFailure);

    if (!OpenPortOrReport())
        return;
    vcl::Sleep(2500);
    if (DebugMode)
        ChangeBaud(formerBaud);
    ConnectController();
}

void TForm1::Button11Click()
{
    if (KitCallRunning)
        return;
    ApdComPort1->setOpen(false);
    OpenDialog2.Execute(this);
    OpenDialog2.InitialDir = StartDirectory;
    SourceFileName = QFileInfo(OpenDialog2.FileName).fileName();
    SourceFilePath = OpenDialog2.FileName;
    if (!fileExists(OpenDialog2.FileName))
        return;
    SaveDialog1.Execute(this);
    SaveDialog1.InitialDir = StartDirectory;
    ContainerFileName = QFileInfo(SaveDialog1.FileName).fileName();
    ContainerFilePath = SaveDialog1.FileName;

    if (!Loader)
        return;
    const KitCall running(KitCallRunning);
    CompileActive = 1;
    try {
        Loader->CompileContainer(-1, -1);
    } catch (...) {
        CompileActive = 0;
        throw;
    }
    CompileActive = 0;
}
