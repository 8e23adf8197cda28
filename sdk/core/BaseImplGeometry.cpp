// Which part of the sensor becomes the image: the preview resolution, one
// region of interest, several regions, the device's offset and the named
// binning of the device tables. Resolution and binning change only while the
// camera is stopped; a region changes at any time, a running camera being
// restarted in place around it.
#include "sdk/core/BaseImpl.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PlBase.h"
#include "sdk/core/StreamState.h"
#include "sdk/usb/Cam.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/RoiN.h"
#include <cstdio>
#include <cstring>

namespace zedra {

namespace {

// Passing a null pointer to %s is undefined, so traced names go through here.
const char* orNull(const char* s) { return s ? s : "(null)"; }

// The texts of a device table, one after another, each ended by a zero. The
// copy is renewed only when the device's table changed, so names handed out
// earlier stay where they are.
std::vector<char>& keepTable(std::vector<char>& keep, const CamTable& t)
{
    std::vector<char> now;
    size_t pos = 0;
    // Both the count and the size of data bound the walk, and strnlen keeps a last text without
    // its zero inside the array. For "1x1" followed by "2x2", pos goes 0, 4, 8.
    for (uint16_t i = 0; i < t.count && pos < sizeof t.data; ++i) {
        const char* p = reinterpret_cast<const char*>(t.data) + pos;
        const size_t n = strnlen(p, sizeof t.data - pos);
        now.insert(now.end(), p, p + n);
        now.push_back('\0');
        pos += n + 1;
    }
    // A changed table replaces the whole buffer, and names handed out from the old one end there.
    if (now != keep) keep = std::move(now);
    return keep;
}

// The names of a kept table.
std::vector<const char*> names(const std::vector<char>& keep)
{
    // The pointers lead into keep and last only as long as its contents. The walk relies on the
    // closing zero that keepTable puts after each text. An empty text still yields an entry, so
    // indexes agree with the device table.
    std::vector<const char*> out;
    for (size_t pos = 0; pos < keep.size(); pos += std::strlen(keep.data() + pos) + 1) out.push_back(keep.data() + pos);
    return out;
}

// Exact, case-sensitive match; -1 when the name is not in the list.
int32_t findName(const std::vector<const char*>& list, const char* name)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (std::strcmp(list[i], name) == 0) return int32_t(i);
    return -1;
}

// A binning value name, "HxV": a factor that does not parse, or parses as 0,
// counts as 1, so no size is ever divided by zero.
void parseBinning(const char* name, uint8_t& h, uint8_t& v)
{
    unsigned char a = 0, b = 0;
    // Both factors must parse or both become 1: "2x3" gives 2 and 3, "2x" gives 1 and 1. A zero is
    // replaced singly below, so "0x2" gives 1 and 2.
    if (std::sscanf(name, "%hhux%hhu", &a, &b) != 2) a = b = 1;
    h = a ? a : 1;
    v = b ? b : 1;
}

} // namespace

// ---- helpers ------------------------------------------------------------------

std::string BaseImpl::roiKeySuffix() const
{
    // Ends the settings keys of a region, so each resolution and binning keeps its own. Resolution
    // 1 gives "1"; if the device lists more than one binning value and 2x2 is set, it gives "122",
    // as in "roi122". Changing this form orphans regions already stored.
    std::string suffix = std::to_string(pl_ ? pl_->resolution : 0);
    if (dev_) {
        CamTable values;
        dev_->get_ResTable(values);
        if (values.count > 1) suffix += std::to_string(dev_->binH) + std::to_string(dev_->binV);
    }
    return suffix;
}

void BaseImpl::dropRegions()
{
    if (!dev_) return;
    // The rectangles and spans are measured in the current frame and mean nothing in another size.
    // The pending mark goes with them, so no stale window waits to be written.
    dev_->windowPending = 0;
    dev_->frameRoi = {};
    dev_->window = {};
    dev_->roiList.clear();
    dev_->roiColumns.clear();
    dev_->roiRows.clear();
}

bool BaseImpl::threadsExist() const
{
    const StreamState& s = *st_;
    // A thread that has finished but was not joined still counts, so this can be true after
    // started_ has been cleared.
    return started_ || s.grab.joinable() || s.pipeline.joinable() || s.callback.joinable();
}

