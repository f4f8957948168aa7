// Firmware update, Compile, the kit's callbacks, the device-information block and the
// bootloader password setting.
#include "Bootloader.h"
#include "DeviceInfo.h"
#include "FirmwareFiles.h"
#include "Password.h"
#include "ServiceFixture.h"

#include "Dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>

namespace {

// Takes ownership of a kit string: it copies the text into a QString, where a null pointer gives a
// null QString, and then frees it through KitFreeString. A callback result read through here
// therefore leaves KitTestLiveStrings where it was.
QString fromKit(KitString text)
{
    const QString s = text ? QString::fromUtf16(text, KitStringLength(text)) : QString();
    KitFreeString(text);
    return s;
}

// Hands out a new kit string holding the text's UTF-16 units. The receiver owns it, and fromKit is
// the matching release on the tests' side.
KitString toKit(const QString &text)
{
    return KitAllocString(reinterpret_cast<const char16_t *>(text.utf16()), uint32_t(text.size()));
}

// An in-memory secret store, so that no test reaches the desktop's own.
class MemoryStore : public SecretStore {
public:
    // While false, the store acts as if no secret service were there: reads give Unavailable, and
    // writes fail without being counted.
    bool running = true;
    // Empty means nothing is stored, which read reports as Missing rather than Unavailable.
    std::optional<QString> value;
    // reads counts every call, the unavailable ones too, while writes counts only the writes that
    // were accepted.
    int reads = 0;
    int writes = 0;
    // Runs at the start of each read, before the running check, so a test can see the program's
    // state at the moment the store is consulted.
    std::function<void()> onRead;
    // Outcomes come in this order: unavailable, then missing, then found with out set. out is left
    // untouched unless a value is found.
    Result read(QString &out) override
    {
        ++reads;
        if (onRead)
            onRead();
        if (!running)
            return Result::Unavailable;
        if (!value)
            return Result::Missing;
        out = *value;
        return Result::Found;
    }
    bool write(const QString &v) override
    {
        if (!running)
            return false;
        ++writes;
        value = v;
        return true;
    }
};

// Kit objects of the tests' own, with counted references.
template <class Interface>
class Counted : public Interface {
public:
    // AddRef and Release only move this counter and never delete. The objects are members of
    // FakeLoader, so a count of zero after a test means every reference the program took was given
    // back.
    int refs = 0;
    // Answers no interface at all and clears the output pointer, which is all these tests need.
    KitResult QueryInterface(const GUID &, void **object) override
    {
        *object = nullptr;
        return KIT_E_NOINTERFACE;
    }
    uint32_t AddRef() override { return uint32_t(++refs); }
    uint32_t Release() override { return uint32_t(--refs); }
};

// Serves the fields of its DeviceInformation through the kit's device interface. Each text getter
// allocates a new kit string that the caller must free.
class FakeDevice : public Counted<IDeviceInfo> {
public:
    // Set by a test before the mode change that makes the program read the device, usually to
    // SampleDevice().
    DeviceInformation d;
    int32_t GetSignature() override { return d.signature; }
    KitString GetDeviceName() override { return toKit(d.deviceName); }
    KitString GetInfoText() override { return toKit(d.infoText); }
    int32_t GetFlashSize() override { return d.flashSize; }
    int32_t GetAppFlashSize() override { return d.appFlashSize; }
    int32_t GetEepromSize() override { return d.eepromSize; }
    int32_t GetSramSize() override { return d.sramSize; }
    int32_t GetSramStart() override { return d.sramStart; }
    int32_t GetFlashPageSize() override { return d.flashPageSize; }
    int32_t Reserved12() override { return 0; }
    int32_t GetBootloaderVersion() override { return d.bootloaderVersion; }
    int32_t GetUsesBootSection() override { return d.usesBootSection ? 7 : 0; }
    int32_t Reserved15() override { return 0; }
    uint8_t GetCryptoFlags() override { return d.cryptoFlags; }
};

// Only the one-wire answer can be set; every other getter reports zero.
class FakeConnection : public Counted<IConnectionInfo> {
public:
    int32_t oneWire = 0;
    int32_t Reserved3() override { return 0; }
    int32_t Reserved4() override { return 0; }
    int32_t Reserved5() override { return 0; }
    int32_t Reserved6() override { return 0; }
    int32_t Reserved7() override { return 0; }
    int32_t IsOneWire() override { return oneWire; }
};

// A kit that does what the test tells it and records the calls.
class FakeLoader : public Counted<IAVRootloader> {
public:
    // The value GetMode returns. report() changes it together with the notification.
    uint8_t mode = 0;
    // Each kit call the program makes, as text with its arguments and in call order, so tests can
    // compare the exact sequence.
    QStringList calls;
    // These hooks run inside UpdateFirmware and CompileContainer, after the call is recorded, so a
    // test observes the program while it is blocked in the kit call. An exception thrown from a
    // hook leaves through the program's handler.
    std::function<void()> onUpdate, onCompile;
    FakeDevice device;
    FakeConnection connection;

    uint8_t GetMode() override { return mode; }
    void SetUpdateOption(int32_t option) override { calls << QStringLiteral("SetUpdateOption(%1)").arg(option); }
    void Disconnect() override { calls << QStringLiteral("Disconnect"); }
    void Reserved6() override {}
    void UpdateFirmware(int32_t a, int32_t b) override
    {
        calls << QStringLiteral("UpdateFirmware(%1,%2)").arg(a).arg(b);
        if (onUpdate)
            onUpdate();
    }
    void CompileContainer(int32_t a, int32_t b) override
    {
        calls << QStringLiteral("CompileContainer(%1,%2)").arg(a).arg(b);
        if (onCompile)
            onCompile();
    }
    void Reserved9() override {}
    void Reserved10() override {}
    void Reserved11() override {}
    // Each call adds a reference that the program has to release. The same member object is
    // returned every time.
    IConnectionInfo *GetConnection() override
    {
        connection.AddRef();
        return &connection;
    }
    IDeviceInfo *GetDeviceInfo() override
    {
        device.AddRef();
        return &device;
    }
    void Reserved14() override {}

    // The mode changes and the kit reports it, as the real one does.
    void report(uint8_t m)
    {
        // The mode is set before StateChanged runs, so the program sees the new value when it
        // reads GetMode from there.
        mode = m;
        Form1->StateChanged();
    }
};

// What the simulated bootloader reports, as the block shows it.
DeviceInformation SampleDevice()
{
    // Its lines are kSampleBlock below, and the derived lines there come from these numbers. For
    // example, the bootloader size is 65536 - 64512 = 1024.
    DeviceInformation d;
    d.oneWire = false;
    d.deviceName = QStringLiteral("ATmega644P");
    d.signature = 0x1E960A;
    d.sramSize = 4096;
    d.eepromSize = 2048;
    d.flashSize = 65536;
    d.appFlashSize = 64512;
    d.flashPageSize = 256;
    d.sramStart = 0x100;
    d.bootloaderVersion = 6;
    d.usesBootSection = true;
    d.cryptoFlags = 0;
    d.infoText = QStringLiteral("IXO-M bootloader");
    return d;
}

// Fifteen lines, with labels padded to one width, numbers right-aligned in a field and the
// signature in hexadecimal. The buffer line fits SRAM size minus page size plus 24: 4096 - 256 +
// 24 = 3864.
const QStringList kSampleBlock = {
    QStringLiteral("Connection                     : 2-Wire"),
    QStringLiteral("Device name                    : ATmega644P"),
    QStringLiteral("Device signature               : 1E960A"),
    QStringLiteral("SRAM size                      :   4096 Byte"),
    QStringLiteral("EEPROM size                    :   2048 Byte"),
    QStringLiteral("FLASH size                     :  65536 Byte"),
    QStringLiteral("FLASH size for application     :  64512 Byte"),
    QStringLiteral("FLASH pagesize                 :    256 Byte"),
    QStringLiteral("Bootloader size                :   1024 Byte"),
    QStringLiteral("Buffersize for data            :   3864 Byte"),
    QStringLiteral("SRAM start address             :    256"),
    QStringLiteral("Bootloader version             :      6"),
    QStringLiteral("Use bootsection                :    Yes"),
    QStringLiteral("Cryptography supported         :     No"),
    QStringLiteral("Info                           : IXO-M bootloader"),
};

// The shared firmware pattern and its Intel HEX (at address 0), as byte arrays.
QByteArray Pattern(int size, uint32_t seed)
{
    // The same size and seed give the same bytes, so a test can rebuild the image it expects to
    // find in flash or in a container.
    const std::vector<uint8_t> bytes = sim::pattern(size_t(size), seed);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

QByteArray IntelHex(const QByteArray &image)
{
    // The HEX text starts at address 0, which is why a compiled container holds exactly these
    // bytes from its data start.
    return QByteArray::fromStdString(sim::intelHex(0, std::vector<uint8_t>(image.begin(), image.end())));
}

// Searches every file under the folder, hidden files and subfolders included, for the raw bytes.
// Files that cannot be opened are skipped, so they never count as holding the text.
bool AnyFileHolds(const QString &folder, const QByteArray &text)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
            return true;
    }
    return false;
}

} // namespace

