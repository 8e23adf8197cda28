// The UVC device object's stream side: binding the device, the resolution
// list, the preview branch, run and stop, and the capture size.
#include "app/camera/directshow/ZVSCMOSWIN.h"

#include "app/camera/directshow/CSampleGrabberCB.h"
#include "app/camera/directshow/XuFamilies.h"
#include "platform/uvc/UvcBus.h"

#include <algorithm>

using namespace zedra::plat::uvc;

namespace {

// Kind-6 product ids (ab06 is not one of them).
const char* const kKind6Ids[] = {"ab01", "ab02", "ab03", "ab04", "ab05", "ab07", "ab08",
                                 "ab09", "ab0a", "ab0b", "ab0c", "ab0d", "ab0e", "ab0f"};

} // namespace

int ZVSCMOSWIN::kindForPath(const QString& path)
{
    if (path.contains(QLatin1String("vid_5001&pid_0547")))
        return 4;
    if (path.contains(QLatin1String("vid_0547&pid_abce")) || path.contains(QLatin1String("vid_0547&pid_abcd")))
        return 5;
    for (const char* id : kKind6Ids)
        if (path.contains(QLatin1String("vid_0547&pid_") + QLatin1String(id)))
            return 6;
    return 3;
}

ZVSCMOSWIN::ZVSCMOSWIN(const QString& devicePath) : m_kind(kindForPath(devicePath)), m_devicePath(devicePath)
{
    m_xu = createXuAccessor(devicePath);
    m_hasXu = m_xu != nullptr;
}

ZVSCMOSWIN::~ZVSCMOSWIN()
{
    stopGraph();
    disconnectPreview();
    releaseAll();
}

ZVSCMOSWIN::HResult ZVSCMOSWIN::buildGraph()
{
    HResult hr = kOk;
    std::unique_ptr<UvcCapture> filter = uvcBus().open(m_devicePath.toStdString(), &hr);
    if (!filter) {
        releaseAll();
        return succeeded(hr) ? kFail : hr;
    }
    m_captureFilter = std::move(filter);
    // A device without one of the two standard units still streams: the
    // controls that need it answer "not supported".
    m_cameraControl = m_captureFilter->cameraControl();
    m_procAmp = m_captureFilter->procAmp();
    if (m_xu)
        m_xu->bindNodes(m_captureFilter);

    m_resolutions.clear();
    for (const VideoFormat& f : m_captureFilter->streamCaps()) {
        const QSize size(f.width, f.height);
        if (f.width != 0 && !m_resolutions.contains(size))
            m_resolutions.append(size);
    }
    // These two list a last size they cannot deliver.
    if ((m_devicePath.contains(QLatin1String("vid_aa47&pid_510c")) ||
         m_devicePath.contains(QLatin1String("vid_aa47&pid_510b"))) &&
        !m_resolutions.isEmpty())
        m_resolutions.removeLast();
    return kOk;
}

ZVSCMOSWIN::HResult ZVSCMOSWIN::connectPreview()
{
    if (m_connected)
        return kFalse;
    if (m_running)
        return kFail;
    if (!m_captureFilter)
        return kInvalidArg;
    VideoFormat f;
    const HResult hr = m_captureFilter->getFormat(f);
    if (!succeeded(hr))
        return hr;
    // The grabber takes MJPEG as it comes, anything else as 24-bit frames,
    // which the layer makes only from uncompressed formats.
    m_mjpegPreview = f.fourcc == kFourccMjpg;
    if (!m_mjpegPreview && f.fourcc != kFourccYuy2 && f.fourcc != kFourccRgb24) {
        disconnectPreview();
        return kCannotConnect;
    }
    m_grabberCallback = std::make_unique<CSampleGrabberCB>(&ZVSCMOSWIN::onSampleGrabbed, this, m_mjpegPreview);
    m_connected = true;
    return kOk;
}

