// Completing an Ethernet camera's identity and validating its description:
// the fixes that always apply, then the checks that refuse a camera whose
// description the rest of the library could not use.
#include "platform/net/UdpSocket.h"
#include "sdk/net/GDesc.h"
#include "sdk/net/GigeProtocol.h"
#include "sdk/runtime/Trace.h"
#include <algorithm>
#include <cstdio>

namespace zedra {

namespace {

// The one is 64 bits wide because flags go beyond bit 31; n must be from 0 to 63.
constexpr uint64_t bit(int n) { return uint64_t(1) << n; }
const char* const kFn = "fix_camera";

// The range excludes the space as well as control and non-ASCII characters. An empty string
// passes, so callers test for that themselves.
bool printable(const std::string& s)
{
    for (unsigned char c : s)
        if (c < 33 || c > 126) return false;
    return true;
}

// The unsigned comparison admits limits above 2147483647: with min 1, def 5000 and max stored as
// -1, the maximum reads as 4294967295 and the range passes, while the signed test would refuse it.
bool rangeOk(const GPara& p, bool isUnsigned)
{
    if (isUnsigned) return uint32_t(p.min) <= uint32_t(p.def) && uint32_t(p.def) <= uint32_t(p.max);
    return p.min <= p.def && p.def <= p.max;
}

// Flag bit -> pixel format code of the formats a flag enables.
constexpr uint8_t kFlagFormats[][2] = {{31, 0},  {12, 1},  {55, 13}, {13, 2},  {53, 12}, {57, 19}, {14, 3}, {15, 4},
                                       {27, 5}, {28, 6}, {29, 7},  {30, 8}, {32, 9},  {33, 10}, {34, 11}};

bool checkParameters(const GDesc& d)
{
    for (const GPara& p : d.paras) {
        // The minimum is tested as signed first, because the unsigned comparison below would take
        // a negative minimum for a large valid number.
        if (p.id == 11 && p.min <= 0) {
            ZTRACE_DEBUG("%s: para range error, %d <= 0", kFn, p.min);
            return false;
        }
        if (!rangeOk(p, p.id == 11)) {
            ZTRACE_DEBUG("%s: para range error, %u, [%d, %d], def = %d", kFn, p.id, p.min, p.max, p.def);
            return false;
        }
    }
    return true;
}

// The first resolution is the reference: its value2 and value3 must both be 1, and no other may
// cover a larger area. The loop runs to the end and traces once, however many entries are bad.
bool checkResolutions(const GDesc& d)
{
    if (d.resolutions.empty()) return false;
    const GResolution& first = d.resolutions[0];
    // Widened before multiplying, so that large dimensions cannot wrap in 32 bits.
    const uint64_t firstArea = uint64_t(first.width) * first.height;
    bool ok = first.value2 == 1 && first.value3 == 1;
    for (const GResolution& r : d.resolutions) {
        const uint64_t area = uint64_t(r.width) * r.height;
        // After a first entry of 4000 x 3000, one of 4096 x 3000 is refused. An entry with zero
        // area is accepted and may have a zero value1, but its value2 and value3 are still
        // checked.
        if (r.value3 < 1 || r.value2 < r.value3 || area > firstArea || (area != 0 && r.value1 == 0)) ok = false;
    }
    if (!ok) ZTRACE_DEBUG("%s: bad res", kFn);
    return ok;
}

bool trailerOk(const std::vector<GTrailerItem>& items)
{
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = i + 1; j < items.size(); ++j) {
            // A kind may appear only once, as readGigeTrailer writes each kind to a fixed place
            // and a second item would overwrite the first.
            if (items[i].kind == items[j].kind) return false;
            const int a0 = items[i].offset, a1 = a0 + int(gige::trailerItemWidth(items[i].kind));
            const int b0 = items[j].offset, b1 = b0 + int(gige::trailerItemWidth(items[j].kind));
            if (a0 < b1 && b0 < a1) return false;
        }
    return true;
}

bool hasKind(const std::vector<GTrailerItem>& items, uint16_t kind)
{
    return std::any_of(items.begin(), items.end(), [kind](const GTrailerItem& t) { return t.kind == kind; });
}

} // namespace

