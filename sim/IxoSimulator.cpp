#include "IxoSimulator.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
constexpr auto TickPeriod = std::chrono::milliseconds(10);
// A service frame that stays incomplete this long is given up.
constexpr auto PartialFrameTimeout = std::chrono::milliseconds(500);
// Bytes first heard this soon after a switch of the line rate may have left before it.
constexpr auto SwitchGrace = std::chrono::milliseconds(200);
// A GS232B command is a few characters; longer text without CR is noise.
constexpr size_t MaxTextLength = 32;

struct RateCode {
    int rate;
    speed_t code;
};
constexpr RateCode rateCodes[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},       {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

int rateOf(speed_t code)
{
    for (const auto &rc : rateCodes)
        if (rc.code == code)
            return rc.rate;
    return 0;
}

speed_t codeOf(int rate)
{
    for (const auto &rc : rateCodes)
        if (rc.rate == rate)
            return rc.code;
    return B9600;
}

// Service frame length by its first byte; 0 for anything else (GS232B text).
size_t frameLengthFor(uint8_t b)
{
    switch (b) {
    case 'I': return 3;
    case 'Q': return 6;
    case 'Y': return 8;
    case 'V': return 7;
    default: return 0;
    }
}

uint8_t hi(int v) { return uint8_t((v >> 8) & 0xFF); }
uint8_t lo(int v) { return uint8_t(v & 0xFF); }
int word(uint8_t h, uint8_t l) { return (int(h) << 8) | int(l); }

std::system_error sysError(const char *what)
{
    return std::system_error(errno, std::generic_category(), what);
}

bool allDigits(const std::string &s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int threeDigits(double position)
{
    long v = std::lround(position);
    return int(std::clamp(v, 0L, 999L));
}

const std::array<uint16_t, IxoSimulator::ParameterCount> factoryParameters = {
    1,    // protocol: GS232B
    9600, // baud rate (kept at the controller's rate)
    0,    // AUX1 function: none
    100,  // AUX1 delay, ms
    500,  // axis 1 move delay, ms
    10,   // AUX1 high-speed angle
    0,    // reserved
    0,    // axis 1 antenna offset
    5,    // axis 1 end stop CW/UP
    5,    // axis 1 end stop CCW/DWN
    2,    // axis 1 tolerance
    1,    // axis 1 overshoot
    0,    // AUX2 function: none
    100,  // AUX2 delay, ms
    500,  // axis 2 move delay, ms
    10,   // AUX2 high-speed angle
    0,    // reserved
    0,    // axis 2 antenna offset
    5,    // axis 2 end stop CW/UP
    5,    // axis 2 end stop CCW/DWN
    2,    // axis 2 tolerance
    1,    // axis 2 overshoot
};

// Per axis: antenna type, ADC channel, ADC min, ADC max, bearing min, bearing max, EC count.
const std::array<uint16_t, IxoSimulator::CalibrationValueCount> factoryCalibration = {
    0, 0, 0, 1023, 0, 450, 0, // axis 1: azimuth
    1, 1, 0, 1023, 0, 180, 0, // axis 2: elevation
};

} // namespace

// ---------------------------------------------------------------------------------
// LogEntry

std::string LogEntry::toString() const
{
    std::string s = std::to_string(lineRate);
    s += understood ? " ok " : " -- ";
    switch (kind) {
    case Kind::Gs232b: s += "GS232B   "; break;
    case Kind::Service: s += "frame    "; break;
    case Kind::Garbled: s += "garbled  "; break;
    case Kind::BadFrame: s += "badframe "; break;
    case Kind::Extension: s += "extension "; break;
    }
    char buf[8];
    if (kind == Kind::Gs232b) {
        for (uint8_t b : bytes) {
            if (b >= 0x20 && b < 0x7F) {
                s += char(b);
            } else {
                std::snprintf(buf, sizeof buf, "<%02X>", b);
                s += buf;
            }
        }
    } else {
        for (size_t i = 0; i < bytes.size(); ++i) {
            std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
            s += buf;
        }
    }
    if (lineRate != controllerRate)
        s += " (controller at " + std::to_string(controllerRate) + ")";
    return s;
}

// ---------------------------------------------------------------------------------
// Life cycle

IxoSimulator::IxoSimulator(int controllerRate)
    : controllerRate_(controllerRate)
{
    if (!isValidRate(controllerRate))
        throw std::invalid_argument("controller rate must be 4800, 9600, 19200 or 38400");
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw sysError("pipe2");
    axes_[0].range = Axis1Range;
    axes_[0].speed = 6.0;
    axes_[1].range = Axis2Range;
    axes_[1].speed = 3.0;
    params_ = factoryParameters;
    cal_ = factoryCalibration;
    params_[1] = uint16_t(controllerRate_);
}

IxoSimulator::~IxoSimulator()
{
    stopThread();
    std::lock_guard lock(m_);
    closeTerminal();
    if (!linkPath_.empty())
        ::unlink(linkPath_.c_str());
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

void IxoSimulator::openTerminal()
{
    int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m < 0)
        throw sysError("posix_openpt");
    char name[128];
    if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || ::ptsname_r(m, name, sizeof name) != 0) {
        auto e = sysError("grantpt/unlockpt/ptsname");
        ::close(m);
        throw e;
    }
    ::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK);
    // Our own slave descriptor keeps the master from seeing EIO while the program has
    // its port closed.
    int s = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (s < 0) {
        auto e = sysError("open slave");
        ::close(m);
        throw e;
    }
    termios t{};
    if (::tcgetattr(s, &t) == 0) {
        ::cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        ::cfsetspeed(&t, codeOf(controllerRate_));
        ::tcsetattr(s, TCSANOW, &t);
    }
    master_ = m;
    ownSlave_ = s;
    slavePath_ = name;
}

