#include "platform/uvc/V4l2Node.h"
#include "platform/debugout/DebugOutput.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zedra::plat::uvc {

V4l2Node::V4l2Node(const std::string& devnode, const std::string& syspath) : devnode_(devnode), syspath_(syspath)
{
    // Blocking: the streaming thread dequeues only what the node reported
    // ready (or, from a node that reports nothing, what the driver hands back
    // at once), and emulated nodes carry large buffers only over a blocking one.
    fd_ = ::open(devnode.c_str(), O_RDWR | O_CLOEXEC);
}

V4l2Node::~V4l2Node()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int V4l2Node::ioctl(unsigned long request, void* arg, const char* what)
{
    int r;
    do
        r = ::ioctl(fd_, request, arg);
    while (r < 0 && errno == EINTR);
    if (r >= 0)
        return 0;
    const int error = errno;
    if (error == ENODEV)
        gone_ = true;
    // EAGAIN (no frame yet) and EINVAL while probing are part of the protocol, not failures.
    if (error != EAGAIN && error != EINVAL && error != ENOENT)
        v4l2Trace(devnode_ + ": " + what + " failed: " + std::strerror(error));
    return error;
}

bool V4l2Node::gone() const
{
    return gone_ || (!syspath_.empty() && ::access(syspath_.c_str(), F_OK) != 0);
}

HResult hresultFromErrno(int error)
{
    switch (error) {
    case 0: return kOk;
    case ENOENT: return kPropNotFound;
    case EINVAL:
    case ERANGE: return kInvalidArg;
    case ENODEV:
    case ENXIO: return kDeviceGone;
    default: return kFail;
    }
}

void v4l2Trace(const std::string& line) { debugOutput("v4l2: " + line + "\n"); }

} // namespace zedra::plat::uvc