class FirmwareTest : public ServiceTest {
protected:
    // The base setup runs first so the program exists before the responders are installed. The
    // store is replaced for every test, so no value carries over from one test to the next.
    void SetUp() override
    {
        ServiceTest::SetUp();
        store = std::make_shared<MemoryStore>();
        passwordtesting::SetSecretStore(store);
        // Each file dialog is recorded and then answered from the front of fileAnswers. An empty
        // queue or a nullopt entry answers as Cancel.
        vcl::testing::SetFileResponder([this](const vcl::testing::FileDialogRequest &r) -> std::optional<QString> {
            dialogs.push_back(r);
            if (fileAnswers.empty())
                return std::nullopt;
            const std::optional<QString> answer = fileAnswers.front();
            fileAnswers.pop_front();
            return answer;
        });
        // Without a passwordAnswer the box is confirmed with its offered text, so an update goes
        // on with the value the program proposed.
        vcl::testing::SetInputResponder([this](const vcl::testing::InputRequest &r) -> std::optional<QString> {
            inputs.push_back(r);
            return passwordAnswer ? passwordAnswer(r) : std::optional<QString>(r.defaultValue);
        });
    }

    void TearDown() override
    {
        // The real kit object goes back first because fake is a member of this fixture and dies
        // with it. The program must not point at it during the base teardown. Responders and store
        // are cleared after that teardown.
        if (Form1 && realLoader)
            Form1->Loader = realLoader;
        ServiceTest::TearDown();
        vcl::testing::SetFileResponder(nullptr);
        vcl::testing::SetInputResponder(nullptr);
        passwordtesting::SetSecretStore(nullptr);
    }

    // Starts the program and waits until it has identified the controller and read it.
    void startReady()
    {
        start();
        // An ASSERT inside a void helper ends only this helper. The calling test still goes on, so
        // its later checks report the state.
        ASSERT_TRUE(waitReady());
    }
    bool waitReady(int timeoutMs = 30000)
    {
        // Ready means three things: identification succeeded (Identified is 1), the first group
        // box is visible and Settled() holds. On a time-out the diagnostics below go to stderr and
        // false is returned.
        if (testsupport::WaitUntil(
                [] { return Identified == 1 && Form1->GroupBox4->isVisibleTo(Form1) && Settled(); }, timeoutMs))
            return true;
        // Why not: the boxes shown and the end of the log (time-outs, rates tried).
        const QStringList log = logTexts();
        // Only the last 30 log lines are printed; the max keeps the start at 0 for shorter logs.
        std::fprintf(stderr, "not ready: identified %d, boxes [%s]\nlog end:\n%s\n", int(Identified),
                     boxes().join(QStringLiteral(" | ")).toLocal8Bit().constData(),
                     log.mid(std::max<qsizetype>(0, log.size() - 30)).join(u'\n').toLocal8Bit().constData());
        // The search report is printed only when identification itself failed.
        if (Identified != 1)
            std::fprintf(stderr, "%s\n", searchReport().c_str());
        return false;
    }

    // Compile as a person starts it: a button of the diagnostic build. The delivered build
    // has no such button, so there the same handler is called directly.
    static void clickCompile()
    {
        // In the diagnostic build the click also goes through the button's visible and enabled
        // state, which the direct call skips.
        if (DebugMode)
            ASSERT_TRUE(Click(Form1->Button11));
        else
            Form1->Button11Click();
    }

    void useFakeLoader()
    {
        // The real pointer is kept so TearDown can put it back. From here on, the program's kit
        // pointer refers to fake.
        realLoader = Form1->Loader;
        Form1->Loader = &fake;
    }

    void showWindow()
    {
        Form1->show();
        Form1->activateWindow();
        // The window has to be active before simulated key and mouse input reaches it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    }

    // The kit's failure line in the log ("Update failed: ..."), empty when there is none.
    QString updateFailure() const
    {
        // Returns the first matching line, so when there are two failures only the earlier one is
        // seen.
        for (const QString &t : logTexts())
            if (t.startsWith(QLatin1String("Update failed: ")))
                return t;
        return {};
    }

    int visibleGroupCount() const
    {
        // Counts the visible boxes among GroupBox4 to GroupBox8. The tests expect 5 after a full
        // read and 0 while the port is handed to the kit.
        int n = 0;
        for (QGroupBox *g : {Form1->GroupBox4, Form1->GroupBox5, Form1->GroupBox6, Form1->GroupBox7,
                             Form1->GroupBox8})
            n += g->isVisibleTo(Form1) ? 1 : 0;
        return n;
    }

    std::shared_ptr<MemoryStore> store;
    // Consumed from the front, one entry per file dialog, in the order the program opens them.
    std::deque<std::optional<QString>> fileAnswers;
    // Every file dialog request, answered or not, so tests can check the count, filter, folder and
    // preset name.
    std::vector<vcl::testing::FileDialogRequest> dialogs;
    std::vector<vcl::testing::InputRequest> inputs;
    std::function<std::optional<QString>(const vcl::testing::InputRequest &)> passwordAnswer;
    FakeLoader fake;
    // Null until a test swaps in the fake; TearDown restores the real object only when this is
    // set.
    IAVRootloader *realLoader = nullptr;
};

// ---------------------------------------------------------------------------------
// Device-information block

TEST(DeviceInformationLines, BlockOfTheSimulatedBootloader)
{
    // Compares the whole block against the sample's fifteen lines, line for line and in order.
    EXPECT_EQ(DeviceInformationLines(SampleDevice()), kSampleBlock);
}

TEST(DeviceInformationLines, OptionalLinesAndValueFormats)
{
    // Each case changes the sample, then names the lines that must appear, the label starts that
    // must not, and the line count.
    struct Case {
        const char *what;
        std::function<void(DeviceInformation &)> change;
        QStringList expected; // lines that must be there
        QStringList absent;   // label starts that must not
        int count;
    };
    // Signature 30 is hex 1E and is padded to six digits as 00001E, while a seven-digit signature
    // is shown in full. The crypto cases read as bit 0 for support, bit 1 for FLASH and bit 2 for
    // EEPROM. The two encryption lines appear only with support, giving 17 lines instead of 15.
    // Dropping the info text drops its line, giving 14.
    const Case cases[] = {
        {"signature 30 with zeros in front", [](DeviceInformation &d) { d.signature = 30; },
         {QStringLiteral("Device signature               : 00001E")}, {}, 15},
        {"seven hexadecimal digits in full", [](DeviceInformation &d) { d.signature = 0x1E960AB; },
         {QStringLiteral("Device signature               : 1E960AB")}, {}, 15},
        {"no crypto, no info: 14 lines",
         [](DeviceInformation &d) {
             d.cryptoFlags = 0x06; // bits 1 and 2 without bit 0 count for nothing
             d.infoText.clear();
         },
         {QStringLiteral("Cryptography supported         :     No")},
         {QStringLiteral("FLASH data"), QStringLiteral("EEPROM data"), QStringLiteral("Info")}, 14},
        {"crypto with FLASH encrypted, EEPROM plain",
         [](DeviceInformation &d) { d.cryptoFlags = 0x03; },
         {QStringLiteral("Cryptography supported         :    Yes"),
          QStringLiteral("FLASH data must be encrypted   :    Yes"),
          QStringLiteral("EEPROM data must be encrypted  :     No")},
         {}, 17},
        {"one-wire, no boot section, EEPROM encrypted",
         [](DeviceInformation &d) {
             d.oneWire = true;
             d.usesBootSection = false;
             d.cryptoFlags = 0x05;
         },
         {QStringLiteral("Connection                     : 1-Wire"),
          QStringLiteral("Use bootsection                :     No"),
          QStringLiteral("FLASH data must be encrypted   :     No"),
          QStringLiteral("EEPROM data must be encrypted  :    Yes")},
         {}, 17},
        {"wide values are never cut",
         [](DeviceInformation &d) {
             // The buffer line again fits SRAM size minus page size plus 24: 12345678 - 78 + 24 =
             // 12345624. Wider numbers run past the field instead of being cut.
             d.sramSize = 12345678;
             d.flashPageSize = 78;
             d.sramStart = -5;
         },
         {QStringLiteral("SRAM size                      : 12345678 Byte"),
          QStringLiteral("Buffersize for data            : 12345624 Byte"),
          QStringLiteral("SRAM start address             :     -5")},
         {}, 15},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh sample, so changes do not add up, and SCOPED_TRACE names
        // the case in every failure.
        SCOPED_TRACE(c.what);
        DeviceInformation d = SampleDevice();
        c.change(d);
        const QStringList lines = DeviceInformationLines(d);
        // The full block is printed on a count mismatch, so the extra or missing line can be seen.
        EXPECT_EQ(lines.size(), c.count) << lines.join(u'\n').toStdString();
        for (const QString &l : c.expected)
            EXPECT_TRUE(lines.contains(l)) << l.toStdString() << "\n" << lines.join(u'\n').toStdString();
        for (const QString &a : c.absent)
            for (const QString &l : lines)
                EXPECT_FALSE(l.startsWith(a)) << l.toStdString();
    }
}

// ---------------------------------------------------------------------------------
// StateChanged and the close query

TEST_F(FirmwareTest, ModeSequenceTwoThreeZero)
{
    // The program is identified and read with its real kit before the fake takes over, so the log
    // holds the read's lines at first.
    startReady();
    useFakeLoader();
    fake.device.d = SampleDevice();
    // This baseline count of live kit strings lets the test check only the strings made during the
    // test.
    const uint32_t strings = KitTestLiveStrings();

    // Mode 2 clears the log and writes the device block without date and time. Mode 3 then adds
    // Working... and changes the caption. Mode 0 adds Done... and restores the caption.
    fake.report(2);
    EXPECT_EQ(logLines(), kSampleBlock); // the log was cleared first, no date and time
    EXPECT_EQ(Form1->Button1->text(), "Firmware");
    fake.report(3);
    EXPECT_EQ(logLines(), kSampleBlock + QStringList{QStringLiteral("Working...")});
    EXPECT_EQ(Form1->Button1->text(), "Working");
    fake.report(0);
    EXPECT_EQ(logLines(), kSampleBlock + QStringList{QStringLiteral("Working...")} + QStringList{QStringLiteral("Done...")});
    EXPECT_EQ(Form1->Button1->text(), "Firmware");

    // Every reference and every text the program took is given back.
    EXPECT_EQ(fake.device.refs, 0);
    EXPECT_EQ(fake.connection.refs, 0);
    EXPECT_EQ(KitTestLiveStrings(), strings);
}

TEST_F(FirmwareTest, ModeZeroThenThreeUnchangedAndOther)
{
    startReady();
    useFakeLoader();
    fake.device.d = SampleDevice();

    const QStringList before = logLines();
    // A report of the mode the program already holds writes nothing, not even a block.
    fake.report(0); // unchanged: nothing at all
    EXPECT_EQ(logLines(), before);
    EXPECT_EQ(Form1->Button1->text(), "Firmware");

    // Going from 0 straight to 3 still writes the block first, so Working... never appears without
    // it.
    fake.report(3); // from 0 straight to 3: the block, then "Working..."
    EXPECT_EQ(logLines(), kSampleBlock + QStringList{QStringLiteral("Working...")});
    // A second report of 3 adds nothing: the line count stays at block plus one.
    fake.report(3);
    EXPECT_EQ(logLines().size(), kSampleBlock.size() + 1);

    // Modes other than 0, 2 and 3 are only recorded in LoaderMode. No line is written, and the
    // caption keeps its last text.
    fake.report(1); // other modes: no line, the caption stays
    EXPECT_EQ(logLines().size(), kSampleBlock.size() + 1);
    EXPECT_EQ(Form1->Button1->text(), "Working");
    EXPECT_EQ(Form1->LoaderMode, 1);

    fake.report(2); // from 1 to 2: a new block
    EXPECT_EQ(logLines(), kSampleBlock);
}

TEST_F(FirmwareTest, CloseIsRefusedWhileTheKitIsNotIdle)
{
    startReady();
    useFakeLoader();
    // Mode 200 shows that any non-zero mode counts as busy, not only the known ones.
    for (uint8_t mode : {uint8_t(1), uint8_t(3), uint8_t(200)}) {
        fake.calls.clear();
        fake.report(mode);
        // A refused close still asks the kit to disconnect, exactly once per close.
        EXPECT_FALSE(Form1->close()) << int(mode);
        EXPECT_EQ(fake.calls, QStringList{QStringLiteral("Disconnect")});
    }
    fake.calls.clear();
    fake.report(0);
    // In mode 0 the window closes, and the kit is not called.
    EXPECT_TRUE(Form1->close());
    EXPECT_TRUE(fake.calls.isEmpty()); // an idle kit is not called
}

// ---------------------------------------------------------------------------------
// Firmware

TEST_F(FirmwareTest, CancelAndMissingFileTouchNothing)
{
    startReady();
    useFakeLoader();
    // Records the frames the simulator has received so far; the end of the test checks that none
    // were added.
    const QStringList frames = framesReceived();

    fileAnswers = {std::nullopt};
    // A preset name from an earlier choice; the dialog must still open with an empty name.
    Form1->OpenDialog1.FileName = QStringLiteral("left over.acy");
    ASSERT_TRUE(Click(Form1->Button1));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].fileName, ""); // cleared before the dialog
    EXPECT_EQ(dialogs[0].filter, "ACY files|*.acy");
    EXPECT_TRUE(boxes().isEmpty());

    // Answers with a path to a file that does not exist, so the program's own message is the box
    // shown.
    fileAnswers = {dir->file(QStringLiteral("missing.acy"))};
    ASSERT_TRUE(Click(Form1->Button1));
    // The box text is built from two language texts placed around the bare file name.
    EXPECT_EQ(boxes(), QStringList{LanguageTexts[38] + QStringLiteral("missing.acy") + LanguageTexts[39]});
    EXPECT_EQ(dialogs.back().initialDir, StartDirectory);
    // The dialog lets a typed name of a missing file through, so that this box is the one shown.
    EXPECT_FALSE(dialogs.back().fileMustExist);

    // A cancelled or missing choice leaves the kit uncalled, the port open, all five groups shown
    // and no new frames sent.
    EXPECT_TRUE(fake.calls.isEmpty());
    EXPECT_TRUE(Form1->ApdComPort1->Open());
    EXPECT_EQ(visibleGroupCount(), 5);
    EXPECT_EQ(framesReceived(), frames);
}

