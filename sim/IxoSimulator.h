#pragma once
// A simulated IXO / IXO-M rotator controller on a Linux pseudo-terminal.
//
// The program under test opens the slave side (/dev/pts/N, or a COMn link to it) as
// it would open a real serial port. The simulator serves the master side in a thread
// of its own: GS232B text commands (position poll, go-to, stop, manual rotation) and
// the binary service protocol ("I", "Q", "Y" and "V" frames with 8-byte replies).
//
// Line rate: the rate the program sets on its port is visible on the master. Bytes
// that arrive while that rate differs from the controller's own rate are not
// understood and are dropped; replies are only delivered while the two agree. The
// baud change's acknowledgement is the exception: it leaves at the old rate, after
// which the controller switches, and reaches a program that has switched already.
#include "AdapterDelivery.h"
#include "AxisMotion.h"
#include "ControllerRecord.h"
#include "LineRate.h"
#include "LogEntry.h"
#include "ProtocolExtension.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// What comes back to a baud change: its 8-byte acknowledgement as it left at the old
// rate (as a pseudo-terminal, or an adapter that decoded it before the switch, hands it
// on), the noise a UART at the new rate makes of it (heardAt, LineRate.h), or nothing.
enum class BaudAck { Whole, Noise, None };

// A version reply handed on in two pieces: its first head bytes at once, the rest
// tailDelay later (as an adapter's latency tick holds back a reply's tail).
struct ReplySplit {
    size_t head = 5;
    std::chrono::milliseconds tailDelay{250};
};

class IxoSimulator {
public:
    static constexpr int ParameterCount = ControllerRecord::ParameterCount;
    static constexpr int CalibrationValueCount = ControllerRecord::CalibrationValueCount;
    static constexpr int FirstTable = ControllerRecord::FirstTable;
    static constexpr int LastTable = ControllerRecord::LastTable;
    static constexpr int TableEntries = ControllerRecord::TableEntries;
    static constexpr double Axis1Range = 450.0; // azimuth, degrees
    static constexpr double Axis2Range = 180.0; // elevation, degrees

    // controllerRate: 4800, 9600, 19200 or 38400.
    explicit IxoSimulator(int controllerRate = 9600);
    ~IxoSimulator();
    IxoSimulator(const IxoSimulator &) = delete;
    IxoSimulator &operator=(const IxoSimulator &) = delete;

    // Opens a new pseudo-terminal if none is open (first start, or after hangUp()) and
    // starts the simulator thread. Throws std::system_error when no terminal can be had.
    void start();
    // Stops the thread; the terminal stays open (a controller that has stopped talking).
    void stop();
    // Closes the master and the simulator's own slave descriptor, as if the adapter was
    // unplugged: the program's reads then fail. start() afterwards plugs in a new one.
    void hangUp();
    bool running() const;

    // /dev/pts/N while a terminal is open, empty otherwise.
    std::string slavePath() const;
    // Creates the symbolic link dir/COMn to the slave (replacing one that is there) and
    // returns its path. The link follows a new terminal after hangUp() and start().
    std::string linkAs(const std::string &dir, int n);
    void removeLink();
    std::string linkPath() const;

    // Offered every chunk of received bytes before the simulator's own parsers.
    void addExtension(std::shared_ptr<ProtocolExtension> extension);
    // Takes bytes as the thread takes bytes read from the line: heard at lineRate, the
    // rate before a switch just seen being rateBefore. For driving the parsers without a
    // terminal or the thread (which would take its own bytes alongside): what they answer
    // waits to go out as usual.
    void feed(const std::vector<uint8_t> &bytes, int lineRate, int rateBefore);

    // Options.
    int controllerRate() const;
    void setControllerRate(int rate); // throws std::invalid_argument for other rates
    static bool isValidRate(int rate);
    uint16_t firmwareVersion() const;
    void setFirmwareVersion(uint16_t version); // 330 two-axis "IXO-M", 331 single-axis "IXO"
    bool wireTime() const;
    void setWireTime(bool on); // 10 bits per byte at the controller's rate
    std::chrono::milliseconds replyDelay() const;
    void setReplyDelay(std::chrono::milliseconds delay);
    // Output as a USB serial adapter hands it on (AdapterDelivery.h): gathered, and passed
    // on in pieces at its latency tick. Without options, bytes go to the line as they are
    // due; turning it off passes on what the adapter holds.
    void setAdapterDelivery(std::optional<AdapterOptions> options);
    bool adapterDelivery() const;
    // The sizes of the pieces the adapter has passed on, in order (cleared by clearLog()).
    std::vector<size_t> adapterPieces() const;
    BaudAck baudAck() const;
    void setBaudAck(BaudAck form); // BaudAck::Whole unless set
    // Every version reply from now on split as given; none: whole.
    void setVersionReplySplit(std::optional<ReplySplit> split);
    bool muted() const;
    void setMuted(bool on); // receives and logs, but acts on nothing and answers nothing
    // Turning speeds in degrees per second (default 6 azimuth, 3 elevation).
    void setSpeed(double axis1DegPerSec, double axis2DegPerSec);

    // The line rate the program has set right now (0 without a terminal).
    int lineRate() const;
    // Replies not delivered because the line rate differed from the controller's.
    size_t droppedReplies() const;
    // Bytes that crossed the line since the simulator was made: read from the program,
    // and written to it.
    uint64_t bytesReceived() const;
    uint64_t bytesSent() const;

    // Rotator positions in degrees; axis 1 is 0..450, axis 2 0..180.
    double azimuth() const;
    double elevation() const;
    void setPosition(double axis1, double axis2); // stops both axes
    bool moving(int axis) const;                  // axis 1 or 2
    // The ADC value the controller reads for an axis at its present position.
    int sensorReading(int axis) const;

