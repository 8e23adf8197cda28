// put_Option / get_Option: the answers every object gives, id decoding, the
// lookup in the option table, and the pause and restart around a change.
#include "sdk/core/OptionTable.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/IFilterWheel.h"
#include "sdk/usb/Cam.h"
#include <algorithm>
#include <vector>

namespace zedra {

namespace {

constexpr uint32_t kCapUptime = 0x4000000;

// The key a row is filed under: the id itself, or an indexed id's family.
OptionId rowKey(OptionId id)
{
    return id == opt::kBlackLevelRaw || !(id & opt::kFamilyMask) ? id : (id & opt::kFamilyMask);
}

std::vector<OptionRow> buildTable()
{
    std::vector<OptionRow> all;
    for (auto group : {cameraOptionRows(), formatOptionRows(), engineOptionRows(), deviceOptionRows(), listOptionRows()})
        all.insert(all.end(), group.begin(), group.end());
    std::stable_sort(all.begin(), all.end(), [](const OptionRow& a, const OptionRow& b) { return a.id < b.id; });
    return all;
}

} // namespace

HRESULT putNotImpl(BaseImpl&, OptionId, int32_t) { return ZC_E_NOTIMPL; }
HRESULT getNotImpl(BaseImpl&, OptionId, int32_t*) { return ZC_E_NOTIMPL; }

std::span<const OptionRow> optionTable()
{
    static const std::vector<OptionRow> table = buildTable();
    return table;
}

const OptionRow* findOptionRow(OptionId id)
{
    const auto table = optionTable();
    const OptionId key = rowKey(id);
    const auto it = std::lower_bound(table.begin(), table.end(), key,
                                     [](const OptionRow& r, OptionId k) { return r.id < k; });
    return it != table.end() && it->id == key ? &*it : nullptr;
}

HRESULT BaseImpl::put_Option(uint32_t id, int32_t value)
{
    // Accessories serve only their own ids: the filter wheel's slot count and position.
    if (isAccessory()) {
        if (!wheel_) return ZC_E_NOTIMPL;
        if (id == opt::kWheelSlot) {
            ZTRACE_DEBUG("%s: slot = %d", "putAccessoryOption", value);
            return wheel_->SetSlot(value);
        }
        if (id == opt::kWheelPosition) {
            ZTRACE_DEBUG("%s: position = %d", "putAccessoryOption", value);
            return wheel_->SetPosition(value);
        }
        return ZC_E_NOTIMPL;
    }
    const OptionRow* row = findOptionRow(id);
    return row && row->put ? row->put(*this, id, value) : ZC_E_INVALIDARG;
}

HRESULT BaseImpl::get_Option(uint32_t id, int32_t* value)
{
    switch (id) {
    case opt::kOpenResult:
        return answerOption(value, dev_ ? dev_->openStatus : ZC_E_UNEXPECTED);
    case opt::kEepromSize:
        // The size (or the failure) is the result; nothing is written.
        return dev_ ? dev_->get_EEPROMSize() : ZC_E_NOTIMPL;
    case opt::kUptime: {
        if (!dev_ || !(dev_->GetCaps() & kCapUptime)) return ZC_E_NOTIMPL;
        if (!value) return ZC_E_POINTER;
        uint32_t up = 0;
        const int32_t hr = dev_->get_Uptime(&up);
        if (hr >= 0) *value = int32_t(up);
        return hr;
    }
    case opt::kPixelFormat22:
        // Format 22 lies beyond the formats the processing settings know.
        return ZC_E_NOTIMPL;
    default:
        break;
    }
    if (isAccessory()) {
        if (!wheel_ || (id != opt::kWheelSlot && id != opt::kWheelPosition)) return ZC_E_NOTIMPL;
        // A wheel state below -1 is a failure, returned as it is.
        const int32_t v = id == opt::kWheelSlot ? wheel_->GetSlot() : wheel_->bReadFPGA();
        if (v < -1) return v;
        return answerOption(value, v);
    }
    const OptionRow* row = findOptionRow(id);
    return row && row->get ? row->get(*this, id, value) : ZC_E_INVALIDARG;
}

HRESULT BaseImpl::changePaused(const std::function<HRESULT()>& change)
{
    // Stopping joins the camera's threads: never from one of them.
    if (started_ && CheckWrongThread()) {
        ZTRACE_ERROR("%s: wrong thread", "CheckWrongThread");
        return ZC_E_WRONG_THREAD;
    }
    return RestartInPlace(change);
}

} // namespace zedra