TEST_F(FirmwareTest, UpdateSequenceAroundTheKit)
{
    startReady();
    useFakeLoader();
    dir->write(QStringLiteral("fw.acy"), "container");
    fileAnswers = {dir->file(QStringLiteral("fw.acy"))};
    // These are set from inside the kit call. Their start values differ from the expected ones, so
    // a hook that never runs fails the checks.
    bool portOpenDuringUpdate = true;
    int groupsDuringUpdate = -1;
    QString source, container, extra;
    int32_t kitPortRate = 0;
    int32_t kitPortOpen = -1;
    // Runs while the program is blocked in UpdateFirmware. It records what the kit would see at
    // that moment, then clicks Firmware again to show that a second click is not taken.
    fake.onUpdate = [&] {
        portOpenDuringUpdate = Form1->ApdComPort1->Open();
        groupsDuringUpdate = visibleGroupCount();
        source = fromKit(Form1->GetSourceFileName());
        container = fromKit(Form1->GetContainerFileName());
        extra = fromKit(Form1->GetExtraFileName());
        // The program opens a port for the kit, and the reference is released here as the kit
        // would release it.
        IKitPort *port = Form1->OpenConnection();
        ASSERT_NE(port, nullptr);
        kitPortOpen = port->IsOpen();
        kitPortRate = port->GetBaudRate();
        port->Release();
        // A second click while the kit works is not taken.
        ASSERT_TRUE(Click(Form1->Button1));
    };
    sim->clearLog();
    ASSERT_TRUE(Click(Form1->Button1));

    // The expected order is the option first, then the update, then a disconnect after the kit
    // returns. The single file dialog shows the second click did nothing.
    const QStringList expectedCalls{QStringLiteral("SetUpdateOption(0)"), QStringLiteral("UpdateFirmware(-1,-1)"),
                                    QStringLiteral("Disconnect")};
    EXPECT_EQ(fake.calls, expectedCalls);
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_FALSE(portOpenDuringUpdate);
    EXPECT_EQ(groupsDuringUpdate, 0);
    // The kit gets bare file names, and for a firmware update the source and the container are the
    // same file.
    EXPECT_EQ(source, "fw.acy");
    EXPECT_EQ(container, "fw.acy");
    EXPECT_EQ(extra, "");
    EXPECT_EQ(kitPortOpen, 1);
    // The kit's port runs at 38400 in a diagnostic build and at 9600 otherwise.
    EXPECT_EQ(kitPortRate, DebugMode ? 38400 : 9600);
    EXPECT_EQ(SourceFileName, "fw.acy");
    EXPECT_EQ(ContainerFileName, "fw.acy");

    // Identified again from 4800 upwards, and read.
    EXPECT_TRUE(Form1->ApdComPort1->Open());
    EXPECT_TRUE(waitReady());
    const QStringList frames = framesReceived();
    // The first frames differ by build; the comments beside them give the rates.
    if (DebugMode) {
        ASSERT_GE(frames.size(), 3);
        EXPECT_EQ(frames[0], "51 01 03 96 00 0D"); // to 38400 before the update
        EXPECT_EQ(frames[1], "51 01 03 25 80 0D"); // back to 9600 after it
        EXPECT_TRUE(logTexts().contains(QStringLiteral("Change to 38400")));
        EXPECT_TRUE(logTexts().contains(QStringLiteral("Change to 9600")));
    } else {
        ASSERT_GE(frames.size(), 1);
        EXPECT_EQ(frames[0], "49 02 0D");
        EXPECT_FALSE(logTexts().join(u'\n').contains(QStringLiteral("Change to")));
    }
    EXPECT_EQ(visibleGroupCount(), 5);
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'\n').toStdString();
}

