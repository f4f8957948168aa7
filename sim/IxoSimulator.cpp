// The simulator's life cycle (its terminal and link, its thread), its options and its
// log, and the thread's round: run() and its steps.
#include "IxoSimulator.h"
#include "ServiceFrames.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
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
// Life cycle

IxoSimulator::IxoSimulator(int controllerRate)
    : record_(controllerRate) // refuses a rate the controller lacks
{
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw sysError("pipe2");
    axes_[0].range = Axis1Range;
    axes_[0].speed = 6.0;
    axes_[1].range = Axis2Range;
    axes_[1].speed = 3.0;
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
        ::cfsetspeed(&t, codeOf(record_.rate()));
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

BaudAck IxoSimulator::baudAck() const
{
    std::lock_guard lock(m_);
    return baudAck_;
}

void IxoSimulator::setBaudAck(BaudAck form)
{
    std::lock_guard lock(m_);
    baudAck_ = form;
}

void IxoSimulator::setVersionReplySplit(std::optional<ReplySplit> split)
{
    std::lock_guard lock(m_);
    versionSplit_ = split;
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
    e.controllerRate = controllerRate ? controllerRate : record_.rate();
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
        const Clock::time_point start = Clock::now();
        const auto wait = std::max(Clock::duration::zero(), nextDeadline(start) - start);
        const int master = master_;
        lock.unlock();
        std::vector<Chunk> chunks = listen(master, wait, rates, masterQuiet);
        lock.lock();
        const Clock::time_point now = Clock::now();
        queueArrivals(std::move(chunks), now);
        takeDueArrivals(now);
        giveUpStalledFrame(now);
        stepMotion(now);
        tickExtensions(now);
        flushOutput(Clock::now());
        passLogToSink(lock);
        if (masterQuiet)
            restWhileQuiet(lock);
    }
}

// The next moment something is due: a chunk's arrival, a reply, the adapter's tick, or
// the next tick of the clock.
IxoSimulator::Clock::time_point IxoSimulator::nextDeadline(Clock::time_point now) const
{
    Clock::time_point deadline = now + TickPeriod;
    if (!inbox_.empty())
        deadline = std::min(deadline, inbox_.front().due);
    if (!outbox_.empty())
        deadline = std::min(deadline, outbox_.front().due);
    if (adapter_)
        deadline = std::min(deadline, adapter_->due());
    return deadline;
}

// Without the lock: waits up to wait for the program's bytes or a wake-up, and reads
// what came, each chunk with the line rate the program had set when it was read.
std::vector<IxoSimulator::Chunk> IxoSimulator::listen(int master, Clock::duration wait, RateWatch &rates,
                                                      bool &masterQuiet)
{
    rates.look(sampleLineRate(), Clock::now());

    pollfd fds[2] = {{wakePipe_[0], POLLIN, 0}, {master, short(masterQuiet ? 0 : POLLIN), 0}};
    timespec ts{};
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    ts.tv_sec = time_t(ns / 1'000'000'000);
    ts.tv_nsec = long(ns % 1'000'000'000);
    const int n = ::ppoll(fds, 2, &ts, nullptr);
    masterQuiet = false;

    std::vector<Chunk> chunks;
    if (n <= 0)
        return chunks;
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
    return chunks;
}

// Counts what was read and queues it; with wire time each chunk arrives when its last
// byte would have, after the chunk before it.
void IxoSimulator::queueArrivals(std::vector<Chunk> chunks, Clock::time_point now)
{
    for (auto &c : chunks) {
        bytesReceived_ += c.bytes.size();
        c.due = now;
        if (wireTime_)
            c.due = inputPacing_.send(now, c.lineRate, c.bytes.size());
        inbox_.push_back(std::move(c));
    }
}

void IxoSimulator::takeDueArrivals(Clock::time_point now)
{
    while (!inbox_.empty() && inbox_.front().due <= now) {
        Chunk c = std::move(inbox_.front());
        inbox_.pop_front();
        // With wire time the controller's clock is the line's: what it answers goes
        // out from the moment the request's last byte arrived, not from when this
        // thread came round to it.
        process(c, wireTime_ ? c.due : now);
    }
}

void IxoSimulator::giveUpStalledFrame(Clock::time_point now)
{
    if (frameLength_ && now - frameStart_ > PartialFrameTimeout) {
        addLog(LogEntry::Kind::BadFrame, frame_, sampleLineRate(), false, now);
        frame_.clear();
        frameLength_ = 0;
    }
}

void IxoSimulator::stepMotion(Clock::time_point now)
{
    const double dt = std::chrono::duration<double>(now - lastStep_).count();
    lastStep_ = now;
    if (dt <= 0)
        return;
    for (auto &a : axes_)
        stepAxis(a, dt);
}

void IxoSimulator::tickExtensions(Clock::time_point now)
{
    if (now - lastTick_ >= TickPeriod) {
        lastTick_ = now;
        for (auto &ext : extensions_)
            ext->tick();
    }
}

// Hands the new log entries to the sink, outside the lock.
void IxoSimulator::passLogToSink(std::unique_lock<std::mutex> &lock)
{
    if (unsent_.empty())
        return;
    auto entries = std::move(unsent_);
    unsent_.clear();
    auto sink = sink_;
    lock.unlock();
    if (sink)
        for (const auto &e : entries)
            sink(e);
    lock.lock();
}

// Nothing to read for now; keeps ticking without a busy loop.
void IxoSimulator::restWhileQuiet(std::unique_lock<std::mutex> &lock)
{
    lock.unlock();
    std::this_thread::sleep_for(TickPeriod);
    lock.lock();
}

} // namespace sim