bool ZVSCMOSWIN::run()
{
    if (m_running)
        return true;
    if (!m_connected || !m_captureFilter)
        return false;
    VideoFormat f;
    if (succeeded(m_captureFilter->getFormat(f)))
        m_grabberCallback->prepare(f.width, f.height < 0 ? -f.height : f.height);
    CSampleGrabberCB* cb = m_grabberCallback.get();
    const HResult hr = m_captureFilter->start(m_mjpegPreview ? SampleOutput::Native : SampleOutput::Rgb24,
                                              [cb](const uint8_t* data, uint32_t length) {
                                                  cb->BufferCB(0.0, data, long(length));
                                              });
    // A graph that does not run is a failure: there would be no frames.
    if (!succeeded(hr))
        return false;
    m_running = true;
    return true;
}

bool ZVSCMOSWIN::stopGraph()
{
    if (!m_running)
        return false;
    if (m_captureFilter)
        m_captureFilter->stop();
    m_running = false;
    return true;
}

void ZVSCMOSWIN::disconnectPreview()
{
    m_connected = false;
}

void ZVSCMOSWIN::releaseAll()
{
    m_cameraControl = nullptr;
    m_procAmp = nullptr;
    m_captureFilter.reset();
}

bool ZVSCMOSWIN::start()
{
    if (m_running)
        stopGraph();
    if (m_connected)
        disconnectPreview();
    releaseAll();
    if (!succeeded(buildGraph()) || !succeeded(connectPreview()))
        return false;
    return run();
}

void ZVSCMOSWIN::closeAndDelete()
{
    stopGraph();
    disconnectPreview();
    releaseAll();
    delete this;
}

void ZVSCMOSWIN::setResolution(int index)
{
    if (!m_captureFilter || m_resolutions.isEmpty())
        return;
    // An index from a stored profile may lie past the list: keep it inside.
    index = std::clamp(index, 0, int(m_resolutions.size()) - 1);
    stopGraph();
    if (m_connected)
        disconnectPreview();
    const QSize want = m_resolutions[index];
    VideoFormat f;
    if (succeeded(m_captureFilter->getFormat(f)) && (f.width != want.width() || f.height != want.height())) {
        f.width = want.width();
        f.height = want.height();
        f.imageSize = ((uint32_t(f.width) * f.bitCount + 31) >> 3 & ~3u) * uint32_t(f.height);
        m_captureFilter->setFormat(f); // refused: the graph runs at whatever size the device keeps
    }
    if (m_xu) {
        m_xu->frameWidth = want.width();
        m_xu->frameHeight = want.height();
        m_xu->fullWidth = m_xu->fullHeight = 0;
        for (const QSize& s : m_resolutions) {
            m_xu->fullWidth = std::max(m_xu->fullWidth, int32_t(s.width()));
            m_xu->fullHeight = std::max(m_xu->fullHeight, int32_t(s.height()));
        }
        const int w = want.width(), h = want.height();
        m_xu->window[0] = int16_t(w * 400 / 1000);
        m_xu->window[1] = int16_t(h * 400 / 1000);
        m_xu->window[2] = int16_t(w * 600 / 1000);
        m_xu->window[3] = int16_t(h * 600 / 1000);
        m_xu->set(12, m_xu->window[3]);
    }
    if (succeeded(connectPreview()))
        run();
}

QSize ZVSCMOSWIN::currentSize()
{
    VideoFormat f;
    if (!m_captureFilter || !succeeded(m_captureFilter->getFormat(f)))
        return QSize(0, 0);
    return QSize(f.width, f.height < 0 ? -f.height : f.height);
}

// On the streaming thread: the top row (last in the bottom-up buffer) takes
// the row below it, then the frame goes out. The callback object refuses
// frames of fewer than two rows.
void ZVSCMOSWIN::onSampleGrabbed(void* user, int width, int height, uint8_t* frame)
{
    auto* self = static_cast<ZVSCMOSWIN*>(user);
    const size_t stride = rgb24Stride(width);
    std::copy(frame + (height - 2) * stride, frame + (height - 1) * stride, frame + (height - 1) * stride);
    emit self->imageCome(frame, width, height);
}