TEST_F(FirmwareTest, PortThatCannotBeOpenedAgain)
{
    startReady();
    useFakeLoader();
    dir->write(QStringLiteral("fw.acy"), "container");
    fileAnswers = {dir->file(QStringLiteral("fw.acy"))};
    // Removing the link while the kit works makes the program's later attempt to reopen the port
    // fail.
    fake.onUpdate = [&] { sim->removeLink(); };
    sim->clearLog();
    ASSERT_TRUE(Click(Form1->Button1));
    // Exactly one box appears, the port error, and the port stays closed with the groups hidden.
    EXPECT_EQ(boxes(), QStringList{PortErrorText()});
    EXPECT_FALSE(Form1->ApdComPort1->Open());
    EXPECT_EQ(visibleGroupCount(), 0);
    // Timer2 being off means no search is started on a port that is not open.
    EXPECT_FALSE(Form1->Timer2->Enabled()); // no identification; the port is closed: nothing more goes out
    if (DebugMode) { // told to go to 38400, and not back
        // The diagnostic build sends its rate change before the kit runs; waiting gives the
        // simulator time to receive it.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return !framesReceived().isEmpty(); }));
        EXPECT_EQ(framesReceived(), QStringList{QStringLiteral("51 01 03 96 00 0D")});
    } else
        EXPECT_TRUE(framesReceived().isEmpty());
}

TEST_F(FirmwareTest, WithoutKitObjectNothingIsCalled)
{
    startReady();
    // Restored in TearDown. With a null kit object, StateChanged and both buttons must do nothing
    // that reaches the kit.
    realLoader = Form1->Loader;
    Form1->Loader = nullptr;
    Form1->StateChanged();
    dir->write(QStringLiteral("fw.acy"), "container");
    fileAnswers = {dir->file(QStringLiteral("fw.acy"))};
    ASSERT_TRUE(Click(Form1->Button1));
    // Without a kit, the Firmware click still ends with the controller identified and read again.
    EXPECT_TRUE(waitReady());
    if (DebugMode) {
        dir->write(QStringLiteral("in.hex"), ":00000001FF\r\n");
        fileAnswers = {dir->file(QStringLiteral("in.hex")), dir->file(QStringLiteral("out.acy"))};
        clickCompile();
        // The Compile flag is back at 0 even though no kit call was made.
        EXPECT_EQ(Form1->CompileActive, 0);
    }
    EXPECT_TRUE(boxes().isEmpty());
}

// ---------------------------------------------------------------------------------
// The callbacks

TEST_F(FirmwareTest, PasswordBox)
{
    startReady();
    // A lower-case entry in the store, which the program offers and returns upper-cased.
    store->value = QStringLiteral("00112233445566778899aabbccddeeff");
    const QString stored = QStringLiteral("00112233445566778899AABBCCDDEEFF");

    // OK with the entry as it is, OK with an emptied entry, Cancel.
    passwordAnswer = [](const vcl::testing::InputRequest &r) { return std::optional<QString>(r.defaultValue); };
    EXPECT_EQ(fromKit(Form1->AskPassword()), stored);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].caption, "Password required");
    EXPECT_EQ(inputs[0].prompt, "Password");
    EXPECT_EQ(inputs[0].defaultValue, stored);
    EXPECT_TRUE(inputs[0].masked);

    // An emptied entry is returned as it is, and Cancel returns the offered value. A typed value
    // is returned but never stored.
    passwordAnswer = [](const vcl::testing::InputRequest &) { return std::optional<QString>(QString()); };
    EXPECT_EQ(fromKit(Form1->AskPassword()), "");
    passwordAnswer = [](const vcl::testing::InputRequest &) { return std::optional<QString>(); };
    EXPECT_EQ(fromKit(Form1->AskPassword()), stored);
    passwordAnswer = [](const vcl::testing::InputRequest &) { return std::optional<QString>(QStringLiteral("typed")); };
    EXPECT_EQ(fromKit(Form1->AskPassword()), "typed");
    EXPECT_EQ(BootloaderPassword(), stored); // an entry does not change the setting

    // No store running: the factory default, and nothing stored.
    store->running = false;
    store->value.reset();
    passwordAnswer = nullptr;
    EXPECT_EQ(fromKit(Form1->AskPassword()), FactoryBootloaderPassword);
    EXPECT_EQ(inputs.back().defaultValue, FactoryBootloaderPassword);
    EXPECT_EQ(store->writes, 0);

    // The password is in no file and no log line.
    for (const QString &pw : {stored, FactoryBootloaderPassword})
        EXPECT_FALSE(AnyFileHolds(dir->path(), pw.toLatin1())) << pw.toStdString();
    EXPECT_FALSE(logLines().join(u'\n').contains(stored));
}