// The sender's address replaces any ip already present, while sn and sid are filled only when
// empty.
void fix_identity(GInfo& info, uint32_t sender, uint32_t ifindex)
{
    info.ip = plat::ipv4Text(sender);
    const bool macZero = std::all_of(info.mac, info.mac + 6, [](uint8_t b) { return b == 0; });
    if (info.sn.empty() && !macZero) {
        // Twelve hex digits and the terminating zero.
        char hex[13];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x%02x%02x", info.mac[0], info.mac[1], info.mac[2], info.mac[3],
                      info.mac[4], info.mac[5]);
        info.sn = hex;
    }
    // Must follow the serial number step, because it builds on sn. MAC 00:11:22:33:44:55 on
    // interface 3 gives 001122334455~3 when both were empty.
    if (info.sid.empty()) info.sid = info.sn + "~" + std::to_string(ifindex);
}

// Works in two stages: corrections first, then checks that return false at the first fault.
// Corrections are made in place, so info may have changed even when the camera is refused.
bool fix_camera(GInfo& info, uint32_t sender, uint32_t ifindex)
{
    fix_identity(info, sender, ifindex);
    GDesc& d = info.desc;
    const uint64_t f0 = d.flags;
    if (f0 & bit(56)) d.flags2 |= 0x40;
    // With none of bits 45 to 48 set, bit 45 is the default.
    if (!(d.flags & (bit(45) | bit(46) | bit(47) | bit(48)))) d.flags |= bit(45);
    // Offsets without flag 18 are discarded here, so the count check further down does not refuse
    // the camera for them.
    if (!(d.flags & bit(18))) d.ispoffset.clear();
    // Small values, zero included, are raised to 65536, which also keeps the later remainder by
    // eraseBlock from dividing by zero. Larger values are not corrected: 66048 is refused because
    // it is no multiple of 1024.
    if (d.eraseBlock < 65536) {
        ZTRACE_DEBUG("%s: bad flash erase block size, fix: %u, %u", kFn, d.eraseBlock, 65536u);
        d.eraseBlock = 65536;
    } else if (d.eraseBlock % 1024) {
        ZTRACE_DEBUG("%s: bad flash erase block size, %u", kFn, d.eraseBlock);
        return false;
    }
    // In maintenance mode the camera is accepted with only the corrections above; nothing below
    // has been checked.
    if (traceFlags() & kTraceMaintenance) return true;

    // Taken after the corrections, so the checks see the default bit 45.
    const uint64_t f = d.flags;
    if (!info.pdate.empty()) {
        const bool digits = std::all_of(info.pdate.begin(), info.pdate.end(), [](char c) { return c >= '0' && c <= '9'; });
        // An absent date is fine. Otherwise only the length and the digits are checked, not
        // whether the month and day exist.
        if ((info.pdate.size() != 6 && info.pdate.size() != 8) || !digits) {
            ZTRACE_DEBUG("%s: bad product date", kFn);
            return false;
        }
    }
    // Each !! gives 0 or 1, so the sum counts the flags; exactly one must be set.
    const int sensors = !!(f & bit(0)) + !!(f & bit(1)) + !!(f & bit(2));
    if (sensors == 0) {
        ZTRACE_DEBUG("%s: no sensor flag", kFn);
        return false;
    }
    if (sensors > 1) {
        ZTRACE_DEBUG("%s: sensor flag conflict", kFn);
        return false;
    }
    if (d.model.empty() || !printable(d.model)) {
        ZTRACE_DEBUG("%s: bad model name", kFn);
        return false;
    }
    if (!d.oem.empty() && !printable(d.oem)) {
        ZTRACE_DEBUG("%s: bad oem name", kFn);
        return false;
    }
    // Written as a negation so that NaN is refused too.
    if (!(d.xpixsz > 0) || !(d.ypixsz > 0)) {
        ZTRACE_DEBUG("%s: bad xpixsz = %f, ypixsz = %f", kFn, double(d.xpixsz), double(d.ypixsz));
        return false;
    }
    if (d.ioctrol > 4) {
        ZTRACE_DEBUG("%s: bad ioctrol = %hhu", kFn, d.ioctrol);
        return false;
    }
    if (!checkResolutions(d)) return false;
    const size_t nres = d.resolutions.size(), nisp = d.ispoffset.size();
    // With three resolutions the count may be 0, 2 or 6, and also 10 when bit 5 is set.
    if ((f & bit(18)) ? !(nisp == 0 || nisp == 2 || nisp == 2 * nres || ((f & bit(5)) && nisp == 4 * nres - 2))
                      : nisp != 0) {
        ZTRACE_DEBUG("%s: bad ispoffset", kFn);
        return false;
    }
    if (d.defres >= nres) {
        ZTRACE_DEBUG("%s: bad defres, %hhu", kFn, d.defres);
        return false;
    }
    // Flag 20 and ioctrol must agree: the flag needs a count of 1 to 4 and flag 19 as well, and
    // without the flag the count must be 0.
    if (f & bit(20)) {
        if (d.ioctrol == 0) {
            ZTRACE_DEBUG("%s: bad ioctrol", kFn);
            return false;
        }
        if (!(f & bit(19))) {
            ZTRACE_DEBUG("%s: no trigger software", kFn);
            return false;
        }
    } else if (d.ioctrol != 0) {
        ZTRACE_DEBUG("%s: bad ioctrol, %hhu", kFn, d.ioctrol);
        return false;
    }
    if ((f & bit(21)) && !(f & bit(19))) {
        ZTRACE_DEBUG("%s: bad trigger single", kFn);
        return false;
    }
    // A mono camera with a wrong bayer value or the curve bit is corrected, but a colour camera
    // claiming the mono value 4 is refused.
    if (f & bit(4)) {
        if (d.bayer != 4) {
            ZTRACE_DEBUG("%s: mono camera force bayer to MONO", kFn);
            d.bayer = 4;
        }
        if (d.flags2 & 1) {
            ZTRACE_DEBUG("%s: mono camera force no curve", kFn);
            d.flags2 &= ~1u;
        }
    } else if (d.bayer == 4) {
        ZTRACE_DEBUG("%s: color camera use MONO bayer", kFn);
        return false;
    }
    if (!checkParameters(d)) return false;
    if (f & bit(3)) {
        // OR-ing the values leaves the lowest bit set if any of them is odd, so one test covers
        // all four.
        if ((d.roifactor[0] | d.roifactor[1] | d.roifactor[2] | d.roifactor[3]) & 1) {
            ZTRACE_DEBUG("%s: roifactor error, [%hu, %hu, %hu, %hu]", kFn, d.roifactor[0], d.roifactor[1],
                         d.roifactor[2], d.roifactor[3]);
            return false;
        }
        if ((d.roimin[0] | d.roimin[1]) & 1) {
            ZTRACE_DEBUG("%s: roimin error, [%hu, %hu]", kFn, d.roimin[0], d.roimin[1]);
            return false;
        }
    }
    if (!d.flashZones.empty()) {
        if (d.flashZones.size() < 3) {
            ZTRACE_DEBUG("%s: mandatory flash (sensor, defect pixel, user)", kFn);
            return false;
        }
        // A bad zone length is only traced and does not refuse the camera. With 65536-byte blocks,
        // 98304 is reported and 0 is passed over.
        for (uint32_t z : d.flashZones)
            if (z != 0 && (z < d.eraseBlock || z % d.eraseBlock)) ZTRACE_DEBUG("%s: flash length error, %u", kFn, z);
    }
    if (!d.has(11)) {
        ZTRACE_DEBUG("%s: no EXPOTIME", kFn);
        return false;
    }
    if (f & bit(56)) {
        // The first condition that fails supplies the message. Parameter 12, required of other
        // cameras, must be absent here.
        const char* why = !(f & bit(4))   ? "%s: ghopto no flag MONO"
                          : (f & bit(35)) ? "%s: ghopto exist bad flag CGHDR"
                          : !(f & bit(26)) ? "%s: ghopto no flag CG"
                          : d.bayer != 4  ? "%s: ghopto must bayer MONO"
                          : d.has(12)     ? "%s: exist bad EXPOGAIN"
                                          : nullptr;
        if (why) {
            // why is itself the format string, so each message must contain exactly one %s.
            ZTRACE_DEBUG(why, kFn);
            return false;
        }
    } else if (!d.has(12)) {
        ZTRACE_DEBUG("%s: no EXPOGAIN", kFn);
        return false;
    }
    // The defaults are checked only when all three parameters exist; a partial set passes.
    if (d.has(54) && d.has(55) && d.has(56)) {
        const int32_t k = d.para(54)->def, b = d.para(55)->def, t = d.para(56)->def;
        if (k < 1 || k > 25500) {
            ZTRACE_DEBUG("%s: bad hdr k def, %d", kFn, k);
            return false;
        }
        if (b > 65535) {
            ZTRACE_DEBUG("%s: bad hdr b def, %d", kFn, b);
            return false;
        }
        if (t > 4094) {
            ZTRACE_DEBUG("%s: bad hdr threshold def, %d", kFn, t);
            return false;
        }
    }
    // Both parameters are optional, but one that is present must start at 0 and reach at least 1.
    for (uint32_t id : {4124u, 32u})
        if (const GPara* p = d.para(id); p && (p->min != 0 || p->max < 1)) {
            ZTRACE_DEBUG("%s: para bad range, [%d, %d]", kFn, p->min, p->max);
            return false;
        }
    // With flag 38 three non-zero timing values are needed and parameter 15 may be missing;
    // without it parameter 15 is mandatory.
    if (f & bit(38)) {
        if (!d.vminmargin || !d.sensorclock || !d.vminmax) {
            ZTRACE_DEBUG("%s: bad vminmargin(%u), sensorclock(%u) or vminmax(%u)", kFn, d.vminmargin, d.sensorclock,
                         d.vminmax);
            return false;
        }
    } else {
        const GPara* s = d.para(15);
        if (!s) {
            ZTRACE_DEBUG("%s: no speed", kFn);
            return false;
        }
        if (s->min != 0 || s->max < 1) {
            ZTRACE_DEBUG("%s: speed range error, [%d, %d]", kFn, s->min, s->max);
            return false;
        }
    }
    if (const GPara* o = d.para(63); o && (o->min != 0 || o->max < 1)) {
        ZTRACE_DEBUG("%s: overclock range error, [%d, %d]", kFn, o->min, o->max);
        return false;
    }
    // Has to come before the trailer checks, so that unused entries cause no refusal and
    // trailer[0] is the first item in use.
    d.trailer.erase(std::remove_if(d.trailer.begin(), d.trailer.end(), [](const GTrailerItem& t) { return t.offset <= 0; }),
                    d.trailer.end());
    if (d.tsclock <= 0 && !d.trailer.empty() && d.trailer[0].kind == 1) {
        ZTRACE_DEBUG("%s: bad tsclock", kFn);
        return false;
    }
    if (!trailerOk(d.trailer)) {
        ZTRACE_DEBUG("%s: bad frameinfo", kFn);
        return false;
    }
    // fix_extrabytes uses the same 8192 as its limit for surplus bytes.
    if (d.extrabytes > 8192) {
        ZTRACE_DEBUG("%s: extrabytes too big, %d > %d", kFn, int(d.extrabytes), 8192);
        return false;
    }
    // Parameter 24 depends on two values from the trailer, kinds 8 and 9, so both items must be
    // described.
    if (d.has(24)) {
        if (!hasKind(d.trailer, 8)) {
            ZTRACE_DEBUG("%s: support aepercent, frameinfo np meany", kFn);
            return false;
        }
        if (!hasKind(d.trailer, 9)) {
            ZTRACE_DEBUG("%s: support aepercent, frameinfo no peaky", kFn);
            return false;
        }
    }
    bool fmtOk = std::find(d.pixelFormats.begin(), d.pixelFormats.end(), d.deffmt) != d.pixelFormats.end();
    // The pairs hold flag bit, then format code: bit 55 allows format 13 even if pixelFormats does
    // not list it.
    for (const auto& ff : kFlagFormats)
        if ((f & bit(ff[0])) && ff[1] == d.deffmt) fmtOk = true;
    if (!fmtOk) {
        // An unsupported default format is replaced by 0, not refused.
        d.deffmt = 0;
        ZTRACE_DEBUG("%s: bad default pixel format, force to %hhu", "fix_deffmt", d.deffmt);
    }
    return true;
}

} // namespace zedra
