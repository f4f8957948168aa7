// ixo_sim: a simulated IXO / IXO-M controller on a pseudo-terminal, for demos and
// manual tests of the rotator panel and the service program.
//
//   ixo_sim [--link-dir DIR --com N] [--baud R] [--version V] [--wire-time]
//           [--baud-ack whole|noise|none] [--split-version HEAD,MS]
//           [--adapter MS [--seed N]] [--speed AZ[,EL]] [--bootloader [--password P] [--sign S]
//           [--flash-size BYTES] [--flash-file FILE]]
//
// Prints the slave path on the first line of stdout, then one line per command or
// frame received, until SIGINT or SIGTERM. With the bootloader it prints the CRC-32 of
// the simulated application FLASH on exit, and writes the FLASH to a file on request.
#include "Bootloader.h"
#include "IxoSimulator.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The bootloader keeps the top of the FLASH; the rest is the application's.
constexpr long long BootloaderSize = 1024;
// FLASH sizes must be whole pages from 2048 up, so the application's part, the size minus 1024, is
// at least 1024 bytes.
constexpr long long FlashPageSize = 256;
constexpr long long MinFlashSize = 2048;
constexpr long long MaxFlashSize = 16LL * 1024 * 1024;

// Goes to stderr, because stdout carries only the slave path and the log.
void usage()
{
    std::cerr << "usage: ixo_sim [--link-dir DIR --com N] [--baud 4800|9600|19200|38400]\n"
                 "               [--version V] [--wire-time] [--adapter MS [--seed N]]\n"
                 "               [--baud-ack whole|noise|none] [--split-version HEAD,MS]\n"
                 "               [--speed AZ[,EL]]\n"
                 "               [--bootloader] [--password P] [--sign S] [--flash-size BYTES]\n"
                 "               [--flash-file FILE]\n"
                 "  --link-dir DIR --com N  create the link DIR/COMN to the pseudo-terminal\n"
                 "  --baud R                the controller's baud rate (default 9600)\n"
                 "  --version V             firmware version: 330 IXO-M (default), 331 IXO\n"
                 "  --wire-time             requests and replies take their time on the wire\n"
                 "  --adapter MS            replies reach the program as a USB serial adapter with\n"
                 "                          a latency timer of MS (1 to 255) milliseconds hands\n"
                 "                          them on: in pieces split at random points\n"
                 "  --seed N                the seed of those random points (default 1)\n"
                 "  --baud-ack FORM         what a baud change's acknowledgement looks like to the\n"
                 "                          program, which has switched already: whole (default),\n"
                 "                          noise (as a UART at the new rate hears it) or none\n"
                 "  --split-version HEAD,MS version replies come as their first HEAD bytes (1 to 7),\n"
                 "                          and the rest MS (0 to 1000) milliseconds later\n"
                 "  --speed AZ[,EL]         turning speed in degrees per second\n"
                 "                          (default 6,3; EL defaults to AZ/2)\n"
                 "  --bootloader            the controller's bootloader answers the firmware update\n"
                 "  --password P            its password (default the program's factory password)\n"
                 "  --sign S                its sign text, 12 characters (default (IXO-M BOOT))\n"
                 "  --flash-size BYTES      its FLASH size (default 65536; the bootloader keeps\n"
                 "                          the last 1024 bytes)\n"
                 "  --flash-file FILE       writes the application FLASH to FILE on exit\n"
                 "  (each of the last four implies --bootloader)\n";
}

// Printable ASCII only: the texts go onto the line byte for byte.
bool isPrintableAscii(const std::string &text)
{
    // Going through unsigned char makes bytes from 0x80 up compare as large values and fail the
    // 0x7E bound. An empty text passes, so the callers check the length themselves.
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

// The common reflected CRC-32 (polynomial 0xEDB88320, initial all ones, final inversion), worked
// bit by bit: "123456789" gives CBF43926, and no bytes at all give 0.
uint32_t crc32(const uint8_t *data, size_t count)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// The FLASH in use: from address 0 up to its last byte that is not erased.
size_t usedLength(const std::vector<uint8_t> &flash)
{
    // Erased FLASH reads 0xFF, so trailing 0xFF bytes are trimmed. A 65536-byte FLASH written only
    // in its first 300 bytes gives 300, and an all-erased one gives 0. Real 0xFF bytes at the end
    // of the data are trimmed too.
    size_t n = flash.size();
    while (n > 0 && flash[n - 1] == 0xFF)
        --n;
    return n;
}

// What the FLASH holds when the simulator ends, on stderr (stdout carries the line log).
void reportFlash(const sim::BootloaderEmulator &bootloader, const std::string &file)
{
    // The CRC covers only the used part, while the file receives the whole FLASH, erased tail
    // included.
    const std::vector<uint8_t> flash = bootloader.flash();
    const size_t used = usedLength(flash);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", unsigned(crc32(flash.data(), used)));
    std::cerr << "ixo_sim: bootloader FLASH: " << used << " bytes in use (from address 0), CRC-32 "
              << crc << "; logins " << bootloader.logins() << std::endl;
    if (file.empty())
        return;
    // trunc replaces an existing file. The stream's state after close shows whether the open, the
    // write and the close all succeeded.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(flash.data()), std::streamsize(flash.size()));
    out.close();
    if (out)
        std::cerr << "ixo_sim: application FLASH (" << flash.size() << " bytes) written to " << file << std::endl;
    else
        std::cerr << "ixo_sim: cannot write the FLASH to " << file << std::endl;
}

// Gives the local time of day with milliseconds, as in 14:03:07.042. localtime_r is the reentrant
// form and fills the local tm instead of a shared buffer.
std::string clockText()
{
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    // The milliseconds come from the same now as the seconds, so the two fields agree across a
    // second boundary.
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03d", buf, int(ms));
    return out;
}

} // namespace