void IxoSimulator::closeTerminal()
{
    if (master_ >= 0)
        ::close(master_);
    if (ownSlave_ >= 0)
        ::close(ownSlave_);
    master_ = ownSlave_ = -1;
    slavePath_.clear();
    inbox_.clear();
    input_.clear();
    frame_.clear();
    frameLength_ = 0;
    text_.clear();
    outbox_.clear();
}

void IxoSimulator::relink()
{
    if (linkPath_.empty() || slavePath_.empty())
        return;
    ::unlink(linkPath_.c_str());
    if (::symlink(slavePath_.c_str(), linkPath_.c_str()) != 0)
        throw sysError("symlink");
}

void IxoSimulator::start()
{
    std::lock_guard lock(m_);
    if (master_ < 0) {
        openTerminal();
        relink();
    }
    if (running_)
        return;
    stopRequested_ = false;
    running_ = true;
    lastStep_ = lastTick_ = Clock::now();
    thread_ = std::thread([this] { run(); });
}

void IxoSimulator::stopThread()
{
    {
        std::lock_guard lock(m_);
        if (!running_)
            return;
        stopRequested_ = true;
    }
    wake();
    if (thread_.joinable())
        thread_.join();
    std::lock_guard lock(m_);
    running_ = false;
    stopRequested_ = false;
}

void IxoSimulator::stop() { stopThread(); }

void IxoSimulator::hangUp()
{
    stopThread();
    std::lock_guard lock(m_);
    closeTerminal();
}

bool IxoSimulator::running() const
{
    std::lock_guard lock(m_);
    return running_;
}

std::string IxoSimulator::slavePath() const
{
    std::lock_guard lock(m_);
    return slavePath_;
}

std::string IxoSimulator::linkAs(const std::string &dir, int n)
{
    std::lock_guard lock(m_);
    if (!linkPath_.empty())
        ::unlink(linkPath_.c_str());
    linkPath_ = dir + "/COM" + std::to_string(n);
    if (master_ < 0)
        openTerminal();
    relink();
    return linkPath_;
}

void IxoSimulator::removeLink()
{
    std::lock_guard lock(m_);
    if (!linkPath_.empty())
        ::unlink(linkPath_.c_str());
    linkPath_.clear();
}

std::string IxoSimulator::linkPath() const
{
    std::lock_guard lock(m_);
    return linkPath_;
}