// Asked by put_Roi and put_RoiN ahead of their restart. A stopped camera passes from any thread.
HRESULT BaseImpl::refuseOwnThread() const
{
    if (started_ && CheckWrongThread()) {
        ZTRACE_ERROR("%s: wrong thread", "CheckWrongThread");
        return ZC_E_WRONG_THREAD;
    }
    return ZC_S_OK;
}

void BaseImpl::SensorFrameSize(uint32_t& w, uint32_t& h) const
{
    // The window counts only when the sensor itself cuts it out; otherwise the sensor still
    // delivers the full frame.
    if (dev_ && dev_->windowInSensor && !dev_->window.empty()) {
        w = uint32_t(dev_->window.right - dev_->window.left);
        h = uint32_t(dev_->window.bottom - dev_->window.top);
        return;
    }
    w = FrameWidth();
    h = FrameHeight();
}

// ---- resolution -----------------------------------------------------------------

HRESULT BaseImpl::put_eSize(uint32_t index)
{
    // The index must lie within both the model's number of resolutions and the fixed limit
    // ZEDRACAM_MAX_RES.
    if (index >= model_->preview || index >= ZEDRACAM_MAX_RES) {
        ZTRACE_ERROR("%s: bad, %u", "put_eSize", index);
        return ZC_E_INVALIDARG;
    }
    // The buffers and threads of a start are sized for its resolution.
    if (threadsExist()) {
        ZTRACE_ERROR("%s: unexpected", "put_eSize");
        return ZC_E_UNEXPECTED;
    }
    if (!pl_) return ZC_E_UNEXPECTED;
    // Leaves before dropRegions, so choosing the current resolution again keeps the region. The
    // thread check above comes first and refuses even that while threads exist.
    if (pl_->resolution == index) return ZC_S_OK;
    // The order matters: the regions go while they still belong to the old frame, the engine is
    // rebuilt for the new resolution, and RestoreRoi comes last, when the resolution in the
    // settings keys is already the new one.
    dropRegions();
    pl_->SetRes(uint8_t(index));
    if (store_->hasTree()) store_->putByte("PreviewSize", uint8_t(index));
    if (pl_->hasEngine()) pl_->PlbRebuild();
    RestoreRoi();
    return ZC_S_OK;
}

HRESULT BaseImpl::get_FinalSize(int32_t* width, int32_t* height)
{
    if (!width || !height) return ZC_E_POINTER;
    uint32_t w = FrameWidth(), h = FrameHeight();
    // Uses frameRoi, the region as requested, not the aligned window.
    if (dev_ && !dev_->frameRoi.empty()) {
        w = uint32_t(dev_->frameRoi.right - dev_->frameRoi.left);
        h = uint32_t(dev_->frameRoi.bottom - dev_->frameRoi.top);
    }
    // The low four bits of binning are the divisor; 0 and 1 leave the size alone. The result is
    // rounded down to even: 1000 x 750 with 3 gives 333 and 250, so 332 x 250.
    const uint32_t soft = pl_ ? (pl_->binning & 0x0F) : 1;
    if (soft > 1) {
        w = w / soft & ~1u;
        h = h / soft & ~1u;
    }
    *width = int32_t(w);
    *height = int32_t(h);
    return ZC_S_OK;
}

// ---- one region -------------------------------------------------------------------