TEST_F(FirmwareTest, PasswordBoxAsAPersonMeetsIt)
{
    startReady();
    showWindow();
    // A null responder makes the program open its real input dialog.
    vcl::testing::SetInputResponder(nullptr); // the real box
    const QString typed = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    int width = 0;
    QString title, shown;
    bool masked = false;
    // Polls every 10 ms from inside the dialog's event loop. Once a visible input dialog is the
    // active modal widget, it acts once and stops.
    QTimer person;
    person.setInterval(10);
    QObject::connect(&person, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        person.stop();
        auto *edit = box->findChild<QLineEdit *>();
        // A dialog without a line edit is rejected so the test does not hang.
        if (!edit)
            return box->reject();
        // The dialog's state is read before typing, so the shown text is the offered default.
        width = box->width();
        title = box->windowTitle();
        shown = edit->displayText();
        masked = edit->echoMode() == QLineEdit::Password;
        // Select the offered text, type over it, and confirm with Enter.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    person.start();
    EXPECT_EQ(fromKit(Form1->AskPassword()), typed);
    EXPECT_EQ(title, "Password required");
    EXPECT_TRUE(masked);
    EXPECT_FALSE(shown.contains(FactoryBootloaderPassword)); // the default is masked too
    // Wide enough for its title beside a title bar's icon and buttons.
    const QFontMetrics titleFont(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    EXPECT_GE(width, titleFont.horizontalAdvance(title) + 100) << width;
}

TEST_F(FirmwareTest, OtherCallbacks)
{
    startReady();
    EXPECT_EQ(fromKit(Form1->GetSignText()), QString::fromLatin1(sim::BootloaderEmulator::DefaultSignText));
    // The timing values the kit is given, in struct order, compared as one list so a mismatch
    // shows all seven.
    const KitTimingParameters t = Form1->GetTimingParameters();
    EXPECT_EQ((std::vector<int32_t>{t.connectTries, t.connectIntervalMs, t.replyTimeout10ms, t.eraseTimeout100ms,
                                    t.commandRetries, t.pageDelayMs, t.traceFrames}),
              (std::vector<int32_t>{50, 20, 25, 20, 1, 0, 0}));

    // The kit's log lines come with date and time; its texts stay its own.
    const std::u16string text = u"Erasing FLASH";
    Form1->AppendLogLine(text.c_str(), 0);
    EXPECT_EQ(logTexts().last(), "Erasing FLASH");
    // logTexts gives each line without its prefix and logLines gives the whole line, so the two
    // differing shows that a date and time were added.
    EXPECT_NE(logLines().last(), "Erasing FLASH");

    void *object = nullptr;
    // The callbacks interface and the base interface both give Form1. Any other interface fails
    // and clears the output.
    EXPECT_EQ(Form1->QueryInterface(IID_BootloaderCallbacks, &object), KIT_S_OK);
    EXPECT_EQ(object, static_cast<BootloaderCallbacks *>(Form1));
    EXPECT_EQ(Form1->QueryInterface(IID_IInterface, &object), KIT_S_OK);
    EXPECT_EQ(Form1->QueryInterface(IID_IDeviceInfo, &object), KIT_E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    // Waiting events run inside the pump.
    bool ran = false;
    // A zero-time timer runs only when events are processed, so ran being true shows that
    // ProcessPendingMessages pumps the queue.
    QTimer::singleShot(0, Form1, [&] { ran = true; });
    Form1->ProcessPendingMessages();
    EXPECT_TRUE(ran);
}

// ---------------------------------------------------------------------------------
// Compile

TEST_F(FirmwareTest, CompileAfterCancel)
{
    startReady();
    // With 700 bytes, the container below must be 720 bytes: a 16-byte header starting with IXAC,
    // the image, and four more bytes.
    const QByteArray image = Pattern(700, 3);
    dir->write(QStringLiteral("fw.hex"), IntelHex(image));

    // No HEX choice yet: Cancel ends without a save dialog and without the kit.
    fileAnswers = {std::nullopt};
    clickCompile();
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].filter, "HEX files|*.hex");
    EXPECT_FALSE(Form1->ApdComPort1->Open());

    // Second run: dialogs 1 and 2 are the HEX and ACY choices, and the save dialog adds no default
    // extension.
    fileAnswers = {dir->file(QStringLiteral("fw.hex")), dir->file(QStringLiteral("fw.acy"))};
    clickCompile();
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[2].filter, "ACY files|*.acy");
    EXPECT_EQ(dialogs[2].defaultExt, "");
    EXPECT_EQ(Form1->CompileActive, 0);
    const QByteArray container = testsupport::ReadBytes(dir->file(QStringLiteral("fw.acy")));
    ASSERT_EQ(container.size(), 20 + image.size()) << logTexts().join(u'\n').toStdString();
    EXPECT_EQ(container.left(4), "IXAC");
    EXPECT_EQ(container.mid(16, image.size()), image);
    // Compile leaves the port closed; only Read IXO opens it again.
    EXPECT_FALSE(Form1->ApdComPort1->Open());

    // Cancel in both dialogs: the previous choices are compiled again.
    QFile::remove(dir->file(QStringLiteral("fw.acy")));
    fileAnswers = {std::nullopt, std::nullopt};
    clickCompile();
    EXPECT_EQ(dialogs[3].fileName, dir->file(QStringLiteral("fw.hex"))); // not cleared
    EXPECT_EQ(testsupport::ReadBytes(dir->file(QStringLiteral("fw.acy"))), container);

    // The previous HEX choice no longer exists: nothing happens.
    QFile::remove(dir->file(QStringLiteral("fw.hex")));
    QFile::remove(dir->file(QStringLiteral("fw.acy")));
    const qsizetype shown = dialogs.size();
    fileAnswers = {std::nullopt};
    clickCompile();
    EXPECT_EQ(dialogs.size(), size_t(shown + 1));
    EXPECT_FALSE(QFile::exists(dir->file(QStringLiteral("fw.acy"))));
    EXPECT_FALSE(Form1->ApdComPort1->Open());
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(FirmwareTest, CompileTakesTheChosenHexFromAnotherFolder)
{
    startReady();
    QDir(dir->path()).mkpath(QStringLiteral("src"));
    QDir(dir->path()).mkpath(QStringLiteral("out"));
    // Two different images under the same file name in two folders, so compiling the wrong one
    // would be noticed.
    const QByteArray chosen = Pattern(300, 1);
    dir->write(QStringLiteral("src/fw.hex"), IntelHex(chosen));
    dir->write(QStringLiteral("out/fw.hex"), IntelHex(Pattern(300, 2))); // same name, other file
    fileAnswers = {dir->file(QStringLiteral("src/fw.hex")), dir->file(QStringLiteral("out/fw.acy"))};
    clickCompile();
    // The program remembers bare names, yet the container holds the image of src/fw.hex, the file
    // actually chosen.
    EXPECT_EQ(SourceFileName, "fw.hex");
    EXPECT_EQ(ContainerFileName, "fw.acy");
    const QByteArray container = testsupport::ReadBytes(dir->file(QStringLiteral("out/fw.acy")));
    EXPECT_EQ(container.mid(16, chosen.size()), chosen);
}

TEST_F(FirmwareTest, CompileFlagAroundTheKitCall)
{
    startReady();
    useFakeLoader();
    dir->write(QStringLiteral("fw.hex"), ":00000001FF\r\n");
    // The flag cannot be -1, so a hook that never ran would show.
    int flagDuring = -1;
    QString source;
    // Records the flag and the kit's source while the kit compiles, then throws as a failing kit
    // would.
    fake.onCompile = [&] {
        flagDuring = Form1->CompileActive;
        source = fromKit(Form1->GetSourceFileName());
        throw std::runtime_error("kit failure");
    };
    fileAnswers = {dir->file(QStringLiteral("fw.hex")), dir->file(QStringLiteral("fw.acy"))};
    // The handler itself: the test is about the flag when the kit throws out of it, which
    // a click would hand to the default exception handler instead.
    EXPECT_THROW(Form1->Button11Click(), std::runtime_error);
    // The flag was 1 during the kit call and is back at 0 after the exception left the handler.
    EXPECT_EQ(flagDuring, 1);
    EXPECT_EQ(source, "fw.hex");
    EXPECT_EQ(Form1->CompileActive, 0);
    // One call, with -1 for both arguments, as with UpdateFirmware.
    EXPECT_EQ(fake.calls, QStringList{QStringLiteral("CompileContainer(-1,-1)")});
    // Outside Compile the kit's source is the container.
    EXPECT_EQ(fromKit(Form1->GetSourceFileName()), "fw.acy");
}

// ---------------------------------------------------------------------------------
// The update end to end: the kit, the simulated bootloader and the controller

class FirmwareUpdateTest : public FirmwareTest {
protected:
    void SetUp() override
    {
        // Adds to the base fixture: a bootloader emulator added to the simulator, the controller
        // at 19200, and a 3000-byte HEX file ready to compile.
        FirmwareTest::SetUp();
        bootloader = std::make_shared<sim::BootloaderEmulator>();
        sim->addExtension(bootloader);
        sim->setControllerRate(19200);
        image = Pattern(3000, 7);
        dir->write(QStringLiteral("fw.hex"), IntelHex(image));
    }

    // Compiles fw.hex into fw.acy with the program's Compile.
    void compile()
    {
        // The HEX dialog is answered first, then the save dialog. A failing assert ends only this
        // helper.
        fileAnswers = {dir->file(QStringLiteral("fw.hex")), dir->file(QStringLiteral("fw.acy"))};
        clickCompile();
        ASSERT_TRUE(QFile::exists(dir->file(QStringLiteral("fw.acy")))) << logTexts().join(u'\n').toStdString();
        // Compile leaves the port closed; "Read IXO" opens it again.
        ASSERT_TRUE(Click(Form1->Button2));
        ASSERT_TRUE(waitReady());
    }

    std::vector<uint8_t> flashImage() const
    {
        // The emulator's flash is cut to the image's length, so bytes beyond the image are not
        // compared.
        std::vector<uint8_t> flash = bootloader->flash();
        flash.resize(size_t(image.size()));
        return flash;
    }

    std::shared_ptr<sim::BootloaderEmulator> bootloader;
    QByteArray image;
};

TEST_F(FirmwareUpdateTest, UpdateEndToEnd)
{
    startReady();
    // The controller is found at its own rate of 19200.
    EXPECT_EQ(Form1->ApdComPort1->Baud(), 19200);
    compile();
    QStringList logBeforeConnect;
    // Runs when the kit asks for the password. It keeps the log as it was at that moment, for the
    // diagnostic build's rate-change check below.
    passwordAnswer = [&](const vcl::testing::InputRequest &r) {
        logBeforeConnect = logTexts();
        return std::optional<QString>(r.defaultValue);
    };
    // The store (empty here) is read while the controller is still connected.
    bool portOpenAtRead = false;
    int groupsAtRead = -1;
    // Records whether the port was still open and the groups still shown, which places the store
    // read before the program hands the port to the kit.
    store->onRead = [&] {
        portOpenAtRead = Form1->ApdComPort1->Open();
        groupsAtRead = visibleGroupCount();
    };
    sim->clearLog();
    fileAnswers = {dir->file(QStringLiteral("fw.acy"))};
    ASSERT_TRUE(Click(Form1->Button1));
    // Expects one read, no write and nothing stored afterwards. The factory value is offered
    // because the store is empty.
    EXPECT_EQ(store->reads, 1);
    EXPECT_TRUE(portOpenAtRead);
    EXPECT_EQ(groupsAtRead, 5);
    EXPECT_EQ(store->writes, 0);
    EXPECT_FALSE(store->value);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].defaultValue, FactoryBootloaderPassword); // no entry: the factory value

    // The whole image reached flash through one login, at 38400 in a diagnostic build and at the
    // controller's 19200 otherwise.
    EXPECT_EQ(flashImage(), std::vector<uint8_t>(image.begin(), image.end()));
    EXPECT_EQ(bootloader->logins(), 1);
    EXPECT_EQ(bootloader->lastLineRate(), DebugMode ? 38400 : 19200);
    EXPECT_EQ(Form1->LoaderMode, 0);
    EXPECT_EQ(Form1->Button1->text(), "Firmware");

    // The log: the device block first (the log was cleared), then the kit's lines.
    const QStringList log = logLines();
    ASSERT_GE(log.size(), kSampleBlock.size());
    EXPECT_EQ(log.mid(0, kSampleBlock.size()), kSampleBlock);
    const QStringList texts = logTexts();
    const qsizetype working = texts.indexOf(QStringLiteral("Working..."));
    const qsizetype done = texts.indexOf(QStringLiteral("Done..."));
    ASSERT_GE(working, kSampleBlock.size());
    ASSERT_GT(done, working);
    EXPECT_TRUE(texts.mid(working, done - working).contains(QStringLiteral("Verify OK")));
    EXPECT_TRUE(log.contains(QStringLiteral("Done...")));    // without date and time
    EXPECT_TRUE(log.contains(QStringLiteral("Working..."))); // without date and time
    // The emulator's password appears in no log line.
    EXPECT_FALSE(log.join(u'\n').contains(QString::fromLatin1(sim::BootloaderEmulator::DefaultPassword)));

    // The controller is found again and read, at its own rate.
    ASSERT_TRUE(waitReady());
    EXPECT_EQ(Form1->ApdComPort1->Baud(), 19200);
    EXPECT_EQ(Form1->Label2->text(), "3.3");
    const QStringList frames = framesReceived();
    ASSERT_FALSE(frames.isEmpty());
    // In a diagnostic build the rate goes to 38400 before the password is asked, and back to 19200
    // after Done...
    if (DebugMode) {
        EXPECT_TRUE(logBeforeConnect.contains(QStringLiteral("Change to 38400")));
        EXPECT_TRUE(texts.mid(done).contains(QStringLiteral("Change to 19200")));
        EXPECT_EQ(frames[0], "51 01 03 96 00 0D");
        ASSERT_GE(frames.size(), 2);
        EXPECT_EQ(frames[1], "51 01 03 4B 00 0D");
    } else {
        EXPECT_EQ(frames[0], "49 02 0D");
    }
    EXPECT_EQ(visibleGroupCount(), 5);
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'\n').toStdString();
}

