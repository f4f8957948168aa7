#pragma once
// A pseudo-terminal in place of a serial cable, with no Qt: the test holds the master end
// and a raw slave descriptor of its own, so that the terminal lives on while the port under
// test is closed and bytes sent before it opens are neither echoed nor held back. The Qt
// tests' peer builds on it; the kit's tests use it as it is.
#include <cstddef>
#include <string>
#include <termios.h>

namespace testsupport {

class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    bool ok() const { return m_master >= 0 && m_slave >= 0; }
    int master() const { return m_master; }
    const std::string &slavePath() const { return m_slavePath; }

    // Writes all of it to the master end, waiting where the terminal is full.
    bool send(const void *data, size_t size);
    // Waits up to timeoutMs for bytes (or a hang-up) on the master end; gives whether one came.
    bool waitReadable(int timeoutMs) const;
    // Reads what the master end holds, at most size bytes: <= 0 when nothing came.
    long readSome(void *buffer, size_t size);
    // Bytes sent and not yet read on the port's side.
    int waitingForPort() const;
    // The line speed as the port set it, and as a rate in bit/s (-1 for another, 0 unknown).
    speed_t outputSpeed() const;
    int lineRate() const;
    // The other end hangs up.
    void closeMaster();

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

// Puts the link COM<n> -> target into dir, in place of any link of that name.
bool LinkComPort(const std::string &dir, int comNumber, const std::string &target);

} // namespace testsupport
