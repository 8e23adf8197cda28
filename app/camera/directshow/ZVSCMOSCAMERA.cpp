// The UVC device list over the platform's capture layer.
#include "app/camera/directshow/ZVSCMOSCAMERA.h"

#include "app/camera/directshow/ZVSCMOSWIN.h"
#include "app/shell/Branding.h"
#include "platform/uvc/UvcBus.h"
#include "platform/backend/Backends.h"

#include <cstdint>
#include <cstdio>
#include <vector>

// Matches USB ids inside device paths to decide which capture devices the application lists, and
// turns a chosen path into a device object. enumDevices() refreshes the simulated cameras, walks
// the bus, drops what accepted() refuses and names the rest through displayName(). The path in
// each entry is the key that openDevice() compares with a fresh walk of the bus, so a listing
// holds no device open. Nothing here assigns the pointer below: it is null until its owner makes
// the object.
ZVSCMOSCAMERA* g_scmosCameraManager = nullptr;

namespace {

struct UsbId {
    uint16_t vendor, product;
};

// The accepted ids in table order (0547:abcd, 0547:ab01 and aa47:210c stand twice; a repeat changes nothing).
const std::vector<UsbId>& acceptedIds()
{
    // Built by the lambda on the first call and kept for the process, so later lookups only walk
    // the finished vector.
    static const std::vector<UsbId> ids = [] {
        std::vector<UsbId> v = {
            {0x1e4e, 0x0100}, {0x1e4e, 0x0102}, {0x05e3, 0x0510}, {0x05e3, 0xf12c}, {0x2ce3, 0x3894}, {0x0bda, 0x5035},
            {0x1b17, 0x6689}, {0x0603, 0x3140}, {0x0ac8, 0x3420}, {0x0ac8, 0x3450}, {0x0ac8, 0x3610}, {0x0ac8, 0x3370},
            {0x04fc, 0x2000}, {0x1e4e, 0x0568}, {0x112f, 0x0002}, {0x1e5e, 0x0204}, {0x0c45, 0x6366}, {0x053a, 0x9230},
            {0x053a, 0x2710}, {0x058f, 0x3822}, {0x058f, 0x5566}, {0x0ac8, 0x8610}, {0x0ac8, 0x8450}, {0x1b17, 0x8689},
            {0x0ac8, 0x8371}, {0x0ac8, 0x8370}, {0x5001, 0x0547}, {0x0c45, 0x6367}, {0x1b17, 0x3346}, {0x0547, 0xabcd},
            {0x0547, 0xab01}, {0x0bda, 0x3038}, {0x0bda, 0x3036}, {0x0bc8, 0x5880}, {0x0bda, 0x3027}, {0x088f, 0x5132},
            {0x0547, 0xabcd}, {0x0547, 0xabce}, {0x0547, 0xab03}, {0x0547, 0xab02}, {0x0547, 0xab01}, {0x0547, 0xdb01}};
        // Both ends are included: this adds 28 products, ab04 to ab1f.
        for (uint16_t p = 0xab04; p <= 0xab1f; ++p)
            v.push_back({0x0547, p});
        for (uint16_t p = 0x0001; p <= 0x000f; ++p)
            v.push_back({0xa547, p});
        const UsbId tail[] = {
            {0x0a47, 0x510a}, {0x0a47, 0x310a}, {0xaa47, 0x510a}, {0xaa47, 0x3502}, {0xaa47, 0x3503}, {0xaa47, 0x5102},
            {0xaa47, 0x5103}, {0xaa47, 0x12ab}, {0xaa47, 0x830b}, {0xaa47, 0x310b}, {0xaa47, 0x092b}, {0xaa47, 0x12aa},
            {0xaa47, 0x092a}, {0xaa47, 0x830a}, {0xaa47, 0x510b}, {0xaa47, 0x510c}, {0xaa47, 0x210b}, {0xaa47, 0x210c},
            {0xaa47, 0x210a}, {0xaa47, 0x12ac}, {0xaa47, 0x830c}, {0xaa47, 0x510e}, {0xaa47, 0x510d}, {0xaa47, 0x310c},
            {0xaa47, 0x210c}, {0xaa47, 0x092c}, {0xaa47, 0x5111}, {0xaa47, 0x2111}, {0xaa47, 0x2112}, {0xaa47, 0x1301},
            {0xaa47, 0x210d}, {0xaa47, 0x830d}, {0xaa47, 0x830e}, {0xaa47, 0x830f}, {0xaa47, 0x510f}, {0xaa47, 0x1311}};
        v.insert(v.end(), std::begin(tail), std::end(tail));
        return v;
    }();
    return ids;
}

} // namespace

bool ZVSCMOSCAMERAWIN::accepted(const QString& path)
{
    char text[24];
    for (const UsbId& id : acceptedIds()) {
        // Four lower-case hex digits with leading zeros, so {0x05e3, 0x0510} gives
        // "vid_05e3&pid_0510". The search is case-sensitive: a path spelled with upper-case digits
        // would not match. The text takes 17 characters and its terminator, within the 24 of the
        // buffer.
        std::snprintf(text, sizeof text, "vid_%04x&pid_%04x", unsigned(id.vendor), unsigned(id.product));
        if (path.contains(QLatin1String(text)))
            return true;
    }
    return false;
}

QString ZVSCMOSCAMERAWIN::displayName(const QString& path, const QString& friendlyName)
{
    if (path.contains(QLatin1String("vid_5001&pid_0547")))
        return QString::fromUtf8(brandModelNameC());
    if (path.contains(QLatin1String("vid_0547&pid_abce")))
        return QString::fromUtf8(brandModelNameB());
    if (path.contains(QLatin1String("vid_0547&pid_abcd")))
        return QString::fromUtf8(brandModelNameA());
    return friendlyName;
}

QVector<ScmosDevice> ZVSCMOSCAMERAWIN::enumDevices()
{
    // Simulated cameras named by ZEDRA_SIM, and those the control file plugs meanwhile.
    zedra::plat::refreshSimulatedUvcDevices();
    QVector<ScmosDevice> out;
    for (const zedra::plat::uvc::UvcDeviceEntry& d : zedra::plat::uvc::uvcBus().devices()) {
        const QString path = QString::fromStdString(d.path);
        // Paths with this prefix name software capture filters, not hardware. They are dropped
        // before the id test, as are devices that report no friendly name.
        if (path.startsWith(QLatin1String("@device:sw:")) || !d.hasFriendlyName || !accepted(path))
            continue;
        out.append({path, displayName(path, QString::fromStdString(d.friendlyName))});
    }
    return out;
}

// The new object has only derived its kind and accessor from the path. The capture device itself
// is opened by start(), which can still fail.
ZvSCMOS* ZVSCMOSCAMERAWIN::openDevice(const QString& devicePath)
{
    // The path must still name a present device (it may have been unplugged since the listing).
    for (const zedra::plat::uvc::UvcDeviceEntry& d : zedra::plat::uvc::uvcBus().devices())
        if (QString::fromStdString(d.path) == devicePath)
            return new ZVSCMOSWIN(devicePath);
    return nullptr;
}
