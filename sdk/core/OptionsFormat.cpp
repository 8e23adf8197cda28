// Options that change the format of the frames: pixel format and bit depth,
// the binning byte, rotation and colour byte order. A change that alters the
// frame while the camera runs is applied with the threads stopped
// (changePaused).
#include "sdk/core/OptionTable.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/core/PlBase.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/usb/Cam.h"
#include "sdk/usb/ModelTable.h"

namespace zedra {

namespace {
// Reads and changes the options that decide how a frame is laid out. A setter validates the
// request, answers ZC_S_FALSE in the cases it treats as no change, and passes the write as a
// lambda to changePaused, so that running threads do not see the frame layout change under them.
// Bit depth and pixel format both end in changeFormat, which also saves the choice. Most of the
// state sits in PlBase; the rotation flags live in the engine, and the byte order is kept in both.
constexpr const char* kFn = "putOption";
} // namespace

struct FormatOptions {
    // The device's list of formats it cannot send at the current resolution.
    static bool excludes(Cam& dev, uint8_t format)
    {
        CamByteList excluded;
        dev.get_ExcludedFormats(excluded);
        // The second bound limits the scan to eight entries, whatever count the device reports.
        for (uint16_t i = 0; i < excluded.count && i < 8; ++i)
            if (excluded.values[i] == format) return true;
        return false;
    }

    // The format change with the threads stopped while the camera runs.
    static HRESULT changeFormat(BaseImpl& c, uint8_t format)
    {
        PlBase* pl = c.pl_;
        // started_ is read inside the lambda, when the change is carried out, and not when the
        // lambda is built.
        const HRESULT hr = c.changePaused([&c, pl, format] {
            pl->PutPixelFormat(format, c.started_);
            return ZC_S_OK;
        });
        // Kept as the format slot keeps it, for the next open.
        if (hr >= 0 && c.store_->hasTree()) c.store_->putByte("PixelFormat", format);
        return hr;
    }

    // Zero asks for the model's base format, taken from its flags; any other value asks for the
    // first usable format in a fixed order of preference. That can move a camera off a later
    // entry: with format 2 in use and 4 usable, putting 1 switches to 4.
    static HRESULT putBitDepth(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: bitdepth = %d", kFn, v);
        if (c.get_MaxBitDepth() <= 8) return ZC_E_NOTIMPL;
        PlBase* pl = c.pl_;
        if (!pl) return ZC_E_UNEXPECTED;
        const uint64_t f = c.model_->flag;
        // -1 means nothing was found. It has to lie outside the formats because 0 is a valid
        // choice, hence the signed type.
        int32_t chosen = -1;
        if (v == 0) {
            if (f & mflag::bit(31)) chosen = 0;
            else if (f & mflag::bit(32)) chosen = 9;
        } else {
            // The order of this list is the preference. If 4 is unsupported and the device
            // excludes 3, the loop settles on 2. Exclusions count here even while the camera is
            // stopped, and are skipped only when there is no device to ask.
            for (uint8_t fmt : {4, 3, 2, 12, 10, 13, 1, 19})
                if (pl->formatSupported(fmt) && !(c.dev_ && excludes(*c.dev_, fmt))) {
                    chosen = fmt;
                    break;
                }
        }
        if (chosen < 0) {
            ZTRACE_DEBUG("%s: bitdepth, invalidarg, %d", kFn, 20);
            return ZC_E_INVALIDARG;
        }
        if (chosen == pl->pixelFormat()) {
            ZTRACE_DEBUG("%s: bitdepth, sfalse, %d", kFn, chosen);
            return ZC_S_FALSE;
        }
        const HRESULT hr = changeFormat(c, uint8_t(chosen));
        if (hr < 0) return hr;
        ZTRACE_DEBUG("%s: bitdepth, ok", kFn);
        return ZC_S_OK;
    }
    static HRESULT getBitDepth(BaseImpl& c, OptionId, int32_t* out)
    {
        if (c.get_MaxBitDepth() <= 8) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        // Reports a yes or no derived from the format in use, not the value last put: 1 when the
        // format has more than 8 bits.
        return answerOption(out, pixelFormatInfo(c.pl_->pixelFormat()).bits > 8 ? 1 : 0);
    }