// The update and the reads around it under an adapter's random pieces, with the
// controller at either end of the baud range: the image lands whole, and every reply of
// the controller is logged whole.
class FirmwareAdapterTest : public FirmwareUpdateTest, public ::testing::WithParamInterface<int> {};

TEST_P(FirmwareAdapterTest, UpdateCompletesWithEveryReplyWhole)
{
    // The adapter's seed appears in every failure message so that a failing run can be repeated.
    SCOPED_TRACE("seed " + std::to_string(adapterSeed()));
    // Set before useAdapter and startReady, so the controller answers at the parameter rate from
    // the start.
    sim->setControllerRate(GetParam());
    useAdapter();
    startReady();
    ASSERT_EQ(Form1->ApdComPort1->Baud(), GetParam());
    compile();
    fileAnswers = {dir->file(QStringLiteral("fw.acy"))};
    ASSERT_TRUE(Click(Form1->Button1));
    // An empty string means no failure line was logged.
    EXPECT_EQ(updateFailure(), QString());
    EXPECT_TRUE(logTexts().contains(QStringLiteral("Verify OK"))) << logTexts().join(u'\n').toStdString();
    EXPECT_EQ(flashImage(), std::vector<uint8_t>(image.begin(), image.end()));
    // Waits 20 seconds here instead of the default 30.
    ASSERT_TRUE(waitReady(20000)); // found again and read
    EXPECT_EQ(Form1->ApdComPort1->Baud(), GetParam());
    // repliesNotWhole lists the replies that reached the log in parts; the list must be empty.
    EXPECT_EQ(repliesNotWhole(), QStringList());
    EXPECT_GE(repliesLogged(), 1 + 22 + 14) << "the read after the update (the update clears the log)";
    EXPECT_FALSE(logTexts().contains(QStringLiteral("Timeout 1")));
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'\n').toStdString();
    const std::vector<size_t> pieces = sim->adapterPieces();
    // At least one piece whose length is not a multiple of 8 shows that the adapter really split
    // replies.
    EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [](size_t n) { return n % 8 != 0; }))
        << "replies came split";
}

// One run for each of the two rates.
INSTANTIATE_TEST_SUITE_P(Rates, FirmwareAdapterTest, ::testing::Values(4800, 38400));

// The update's end with the baud change (diagnostic build) answered in each form the
// program may meet: the controller is found again at its rate and read whole there.
class FirmwareRateTest : public FirmwareUpdateTest, public ::testing::WithParamInterface<sim::BaudAck> {};

TEST_P(FirmwareRateTest, TheControllerIsFoundAgainAtItsRateAndRead)
{
    // Sets the form in which the simulated controller acknowledges a rate change.
    sim->setBaudAck(GetParam());
    startReady();
    compile();
    fileAnswers = {dir->file(QStringLiteral("fw.acy"))};
    // The window is shown and active before the click, unlike in the other update tests.
    ASSERT_TRUE(ShowActive(Form1));
    ASSERT_TRUE(Click(Form1->Button1));
    EXPECT_EQ(updateFailure(), QString());
    EXPECT_EQ(flashImage(), std::vector<uint8_t>(image.begin(), image.end()));
    const qsizetype done = logTexts().indexOf(QStringLiteral("Done..."));
    ASSERT_GE(done, 0) << logTexts().join(u'\n').toStdString();
    // Checks that the read after Done... is whole at 19200. The rate-change line after Done...
    // appears only in a diagnostic build.
    expectReadWholeAt(19200, done);
    EXPECT_EQ(logTexts().mid(done).contains(QStringLiteral("Change to 19200")), DebugMode);
}

// One run per acknowledgement form, named by AckName so each run appears in the test list under
// its form.
INSTANTIATE_TEST_SUITE_P(Forms, FirmwareRateTest, ::testing::ValuesIn(AllAckForms),
                         [](const auto &p) { return AckName(p.param); });

TEST_F(FirmwareUpdateTest, WrongPasswordChangesNoFlash)
{
    // 2048 bytes of 0x5A are already in flash, so any write would show in the first 2048 bytes.
    const std::vector<uint8_t> old(2048, 0x5A);
    bootloader->loadFlash(old);
    startReady();
    compile();
    // 32 zero digits: a valid form, but not the bootloader's password.
    passwordAnswer = [](const vcl::testing::InputRequest &) {
        return std::optional<QString>(QStringLiteral("00000000000000000000000000000000"));
    };
    fileAnswers = {dir->file(QStringLiteral("fw.acy"))};
    ASSERT_TRUE(Click(Form1->Button1));

    // Flash is unchanged and no login succeeded. Working... never appears because the kit never
    // started work.
    std::vector<uint8_t> flash = bootloader->flash();
    flash.resize(old.size());
    EXPECT_EQ(flash, old);
    EXPECT_EQ(bootloader->logins(), 0);
    const QStringList texts = logTexts();
    EXPECT_FALSE(texts.contains(QStringLiteral("Working...")));
    // The kit's failure line, then "Done..." as always; the failure also gets a box.
    const QString failure = updateFailure();
    EXPECT_TRUE(failure.startsWith(QLatin1String("Update failed: Wrong password"))) << texts.join(u'\n').toStdString();
    // Done... comes after the failure line, and the failure text is also the only box.
    EXPECT_GT(texts.indexOf(QStringLiteral("Done...")), texts.indexOf(failure));
    EXPECT_EQ(boxes(), QStringList{failure});
    EXPECT_TRUE(waitReady()); // and the controller is found again
}

TEST_F(FirmwareUpdateTest, CloseDuringTheUpdateIsRefused)
{
    startReady();
    compile();
    bool closed = true;
    uint8_t modeAtClose = 0;
    // Once the kit works, a close request comes (through the kit's message pumping).
    QTimer poller;
    poller.setInterval(1);
    QObject::connect(&poller, &QTimer::timeout, [&] {
        // The close comes once the program has seen mode 3, and only once, because the timer stops
        // itself.
        if (Form1->LoaderMode == 3) {
            poller.stop();
            modeAtClose = Form1->LoaderMode;
            closed = Form1->close();
        }
    });
    // Starting the poller here rather than before the click keeps the close away from the file
    // dialog and the start of the update.
    passwordAnswer = [&](const vcl::testing::InputRequest &r) {
        poller.start();
        return std::optional<QString>(r.defaultValue);
    };
    fileAnswers = {dir->file(QStringLiteral("fw.acy"))};
    ASSERT_TRUE(Click(Form1->Button1));
    // The mode was 3 at the close, and the close was refused.
    EXPECT_EQ(modeAtClose, 3);
    EXPECT_FALSE(closed);
    // A stop asked for is no failure: its own line, and no box.
    EXPECT_TRUE(logTexts().contains(QStringLiteral("Update stopped"))) << logTexts().join(u'\n').toStdString();
    EXPECT_EQ(updateFailure(), "");
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'\n').toStdString();
    EXPECT_TRUE(logTexts().contains(QStringLiteral("Done...")));
    EXPECT_EQ(Form1->LoaderMode, 0);
    // The kit's EXIT reached the bootloader, so the search after the update finds the
    // controller.
    ASSERT_TRUE(waitReady());
    // The bootloader is no longer active, so the kit ended its session, and closing is now
    // accepted.
    EXPECT_FALSE(bootloader->active());
    EXPECT_TRUE(Form1->close()); // the kit is idle again
}

// ---------------------------------------------------------------------------------
// The simulator program with its bootloader, as a user runs it (ixo_sim --bootloader)

class SimulatorProgramTest : public FirmwareTest {
protected:
    void SetUp() override
    {
        // The simulator library gives up COM1 so the external program can take its place.
        FirmwareTest::SetUp();
        // The program takes COM1 in place of the simulator library.
        sim->stop();
        sim->removeLink();
        ASSERT_TRUE(simDir.isValid());
        // The program keeps its flash in this file, which is read after the program ends. Its
        // stdout goes to sim.log.
        flashFile = simDir.filePath(QStringLiteral("flash.bin"));
        program.setStandardOutputFile(simDir.filePath(QStringLiteral("sim.log")));
        const QString ports = QString::fromStdString(this->ports->stdPath());
        // The program gets the link folder, COM1, 19200 baud, the bootloader and the flash file.
        // The port is ready once COM1 in the link folder is a symbolic link.
        program.start(QStringLiteral(IXO_SIM_EXE),
                      {QStringLiteral("--link-dir"), ports, QStringLiteral("--com"), QStringLiteral("1"),
                       QStringLiteral("--baud"), QStringLiteral("19200"), QStringLiteral("--bootloader"),
                       QStringLiteral("--flash-file"), flashFile});
        ASSERT_TRUE(program.waitForStarted(5000));
        const QString link = QDir(ports).filePath(QStringLiteral("COM1"));
        ASSERT_TRUE(testsupport::WaitUntil([&] { return QFileInfo(link).isSymLink(); }, 10000));
    }