void IxoSimulator::addExtension(std::shared_ptr<ProtocolExtension> extension)
{
    std::lock_guard lock(m_);
    extensions_.push_back(std::move(extension));
}

// ---------------------------------------------------------------------------------
// Options and state

bool IxoSimulator::isValidRate(int rate)
{
    return rate == 4800 || rate == 9600 || rate == 19200 || rate == 38400;
}

int IxoSimulator::controllerRate() const
{
    std::lock_guard lock(m_);
    return controllerRate_;
}

void IxoSimulator::setRateLocked(int rate)
{
    controllerRate_ = rate;
    params_[1] = uint16_t(rate);
}

void IxoSimulator::setControllerRate(int rate)
{
    if (!isValidRate(rate))
        throw std::invalid_argument("controller rate must be 4800, 9600, 19200 or 38400");
    std::lock_guard lock(m_);
    setRateLocked(rate);
}

uint16_t IxoSimulator::firmwareVersion() const
{
    std::lock_guard lock(m_);
    return firmware_;
}

void IxoSimulator::setFirmwareVersion(uint16_t version)
{
    std::lock_guard lock(m_);
    firmware_ = version;
}

bool IxoSimulator::wireTime() const
{
    std::lock_guard lock(m_);
    return wireTime_;
}

void IxoSimulator::setWireTime(bool on)
{
    std::lock_guard lock(m_);
    wireTime_ = on;
}

std::chrono::milliseconds IxoSimulator::replyDelay() const
{
    std::lock_guard lock(m_);
    return replyDelay_;
}

void IxoSimulator::setReplyDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_);
    replyDelay_ = delay;
}

bool IxoSimulator::muted() const
{
    std::lock_guard lock(m_);
    return muted_;
}

void IxoSimulator::setMuted(bool on)
{
    std::lock_guard lock(m_);
    muted_ = on;
}

void IxoSimulator::setSpeed(double axis1DegPerSec, double axis2DegPerSec)
{
    std::lock_guard lock(m_);
    axes_[0].speed = std::max(0.0, axis1DegPerSec);
    axes_[1].speed = std::max(0.0, axis2DegPerSec);
}

int IxoSimulator::sampleLineRate() const
{
    if (master_ < 0)
        return 0;
    termios t{};
    if (::tcgetattr(master_, &t) != 0)
        return 0;
    return rateOf(::cfgetospeed(&t));
}

int IxoSimulator::lineRate() const
{
    std::lock_guard lock(m_);
    return sampleLineRate();
}

size_t IxoSimulator::droppedReplies() const
{
    std::lock_guard lock(m_);
    return droppedReplies_;
}

double IxoSimulator::azimuth() const
{
    std::lock_guard lock(m_);
    return axes_[0].position;
}

double IxoSimulator::elevation() const
{
    std::lock_guard lock(m_);
    return axes_[1].position;
}

void IxoSimulator::setPosition(double axis1, double axis2)
{
    std::lock_guard lock(m_);
    double p[2] = {axis1, axis2};
    for (int a = 0; a < 2; ++a) {
        axes_[a].position = std::clamp(p[a], 0.0, axes_[a].range);
        axes_[a].toTarget = false;
        axes_[a].direction = 0;
    }
}

bool IxoSimulator::moving(int axis) const
{
    if (axis < 1 || axis > 2)
        throw std::out_of_range("axis must be 1 or 2");
    std::lock_guard lock(m_);
    const Axis &a = axes_[axis - 1];
    return a.toTarget || a.direction != 0;
}

int IxoSimulator::sensorReading(int axis) const
{
    if (axis < 1 || axis > 2)
        throw std::out_of_range("axis must be 1 or 2");
    std::lock_guard lock(m_);
    const Axis &a = axes_[axis - 1];
    return int(std::clamp(std::lround(a.position * 1023.0 / a.range), 0L, 1023L));
}

bool IxoSimulator::isSignedParameter(int k)
{
    return k == 7 || k == 8 || k == 9 || k == 17 || k == 18 || k == 19;
}

int IxoSimulator::parameter(int k) const
{
    if (k < 0 || k >= ParameterCount)
        throw std::out_of_range("parameter number");
    std::lock_guard lock(m_);
    uint16_t v = params_[size_t(k)];
    return isSignedParameter(k) ? int(int16_t(v)) : int(v);
}