    static HRESULT putBinning(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: binning = 0x%08x", kFn, uint32_t(v));
        // The low four bits hold the factor and the next four the method. 0x83 means factor 3 with
        // method 0x80, while 0x23 is refused because 0x20 is not a known method.
        const uint8_t factor = v & 0x0F, method = v & 0xF0;
        uint8_t byte;
        if (factor == 1) {
            byte = 1; // nothing to bin: the method does not matter
        } else if (factor >= 2 && factor <= 8 && (method == 0x00 || method == 0x40 || method == 0x80)) {
            // Plain sums run past the sample range: only raw output keeps them.
            if (method == 0x40 && !c.store_->rawOutput) return ZC_E_NOTIMPL;
            byte = uint8_t(factor | method);
        } else {
            return ZC_E_INVALIDARG;
        }
        PlBase* pl = c.pl_;
        if (!pl) return ZC_E_UNEXPECTED;
        // Compared after the byte has been normalised: 0x81 becomes 1, so on an unbinned camera it
        // counts as no change.
        if (pl->binning == byte) return ZC_S_FALSE;
        const HRESULT hr = c.changePaused([pl, byte] {
            pl->binning = byte;
            // Dropped in the same pause as the new factor is set, so that no frame meets the new
            // binning with the old corrections.
            pl->DiscardCorrections();
            return ZC_S_OK;
        });
        if (hr < 0) return hr;
        ZTRACE_DEBUG("%s: binning, ok", kFn);
        return ZC_S_OK;
    }
    static HRESULT getBinning(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        return answerOption(out, c.pl_->binning);
    }

    static HRESULT putRotate(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: rotate = %d", kFn, v);
        if (v != 0 && v != 90 && v != 180 && v != 270) return ZC_E_INVALIDARG;
        PlBase* pl = c.pl_;
        if (!pl || !pl->hasEngine()) return ZC_E_UNEXPECTED;
        // Only the four angles accepted above reach this point, so the final 0 stands for no
        // rotation.
        const uint32_t bits = v == 90    ? uint32_t(kFlagRotate90)
                              : v == 180 ? uint32_t(kFlagRotate180)
                              : v == 270 ? uint32_t(kFlagRotate270)
                                         : 0u;
        auto rotate = [pl, bits] {
            ZTRACE_DEBUG("%s: %u", "PL_SetRotate", bits);
            // The old rotation bits are cleared before the new ones go in. Otherwise going from 90
            // to 180 would leave both set, and the other flags in the word must stay as they are.
            if (PlEngine8* e = pl->engine8()) e->setting.flags = (e->setting.flags & ~kFlagRotateMask) | bits;
            else if (PlEngine16* e = pl->engine16()) e->setting.flags = (e->setting.flags & ~kFlagRotateMask) | bits;
            return ZC_S_OK;
        };
        // A quarter turn swaps the frame's width and height: renew the buffers.
        const bool quarter = bits == kFlagRotate90 || bits == kFlagRotate270;
        // Pauses only when the frame changes between upright and quarter-turned. From 0 to 90 it
        // pauses; from 0 to 180 or from 90 to 270 the size stays the same and the flags are
        // written at once. IsRotated must be asked before the lambda runs, while it still
        // describes the old state.
        const HRESULT hr = quarter != pl->IsRotated() ? c.changePaused(rotate) : rotate();
        if (hr < 0) return hr;
        ZTRACE_DEBUG("%s: rotate, ok", kFn);
        return ZC_S_OK;
    }
    static HRESULT getRotate(BaseImpl& c, OptionId, int32_t* out)
    {
        PlBase* pl = c.pl_;
        // Without an engine the answer is 0, although putRotate fails in that case.
        if (!pl || !pl->hasEngine()) return answerOption(out, 0);
        const uint32_t f = (pl->engine8() ? pl->engine8()->setting.flags : pl->engine16()->setting.flags) & kFlagRotateMask;
        return answerOption(out, f == kFlagRotate90 ? 90 : f == kFlagRotate180 ? 180 : f == kFlagRotate270 ? 270 : 0);
    }

