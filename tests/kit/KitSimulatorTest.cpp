// The kit against the bootloader inside the simulated controller: the bootloader takes
// the line for the update and gives it back to the controller afterwards.
#include "Bootloader.h"
#include "IxoSimulator.h"
#include "KitTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using namespace kittest;

TEST(KitSimulator, UpdateThroughTheControllerAndBack)
{
    WorkDir dir;
    sim::IxoSimulator controller(9600);
    auto bootloader = std::make_shared<sim::BootloaderEmulator>();
    controller.addExtension(bootloader);
    controller.linkAs(dir.path().string(), 4);
    controller.start();
    ::setenv("COM_PORT_DIR", dir.path().c_str(), 1);

    const std::vector<uint8_t> image = pattern(2500, 21);
    writeFile("fw.acy", containerBytes(0, image));
    FakeCallbacks cb;
    cb.portName = u"\\\\.\\COM4";
    cb.baudRate = 9600; // the controller's rate, as the program found it
    cb.containerFile = u"fw.acy";
    cb.password = widen(sim::BootloaderEmulator::DefaultPassword);
    IAVRootloader *loader = OpenAVRootloader(&cb);
    cb.loader = loader;
    loader->UpdateFirmware(-1, -1);
    loader->Disconnect();
    EXPECT_TRUE(cb.logHas("Verify OK")) << cb.log.back();
    EXPECT_EQ(cb.modes, (std::vector<int>{1, 2, 3, 0}));
    std::vector<uint8_t> flash = bootloader->flash();
    flash.resize(image.size());
    EXPECT_EQ(flash, image);
    EXPECT_FALSE(bootloader->active());

    // The controller answers its own protocol again on the same line.
    IKitPort *port = OpenCOM(u"\\\\.\\COM4", &cb);
    ASSERT_TRUE(port->IsOpen());
    port->SetLineSettings(9600, 0, 8, 0, 0);
    const std::string poll = "C2\r";
    port->Write(reinterpret_cast<const uint8_t *>(poll.data()), uint32_t(poll.size()), 1000);
    std::string reply;
    uint8_t buffer[64];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (reply.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        const int32_t n = port->Read(buffer, sizeof buffer, 50);
        if (n > 0)
            reply.append(reinterpret_cast<char *>(buffer), size_t(n));
    }
    EXPECT_EQ(reply.rfind("AZ=", 0), 0u) << reply;
    port->Release();
    loader->Release();
    controller.stop();
    ::unsetenv("COM_PORT_DIR");
}
