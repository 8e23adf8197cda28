// The back-ends that reach the computer's devices, and the empty ones a
// simulated run falls back to when its simulator cannot be had. Internal to
// platform/backend.
#pragma once

namespace zedra::plat {

class UsbBus;
class DevNodeTree;
class HidBus;
namespace uvc {
class UvcBus;
}

UsbBus& realUsbBus();
DevNodeTree& realDevNodeTree();
uvc::UvcBus& realUvcBus();
HidBus& realHidBus();

UsbBus& noUsbBus();
DevNodeTree& noDevNodeTree();
uvc::UvcBus& noUvcBus();

} // namespace zedra::plat
