#include "IxoSimulator.h"
#include "Gs232bCommands.h"
#include "LineRate.h"
#include "ServiceFrames.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr auto TickPeriod = std::chrono::milliseconds(10);

std::system_error sysError(const char *what)
{
    return std::system_error(errno, std::generic_category(), what);
}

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
    if (adapter_)
        adapter_ = std::make_unique<AdapterDelivery>(adapter_->options());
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
    adapterPieces_.clear();
    answered_.clear();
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

void IxoSimulator::run()
{
    // Deadlines on the wire are met to the microsecond, not within the default 50 us
    // the kernel may add to a thread's time-outs.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::unique_lock lock(m_);
    bool masterQuiet = false; // master reported hang-up or error: do not spin on it
    RateWatch rates(sampleLineRate());
    while (!stopRequested_) {
        Clock::time_point now = Clock::now();
        Clock::time_point deadline = now + TickPeriod;
        if (!inbox_.empty())
            deadline = std::min(deadline, inbox_.front().due);
        if (!outbox_.empty())
            deadline = std::min(deadline, outbox_.front().due);
        if (adapter_)
            deadline = std::min(deadline, adapter_->due());
        auto wait = std::max(Clock::duration::zero(), deadline - now);
        const int master = master_;
        lock.unlock();
        rates.look(sampleLineRate(), Clock::now());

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
                    rates.look(c.lineRate, Clock::now());
                    c.rateBefore = rates.heard(c.lineRate, Clock::now());
                    chunks.push_back(std::move(c));
                }
            } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                masterQuiet = true;
            }
        }

        lock.lock();
        now = Clock::now();
        for (auto &c : chunks) {
            bytesReceived_ += c.bytes.size();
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
            // With wire time the controller's clock is the line's: what it answers goes
            // out from the moment the request's last byte arrived, not from when this
            // thread came round to it.
            process(c, wireTime_ ? c.due : now);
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
            if (wireTime_) {
                // At the line's rate, which is the extension's, once the line is free.
                o.due = std::max(o.due, outputFree_) + byteTime(chunk.lineRate) * o.bytes.size();
                outputFree_ = o.due;
            }
            outbox_.push_back(std::move(o));
        }
        if (owns)
            return;
    }
    parse(input_, chunk.lineRate, chunk.rateBefore, now);
}

void IxoSimulator::feed(const std::vector<uint8_t> &bytes, int lineRate, int rateBefore)
{
    std::lock_guard lock(m_);
    Chunk c;
    c.bytes = bytes;
    c.lineRate = lineRate;
    c.rateBefore = rateBefore;
    const Clock::time_point now = Clock::now();
    c.due = now;
    bytesReceived_ += c.bytes.size();
    process(c, now);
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
        // the simulator reads the frame, and may switch again and write on before it
        // does: a complete baud change at the head of what came went out at the
        // controller's rate when the line was at that rate before, or when the frame's
        // head already came at it. What follows it came at the rate now on the line.
        const size_t have = frameLength_ ? frame_.size() : 0;
        const size_t need = BaudChangeLength - std::min(have, BaudChangeLength);
        if ((!frameLength_ || frameLength_ == BaudChangeLength) && input.size() >= need) {
            std::vector<uint8_t> f(frame_.begin(), frame_.end());
            f.insert(f.end(), input.begin(), input.begin() + long(need));
            if (isBaudChange(f)) {
                std::deque<uint8_t> head(input.begin(), input.begin() + long(need));
                input.erase(input.begin(), input.begin() + long(need));
                parse(head, controllerRate_, controllerRate_, now);
                parse(input, rate, rate, now);
                return;
            }
        }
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
        if (text_.size() > MaxGs232bLength) {
            addLog(LogEntry::Kind::Gs232b, std::vector<uint8_t>(text_.begin(), text_.end()), rate,
                   false, now);
            text_.clear();
        }
    }
}

} // namespace sim
