// The simulator as other programs see it: Hamlib's rotctl, and the ixo_sim executable.
#include "SimFixture.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace simtest {
namespace {

TEST(SimRotctl, ReadsAndSetsThePosition)
{
    const std::string rotctl = findInPath("rotctl");
    // An empty path means rotctl was not found, and the test is skipped rather than failed.
    if (rotctl.empty())
        GTEST_SKIP() << "rotctl (Hamlib) is not installed";

    sim::IxoSimulator sim;
    sim.setSpeed(2000, 2000);
    sim.setPosition(123, 45);
    sim.start();
    // Every rotctl run shares these arguments; each command and its values are appended to a copy.
    const std::vector<std::string> base = {rotctl, "-m", "603", "-r", sim.slavePath(), "-s", "9600"};

    auto get = base;
    get.push_back("p");
    auto r = runProcess(get, 10000ms);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::istringstream in(r.output);
    double az = -1, el = -1;
    in >> az >> el;
    EXPECT_DOUBLE_EQ(az, 123);
    EXPECT_DOUBLE_EQ(el, 45);

    auto set = base;
    set.insert(set.end(), {"P", "90", "10"});
    r = runProcess(set, 10000ms);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The move takes time in the simulator, so the position is checked only once neither axis
    // moves.
    ASSERT_TRUE(waitUntil([&] { return !sim.moving(1) && !sim.moving(2); }));
    EXPECT_DOUBLE_EQ(sim.azimuth(), 90);
    EXPECT_DOUBLE_EQ(sim.elevation(), 10);

    r = runProcess(get, 10000ms);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::istringstream again(r.output);
    again >> az >> el;
    EXPECT_DOUBLE_EQ(az, 90);
    EXPECT_DOUBLE_EQ(el, 10);

    // Everything rotctl sent was understood.
    for (const auto &e : sim.received())
        EXPECT_TRUE(e.understood) << e.toString();
}

// Reads one line from fd within the time-out.
std::string readLine(int fd, std::chrono::milliseconds timeout)
{
    // Reads one byte at a time, so nothing past the newline is consumed. Polling in 50 ms slices
    // lets the deadline be checked. A failed read or the deadline returns what was gathered,
    // without a newline.
    std::string line;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char c;
        if (::read(fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return line;
        line += c;
    }
    return line;
}

TEST(SimExecutable, ServesALinkedPortUntilTerminated)
{
    TempDir dir;
    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the executed program, except the write end that dup2
    // puts on its stdout.
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const std::string exe = IXO_SIM_EXE;
    const std::string linkDir = dir.path();
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // In the child, stdout becomes the pipe before exec; _exit(127) runs only if execl fails.
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::execl(exe.c_str(), exe.c_str(), "--link-dir", linkDir.c_str(), "--com", "4", "--baud", "19200",
                "--version", "331", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);

    // The program's first output line is expected to be its pseudo-terminal's path under
    // /dev/pts/.
    const std::string path = readLine(out[0], 5000ms);
    EXPECT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    const std::string link = dir.path() + "/COM4";
    EXPECT_TRUE(waitUntil([&] { return std::filesystem::is_symlink(link); }));
    // The guard keeps read_symlink from throwing when the link never appeared.
    if (std::filesystem::is_symlink(link)) {
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), path);
        TestPort port(link, 19200);
        port.write(Bytes{0x49, 0x02, 0x0D});
        // 0x014B is the 331 passed as --version; the port is opened at the --baud rate of 19200.
        EXPECT_EQ(port.read(8), (Bytes{0x49, 0x02, 0x00, 0x01, 0x4B, 0x00, 0x00, 0x0D}));
        const std::string logLine = readLine(out[0], 2000ms);
        EXPECT_NE(logLine.find("19200 ok frame"), std::string::npos) << logLine;
        EXPECT_NE(logLine.find("49 02 0D"), std::string::npos) << logLine;
    }

    ::kill(pid, SIGTERM);
    int status = 0;
    // WNOHANG lets waitUntil poll for the child's exit for up to 5 s.
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 5000ms));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // After SIGTERM, exit code 0 and the missing link show the program removed its COM4 link
    // before exiting.
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    ::close(out[0]);
}

} // namespace
} // namespace simtest
