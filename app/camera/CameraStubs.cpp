// The least of the camera layer the shell needs until the camera layer is built.
#include "app/camera/ZvCamera.h"

#include "app/shell/CameraProfile.h"

// One entry is made for each profile key, so entry i belongs to key i; saving and loading both
// rely on that pairing.
ZvCamera::ZvCamera(const QString& name, QObject* parent)
    : QObject(parent), params(profileParamKeyCount()), m_name(name)
{
}

ZvCamera::~ZvCamera() = default;

void ZvCamera::setAutoCapture(bool on) { m_timeLapse = on; }

QSize ZvCamera::largestResolution() const
{
    QSize best(0, 0);
    // Only widths are compared: of 2048x2048 and 2048x1536 the first listed wins. An empty list
    // gives 0x0.
    for (const QSize& s : resolutions)
        if (s.width() > best.width())
            best = s;
    return best;
}

void ZvCamera::resetTriggerCounter() {}

void ZvCamera::saveParamsCfg() const
{
    const QByteArray group = m_name.toUtf8();
    for (std::size_t i = 0; i < params.size() && i < profileParamKeyCount(); ++i)
        writeParamSetting(group.constData(), profileParamKey(i), params[i].value);
}

void ZvCamera::loadParamsCfg()
{
    const QByteArray group = m_name.toUtf8();
    // Both bounds are tested in case params was resized. Keys that profileKeyIsLoaded turns down
    // keep their present value.
    for (std::size_t i = 0; i < params.size() && i < profileParamKeyCount(); ++i)
        if (profileKeyIsLoaded(i))
            params[i].value = readParamSetting(group.constData(), profileParamKey(i), params[i]);
}