    static HRESULT putPixelFormat(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: pixel format = %d", kFn, v);
        // Comes first because the value is later used to look up the format's details and is
        // narrowed to a byte.
        if (v < 0 || v >= int32_t(kPixelFormatCount)) return ZC_E_INVALIDARG;
        PlBase* pl = c.pl_;
        if (!pl) return ZC_E_UNEXPECTED;
        if (!pl->formatSupported(uint32_t(v))) {
            ZTRACE_DEBUG("%s: pixel format, not support, %s", kFn, pixelFormatInfo(uint32_t(v)).name);
            return ZC_E_NOTIMPL;
        }
        if (pl->pixelFormat() == v) {
            ZTRACE_DEBUG("%s: pixel format, sfalse, %d", kFn, v);
            return ZC_S_FALSE;
        }
        // With a single supported format there is nothing to switch to, so the call ends as no
        // change.
        if (pl->supportedCount() <= 1) {
            ZTRACE_DEBUG("%s: pixel format, sfalse", kFn);
            return ZC_S_FALSE;
        }
        // Placed after the ZC_S_FALSE answers, so a request that changes nothing never meets this
        // test. A refusal ends the call before the device is asked for its exclusions.
        if (const HRESULT hr = c.refuseOwnThread(); hr < 0) return hr;
        // A running device cannot switch to a format it excludes at this
        // resolution (the format asked for is tested, not the one in use).
        if (c.started_ && c.dev_ && excludes(*c.dev_, uint8_t(v))) {
            ZTRACE_ERROR("%s: checkepf failed, pixelformat = %s, res = %hhu", kFn, pixelFormatInfo(uint32_t(v)).name,
                         pl->resolution);
            return ZC_E_NOTIMPL;
        }
        const HRESULT hr = changeFormat(c, uint8_t(v));
        if (hr < 0) return hr;
        ZTRACE_DEBUG("%s: pixel format, ok", kFn);
        return ZC_S_OK;
    }
    static HRESULT getPixelFormat(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        return answerOption(out, c.pl_->pixelFormat());
    }

    // Any non-zero value selects BGR. The choice is accepted without an engine too, since PlBase
    // keeps it and getByteOrder reads it from there.
    static HRESULT putByteOrder(BaseImpl& c, OptionId, int32_t v)
    {
        if (c.model_->flag & mflag::kMono) return ZC_S_FALSE; // no colour order to choose
        ZTRACE_DEBUG("%s: byteorder = %d", kFn, v);
        PlBase* pl = c.pl_;
        if (!pl) return ZC_E_UNEXPECTED;
        const bool bgr = v != 0;
        if (pl->bgr == bgr) return ZC_S_FALSE;
        const HRESULT hr = c.changePaused([pl, bgr] {
            ZTRACE_DEBUG("%s: %d", "SetByteOrder", int(bgr));
            // PlBase and the engine are updated in the same pause so that the two copies agree
            // when frames flow again.
            pl->bgr = bgr;
            if (pl->engine8()) PL_SetByteOrder(pl->engine8(), bgr);
            else if (pl->engine16()) PL_SetByteOrder(pl->engine16(), bgr);
            return ZC_S_OK;
        });
        if (hr < 0) return hr;
        ZTRACE_DEBUG("%s: byteorder, ok", kFn);
        return ZC_S_OK;
    }
    static HRESULT getByteOrder(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        return answerOption(out, c.pl_->bgr ? 1 : 0);
    }

    // Each id here has handlers of its own, so these setters and getters ignore the id they are
    // given.
    static constexpr OptionRow rows[] = {
        {opt::kBitDepth, putBitDepth, getBitDepth},
        {opt::kBinning, putBinning, getBinning},
        {opt::kRotate, putRotate, getRotate},
        {opt::kPixelFormat, putPixelFormat, getPixelFormat},
        {opt::kByteOrder, putByteOrder, getByteOrder},
    };
};

// The span points at a static array and can be kept by the caller.
std::span<const OptionRow> formatOptionRows() { return FormatOptions::rows; }

} // namespace zedra
