// ixo_sim: a simulated IXO / IXO-M controller on a pseudo-terminal, for demos and
// manual tests of the rotator panel and the service program.
//
//   ixo_sim [--link-dir DIR --com N] [--baud R] [--version V] [--wire-time]
//           [--speed AZ[,EL]]
//
// Prints the slave path on the first line of stdout, then one line per command or
// frame received, until SIGINT or SIGTERM.
#include "IxoSimulator.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <string>

namespace {

void usage()
{
    std::cerr << "usage: ixo_sim [--link-dir DIR --com N] [--baud 4800|9600|19200|38400]\n"
                 "               [--version V] [--wire-time] [--speed AZ[,EL]]\n"
                 "  --link-dir DIR --com N  create the link DIR/COMN to the pseudo-terminal\n"
                 "  --baud R                the controller's baud rate (default 9600)\n"
                 "  --version V             firmware version: 330 IXO-M (default), 331 IXO\n"
                 "  --wire-time             replies take their time on the wire\n"
                 "  --speed AZ[,EL]         turning speed in degrees per second\n"
                 "                          (default 6,3; EL defaults to AZ/2)\n";
}

std::string clockText()
{
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03d", buf, int(ms));
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    std::string linkDir;
    int com = 0;
    int baud = 9600;
    int version = 330;
    bool wireTime = false;
    double azSpeed = 6.0, elSpeed = 3.0;

    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::invalid_argument(arg + " needs a value");
                return argv[++i];
            };
            if (arg == "--link-dir") {
                linkDir = value();
            } else if (arg == "--com") {
                com = std::stoi(value());
            } else if (arg == "--baud") {
                baud = std::stoi(value());
            } else if (arg == "--version") {
                version = std::stoi(value());
            } else if (arg == "--wire-time") {
                wireTime = true;
            } else if (arg == "--speed") {
                const std::string v = value();
                const auto comma = v.find(',');
                azSpeed = std::stod(v.substr(0, comma));
                elSpeed = comma == std::string::npos ? azSpeed / 2 : std::stod(v.substr(comma + 1));
            } else if (arg == "--help" || arg == "-h") {
                usage();
                return 0;
            } else {
                throw std::invalid_argument("unknown option " + arg);
            }
        }
        if (!sim::IxoSimulator::isValidRate(baud))
            throw std::invalid_argument("--baud must be 4800, 9600, 19200 or 38400");
        if (version < 0 || version > 65535)
            throw std::invalid_argument("--version must be 0..65535");
        if (linkDir.empty() != (com == 0))
            throw std::invalid_argument("--link-dir and --com go together");
    } catch (const std::exception &e) {
        std::cerr << "ixo_sim: " << e.what() << "\n";
        usage();
        return 2;
    }

    // Signals are taken by sigwait below; the simulator thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        sim::IxoSimulator simulator(baud);
        simulator.setFirmwareVersion(uint16_t(version));
        simulator.setWireTime(wireTime);
        simulator.setSpeed(azSpeed, elSpeed);
        // Before the port is there: a program may talk the moment the link appears.
        simulator.setLogSink([&simulator](const sim::LogEntry &e) {
            std::cout << clockText() << " " << e.toString() << std::endl;
            simulator.clearLog(); // printed is enough: keep a long demo's memory flat
        });
        simulator.start();
        if (!linkDir.empty())
            simulator.linkAs(linkDir, com);

        std::cout << simulator.slavePath() << std::endl;
        std::cerr << "ixo_sim: controller at " << baud << " baud, firmware " << version;
        if (!linkDir.empty())
            std::cerr << ", linked as " << simulator.linkPath();
        std::cerr << std::endl;

        int sig = 0;
        sigwait(&signals, &sig);
        simulator.stop();
        simulator.removeLink();
    } catch (const std::exception &e) {
        std::cerr << "ixo_sim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