HRESULT BaseImpl::put_Roi(uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    // Sets one region in the coordinates of the image as shown. Four zeros, or the whole frame,
    // remove it. ZC_S_FALSE means that the region is already in force.
    ZTRACE_DEBUG("%s: %u, %u, %u, %u", "put_Roi", x, y, w, h);
    if (!dev_ || !pl_) return ZC_E_UNEXPECTED;
    const uint64_t W = FrameWidth(), H = FrameHeight();
    // Even offsets and sizes keep the colour mosaic; the region lies in the frame
    // (the sums in 64 bits, so no offset near the top of the range wraps).
    if ((x | y | w | h) & 1) return ZC_E_INVALIDARG;
    if ((w == 0) != (h == 0)) return ZC_E_INVALIDARG;
    // Only four zeros skip this test; an offset with zero size fails on the minimum of 8. In a
    // frame 1920 wide, x = 1000 with w = 1000 reaches 2000 and is refused.
    if ((x || y || w) && (w < 8 || h < 8 || x >= W || y >= H || w > W || h > H || uint64_t(x) + w > W ||
                          uint64_t(y) + h > H))
        return ZC_E_INVALIDARG;
    if (const HRESULT hr = refuseOwnThread(); hr < 0) return hr;

    const std::string suffix = roiKeySuffix();
    CamRect region;
    if ((!x && !y && !w && !h) || (!x && !y && w == W && h == H)) {
        // -1 records that no region is set; region itself stays empty, which frameRoi takes as the
        // full frame.
        if (store_->hasTree()) store_->putInt("roi" + suffix, -1);
    } else {
        region = {int32_t(x), int32_t(y), int32_t(x + w), int32_t(y + h)};
        // Rows come bottom-up while the image is shown upside down.
        if (pl_->upsideDown) {
            // Mirrors the rows: with H = 1000, y = 100 and h = 200, the region runs from 700 to
            // 900. get_Roi turns it back the same way.
            region.top = int32_t(H - y - h);
            region.bottom = int32_t(H - y);
        }
        if (store_->hasTree()) {
            // The caller's own y is stored, not the mirrored one. This happens before the
            // comparison below, so the settings are written even when the call returns ZC_S_FALSE.
            store_->putInt("roi" + suffix, pl_->resolution);
            store_->putInt("xOffset" + suffix, int32_t(x));
            store_->putInt("xWidth" + suffix, int32_t(w));
            store_->putInt("yOffset" + suffix, int32_t(y));
            store_->putInt("yHeight" + suffix, int32_t(h));
        }
    }
    if (region == dev_->frameRoi) return ZC_S_FALSE;

    // frameRoi keeps the exact request, which get_Roi and get_FinalSize report, while window takes
    // the rectangle after the device's alignment. The two can differ, so they must not be merged
    // into one.
    auto apply = [this, region] {
        dev_->frameRoi = region;
        CamRect aligned = region;
        dev_->AlignIspRect(aligned);
        dev_->window = aligned;
        dev_->windowPending = 1;
        // Correction data no longer fits the frame.
        if (started_) pl_->DiscardCorrections();
        return ZC_S_OK;
    };
    if (started_) {
        // The restart writes the window to the sensor before the threads go on.
        const HRESULT hr = RestartInPlace(apply);
        if (hr < 0) return hr;
    } else {
        apply();
        // While stopped, a grabber model gets its window at once and the pending mark is cleared
        // first; other models keep the mark, and the window stays due.
        if (model_->flag & mflag::kGrabber) {
            dev_->windowPending = 0;
            if (const HRESULT hr = writeWindow(); hr < 0) return hr;
        }
    }
    ZTRACE_DEBUG("%s: ok", "put_Roi");
    return ZC_S_OK;
}

HRESULT BaseImpl::get_Roi(uint32_t* x, uint32_t* y, uint32_t* w, uint32_t* h)
{
    const uint32_t H = FrameHeight();
    uint32_t rx = 0, ry = 0, rw = FrameWidth(), rh = H;
    if (dev_ && !dev_->frameRoi.empty()) {
        const CamRect& r = dev_->frameRoi;
        rx = uint32_t(r.left);
        rw = uint32_t(r.right - r.left);
        rh = uint32_t(r.bottom - r.top);
        // The reverse of the mirroring in put_Roi: bottom 900 in a frame of 1000 rows gives y =
        // 100.
        ry = pl_ && pl_->upsideDown ? H - uint32_t(r.bottom) : uint32_t(r.top);
    }
    // Each output is optional; a null pointer is skipped.
    if (x) *x = rx;
    if (y) *y = ry;
    if (w) *w = rw;
    if (h) *h = rh;
    return ZC_S_OK;
}

// ---- several regions ----------------------------------------------------------------

