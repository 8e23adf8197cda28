// A simulated Ethernet camera still streaming when its process exits (its
// host gave up on it and left before the camera's session ran out): the
// camera's threads end with it, and what they render with is still there
// while the process destroys its statics. The process is a child of its
// own, so no other test's devices are in it.
#include "platform/net/UdpSocket.h"
#include "sdk/net/GigeProtocol.h"
#include "sim/SimEnv.h"
#include "sim/gige/SimGigeCamera.h"
#include "sim/gige/SimGigeNetwork.h"
#include "sim/gige/SimGigeScene.h"
#include "tests/support/ChildExit.h"

#include <vector>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zedra;
using namespace zedra::gige;
using zedra::test::waitForExit;

namespace {

// Renders as a simulated camera's thread does, at a point of the exit after
// the statics made once the camera streamed are gone.
void renderLate()
{
    sim::SimGigeShot shot;
    shot.sensorWidth = shot.width = 64;
    shot.sensorHeight = shot.height = 48;
    std::vector<uint8_t> out(64 * 48);
    if (!sim::simGigeScene(shot, out.data())) std::_Exit(6);
}

// A host that opens the camera's session, starts its stream and leaves.
void streamAndExit()
{
    std::atexit(renderLate); // registered before the scene is first used: runs after its statics went
    const int n = sim::plugGige(3);
    auto cam = sim::gigeCamera(n);
    if (!cam) std::_Exit(2);
    cam->setRate(0);
    cam->setFrameIntervalUs(0); // the scene renders frame after frame
    uint32_t addr = 0;
    if (!plat::parseIpv4(cam->ip(), addr)) std::_Exit(3);
    plat::UdpSocket command, stream;
    const plat::Ipv4Endpoint host{sim::SimGigeNetwork::instance().hostAddr(), 0};
    if (command.open(false) || command.bind(host) || stream.open(false) || stream.bind(host)) std::_Exit(4);
    const uint8_t number = 7;
    uint8_t open[kMinDatagram] = {kMagic0, kMagic1, number, kKindOpen};
    command.sendTo(open, sizeof open, {addr, cam->model().commandPort});
    uint8_t start[kMinDatagram] = {kMagic0, kMagic1, number, kStreamStart, 0, 0, packetSizeCode(1408), 0};
    for (int i = 0; i < 2000 && cam->framesSent() < 3; ++i) {
        stream.sendTo(start, sizeof start, {addr, cam->model().streamPort});
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (cam->framesSent() < 3) std::_Exit(5);
    std::exit(0); // the camera streams on, as it would until its session ends
}

TEST(SimExit, ACameraStreamingWhenItsProcessExitsEndsCleanly)
{
    const pid_t pid = fork();
    if (pid == 0) streamAndExit();
    const std::optional<int> status = waitForExit(pid, std::chrono::seconds(60));
    ASSERT_TRUE(status) << "the exit did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}

} // namespace
