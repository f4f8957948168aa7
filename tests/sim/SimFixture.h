#pragma once
#include "IxoSimulator.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace simtest {

// A running simulator at 9600 baud with a port open on its slave side at 9600.
class SimFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim.setSpeed(2000, 2000); // motion tests finish in a fraction of a second
        sim.start();
        port = std::make_unique<TestPort>(sim.slavePath(), 9600);
    }

    // Sends a frame and reads the 8-byte reply (or what came within the time-out).
    Bytes transact(const Bytes &frame, std::chrono::milliseconds timeout = 1000ms)
    {
        port->write(frame);
        return port->read(8, timeout);
    }

    // Sends bytes and waits until the simulator has read them all (it takes what it reads
    // at once); false on time-out.
    bool sendRead(const Bytes &bytes)
    {
        const uint64_t before = sim.bytesReceived();
        port->write(bytes);
        return waitUntil([&] { return sim.bytesReceived() >= before + bytes.size(); });
    }

    sim::IxoSimulator sim{9600};
    std::unique_ptr<TestPort> port;
};

} // namespace simtest