HRESULT BaseImpl::put_RoiN(uint32_t xs[], uint32_t ys[], uint32_t ws[], uint32_t hs[], uint32_t n)
{
    const ModelEntry* e = modelEntryOf(model_);
    // A model without an entry, or with a limit of 0, has no support for several regions, and that
    // is answered before the device is looked at.
    const uint16_t most = e ? e->maxroin : 0;
    if (most == 0) {
        ZTRACE_DEBUG("%s: notimpl", "put_RoiN");
        return ZC_E_NOTIMPL;
    }
    ZTRACE_DEBUG("%s: Num = %u", "put_RoiN", n);
    if (!dev_ || !pl_) return ZC_E_UNEXPECTED;
    std::vector<CamRect> rects;
    // With n = 0 the arrays are not read and may be null; the empty list then passes through the
    // same steps and replaces the earlier regions.
    if (n > 0) {
        if (!xs || !ys || !ws || !hs) return ZC_E_POINTER;
        if (n > most) {
            ZTRACE_DEBUG("%s: num too big, %u > %hu", "put_RoiN", n, most);
            return ZC_E_INVALIDARG;
        }
        const uint64_t W = FrameWidth(), H = FrameHeight();
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t x = xs[i], y = ys[i], w = ws[i], h = hs[i];
            ZTRACE_DEBUG("%s: %u = [%u, %u, %u, %u]", "put_RoiN", i, x, y, w, h);
            // Only empty sizes and the frame's borders are tested here, with 64-bit sums so that
            // nothing wraps. The device's put_RoiN may refuse more, and its error is passed on.
            if (!w || !h || uint64_t(x) + w > W || uint64_t(y) + h > H) return ZC_E_INVALIDARG;
            CamRect r{int32_t(x), int32_t(y), int32_t(x + w), int32_t(y + h)};
            if (pl_->upsideDown) {
                r.top = int32_t(H - y - h);
                r.bottom = int32_t(H - y);
            }
            rects.push_back(r);
        }
    }
    CamRect merged;
    if (const int32_t hr = dev_->put_RoiN(rects.data(), n, merged); hr < 0) return hr;
    const bool grabber = model_->flag & mflag::kGrabber;
    std::vector<Span> columns, rows;
    if (grabber) {
        // A grabber model works with column and row spans instead of rectangles, so its comparison
        // and its stored state use the spans. A failure returns before the stored regions are
        // touched.
        if (const int32_t hr = RoiN::Split(rects.data(), n, columns, rows); hr < 0) return hr;
    }
    if (const HRESULT hr = refuseOwnThread(); hr < 0) return hr;
    // Compares in the form this model stores, before any restart, so repeating the same regions
    // does not interrupt the stream.
    if (grabber ? columns == dev_->roiColumns && rows == dev_->roiRows : rects == dev_->roiList) return ZC_S_FALSE;

    const HRESULT hr = RestartInPlace([&] {
        // The image becomes the merged rectangle the device returned, so frame and window are
        // equal here, without the alignment step of put_Roi.
        dev_->frameRoi = dev_->window = merged;
        if (grabber) {
            // The lists are moved out, so they must not be read after the restart.
            dev_->roiColumns = std::move(columns);
            dev_->roiRows = std::move(rows);
        } else {
            dev_->roiList = std::move(rects);
        }
        dev_->windowPending = 1;
        if (started_) pl_->DiscardCorrections();
        return ZC_S_OK;
    });
    if (hr < 0) return hr;
    if (started_) ZTRACE_DEBUG("%s: ok", "put_RoiN");
    return ZC_S_OK;
}

HRESULT BaseImpl::put_XY(int32_t x, int32_t y)
{
    return dev_ ? dev_->put_Offset(x, y) : ZC_E_NOTIMPL;
}

// ---- named binning ----------------------------------------------------------------

int32_t BaseImpl::get_BinningNumber()
{
    if (!dev_) return 0;
    CamTable values;
    dev_->get_ResTable(values);
    return values.count;
}

HRESULT BaseImpl::get_BinningValue(uint32_t index, const char** value)
{
    if (!dev_) return ZC_E_NOTIMPL;
    CamTable t;
    dev_->get_ResTable(t);
    // The text lives in a member, not in this call's table copy, so the returned pointer stays
    // valid until the device's table changes.
    const auto list = names(keepTable(binValueNames_, t));
    if (list.empty()) return ZC_E_NOTIMPL;
    if (index >= list.size()) return ZC_E_INVALIDARG;
    if (value) *value = list[index];
    return ZC_S_OK;
}