void IxoSimulator::setParameter(int k, int value)
{
    if (k < 0 || k >= ParameterCount)
        throw std::out_of_range("parameter number");
    if (k == 1) {
        setControllerRate(value);
        return;
    }
    std::lock_guard lock(m_);
    params_[size_t(k)] = uint16_t(value & 0xFFFF);
}

int IxoSimulator::calibrationValue(int i) const
{
    if (i < 0 || i >= CalibrationValueCount)
        throw std::out_of_range("calibration value index");
    std::lock_guard lock(m_);
    return cal_[size_t(i)];
}

void IxoSimulator::setCalibrationValue(int i, int value)
{
    if (i < 0 || i >= CalibrationValueCount)
        throw std::out_of_range("calibration value index");
    std::lock_guard lock(m_);
    cal_[size_t(i)] = uint16_t(value & 0xFFFF);
}

int IxoSimulator::tableEntry(int table, int entry) const
{
    if (table < FirstTable || table > LastTable || entry < 1 || entry > TableEntries)
        throw std::out_of_range("table or entry number");
    std::lock_guard lock(m_);
    return tables_[size_t(table - FirstTable)][size_t(entry)];
}

void IxoSimulator::setTableEntry(int table, int entry, int value)
{
    if (table < FirstTable || table > LastTable || entry < 1 || entry > TableEntries)
        throw std::out_of_range("table or entry number");
    std::lock_guard lock(m_);
    tables_[size_t(table - FirstTable)][size_t(entry)] = uint16_t(value & 0xFFFF);
}

void IxoSimulator::resetToFactory()
{
    std::lock_guard lock(m_);
    resetLocked();
}

void IxoSimulator::resetLocked()
{
    params_ = factoryParameters;
    params_[1] = uint16_t(controllerRate_);
    cal_ = factoryCalibration;
    for (auto &t : tables_)
        t.fill(0);
}

// ---------------------------------------------------------------------------------
// Log

std::vector<LogEntry> IxoSimulator::received() const
{
    std::lock_guard lock(m_);
    return log_;
}

size_t IxoSimulator::receivedCount() const
{
    std::lock_guard lock(m_);
    return log_.size();
}

void IxoSimulator::clearLog()
{
    std::lock_guard lock(m_);
    log_.clear();
}

bool IxoSimulator::waitForReceived(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_);
    return logChanged_.wait_for(lock, timeout, [&] { return log_.size() >= count; });
}

void IxoSimulator::setLogSink(std::function<void(const LogEntry &)> sink)
{
    std::lock_guard lock(m_);
    sink_ = std::move(sink);
}

void IxoSimulator::addLog(LogEntry::Kind kind, std::vector<uint8_t> bytes, int rate,
                          bool understood, Clock::time_point now, int controllerRate)
{
    LogEntry e;
    e.kind = kind;
    e.bytes = std::move(bytes);
    e.lineRate = rate;
    e.controllerRate = controllerRate ? controllerRate : controllerRate_;
    e.understood = understood;
    e.time = now;
    log_.push_back(e);
    if (sink_)
        unsent_.push_back(std::move(e));
    logChanged_.notify_all();
}

// ---------------------------------------------------------------------------------
// The simulator thread

void IxoSimulator::wake()
{
    char c = 1;
    [[maybe_unused]] auto r = ::write(wakePipe_[1], &c, 1);
}

