/*
 * Helpers behind the kit tests: UTF-16 text conversion, a fake kit user that records each
 * callback, a temporary working folder, a pseudo-terminal line answered by a protocol extension,
 * and file builders. FakeCallbacks answers each file-name, password and sign-text request with a
 * freshly allocated kit string and opens its COM port on request. PtyLine links the pty slave as
 * COM<n> in a folder and points COM_PORT_DIR there so the kit's OpenCOM finds it; with an
 * extension, a thread serves the master side until the destructor stops it.
 */
#include "KitTestSupport.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace kittest {

// Only 7-bit units are kept as they are; any other unit becomes '?', and a null pointer gives an
// empty string.
std::string narrow(const char16_t *text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(*text < 0x80 ? char(*text) : '?');
    return out;
}

std::u16string widen(const std::string &text)
{
    // Each byte becomes one UTF-16 unit, which is only right for 7-bit text.
    return std::u16string(text.begin(), text.end());
}

KitString kitString(const std::u16string &text)
{
    return KitAllocString(text.data(), uint32_t(text.size()));
}

bool FakeCallbacks::logHas(const std::string &part) const
{
    for (const auto &line : log)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// Answers only for its own interface and the base interface; any other request clears the out
// pointer.
KitResult FakeCallbacks::QueryInterface(const GUID &iid, void **object)
{
    if (iid == IID_BootloaderCallbacks || iid == IID_IInterface) {
        *object = this;
        return KIT_S_OK;
    }
    *object = nullptr;
    return KIT_E_NOINTERFACE;
}

// onPump lets a test act from inside the kit's message pumping, such as calling Disconnect or
// starting a nested operation.
void FakeCallbacks::ProcessPendingMessages()
{
    last = "ProcessPendingMessages";
    ++pumps;
    if (onPump)
        onPump();
}

void FakeCallbacks::StateChanged()
{
    last = "StateChanged";
    // Modes are recorded only once a test has stored the loader in `loader`, which happens after
    // OpenAVRootloader returns.
    if (loader)
        modes.push_back(loader->GetMode());
}

void FakeCallbacks::AppendLogLine(const char16_t *text, int32_t)
{
    last = "AppendLogLine";
    log.push_back(narrow(text));
}

// Each text callback allocates a new kit string; the kit frees it.
KitString FakeCallbacks::GetSourceFileName()
{
    last = "GetSourceFileName";
    return kitString(sourceFile);
}

KitString FakeCallbacks::GetExtraFileName()
{
    last = "GetExtraFileName";
    return kitString(u"");
}

KitString FakeCallbacks::GetContainerFileName()
{
    last = "GetContainerFileName";
    return kitString(containerFile);
}

KitString FakeCallbacks::AskPassword()
{
    last = "AskPassword";
    return kitString(password);
}

KitString FakeCallbacks::GetSignText()
{
    last = "GetSignText";
    return kitString(signText);
}

KitTimingParameters FakeCallbacks::GetTimingParameters()
{
    last = "GetTimingParameters";
    return timing;
}

// The kit asks for its port through here, which counts the connections; the port is set to
// `baudRate` straight after opening.
IKitPort *FakeCallbacks::OpenConnection()
{
    last = "OpenConnection";
    ++connections;
    IKitPort *port = OpenCOM(portName.c_str(), this);
    port->SetLineSettings(baudRate, 0, 8, 0, 0);
    return port;
}

WorkDir::WorkDir()
{
    // mkdtemp fills in the XXXXXX in place; the folder then becomes the current directory so
    // relative names like fw.acy land in it.
    std::string tmpl = (std::filesystem::temp_directory_path() / "kit-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(m_path);
}

WorkDir::~WorkDir()
{
    std::error_code ec;
    // The old directory is restored before the folder is removed; error codes keep the destructor
    // from throwing.
    std::filesystem::current_path(m_previous, ec);
    std::filesystem::remove_all(m_path, ec);
}

PtyLine::PtyLine(sim::ProtocolExtension &extension, const std::filesystem::path &dir, int comNumber)
    : m_extension(&extension)
{
    open(dir, comNumber);
    // The thread starts only after open has linked the port and set COM_PORT_DIR.
    m_thread = std::thread([this] { serve(); });
}

PtyLine::PtyLine(const std::filesystem::path &dir, int comNumber)
{
    open(dir, comNumber);
}

void PtyLine::open(const std::filesystem::path &dir, int comNumber)
{
    if (!m_pty.ok())
        throw std::runtime_error("no pseudo-terminal");
    if (!testsupport::LinkComPort(dir.string(), comNumber, m_pty.slavePath()))
        throw std::runtime_error("no COM link");
    ::setenv("COM_PORT_DIR", dir.c_str(), 1);
}

PtyLine::~PtyLine()
{
    // The serving loop checks the flag after each wait of at most 5 ms, so the join returns
    // promptly.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    ::unsetenv("COM_PORT_DIR");
}

// Polls the master for 5 ms at a time, appends what came to `input` and passes it to the extension
// with the current line rate, sending back whatever it replies; the extension is ticked every 10
// ms, and nextTick advances by fixed steps so late ticks catch up.
void PtyLine::serve()
{
    using clock = std::chrono::steady_clock;
    auto nextTick = clock::now() + std::chrono::milliseconds(10);
    std::deque<uint8_t> input;
    uint8_t buffer[1024];
    while (!m_stop) {
        if (m_pty.waitReadable(5)) {
            const long n = m_pty.readSome(buffer, sizeof buffer);
            if (n > 0) {
                input.insert(input.end(), buffer, buffer + n);
                std::vector<uint8_t> reply;
                if (!m_extension->take(input, masterLineRate(), reply))
                    input.clear(); // the controller's own parsers take the rest
                m_pty.send(reply.data(), reply.size());
            }
        }
        if (clock::now() >= nextTick) {
            m_extension->tick();
            nextTick += std::chrono::milliseconds(10);
        }
    }
}

uint32_t crc32(const std::vector<uint8_t> &data)
{
    // Bitwise, low bit first, starting from all ones and inverting the result.
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : data) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

std::vector<uint8_t> containerBytes(uint32_t address, const std::vector<uint8_t> &image)
{
    // Layout: eight header bytes, then address and image length, each as four little-endian bytes,
    // the image, and a checksum over everything before it; a 600-byte image gives 8 + 4 + 4 + 600
    // + 4 = 620 bytes.
    std::vector<uint8_t> out{'I', 'X', 'A', 'C', 1, 0, 0, 0};
    auto put32 = [&](uint32_t x) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(x >> (8 * i)));
    };
    put32(address);
    put32(uint32_t(image.size()));
    out.insert(out.end(), image.begin(), image.end());
    put32(crc32(out));
    return out;
}

void writeFile(const std::filesystem::path &path, const std::string &text)
{
    // Any existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

void writeFile(const std::filesystem::path &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file; a missing file gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace kittest
