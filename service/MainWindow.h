#pragma once
// The service program's main window and the state it shares with the calibration windows.
#include "AVRootloader.h"
#include "ComPort.h"
#include "ComboBox.h"
#include "Dialogs.h"
#include "LogMemo.h"
#include "Form.h"
#include "Frames.h"
#include "LanguageFile.h"
#include "NumEdit.h"
#include "TextFile.h"
#include "Timer.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFrame>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#ifndef SERVICE_DEBUG_MODE
#define SERVICE_DEBUG_MODE 0
#endif
// Diagnostic build: red window, developer controls, firmware update at 38400 baud.
inline constexpr bool DebugMode = SERVICE_DEBUG_MODE != 0;

struct ServiceSettings {
    int ComPort = 1;
    QString LanguageCode = QStringLiteral("EN");
    int WindowLeft = 50;
    int WindowTop = 50;
};

// Extended-calibration tables: entries 1 to 36 (entry 0 is never used).
inline constexpr int EcTableEntries = 36;
using EcTable = std::array<int, EcTableEntries + 1>;

// Unit-level state; InitUnitState sets it to its start values.
extern ServiceSettings Settings;
extern LanguageTextTable LanguageTexts;
extern QString StartDirectory;
extern std::array<int, 8> TxFrame;
extern int TxLength;
extern std::array<int, 8> RxFrame;
extern int FirmwareVersion;
extern int Identified;
extern int SingleAxisModel;
extern int ControllerBaud;
extern int EcAxis, EcCount, EcIndex;
extern EcTable EcAdcTable1, EcBearingTable1, EcAdcTable2, EcBearingTable2;
extern EcTable EcPointList;
extern QString ConfigFileName;
extern QString SourceFileName, ContainerFileName;
// The one text file of the settings, language and configuration-file routines; unchecked.
extern vcl::TextFile TextFileVar;
void InitUnitState();

// Writes the frame into TxFrame from entry 0 on (entries behind it stay) and gives its
// length.
int PutFrame(const ServiceFrame &frame);

// Table 14..17 of the calibration data.
EcTable &CalibrationTable(int t);
// "Port COM", the port number and text 34.
QString PortErrorText();
// Text 80, a blank, the entry in double quotes, a blank and "!".
QString InvalidEntryText(const QString &entry);

class TForm1 : public vcl::TForm, public BootloaderCallbacks {
public:
    TForm1();
    ~TForm1() override;

    // Settings and language (Settings.cpp)
    void LoadSettings();
    void SaveSettings();
    void LoadLanguage();
    void ComboBox1Change();
    void ComboBox2Change();

    // Log and help (LogAndHelp.cpp)
    void AppendLogLine(const QString &text);
    void Button14Click(); // "X"
    void Button15Click(); // "S"
    void Button4Click();  // "Help"

    // Start-up, exit and closing (StartUp.cpp, with FormCreate and the closing handlers below)
    void Button7Click(); // "Exit"

    // Frames and replies (SendAndReceive.cpp)
    void SendFrame(int Count);
    // Fills the frame, sets TxLength to its length and sends it; the reply time-out
    // (Timer1), when started, starts just before the frame goes out.
    enum class ReplyTimeout { None, Start };
    void SendFrame(const ServiceFrame &frame, ReplyTimeout timeout = ReplyTimeout::None);
    void ApdComPort1TriggerAvail(vcl::TApdComPort *CP, uint16_t Count);
    void DispatchReply();

    // Device link (DeviceLink.cpp)
    void ConnectController();
    // Opens the port; when it cannot be opened, the "Port COM" box, and false.
    bool OpenPortOrReport();
    void ReadConfiguration();
    void ChangeBaud(int Baud);
    void Timer1Timer();
    void Timer2Timer();
    void VersionReply();
    void DefaultReply();
    void Button2Click();  // "Read IXO"
    void Button3Click();  // "Default"
    void Button10Click(); // "Test"
    void ComboBox6Change();
    // The one rule for which configuration groups show: those of axis 2 and AUX 2
    // (GroupBox6, GroupBox8) as axisTwo says, the others (GroupBox4, GroupBox5, GroupBox7)
    // as general says; nothing leaves them as they are. Hidden while a baud change runs,
    // shown when the hunt ends without an answer, shown by a read's last table (axis 2 and
    // AUX 2 on the two-axis model only), and axis 2 and AUX 2 by the model a version reply
    // names.
    void ShowConfigurationGroups(std::optional<bool> general, std::optional<bool> axisTwo);
    void ShowConfigurationGroups(bool visible); // all of them

    // Configuration record and sequences (Configuration.cpp)
    void ParameterReadStep();
    void ParameterAckStep();
    void CalibrationReadStep();
    void CalibrationAckStep();
    // Load's last step: the ParameterWrite of parameter 2 with the AUX 1 function, whose
    // acknowledgement runs the WriteSequence on.
    void StartWriteSequence();

    // Field edits (FieldEdits.cpp): the one routine the handlers below call, for the
    // parameter whose control is given.
    void ComboBox3Change();
    void FieldEdit(const QObject *control);

    // Configuration files (Files.cpp)
    void Button5Click(); // "Save"
    void Button6Click(); // "Load"

    // Calibration (Calibration.cpp)
    void Button8Click();  // "Calibration 1"
    void Button9Click();  // "Calibration 2"
    void Button12Click(); // "Extended 1"
    void Button13Click(); // "Extended 2"
    void Button16Click(); // "Cal.-table 1"
    void Button17Click(); // "Cal.table 2"
    void BuildEcPointList(int axis);
    void ShowCalibrationTable(int axis);

