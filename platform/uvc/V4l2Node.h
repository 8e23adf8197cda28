// An opened V4L2 device node: the descriptor, ioctls retried across signals,
// the device's removal as the node's answers and sysfs show it, and the
// errno-to-HRESULT mapping every call of the back-end shares.
#pragma once
#include "platform/uvc/UvcTypes.h"
#include <atomic>
#include <string>

namespace zedra::plat::uvc {

class V4l2Node {
public:
    // Opens read-write; check fd() (errno tells why on failure).
    V4l2Node(const std::string& devnode, const std::string& syspath);
    ~V4l2Node();
    V4l2Node(const V4l2Node&) = delete;
    V4l2Node& operator=(const V4l2Node&) = delete;

    int fd() const { return fd_; }
    const std::string& devnode() const { return devnode_; }
    // 0 or the errno of the failed request; ENODEV also marks the node gone.
    int ioctl(unsigned long request, void* arg, const char* what);
    // Unplugged: a request answered ENODEV, or the device left sysfs.
    bool gone() const;
    void markGone() { gone_ = true; }

private:
    int fd_ = -1;
    const std::string devnode_, syspath_;
    std::atomic<bool> gone_{false};
};

// The layer's answer for a failed request: a missing control or unit is
// kPropNotFound, a refused value kInvalidArg, a vanished device kDeviceGone,
// anything else (a stalled or failed transfer) kFail.
HResult hresultFromErrno(int error);

// One trace line of the back-end ("v4l2: ...").
void v4l2Trace(const std::string& line);

} // namespace zedra::plat::uvc