// Parses every option, then checks them, then builds and starts the simulator, prints the slave
// path and waits for SIGINT or SIGTERM. It exits with 2 for a bad command line, 1 for a failure
// while running, and 0 otherwise, including after --help.
int main(int argc, char **argv)
{
    std::string linkDir;
    int com = 0;
    int baud = 9600;
    int version = 330;
    bool wireTime = false;
    int adapterMs = 0;
    long long seed = 1;
    sim::BaudAck baudAck = sim::BaudAck::Whole;
    std::optional<sim::ReplySplit> split;
    // The defaults match --speed's rule that EL is half of AZ.
    double azSpeed = 6.0, elSpeed = 3.0;
    bool bootloaderOn = false;
    std::string password = sim::BootloaderEmulator::DefaultPassword;
    std::string sign = sim::BootloaderEmulator::DefaultSignText;
    // The default FLASH size is whatever a default-built BootloaderDevice carries.
    long long flashSize = sim::BootloaderDevice{}.flashSize;
    std::string flashFile;

    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // value() consumes the next argument, moving i past it, and throws when the option
            // comes last, as in "ixo_sim --baud".
            auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::invalid_argument(arg + " needs a value");
                return argv[++i];
            };
            if (arg == "--link-dir") {
                linkDir = value();
            } else if (arg == "--com") {
                // std::stoi throws for text that is not a number, and the catch below reports it.
                // Trailing text is ignored, so "--com 3x" gives 3.
                com = std::stoi(value());
            } else if (arg == "--baud") {
                baud = std::stoi(value());
            } else if (arg == "--version") {
                version = std::stoi(value());
            } else if (arg == "--wire-time") {
                wireTime = true;
            } else if (arg == "--adapter") {
                adapterMs = std::stoi(value());
                if (adapterMs < 1 || adapterMs > 255)
                    throw std::invalid_argument("--adapter must be 1 to 255 milliseconds");
            } else if (arg == "--baud-ack") {
                const std::string v = value();
                if (v == "whole")
                    baudAck = sim::BaudAck::Whole;
                else if (v == "noise")
                    baudAck = sim::BaudAck::Noise;
                else if (v == "none")
                    baudAck = sim::BaudAck::None;
                else
                    throw std::invalid_argument("--baud-ack must be whole, noise or none");
            } else if (arg == "--split-version") {
                const std::string v = value();
                const auto comma = v.find(',');
                if (comma == std::string::npos)
                    throw std::invalid_argument("--split-version needs HEAD,MS");
                // "3,20" sends the first 3 bytes of the 8-byte version reply and the other 5
                // twenty milliseconds later. HEAD stops at 7 so that the tail keeps at least one
                // byte.
                const int head = std::stoi(v.substr(0, comma));
                const int ms = std::stoi(v.substr(comma + 1));
                if (head < 1 || head > 7 || ms < 0 || ms > 1000)
                    throw std::invalid_argument("--split-version needs HEAD 1 to 7 and MS 0 to 1000");
                split = sim::ReplySplit{size_t(head), std::chrono::milliseconds(ms)};
            } else if (arg == "--seed") {
                seed = std::stoll(value());
                // The seed must fit the uint32_t that AdapterOptions receives below.
                if (seed < 0 || seed > 0xFFFFFFFFLL)
                    throw std::invalid_argument("--seed must be 0 to 4294967295");
            } else if (arg == "--speed") {
                const std::string v = value();
                const auto comma = v.find(',');
                // With no comma, substr(0, npos) takes the whole text, so "--speed 8" gives 8 and
                // 4. Negative values are not refused here; setSpeed turns them into zero.
                azSpeed = std::stod(v.substr(0, comma));
                elSpeed = comma == std::string::npos ? azSpeed / 2 : std::stod(v.substr(comma + 1));
            } else if (arg == "--bootloader") {
                bootloaderOn = true;
            } else if (arg == "--password") {
                password = value();
                // Each bootloader setting also switches the bootloader on, as the usage says.
                bootloaderOn = true;
            } else if (arg == "--sign") {
                sign = value();
                bootloaderOn = true;
            } else if (arg == "--flash-size") {
                flashSize = std::stoll(value());
                bootloaderOn = true;
            } else if (arg == "--flash-file") {
                flashFile = value();
                bootloaderOn = true;
            } else if (arg == "--help" || arg == "-h") {
                usage();
                return 0;
            } else {
                throw std::invalid_argument("unknown option " + arg);
            }
        }
        // The checks run only after every option is read, so the order of the options does not
        // matter and the last of a repeated option wins.
        if (!sim::IxoSimulator::isValidRate(baud))
            throw std::invalid_argument("--baud must be 4800, 9600, 19200 or 38400");
        if (version < 0 || version > 65535)
            throw std::invalid_argument("--version must be 0..65535");
        // Both or neither must be given. A --com of 0 counts as absent, so --link-dir with --com 0
        // fails.
        if (linkDir.empty() != (com == 0))
            throw std::invalid_argument("--link-dir and --com go together");
        // Password and sign are checked whether or not the bootloader is on.
        if (password.empty() || password.size() > 255 || !isPrintableAscii(password))
            throw std::invalid_argument("--password must be 1 to 255 printable ASCII characters");
        if (sign.size() != 12 || !isPrintableAscii(sign))
            throw std::invalid_argument("--sign must be 12 printable ASCII characters");
        // 65536 passes; 65000 fails because it is not a multiple of 256.
        if (flashSize < MinFlashSize || flashSize > MaxFlashSize || flashSize % FlashPageSize != 0)
            throw std::invalid_argument("--flash-size must be a multiple of 256 from 2048 to 16777216");
    } catch (const std::exception &e) {
        std::cerr << "ixo_sim: " << e.what() << "\n";
        usage();
        // Status 2 separates a bad command line from a runtime failure, which returns 1.
        return 2;
    }

    // Signals are taken by sigwait below; the simulator thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // The mask must be set before simulator.start(), so that SIGINT and SIGTERM stay pending for
    // sigwait instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        sim::IxoSimulator simulator(baud);
        simulator.setFirmwareVersion(uint16_t(version));
        simulator.setWireTime(wireTime);
        simulator.setBaudAck(baudAck);
        simulator.setVersionReplySplit(split);
        // With no adapter, flushOutput writes replies straight to the line.
        if (adapterMs > 0)
            simulator.setAdapterDelivery(
                sim::AdapterOptions{std::chrono::milliseconds(adapterMs), uint32_t(seed), {}});
        simulator.setSpeed(azSpeed, elSpeed);
        // The same object goes to addExtension and is read again by reportFlash after the
        // simulator stops.
        std::shared_ptr<sim::BootloaderEmulator> bootloader;
        if (bootloaderOn) {
            sim::BootloaderDevice device;
            device.flashSize = uint32_t(flashSize);
            // The bootloader keeps the top 1024 bytes, so 65536 bytes of FLASH leave 64512 for the
            // application.
            device.appFlashSize = uint32_t(flashSize - BootloaderSize);
            device.pageSize = uint32_t(FlashPageSize);
            bootloader = std::make_shared<sim::BootloaderEmulator>(device);
            bootloader->setPassword(password);
            bootloader->setSignText(sign);
            simulator.addExtension(bootloader);
        }
        // Before the port is there: a program may talk the moment the link appears.
        simulator.setLogSink([&simulator](const sim::LogEntry &e) {
            // std::endl flushes each line, so a reader on a pipe sees each entry as soon as it is
            // logged.
            std::cout << clockText() << " " << e.toString() << std::endl;
            simulator.clearLog(); // printed is enough: keep a long demo's memory flat
        });
        simulator.start();
        if (!linkDir.empty())
            simulator.linkAs(linkDir, com);

        // The slave path is the first thing written to stdout, so a script can read that one line
        // to find the port before any log lines.
        std::cout << simulator.slavePath() << std::endl;
        std::cerr << "ixo_sim: controller at " << baud << " baud, firmware " << version;
        if (!linkDir.empty())
            std::cerr << ", linked as " << simulator.linkPath();
        if (bootloader)
            std::cerr << ", bootloader with " << flashSize << " bytes of FLASH";
        std::cerr << std::endl;

        int sig = 0;
        // Blocks until SIGINT or SIGTERM arrives; sig receives which one it was.
        sigwait(&signals, &sig);
        // Stopping comes first, so the simulator thread, where the extensions run, no longer
        // changes the FLASH while reportFlash reads it.
        simulator.stop();
        simulator.removeLink();
        if (bootloader)
            reportFlash(*bootloader, flashFile);
    } catch (const std::exception &e) {
        // Exceptions from starting, linking or stopping end the program with status 1.
        std::cerr << "ixo_sim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
