/*
 * Completes a device list passed in by the caller: sources append their records, accessories may
 * be filtered out, stored names may replace the listed ones, and equal names are made distinct
 * before the list is cut to its limit. The order matters, since duplicates are judged on the final
 * names and only among records that passed the filter. A source that is not set is skipped.
 */
#include "sdk/devices/EnumerateBottomHalf.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/UsbDeviceList.h"
#include <cstring>

namespace zedra {

namespace {

// A record without a model counts as having no flags: the accessory filter keeps it, and it is
// asked for a stored name.
uint64_t flagsOf(const DeviceRecordV2& r) { return r.model ? r.model->flag : 0; }

std::u16string nameOf(const DeviceRecordV2& r) {
    // The bound matters for a name that fills all 64 units and has no terminator.
    size_t n = 0;
    while (n < 64 && r.displayname[n]) ++n;
    return std::u16string(r.displayname, n);
}

} // namespace

bool utf8ToUtf16(const char* s, size_t len, std::u16string& out) {
    out.clear();
    for (size_t i = 0; i < len;) {
        const unsigned char c = uint8_t(s[i]);
        uint32_t cp;
        size_t extra;
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
        else return false;
        // A sequence cut off by the end is refused: E2 82 with len 2 would need index 2.
        if (extra && i + extra >= len) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char cc = uint8_t(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // kMin refuses overlong forms: C0 80 decodes to 0, below the 0x80 a two-byte form must
        // reach.
        static constexpr uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += extra + 1;
    }
    return true;
}

void EnumBottomHalf(std::vector<DeviceRecordV2>& list, const EnumOptions& opts, const EnumSources& src) {
    if (src.gige) src.gige(list);
    if (src.pcie) src.pcie(list);
    if (src.gentl) src.gentl(list);
    ZTRACE_VERBOSE("%s: %u", "EnumBottomHalf", unsigned(list.size()));
    if (opts.dropAccessories)
        std::erase_if(list, [](const DeviceRecordV2& r) { return flagsOf(r) & mflag::kAccessory; });
    if (list.empty()) {
        ZTRACE_VERBOSE("%s: empty", "EnumBottomHalf");
        return;
    }
    if (opts.storedNames && src.storedName) {
        for (auto& r : list) {
            if (flagsOf(r) & (mflag::kNetwork | mflag::kGrabber)) continue;
            char name[256] = {};
            size_t n = 0;
            while (n < 64 && r.id[n]) ++n;
            // A failed read keeps the name the record came with, as does text that is not valid
            // UTF-8.
            if (src.storedName(std::u16string(r.id, n), name) != 0) continue;
            std::u16string wide;
            if (utf8ToUtf16(name, strnlen(name, sizeof name), wide)) copyRecordText(r.displayname, wide);
        }
    }
    if (list.size() >= 2) {
        // Count first, then rename, so that suffixes never feed the count.
        const size_t n = list.size();
        std::vector<uint32_t> same(n, 0), before(n, 0);
        std::vector<std::u16string> names(n);
        for (size_t i = 0; i < n; ++i) names[i] = nameOf(list[i]);
        // For non-network cameras named A, B, A this gives same 2, 1, 2 and before 0, 0, 1, so
        // they end as A #1, B, A #2.
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
                if (names[i] == names[j]) {
                    ++same[i];
                    if (j < i) ++before[i];
                }
        for (size_t i = 0; i < n; ++i) {
            if (same[i] < 2) continue;
            std::u16string suffix;
            if (flagsOf(list[i]) & mflag::kNetwork) {
                size_t k = 0;
                while (k < 64 && list[i].id[k]) ++k;
                const std::string ip = src.gigeAddress ? src.gigeAddress(std::u16string(list[i].id, k)) : std::string();
                if (!ip.empty()) suffix = u"(" + std::u16string(ip.begin(), ip.end()) + u")";
            }
            // Reached by non-network cameras and by network ones whose address is not known.
            if (suffix.empty()) {
                const std::string num = " #" + std::to_string(before[i] + 1);
                suffix.assign(num.begin(), num.end());
            }
            copyRecordText(list[i].displayname, names[i] + suffix);
        }
    }
    // Cut last, so records dropped here still counted as duplicates.
    if (list.size() > kMaxEnumRecords) list.resize(kMaxEnumRecords);
    ZTRACE_VERBOSE("%s: %u", "EnumBottomHalf", unsigned(list.size()));
}

} // namespace zedra