HRESULT BaseImpl::get_BinningMethod(uint32_t index, const char** method)
{
    if (!dev_) return ZC_E_NOTIMPL;
    CamTable t;
    dev_->get_BinTable(t);
    const auto list = names(keepTable(binMethodNames_, t));
    if (list.empty()) return ZC_E_NOTIMPL;
    if (index >= list.size()) return ZC_E_INVALIDARG;
    if (method) *method = list[index];
    return ZC_S_OK;
}

HRESULT BaseImpl::get_Binning(const char** value, const char** method)
{
    if (!dev_) return ZC_E_NOTIMPL;
    CamTable tv, tm;
    dev_->get_ResTable(tv);
    dev_->get_BinTable(tm);
    const auto values = names(keepTable(binValueNames_, tv));
    const auto methods = names(keepTable(binMethodNames_, tm));
    if (values.empty()) return ZC_E_NOTIMPL;
    // A table that shrank since the entry was chosen reads as its first entry.
    if (value) *value = values[dev_->binValue < values.size() ? dev_->binValue : 0];
    // A device may list values but no methods; the method then reads as an empty text, not as
    // null.
    if (method) *method = methods.empty() ? "" : methods[dev_->binMethod < methods.size() ? dev_->binMethod : 0];
    return ZC_S_OK;
}

HRESULT BaseImpl::put_Binning(const char* value, const char* method)
{
    const char* fn = "put_Binning";
    if (!dev_ || !pl_) return ZC_E_NOTIMPL;
    CamTable tv, tm;
    dev_->get_ResTable(tv);
    dev_->get_BinTable(tm);
    const auto values = names(keepTable(binValueNames_, tv));
    const auto methods = names(keepTable(binMethodNames_, tm));
    if (values.empty()) return ZC_E_NOTIMPL;
    ZTRACE_DEBUG("%s: %s, %s", fn, orNull(value), orNull(method));
    if (!value && !method) return ZC_S_FALSE;

    // A null argument keeps the current entry and an empty text selects entry 0. With an empty
    // method table, "" is therefore accepted, while any real name is refused.
    int32_t vi = dev_->binValue, mi = dev_->binMethod;
    if (value) {
        vi = *value ? findName(values, value) : 0;
        if (vi < 0) {
            ZTRACE_DEBUG("%s: bad, %s", fn, value);
            return ZC_E_INVALIDARG;
        }
    }
    if (method) {
        mi = *method ? findName(methods, method) : 0;
        if (mi < 0) {
            ZTRACE_DEBUG("%s: bad, %s", fn, method);
            return ZC_E_INVALIDARG;
        }
    }
    if (vi == dev_->binValue && mi == dev_->binMethod) {
        ZTRACE_DEBUG("%s: sfalse, %hhu, %hhu", fn, uint8_t(vi), uint8_t(mi));
        return ZC_S_FALSE;
    }
    // Only a new value changes the frame size. A new method alone skips this block and is accepted
    // while the camera runs.
    if (vi != dev_->binValue) {
        // The frame size changes: not while buffers and threads of a start exist.
        // Nothing is kept of a refused call, the method neither.
        if (threadsExist()) {
            ZTRACE_ERROR("%s: unexpected", fn);
            return ZC_E_UNEXPECTED;
        }
        // Same order as in put_eSize. binH and binV must be set before RestoreRoi because they are
        // part of the settings keys: "2x2" makes both 2.
        dropRegions();
        dev_->binValue = uint8_t(vi);
        parseBinning(values[size_t(vi)], dev_->binH, dev_->binV);
        ZTRACE_DEBUG("%s: bin = %hhux%hhu", "SetBin", dev_->binH, dev_->binV);
        if (pl_->hasEngine()) pl_->PlbRebuild();
        RestoreRoi();
    }
    dev_->binMethod = uint8_t(mi);
    dev_->put_Binning(1); // the device applies its current value and method
    ZTRACE_DEBUG("%s: ok, %s, %s", fn, values[size_t(vi)], methods.empty() ? "" : methods[size_t(mi) < methods.size() ? size_t(mi) : 0]);
    return ZC_S_OK;
}

} // namespace zedra