    void TearDown() override
    {
        // The program is stopped before the base teardown, so it is gone before the rest is
        // cleaned up.
        stopProgram();
        FirmwareTest::TearDown();
    }

    // Ends the program as a user does (SIGTERM); gives what it said on stderr.
    QString stopProgram()
    {
        // Sends SIGTERM first and kills after ten seconds. stderr is read in either case, so the
        // report printed on exit is kept.
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(10000)) {
                program.kill();
                program.waitForFinished();
            }
        }
        return QString::fromLocal8Bit(program.readAllStandardError());
    }

    void compile(const QString &hex, const QString &container)
    {
        // Names are relative to the test folder, so one test can compile several containers.
        fileAnswers = {dir->file(hex), dir->file(container)};
        clickCompile();
        ASSERT_TRUE(QFile::exists(dir->file(container))) << logTexts().join(u'\n').toStdString();
        // Compile leaves the port closed; "Read IXO" opens it again.
        ASSERT_TRUE(Click(Form1->Button2));
        ASSERT_TRUE(waitReady());
    }

    // The image a container holds (behind its 16-byte header, before its CRC).
    QByteArray containerImage(const QString &container) const
    {
        // Returns empty when the file cannot be read or holds fewer than 20 bytes. Otherwise it
        // gives the bytes from offset 16 up to four before the end.
        QFile f(dir->file(container));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = f.readAll();
        return bytes.size() < 20 ? QByteArray() : bytes.mid(16, bytes.size() - 20);
    }

    QTemporaryDir simDir;
    QString flashFile;
    QProcess program;
};

TEST_F(SimulatorProgramTest, SampleProgrammedThroughTheWindowThenAWrongPasswordChangesNothing)
{
    startReady();
    EXPECT_EQ(Form1->ApdComPort1->Baud(), 19200);
    showWindow();
    // Copies the sample HEX from the test data into the test folder.
    dir->copyData(QStringLiteral("sample-firmware.hex"));
    compile(QStringLiteral("sample-firmware.hex"), QStringLiteral("sample.acy"));
    // The log line reports 384 bytes written from address 0, and the image taken from the
    // container must be that size too.
    EXPECT_TRUE(logTexts().contains(QStringLiteral("Container sample.acy written: 384 bytes from address 0x000000")))
        << logTexts().join(u'\n').toStdString();
    const QByteArray sample = containerImage(QStringLiteral("sample.acy"));
    ASSERT_EQ(sample.size(), 384);

    // Firmware, with the password box's offer taken as it is.
    fileAnswers = {dir->file(QStringLiteral("sample.acy"))};
    // A real mouse click on the shown window, not the helper's Click.
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    ASSERT_EQ(inputs.size(), 1u);
    // The password box offers the factory value because the test's store is empty.
    EXPECT_EQ(inputs[0].defaultValue, FactoryBootloaderPassword);
    QStringList texts = logTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Verify OK"))) << texts.join(u'\n').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Firmware programmed: 384 bytes")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Done...")));
    EXPECT_EQ(updateFailure(), "");
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'\n').toStdString();
    ASSERT_TRUE(waitReady());

    // A second update with another container and a wrong password.
    dir->write(QStringLiteral("other.hex"), IntelHex(Pattern(600, 3)));
    compile(QStringLiteral("other.hex"), QStringLiteral("other.acy"));
    passwordAnswer = [](const vcl::testing::InputRequest &) {
        return std::optional<QString>(QStringLiteral("00000000000000000000000000000000"));
    };
    fileAnswers = {dir->file(QStringLiteral("other.acy"))};
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    texts = logTexts();
    const QString failure = updateFailure();
    EXPECT_TRUE(failure.startsWith(QLatin1String("Update failed: Wrong password"))) << texts.join(u'\n').toStdString();
    // The last Done... must come after the failure line, and the failure must be the only box.
    EXPECT_GT(texts.lastIndexOf(QStringLiteral("Done...")), texts.indexOf(failure));
    EXPECT_EQ(boxes(), QStringList{failure});
    ASSERT_TRUE(waitReady());

    // Read back: the CRC on exit (the README gives the sample's) and the FLASH file.
    const QString report = stopProgram();
    EXPECT_TRUE(report.contains(
        QStringLiteral("bootloader FLASH: 384 bytes in use (from address 0), CRC-32 B458FB08; logins 1")))
        << report.toStdString();
    QFile flash(flashFile);
    ASSERT_TRUE(flash.open(QIODevice::ReadOnly)) << report.toStdString();
    const QByteArray content = flash.readAll();
    // The flash file holds 64512 bytes: the sample's 384 followed by 0xFF for the rest.
    ASSERT_EQ(content.size(), 64512);
    EXPECT_EQ(content.left(384), sample);
    EXPECT_EQ(content.mid(384), QByteArray(64512 - 384, char(0xFF)));
}

// ---------------------------------------------------------------------------------
// The setting in the desktop's secret store, in a process of its own with a private
// environment (its own home, no session bus or a private one).

namespace {

// The environment variable that selects the child's mode; DISABLED_Run reads the same name.
const QString kChildVariable = QStringLiteral("BK_SECRET_STORE_CHILD");

// Runs one child mode of this test program; gives its exit code.
int RunChild(const QString &mode, QProcessEnvironment env, QString *output = nullptr)
{
    // The mode travels in the environment. The child is this same executable, limited to the
    // DesktopSecretStoreChild tests, with disabled tests allowed so that DISABLED_Run runs.
    env.insert(kChildVariable, mode);
    QProcess child;
    child.setProcessEnvironment(env);
    // Output and errors are merged, so the caller gets the child's whole report.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DesktopSecretStoreChild.*"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    // A child still running after 60 seconds is killed and reported as -1, and a crash also gives
    // -1. Otherwise the exit code is returned, where 0 means every expectation held.
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(child.readAll());
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

// A private home and no desktop session.
QProcessEnvironment PrivateEnvironment(const QTemporaryDir &root)
{
    // Starts from this process's environment and removes the variables that name a display or a
    // desktop session.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                             "KDE_FULL_SESSION", "XDG_SESSION_DESKTOP"})
        env.remove(QString::fromLatin1(name));
    const QDir dir(root.path());
    for (const char *sub : {"home", "config", "data", "cache", "run"})
        QDir().mkpath(dir.filePath(QString::fromLatin1(sub)));
    // The run folder is made owner-only, as a runtime folder is expected to be.
    QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    // The session bus address points at a socket in the run folder that this code never creates,
    // so no bus can be reached.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("run/no-bus")));
    return env;
}

// 32 hexadecimal digits in lower case, which the program stores and returns upper-cased.
const QString kNewPassword = QStringLiteral("a1f21ceeaab95adb242958711c60b9f0");

} // namespace

// The child's side: what the program sees of the store in the environment it was given.
TEST(DesktopSecretStoreChild, DISABLED_Run)
{
    // Each mode checks one situation in the environment the parent gave: no store, reading only,
    // writing, and reading a value an earlier write child stored.
    const QString mode = qEnvironmentVariable("BK_SECRET_STORE_CHILD");
    if (mode == "none") {
        // With no store, the factory value is read, setting fails, and the value stays the factory
        // one.
        EXPECT_EQ(BootloaderPassword(), FactoryBootloaderPassword);
        EXPECT_FALSE(SetBootloaderPassword(kNewPassword));
        EXPECT_EQ(BootloaderPassword(), FactoryBootloaderPassword);
    } else if (mode == "read-only") {
        // Reads, as every update does; the store must still hold nothing afterwards.
        EXPECT_EQ(BootloaderPassword(), FactoryBootloaderPassword);
        EXPECT_EQ(BootloaderPassword(), FactoryBootloaderPassword);
        QString value;
        // After two reads, the desktop store itself still holds no entry.
        EXPECT_EQ(DesktopSecretStore()->read(value), SecretStore::Result::Missing) << value.toStdString();
    } else if (mode == "write") {
        EXPECT_EQ(BootloaderPassword(), FactoryBootloaderPassword); // none stored yet
        // A value that is not 32 hexadecimal digits is refused. A valid one is stored and read
        // back upper-cased.
        EXPECT_FALSE(SetBootloaderPassword(QStringLiteral("not a password")));
        EXPECT_TRUE(SetBootloaderPassword(kNewPassword));
        EXPECT_EQ(BootloaderPassword(), kNewPassword.toUpper());
    } else if (mode == "read") {
        EXPECT_EQ(BootloaderPassword(), kNewPassword.toUpper());
    } else {
        // Any other value, including an unset variable, fails the child.
        FAIL() << "unknown mode " << mode.toStdString();
    }
}

namespace {

// A private home with a private session bus (no service activation) and a secret
// service on it, as a desktop session has; stopped at the end of the test.
class PrivateSession {
public:
    // Declared before env, so the temporary folder exists when PrivateEnvironment builds env from
    // it.
    QTemporaryDir root;
    QProcessEnvironment env = PrivateEnvironment(root);