IxoSimulator::Clock::duration IxoSimulator::byteTime(int rate) const
{
    if (rate <= 0)
        return {};
    return std::chrono::nanoseconds(10'000'000'000LL / rate);
}

void IxoSimulator::run()
{
    std::unique_lock lock(m_);
    bool masterQuiet = false; // master reported hang-up or error: do not spin on it
    // The line rate as this thread sees it change: the rate before the last switch, and
    // whether anything has been heard since. A program may switch its port right after
    // writing a frame, sooner than this thread reads it: the first bytes heard after a
    // switch may still have gone out at the rate before it.
    int seenRate = sampleLineRate();
    int rateBeforeSwitch = seenRate;
    Clock::time_point switchSeen{};
    bool heardSinceSwitch = true;
    const auto look = [&](int rate) {
        if (rate == seenRate)
            return;
        rateBeforeSwitch = seenRate;
        seenRate = rate;
        switchSeen = Clock::now();
        heardSinceSwitch = false;
    };
    while (!stopRequested_) {
        Clock::time_point now = Clock::now();
        Clock::time_point deadline = now + TickPeriod;
        if (!inbox_.empty())
            deadline = std::min(deadline, inbox_.front().due);
        if (!outbox_.empty())
            deadline = std::min(deadline, outbox_.front().due);
        auto wait = std::max(Clock::duration::zero(), deadline - now);
        const int master = master_;
        lock.unlock();
        look(sampleLineRate());

        pollfd fds[2] = {{wakePipe_[0], POLLIN, 0}, {master, short(masterQuiet ? 0 : POLLIN), 0}};
        timespec ts{};
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        ts.tv_sec = time_t(ns / 1'000'000'000);
        ts.tv_nsec = long(ns % 1'000'000'000);
        int n = ::ppoll(fds, 2, &ts, nullptr);
        masterQuiet = false;

        std::vector<Chunk> chunks;
        if (n > 0) {
            if (fds[0].revents & POLLIN) {
                char buf[64];
                while (::read(wakePipe_[0], buf, sizeof buf) > 0) {
                }
            }
            if (fds[1].revents & POLLIN) {
                for (int i = 0; i < 16; ++i) {
                    uint8_t buf[4096];
                    ssize_t r = ::read(master, buf, sizeof buf);
                    if (r <= 0) {
                        if (r < 0 && errno != EAGAIN && errno != EINTR)
                            masterQuiet = true;
                        break;
                    }
                    // The rate the program has set at the moment its bytes are read.
                    Chunk c;
                    c.bytes.assign(buf, buf + r);
                    c.lineRate = sampleLineRate();
                    look(c.lineRate);
                    c.rateBefore = !heardSinceSwitch && Clock::now() - switchSeen < SwitchGrace
                                       ? rateBeforeSwitch
                                       : c.lineRate;
                    heardSinceSwitch = true;
                    chunks.push_back(std::move(c));
                }
            } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                masterQuiet = true;
            }
        }

        lock.lock();
        now = Clock::now();
        for (auto &c : chunks) {
            c.due = now;
            if (wireTime_) {
                auto start = std::max(now, inputDone_);
                c.due = start + byteTime(c.lineRate) * c.bytes.size();
                inputDone_ = c.due;
            }
            inbox_.push_back(std::move(c));
        }
        while (!inbox_.empty() && inbox_.front().due <= now) {
            Chunk c = std::move(inbox_.front());
            inbox_.pop_front();
            process(c, now);
        }
        if (frameLength_ && now - frameStart_ > PartialFrameTimeout) {
            addLog(LogEntry::Kind::BadFrame, frame_, sampleLineRate(), false, now);
            frame_.clear();
            frameLength_ = 0;
        }
        stepMotion(now);
        if (now - lastTick_ >= TickPeriod) {
            lastTick_ = now;
            for (auto &ext : extensions_)
                ext->tick();
        }
        flushOutput(Clock::now());

        if (!unsent_.empty()) {
            auto entries = std::move(unsent_);
            unsent_.clear();
            auto sink = sink_;
            lock.unlock();
            if (sink)
                for (const auto &e : entries)
                    sink(e);
            lock.lock();
        }
        if (masterQuiet) {
            // Nothing to read for now; keep ticking without a busy loop.
            lock.unlock();
            std::this_thread::sleep_for(TickPeriod);
            lock.lock();
        }
    }
}

void IxoSimulator::stepMotion(Clock::time_point now)
{
    double dt = std::chrono::duration<double>(now - lastStep_).count();
    lastStep_ = now;
    if (dt <= 0)
        return;
    for (auto &a : axes_) {
        double step = a.speed * dt;
        if (a.toTarget) {
            double d = a.target - a.position;
            if (std::abs(d) <= step) {
                a.position = a.target;
                a.toTarget = false;
            } else {
                a.position += d > 0 ? step : -step;
            }
        } else if (a.direction != 0) {
            a.position += a.direction * step;
            if (a.position <= 0.0 || a.position >= a.range) {
                a.position = std::clamp(a.position, 0.0, a.range);
                a.direction = 0; // end of travel
            }
        }
    }
}

void IxoSimulator::process(const Chunk &chunk, Clock::time_point now)
{
    input_.insert(input_.end(), chunk.bytes.begin(), chunk.bytes.end());
    for (auto &ext : extensions_) {
        const std::vector<uint8_t> offered(input_.begin(), input_.end());
        std::vector<uint8_t> out;
        const bool owns = ext->take(input_, chunk.lineRate, out);
        if (input_.size() < offered.size()) {
            // The extension takes from the head of what it was offered.
            std::vector<uint8_t> taken(offered.begin(),
                                       offered.begin() + std::ptrdiff_t(offered.size() - input_.size()));
            addLog(LogEntry::Kind::Extension, std::move(taken), chunk.lineRate, true, now);
        }
        if (!out.empty()) {
            Output o;
            o.bytes = std::move(out);
            o.due = now;
            o.checkRate = false;
            outbox_.push_back(std::move(o));
        }
        if (owns)
            return;
    }
    parse(input_, chunk.lineRate, chunk.rateBefore, now);
}

void IxoSimulator::dropPartial(int rate, Clock::time_point now)
{
    if (frameLength_)
        addLog(LogEntry::Kind::BadFrame, frame_, rate, false, now);
    frame_.clear();
    frameLength_ = 0;
    text_.clear();
}

void IxoSimulator::parse(std::deque<uint8_t> &input, int rate, int rateBefore, Clock::time_point now)
{
    if (rate != controllerRate_ && text_.empty() && (frameLength_ || rateBefore == controllerRate_)) {
        // A program switches its port right after sending a baud change, sooner than
        // the simulator reads the frame: a complete baud change to the rate now on the
        // line went out at the controller's rate when the line was at that rate just
        // before, or when the frame's head already came at it.
        std::vector<uint8_t> f(frame_.begin(), frame_.end());
        f.insert(f.end(), input.begin(), input.end());
        if (f.size() == 6 && f[0] == 'Q' && f[1] == 1 && f[2] == 3 && f[5] == CR && word(f[3], f[4]) == rate)
            rate = controllerRate_;
    }
    if (rate != controllerRate_) {
        // Bytes at another rate arrive as garbage: nothing of them is understood.
        dropPartial(rate, now);
        if (!input.empty())
            addLog(LogEntry::Kind::Garbled, std::vector<uint8_t>(input.begin(), input.end()), rate,
                   false, now);
        input.clear();
        return;
    }
    while (!input.empty()) {
        const uint8_t b = input.front();
        input.pop_front();
        if (frameLength_) {
            frame_.push_back(b);
            if (frame_.size() < frameLength_)
                continue;
            std::vector<uint8_t> f = std::move(frame_);
            frame_.clear();
            frameLength_ = 0;
            if (f.back() == CR) {
                handleFrame(f, rate, now);
            } else {
                // Not a frame after all: resynchronise on the byte after its letter.
                addLog(LogEntry::Kind::BadFrame, f, rate, false, now);
                input.insert(input.begin(), f.begin() + 1, f.end());
            }
            continue;
        }
        if (text_.empty()) {
            if (size_t len = frameLengthFor(b)) {
                frame_.assign(1, b);
                frameLength_ = len;
                frameStart_ = now;
                continue;
            }
            if (b == CR || b == LF)
                continue; // an LF after a command's CR, or a lone CR
        }
        if (b == CR) {
            handleText(text_, rate, now);
            text_.clear();
            continue;
        }
        text_ += char(b);
        if (text_.size() > MaxTextLength) {
            addLog(LogEntry::Kind::Gs232b, std::vector<uint8_t>(text_.begin(), text_.end()), rate,
                   false, now);
            text_.clear();
        }
    }
}

void IxoSimulator::handleText(const std::string &cmd, int rate, Clock::time_point now)
{
    std::vector<uint8_t> bytes(cmd.begin(), cmd.end());
    if (muted_) {
        addLog(LogEntry::Kind::Gs232b, std::move(bytes), rate, false, now);
        return;
    }
    auto goTo = [this](int axis, const std::string &digits) {
        Axis &a = axes_[axis];
        a.target = std::clamp(double(std::atoi(digits.c_str())), 0.0, a.range);
        a.toTarget = true;
        a.direction = 0;
    };
    auto turn = [this](int axis, int direction) {
        axes_[axis].toTarget = false;
        axes_[axis].direction = direction;
    };
    auto halt = [this](int axis) {
        axes_[axis].toTarget = false;
        axes_[axis].direction = 0;
    };

    bool ok = true;
    if (cmd == "C") {
        char buf[16];
        std::snprintf(buf, sizeof buf, "AZ=%03d\r\n", threeDigits(axes_[0].position));
        reply(std::vector<uint8_t>(buf, buf + std::char_traits<char>::length(buf)), now);
    } else if (cmd == "C2") {
        char buf[24];
        std::snprintf(buf, sizeof buf, "AZ=%03d  EL=%03d\r\n", threeDigits(axes_[0].position),
                      threeDigits(axes_[1].position));
        reply(std::vector<uint8_t>(buf, buf + std::char_traits<char>::length(buf)), now);
    } else if (cmd.size() > 2 && cmd.compare(0, 2, "MB") == 0 && allDigits(cmd.substr(2))) {
        goTo(1, cmd.substr(2));
    } else if (cmd.size() > 1 && cmd[0] == 'M' && allDigits(cmd.substr(1))) {
        goTo(0, cmd.substr(1));
    } else if (cmd.size() > 1 && cmd[0] == 'W' && cmd.find(' ') != std::string::npos &&
               allDigits(cmd.substr(1, cmd.find(' ') - 1)) && allDigits(cmd.substr(cmd.find(' ') + 1))) {
        const size_t sp = cmd.find(' ');
        goTo(0, cmd.substr(1, sp - 1));
        goTo(1, cmd.substr(sp + 1));
    } else if (cmd == "S") {
        halt(0);
        halt(1);
    } else if (cmd == "A") {
        halt(0);
    } else if (cmd == "E") {
        halt(1);
    } else if (cmd == "L") {
        turn(0, -1);
    } else if (cmd == "R") {
        turn(0, +1);
    } else if (cmd == "D") {
        turn(1, -1);
    } else if (cmd == "U") {
        turn(1, +1);
    } else {
        ok = false; // unknown commands are ignored
    }
    addLog(LogEntry::Kind::Gs232b, std::move(bytes), rate, ok, now);
}

void IxoSimulator::handleFrame(const std::vector<uint8_t> &frame, int rate, Clock::time_point now)
{
    if (muted_) {
        addLog(LogEntry::Kind::Service, frame, rate, false, now);
        return;
    }
    std::vector<uint8_t> out;
    const int rateBefore = controllerRate_; // a baud change logs the rate it came at
    bool ok = serviceFrame(frame, out);
    addLog(LogEntry::Kind::Service, frame, rate, ok, now, rateBefore);
    if (!out.empty())
        reply(std::move(out), now);
}

bool IxoSimulator::serviceFrame(const std::vector<uint8_t> &f, std::vector<uint8_t> &out)
{
    auto answer = [&out](uint8_t b0, uint8_t b1, uint8_t b2, int w34, int w56) {
        out = {b0, b1, b2, hi(w34), lo(w34), hi(w56), lo(w56), CR};
    };
    switch (f[0]) {
    case 'I':
        switch (f[1]) {
        case 0: // test request
            answer('I', 0, 0, 0, 0);
            return true;
        case 1: // default request
            resetLocked();
            answer('I', 1, 0, 0, 0);
            return true;
        case 2: // version request
            answer('I', 2, 0, firmware_, 0);
            return true;
        default:
            return false;
        }
    case 'Q': {
        const int k = f[1], op = f[2], value = word(f[3], f[4]);
        if (op == 3) {
            // Baud change: switch right after the frame; no reply.
            if (k != 1 || !isValidRate(value))
                return false;
            setRateLocked(value);
            return true;
        }
        if (op > 2)
            return false;
        int v = 0;
        if (k < ParameterCount) {
            // The baud rate changes only by a baud change.
            if (op != 0 && k != 1)
                params_[size_t(k)] = uint16_t(value);
            v = params_[size_t(k)];
        }
        answer('Q', uint8_t(k), uint8_t(op), v, 0);
        return true;
    }
    case 'Y': {
        const int i = f[1], op = f[2];
        if (op > 2)
            return false;
        if (i < CalibrationValueCount) {
            if (op != 0)
                cal_[size_t(i)] = uint16_t(word(f[3], f[4]));
            answer('Y', uint8_t(i), uint8_t(op), cal_[size_t(i)], 0);
        } else if (i <= LastTable) {
            const int e = word(f[3], f[4]);
            int v = 0;
            if (e >= 1 && e <= TableEntries) {
                auto &table = tables_[size_t(i - FirstTable)];
                if (op != 0)
                    table[size_t(e)] = uint16_t(word(f[5], f[6]));
                v = table[size_t(e)];
            }
            answer('Y', uint8_t(i), uint8_t(op), e, v);
        } else {
            answer('Y', uint8_t(i), uint8_t(op), 0, 0);
        }
        return true;
    }
    case 'V': {
        const int s = f[1], e = f[3], bearing = word(f[4], f[5]);
        if (s > 5)
            return false;
        int reading = 0;
        capture(s, e, bearing, reading);
        answer('V', uint8_t(s), 0, e, reading);
        return true;
    }
    default:
        return false;
    }
}

void IxoSimulator::capture(int selector, int entry, int bearing, int &reading)
{
    const size_t a = size_t(selector / 3);
    const Axis &axis = axes_[a];
    reading = int(std::clamp(std::lround(axis.position * 1023.0 / axis.range), 0L, 1023L));
    const size_t base = 7 * a;
    switch (selector % 3) {
    case 0: // counter-clockwise end
        cal_[base + 2] = uint16_t(reading);
        break;
    case 1: // clockwise end
        cal_[base + 3] = uint16_t(reading);
        break;
    default: // extended point
        if (entry >= 1 && entry <= TableEntries) {
            tables_[2 * a][size_t(entry)] = uint16_t(reading);
            tables_[2 * a + 1][size_t(entry)] = uint16_t(bearing);
            cal_[base + 6] = std::max<uint16_t>(cal_[base + 6], uint16_t(entry));
        }
        break;
    }
}

void IxoSimulator::reply(std::vector<uint8_t> bytes, Clock::time_point now)
{
    Output o;
    o.bytes = std::move(bytes);
    o.due = now + replyDelay_;
    if (wireTime_) {
        o.byteTime = byteTime(controllerRate_);
        o.due = std::max(o.due, outputFree_) + o.byteTime;
        outputFree_ = o.due + o.byteTime * (o.bytes.size() - 1);
    }
    outbox_.push_back(std::move(o));
}

void IxoSimulator::flushOutput(Clock::time_point now)
{
    while (!outbox_.empty()) {
        Output &o = outbox_.front();
        if (o.due > now)
            return;
        if (o.sent == 0 && o.checkRate && sampleLineRate() != controllerRate_) {
            // The program listens at another rate: it would only see garbage.
            ++droppedReplies_;
            outbox_.pop_front();
            continue;
        }
        const size_t count = o.byteTime == Clock::duration::zero() ? o.bytes.size() - o.sent : 1;
        ssize_t w = master_ >= 0 ? ::write(master_, o.bytes.data() + o.sent, count) : -1;
        if (w <= 0) {
            // Nobody reads the line (its buffer is full) or it is gone: the reply is lost.
            outbox_.pop_front();
            continue;
        }
        o.sent += size_t(w);
        if (o.sent >= o.bytes.size()) {
            outbox_.pop_front();
            continue;
        }
        if (o.byteTime != Clock::duration::zero())
            o.due += o.byteTime;
    }
}

} // namespace sim
