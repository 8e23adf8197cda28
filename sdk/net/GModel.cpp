// The model-table row of an Ethernet camera's model, built once per model code
// from the camera's description and shared by every camera of that model.
#include "platform/text/TextCodec.h"
#include "sdk/net/GDesc.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/RunTimeRowTexts.h"
#include <algorithm>
#include <cstring>

namespace zedra {

namespace {

// The uint64_t cast matters because flags are tested up to bit 43, and shifting a plain int by 32
// or more is undefined.
constexpr uint64_t bit(int n) { return uint64_t(1) << n; }

// Callback that claimModelRow gets from gige_model; ctx must point to a GDesc. Numbers are copied
// into the row, while the texts and the resolution array go to the kept storage because the row
// holds bare pointers to them.
void fillRow(ModelEntry& e, const void* ctx)
{
    const GDesc& d = *static_cast<const GDesc*>(ctx);
    RunTimeRowTexts* st = &keepRowTexts();
    st->cls = d.model;
    st->name = plat::utf8ToUtf16(d.oem.empty() ? d.model : d.oem);
    // Resets the row, so a parameter the camera doesn't describe leaves its field at the
    // ModelEntry default unless a branch below gives a fallback. It has to come before the first
    // field is set.
    e = ModelEntry{};
    e.factory = nullptr;
    e.info.flag = d.flags;
    e.info.ioctrol = d.ioctrol;
    e.info.xpixsz = d.xpixsz;
    e.info.ypixsz = d.ypixsz;
    std::copy(d.matrix, d.matrix + 9, e.colormatrix);
    // Resolutions beyond ZEDRACAM_MAX_RES are dropped, and preview tells readers how many entries
    // of restable are filled.
    const size_t nres = std::min<size_t>(d.resolutions.size(), ZEDRACAM_MAX_RES);
    e.info.preview = uint32_t(nres);
    for (size_t i = 0; i < nres; ++i) {
        const GResolution& r = d.resolutions[i];
        st->res[i] = {r.width, r.height, r.value1, r.value2, r.value3};
    }
    e.restable = st->res;
    e.defres = d.defres;
    e.defpixelformat = d.deffmt;
    e.bayer = d.bayer;
    auto para = [&](uint32_t id) { return d.para(id); };
    // With bit 38 set the speed range is fixed at 9 and parameter 15 is not consulted.
    if (d.flags & bit(38)) {
        e.info.maxspeed = 9;
        e.defspeed = 9;
    } else if (const GPara* p = para(15)) {
        e.info.maxspeed = uint32_t(p->max);
        e.defspeed = uint8_t(p->def);
    }
    if (const GPara* p = para(4124)) {
        e.info.maxfanspeed = uint32_t(p->max);
        e.deffanspeed = uint16_t(p->def);
    }
    if (const GPara* p = para(11)) {
        e.expomin = uint32_t(p->min);
        e.expomax = uint32_t(p->max);
        e.expodef = uint32_t(p->def);
    }
    if (const GPara* p = para(12)) {
        e.gainmin = uint16_t(p->min);
        e.gainmax = uint16_t(p->max);
        e.gaindef = uint16_t(p->def);
    } else {
        // Without parameter 12, minimum, maximum and default are all 100, a range with a single
        // value.
        e.gainmin = e.gainmax = e.gaindef = 100;
    }
    if (const GPara* p = para(32); p && (d.flags & bit(39))) {
        e.heatmax = uint16_t(p->max);
        e.defheat = uint16_t(p->def);
    }
    // Bit 17 alone is enough for a target range: without parameter 4126 it is -500 to 400 with
    // default 100. Parameters 4125 and 4127 have no such fallback.
    if (d.flags & bit(17)) {
        const GPara* t = para(4126);
        e.deftectarget = t ? t->def : 100;
        e.tectargetmin = t ? t->min : -500;
        e.tectargetmax = t ? t->max : 400;
        if (const GPara* p = para(4125)) e.deftec = p->def != 0;
        if (const GPara* p = para(4127)) {
            e.deftecvoltagemax = uint16_t(p->max);
            e.tecvoltagerange[0] = uint16_t(p->min);
            e.tecvoltagerange[1] = uint16_t(p->max);
        }
    }
    if (d.flags & bit(5)) {
        const GPara* p = para(25);
        e.defskip = p ? p->def != 0 : 1;
    }
    if (const GPara* p = para(33); p && (d.flags & bit(43))) e.lightsourcemax = uint16_t(p->max);
    if (const GPara* p = para(19)) e.defcg = uint8_t(p->def);
    if (const GPara* p = para(71)) e.defReadoutMode = uint8_t(p->def);
    if (const GPara* p = para(85)) e.deftriggercancelmode = uint8_t(p->def);
    if (const GPara* p = para(81)) e.defCDS = uint8_t(p->def);
    if (const GPara* p = para(22)) e.deflownoise = p->def != 0;
    if (const GPara* p = para(21)) e.defdenoise = p->def != 0;
    if (const GPara* p = para(26)) e.defAntiShutter = p->def != 0;
    if (const GPara* p = para(53)) e.defhighfullwell = p->def != 0;
    if (const GPara* p = para(67)) e.deflowpower = p->def != 0;
    if (const GPara* p = para(91)) {
        e.voltagebiasmin = uint16_t(p->min);
        e.voltagebiasmax = uint16_t(p->max);
        e.voltagebiasdef = uint16_t(p->def);
    }
    const GPara *k = para(54), *b = para(55), *th = para(56);
    // These three defaults are taken together or not at all, so a row never mixes described values
    // with leftover ones.
    if (k && b && th) {
        e.defHdrK = uint16_t(k->def);
        e.defHdrB = uint16_t(b->def);
        e.defHdrThreshold = uint16_t(th->def);
    }
    // The default is an index into bytelist: with three entries 0 to 2 are accepted, and 3 leaves
    // deflane untouched. The sign test comes first because a negative value cast to size_t would
    // turn huge.
    if (const GPara* p = para(90); p && p->def >= 0 && size_t(p->def) < d.bytelist.size()) e.deflane = uint8_t(p->def);
    if (const GPara* p = para(18); p && (d.flags & bit(22))) e.blacklevel = int16_t(p->def);
    e.curve = (d.flags & bit(4)) ? 0 : uint8_t(d.flags2 & 1);
    // The first entry counts only when the list has exactly five, and 185 is the ceiling: 64 gives
    // 64, while 300 or a list of four gives 185.
    e.maxroin = d.u16list.size() == 5 ? std::min<uint16_t>(d.u16list[0], 185) : 185;
    const bool force16 = std::any_of(d.pixelFormats.begin(), d.pixelFormats.end(), [](uint8_t f) { return f >= 14 && f <= 18; });
    // The pointers stay valid only while the kept strings are neither changed nor freed, so st
    // must not be written after this.
    e.cls = st->cls.c_str();
    e.info.name = st->name.c_str();
    finalizeModel(e, force16);
}

} // namespace

const ModelInfoV2* gige_model(const GDesc& desc)
{
    ModelEntry* row = claimModelRow(desc.model.c_str(), &fillRow, &desc);
    if (!row) {
        ZTRACE_ERROR("%s: model table full, model = %s", "gige_model", desc.model.c_str());
        return nullptr;
    }
    return &row->info;
}

} // namespace zedra