    // unlocked: the daemon gets a login password and so a default keyring; otherwise it
    // starts with no keyring at all, as in a fresh session without a desktop.
    bool start(bool unlocked)
    {
        // Returns false when the folder or either daemon is missing; the callers then skip.
        if (!root.isValid())
            return false;
        const QString busDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (busDaemon.isEmpty() || keyring.isEmpty())
            return false;
        const QString run = QDir(root.path()).filePath(QStringLiteral("run"));
        const QString config = QDir(root.path()).filePath(QStringLiteral("bus.conf"));
        // A session bus that listens in the run folder and allows every send, every name ownership
        // and eavesdropping.
        testsupport::WriteBytes(config, QStringLiteral("<busconfig><type>session</type>"
                                                       "<listen>unix:dir=%1</listen>"
                                                       "<policy context=\"default\"><allow send_destination=\"*\"/>"
                                                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                                                       "</busconfig>")
                                            .arg(run)
                                            .toUtf8());
        m_bus.setProcessEnvironment(env);
        // --print-address=1 makes the bus write its address to stdout, where it is read below.
        m_bus.start(busDaemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(5000))
            return false;
        QString address;
        // Output is gathered until a newline, which ends the address.
        if (!testsupport::WaitUntil(
                [&] {
                    m_bus.waitForReadyRead(10);
                    address += QString::fromLocal8Bit(m_bus.readAllStandardOutput());
                    return address.contains(u'\n');
                },
                5000))
            return false;
        address = address.trimmed();
        // The real address replaces the unreachable one, so children started with env reach this
        // bus.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);

        m_secrets.setProcessEnvironment(env);
        // Only the secrets component is started. --foreground keeps the daemon as this QProcess's
        // own process, so the destructor can stop it.
        QStringList arguments{QStringLiteral("--components=secrets"), QStringLiteral("--foreground")};
        if (unlocked)
            arguments.prepend(QStringLiteral("--unlock"));
        m_secrets.start(keyring, arguments);
        if (!m_secrets.waitForStarted(5000))
            return false;
        // With --unlock the daemon reads the login password from stdin. Closing stdin ends the
        // input in both cases.
        if (unlocked)
            m_secrets.write("test-keyring-password");
        m_secrets.closeWriteChannel();
        bool registered = false;
        {
            // A connection with its own name watches the bus for up to 10 seconds until
            // org.freedesktop.secrets is registered.
            QDBusConnection watch = QDBusConnection::connectToBus(address, QStringLiteral("secret-store-watch"));
            registered = testsupport::WaitUntil(
                [&] {
                    return watch.isConnected()
                        && watch.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
                },
                10000);
        }
        // The connection is removed by name after its object has gone out of scope.
        QDBusConnection::disconnectFromBus(QStringLiteral("secret-store-watch"));
        return registered;
    }

    ~PrivateSession()
    {
        // The secret service is stopped before the bus it uses, and each gets three seconds before
        // a kill.
        for (QProcess *p : {&m_secrets, &m_bus}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished();
            }
        }
    }

private:
    QProcess m_bus, m_secrets;
};

// Files the secret service keeps its keyrings in.
QStringList KeyringFiles(const QTemporaryDir &root)
{
    QStringList files;
    // Lists the data/keyrings folder under the private XDG data home. The names are sorted so two
    // listings compare regardless of order.
    QDirIterator it(QDir(root.path()).filePath(QStringLiteral("data/keyrings")), QDir::Files);
    while (it.hasNext())
        files << QFileInfo(it.next()).fileName();
    files.sort();
    return files;
}

} // namespace

TEST(DesktopSecretStore, NoStoreRunningGivesTheFactoryDefaultAndStoresNothing)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QString output;
    // The child runs with no bus at all and must exit with 0; its output is printed on failure.
    EXPECT_EQ(RunChild(QStringLiteral("none"), PrivateEnvironment(root), &output), 0) << output.toStdString();
    // No plain-text fallback: no file in the private home and folders holds a password.
    for (const QString &pw : {kNewPassword, kNewPassword.toUpper(), FactoryBootloaderPassword})
        EXPECT_FALSE(AnyFileHolds(root.path(), pw.toLatin1())) << pw.toStdString();
}

TEST(DesktopSecretStore, ReadingNeverWritesTheStore)
{
    // Two sessions: one whose daemon has an unlocked default keyring, and one with no keyring at
    // all.
    const struct {
        const char *what;
        bool unlocked;
    } cases[] = {{"a default keyring, unlocked", true}, {"no keyring at all (a fresh session)", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PrivateSession session;
        // A missing daemon skips the whole test, not only this case.
        if (!session.start(c.unlocked))
            GTEST_SKIP() << "no dbus-daemon or gnome-keyring-daemon here";
        // The keyring files before the child runs; reading must leave the same set.
        const QStringList keyrings = KeyringFiles(session.root);
        QString output;
        EXPECT_EQ(RunChild(QStringLiteral("read-only"), session.env, &output), 0) << output.toStdString();
        // No entry was made and, without a keyring, none was created to hold one.
        EXPECT_EQ(KeyringFiles(session.root), keyrings);
        EXPECT_FALSE(AnyFileHolds(session.root.path(), FactoryBootloaderPassword.toLatin1()));
    }
}

TEST(DesktopSecretStore, KeptInARunningStoreAndNotInPlainText)
{
    PrivateSession session;
    if (!session.start(true))
        GTEST_SKIP() << "no dbus-daemon or gnome-keyring-daemon here";

    QString output;
    // One child writes the value and a second reads it, so the value outlived the first process.
    EXPECT_EQ(RunChild(QStringLiteral("write"), session.env, &output), 0) << output.toStdString();
    EXPECT_EQ(RunChild(QStringLiteral("read"), session.env, &output), 0) << output.toStdString(); // kept across runs

    // The store keeps it encrypted: no file holds the text.
    for (const QString &pw : {kNewPassword, kNewPassword.toUpper(), FactoryBootloaderPassword})
        EXPECT_FALSE(AnyFileHolds(session.root.path(), pw.toLatin1())) << pw.toStdString();
}

TEST(DesktopSecretStore, SetByHandWithSecretTool)
{
    const QString secretTool = QStandardPaths::findExecutable(QStringLiteral("secret-tool"));
    // Without secret-tool, or without the daemons, the test is skipped.
    if (secretTool.isEmpty())
        GTEST_SKIP() << "no secret-tool here";
    PrivateSession session;
    if (!session.start(true))
        GTEST_SKIP() << "no dbus-daemon or gnome-keyring-daemon here";

    // As the README tells a user to set it (in lower case: the program takes either).
    QProcess tool;
    tool.setProcessEnvironment(session.env);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    // The entry is stored with the attributes server, user and type given as arguments, and the
    // password goes in through stdin.
    tool.start(secretTool, {QStringLiteral("store"), QStringLiteral("--label=BK_M_V33"), QStringLiteral("server"),
                            QStringLiteral("BK_M_V33"), QStringLiteral("user"), QStringLiteral("BootloaderPassword"),
                            QStringLiteral("type"), QStringLiteral("plaintext")});
    ASSERT_TRUE(tool.waitForStarted(5000));
    tool.write(kNewPassword.toLatin1());
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(10000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAll().toStdString();

    QString output;
    // The read child expects the upper-cased value, so the lower-case entry is accepted too.
    EXPECT_EQ(RunChild(QStringLiteral("read"), session.env, &output), 0) << output.toStdString();
}

// ---------------------------------------------------------------------------------
// The setting's rules, on a store of the test's own

TEST(BootloaderPasswordSetting, FirstValueValidationAndStoring)
{
    auto store = std::make_shared<MemoryStore>();
    // The memory store goes in through the same hook the fixture uses.
    passwordtesting::SetSecretStore(store);

    // None stored: the first value, and reading writes nothing, however often.
    EXPECT_EQ(BootloaderPassword(), FactoryBootloaderPassword);
    EXPECT_EQ(BootloaderPassword(), FactoryBootloaderPassword);
    EXPECT_FALSE(store->value);
    EXPECT_EQ(store->writes, 0);

    // A stored value that is not valid is ignored and the factory value is used instead. A valid
    // mixed-case value is returned upper-cased and left in the store as it was.
    store->value = QStringLiteral("not hex at all");
    EXPECT_EQ(BootloaderPassword(), FactoryBootloaderPassword);
    store->value = QStringLiteral("0123456789abcdef0123456789ABCDEF");
    EXPECT_EQ(BootloaderPassword(), "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(store->value, "0123456789abcdef0123456789ABCDEF"); // read as it is, not rewritten
    EXPECT_EQ(store->writes, 0);

    // The four refused values are empty, 4 digits, 32 digits with a G, and 33 digits. The accepted
    // value is stored upper-cased.
    for (const QString &bad : {QString(), QStringLiteral("0123"), QStringLiteral("0123456789ABCDEF0123456789ABCDEG"),
                               QStringLiteral("0123456789ABCDEF0123456789ABCDEF0")})
        EXPECT_FALSE(SetBootloaderPassword(bad)) << bad.toStdString();
    EXPECT_TRUE(SetBootloaderPassword(kNewPassword));
    EXPECT_EQ(store->value, kNewPassword.toUpper());

    // With the store stopped, reads give the factory value and setting fails.
    store->running = false;
    EXPECT_EQ(BootloaderPassword(), FactoryBootloaderPassword);
    EXPECT_FALSE(SetBootloaderPassword(kNewPassword));
    // The store hook is cleared at the end, as the fixture's TearDown does.
    passwordtesting::SetSecretStore(nullptr);
}
