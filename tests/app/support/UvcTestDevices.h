// Simulated UVC devices as the UVC camera's tests plug them, and how they
// read the frames those devices' test picture gives.
#pragma once

#include "app/shell/FrameUtils.h"
#include "sim/uvc/SimUvcCamera.h"
#include "sim/uvc/SimUvcFirmware.h"
#include "sim/uvc/SimUvcXuCamera.h"

#include <QString>

#include <algorithm>
#include <memory>
#include <vector>

// "3": the plain camera; "xuN": extension-unit family N; "N": firmware kind N.
// The orientation picture, frames as fast as taken.
inline std::shared_ptr<zedra::sim::SimUvcCamera> makeUvcTestDevice(const QString& what)
{
    using namespace zedra::sim;
    std::shared_ptr<SimUvcCamera> cam;
    if (what == "3")
        cam = std::make_shared<SimUvcCamera>(SimUvcCamera::Options{});
    else if (what.startsWith("xu"))
        cam = std::make_shared<SimUvcXuCamera>(what.mid(2).toInt());
    else
        cam = std::make_shared<SimUvcFirmwareCamera>(what.toInt());
    cam->setTestPicture(true);
    cam->setPacing(false);
    return cam;
}

// A pixel of a top-down RGB frame with rows padded to 4 bytes.
inline const uchar* pixel(const std::vector<uchar>& f, int w, int x, int y)
{
    return &f[size_t(y) * rgbRowStride(w) + size_t(x) * 3];
}

// Channel c at (x, y), the least of three samples 12 pixels apart (the moving
// white bar is 8 wide, so it spoils at most one).
inline int low(const std::vector<uchar>& f, int w, int x, int y, int c)
{
    int v = 255;
    for (int dx : {0, 12, 24})
        v = std::min<int>(v, pixel(f, w, std::min(x + dx, w - 1), y)[c]);
    return v;
}