    // Firmware update and the kit (Firmware.cpp)
    void Button1Click();  // "Firmware"
    void Button11Click(); // "Compile"
    void BindLoader();

    // BootloaderCallbacks, the kit's view of this window (Firmware.cpp)
    KitResult QueryInterface(const GUID &iid, void **object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    void ProcessPendingMessages() override;
    void StateChanged() override;
    void AppendLogLine(const char16_t *text, int32_t flags) override;
    KitString GetSourceFileName() override;
    KitString GetExtraFileName() override;
    KitString GetContainerFileName() override;
    KitString AskPassword() override;
    KitString GetSignText() override;
    KitTimingParameters GetTimingParameters() override;
    IKitPort *OpenConnection() override;

    // The kit's reference, its last reported mode, and the compile flag.
    IAVRootloader *Loader = nullptr;
    uint8_t LoaderMode = 0;
    uint8_t CompileActive = 0;

    // Controls, as the window design names them.
    QGroupBox *GroupBox1, *GroupBox2, *GroupBox3, *GroupBox4, *GroupBox5, *GroupBox6, *GroupBox7, *GroupBox8;
    QFrame *Panel1;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8, *Button9,
        *Button10, *Button11, *Button12, *Button13, *Button14, *Button15, *Button16, *Button17;
    // Info
    QLabel *Label1, *Label2, *Label36, *Label46, *Label3, *Label4;
    // Calibration data, axis 1 and axis 2: captions and values
    QLabel *Label5, *Label6, *Label9, *Label7, *Label8, *Label10, *Label11, *Label12, *Label13, *Label14,
        *Label15, *Label16;
    QLabel *Label20, *Label21, *Label24, *Label22, *Label23, *Label25, *Label26, *Label27, *Label28, *Label29,
        *Label30, *Label31;
    // Configuration
    QLabel *Label17, *Label18, *Label19, *Label52;
    vcl::TComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox6;
    // Configuration axis 1 and 2
    QLabel *Label34, *Label37, *Label38, *Label39, *Label40, *Label41;
    QLabel *Label44, *Label47, *Label48, *Label49, *Label50, *Label51;
    vcl::TPBNumEdit *PBNumEdit2, *PBNumEdit5, *PBNumEdit6, *PBNumEdit7, *PBNumEdit8, *PBNumEdit9;
    vcl::TPBNumEdit *PBNumEdit11, *PBNumEdit14, *PBNumEdit15, *PBNumEdit16, *PBNumEdit17, *PBNumEdit18;
    // Configuration AUX 1 and 2
    QLabel *Label32, *Label33, *Label35, *Label42, *Label43, *Label45;
    vcl::TComboBox *ComboBox4, *ComboBox5;
    vcl::TPBNumEdit *PBNumEdit1, *PBNumEdit3, *PBNumEdit10, *PBNumEdit12;
    // Log and calibration-table memo
    vcl::TLogMemo *Memo1;
    QPlainTextEdit *Memo2;

    vcl::TApdComPort *ApdComPort1;
    vcl::TTimer *Timer1; // reply time-out
    vcl::TTimer *Timer2; // identification and baud hunt
    vcl::TOpenDialog OpenDialog1, OpenDialog2, OpenDialog3;
    vcl::TSaveDialog SaveDialog1, SaveDialog2;

protected:
    void FormCreate() override;
    void FormCloseQuery(bool &canClose) override;
    void FormClose() override;
    void FormDestroy() override;

private:
    void buildWindow();
    void connectEvents();
    void connectFieldEdits(); // FieldEdits.cpp

    // Device link (DeviceLink.cpp)
    // A turn of the baud hunt: 200 ms from its request, however late the last tick came.
    void StartHuntTurn();
    // What is left of a turn is dropped; the next rate's request, or the hunt's end.
    void NextHuntRate();
    // Waits until what a baud change sent back at the old rate has come, and drops it.
    void DropBaudChangeAck();
    bool HuntHeld = false; // the hunt's tick waits for the rest of a reply that has begun
    std::chrono::steady_clock::time_point BaudAckDue{};

public:
    // Field edits (FieldEdits.cpp): each leaves its parameter with the controller as a
    // ParameterSet; the parameter table wires them.
    void PBNumEdit1Exit();
    void PBNumEdit2Exit();
    void PBNumEdit3Exit();
    void PBNumEdit5Exit();
    void PBNumEdit6Exit();
    void PBNumEdit7Exit();
    void PBNumEdit8Exit();
    void PBNumEdit9Exit();
    void PBNumEdit10Exit();
    void PBNumEdit11Exit();
    void PBNumEdit12Exit();
    void PBNumEdit14Exit();
    void PBNumEdit15Exit();
    void PBNumEdit16Exit();
    void PBNumEdit17Exit();
    void PBNumEdit18Exit();
    void ComboBox4Change();
    void ComboBox5Change();

private:
    // Firmware update (Firmware.cpp)
    void WriteDeviceInformation();
    // Full names of the files chosen for the kit (SourceFileName, ContainerFileName are bare).
    QString SourceFilePath, ContainerFilePath;
    // True while Firmware or Compile is inside its call into the kit.
    bool KitCallRunning = false;
    // The password box's default, read from the store before the update closes the port.
    std::optional<QString> PasswordPreset;
    // The kit's first "Update failed: " line of the running update, for the error box.
    QString UpdateFailure;
    // Releases the kit's reference when the window is destroyed.
    struct LoaderRelease {
        IAVRootloader *&loader;
        ~LoaderRelease();
    } LoaderReleaser{Loader};
};

class TForm2;
class TForm4;
extern TForm1 *Form1;
extern TForm2 *Form2;
extern TForm4 *Form4;