    // Configuration record (ControllerRecord.h). Parameters 7, 8, 9, 17, 18 and 19 read
    // signed, everything else unsigned 0..65535; setters store the low 16 bits. Indexes
    // outside the record throw std::out_of_range. Parameter 1 is the controller's rate:
    // setting it is setControllerRate().
    static bool isSignedParameter(int k);
    int parameter(int k) const;
    void setParameter(int k, int value);
    int calibrationValue(int i) const; // 0..13
    void setCalibrationValue(int i, int value);
    int tableEntry(int table, int entry) const; // table 14..17, entry 1..36
    void setTableEntry(int table, int entry, int value);
    // Factory values for everything but the baud rate, which stays the controller's rate.
    void resetToFactory();

    // Log of received commands and frames.
    std::vector<LogEntry> received() const;
    // Each answer that went out, in order (cleared by clearLog()): its size and the moment
    // its last byte went out, with wire time the line's moment as for the received log's
    // time stamps, with the adapter's delivery on the moment it was handed to the adapter.
    struct Answer {
        std::chrono::steady_clock::time_point time;
        size_t bytes = 0;
    };
    std::vector<Answer> answered() const;
    size_t receivedCount() const;
    void clearLog();
    // Waits until the log holds at least count entries; false on time-out.
    bool waitForReceived(size_t count, std::chrono::milliseconds timeout) const;
    // Called in the simulator thread for every new entry, outside the simulator's lock.
    void setLogSink(std::function<void(const LogEntry &)> sink);

private:
    using Clock = std::chrono::steady_clock;

    struct Chunk {
        std::vector<uint8_t> bytes;
        int lineRate = 0;   // sampled when the bytes were read
        int rateBefore = 0; // the rate before a switch just seen, else lineRate
        Clock::time_point due;
    };
    struct Output {
        std::vector<uint8_t> bytes;
        size_t sent = 0;
        Clock::time_point due;
        bool checkRate = true;
    };

    // The terminal, the thread and the log (IxoSimulator.cpp).
    void openTerminal();
    void closeTerminal();
    void relink();
    int sampleLineRate() const;
    void stopThread();
    void wake();
    void run();
    // The steps of the thread's round (with flushOutput), in the order run() takes them.
    Clock::time_point nextDeadline(Clock::time_point now) const;
    std::vector<Chunk> listen(int master, Clock::duration wait, RateWatch &rates, bool &masterQuiet);
    void queueArrivals(std::vector<Chunk> chunks, Clock::time_point now);
    void takeDueArrivals(Clock::time_point now);
    void giveUpStalledFrame(Clock::time_point now);
    void stepMotion(Clock::time_point now);
    void tickExtensions(Clock::time_point now);
    void passLogToSink(std::unique_lock<std::mutex> &lock);
    void restWhileQuiet(std::unique_lock<std::mutex> &lock);
    void addLog(LogEntry::Kind kind, std::vector<uint8_t> bytes, int rate, bool understood,
                Clock::time_point now, int controllerRate = 0);

    // What the controller hears and does (IxoSimulatorIntake.cpp).
    void process(const Chunk &chunk, Clock::time_point now);
    void parse(std::deque<uint8_t> &input, int rate, int rateBefore, Clock::time_point now);
    void dropPartial(int rate, Clock::time_point now);
    void handleText(const std::string &command, int rate, Clock::time_point now);
    void handleFrame(const std::vector<uint8_t> &frame, int rate, Clock::time_point now);

    // Replies on the wire (IxoSimulatorReplies.cpp).
    void reply(std::vector<uint8_t> bytes, Clock::time_point now);
    void acknowledgeBaudChange(std::vector<uint8_t> bytes, int oldRate, Clock::time_point now);
    void flushOutput(Clock::time_point now);
    void writeLine(const uint8_t *bytes, size_t count);
    void stampAnswer(Clock::time_point at, size_t bytes);

    mutable std::mutex m_;
    mutable std::condition_variable logChanged_;
    std::thread thread_;
    bool stopRequested_ = false;
    bool running_ = false;

    int master_ = -1;
    int ownSlave_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::string slavePath_;
    std::string linkPath_;

    ControllerRecord record_; // its rate is the controller's
    uint16_t firmware_ = 330;
    bool wireTime_ = false;
    std::chrono::milliseconds replyDelay_{0};
    bool muted_ = false;
    BaudAck baudAck_ = BaudAck::Whole;
    std::optional<ReplySplit> versionSplit_;
    std::unique_ptr<AdapterDelivery> adapter_;
    std::vector<size_t> adapterPieces_;
    std::vector<Answer> answered_;

    Axis axes_[2];
    Clock::time_point lastStep_{};
    Clock::time_point lastTick_{};

    std::vector<std::shared_ptr<ProtocolExtension>> extensions_;
    std::deque<Chunk> inbox_;
    LinePacing inputPacing_;      // with wire time, when each chunk has arrived
    std::deque<uint8_t> input_;   // received, not yet parsed
    std::vector<uint8_t> frame_;  // service frame being collected
    size_t frameLength_ = 0;
    Clock::time_point frameStart_{};
    std::string text_;            // GS232B command being collected
    std::deque<Output> outbox_;
    LinePacing outputPacing_;     // with wire time, when each timed reply has crossed
    size_t droppedReplies_ = 0;
    uint64_t bytesReceived_ = 0;
    uint64_t bytesSent_ = 0;

    std::vector<LogEntry> log_;
    std::vector<LogEntry> unsent_; // new entries for the sink
    std::function<void(const LogEntry &)> sink_;
};

} // namespace sim
