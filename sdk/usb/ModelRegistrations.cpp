// One registration per model row, run during static initialisation in row
// order: the four accessories, then the cameras.
#include "sdk/usb/CameraRows.h"
#include "sdk/usb/ModelFactories.h"
#include "sdk/usb/ModelIds.h"
#include "sdk/usb/ModelTable.h"
#include <cstring>
#include <mutex>

namespace zedra {

// Defined in ModelTable.cpp, where it copies the row into the first free slot and completes it
// there; the pointers inside are copied as they are, so what they point to must live as long as
// the table.
void registerModelRow(const ModelEntry& filled);

namespace {

// Accessories have no picture size; finalizeModel skips its resolution loop for them.
constexpr ResolutionEntry kAccessoryRes[1] = {{0, 0, 0, 1, 1}};
// Indexed by class number, 1 to 27. Index 0 is null, and a null class code ends the scan in
// findModelByClass, so a camera row of class 0 would hide the rows behind it.
constexpr const char* kClassCode[28] = {
    nullptr, "ZDC01", "ZDC02", "ZDC03", "ZDC04", "ZDC05", "ZDC06", "ZDC07", "ZDC08", "ZDC09", "ZDC10", "ZDC11", "ZDC12", "ZDC13",
    "ZDC14", "ZDC15", "ZDC16", "ZDC17", "ZDC18", "ZDC19", "ZDC20", "ZDC21", "ZDC22", "ZDC23", "ZDC24", "ZDC25", "ZDC26", "ZDC27",
};

// The values every row shares unless it says otherwise.
ModelEntry commonRow(int row) {
    ModelEntry e;
    // Zero means "not set" later on: finalizeModel derives framebytes and blocksize only when they
    // are 0, and grows maxwidth and maxheight from 0.
    std::memset(&e, 0, sizeof e);
    for (int i = 0; i < 3; ++i) e.pid[i] = usbproto::kRowPids[size_t(row)][size_t(i)];
    e.curve = 1;
    e.fanoffonclose = 1;
    e.fieldcount = 1;
    e.denoisescale = 100;
    e.sharpenscale = 500;
    e.defHdrK = 1;
    e.deftectarget = 100;
    e.tectargetmin = -500;
    e.tectargetmax = 400;
    e.gainmin = 100;
    e.gaindef = 100;
    e.triggertimeout[0] = 102;
    e.triggertimeout[1] = 4000;
    e.triggertimeout[2] = 8000;
    return e;
}

// The name must not be null, because a null name marks a free slot and the next registration would
// overwrite the row.
void registerAccessory(int row, const char16_t* name, uint64_t flag, const char* cls, ModelFactory factory) {
    ModelEntry e = commonRow(row);
    e.info.name = name;
    e.info.flag = flag;
    e.cls = cls;
    e.factory = factory;
    e.restable = kAccessoryRes;
    e.gainmax = 0;
    e.gaindef = 100;
    e.bayer = 4;
    e.curve = 0;
    registerModelRow(e);
}

void registerCamera(const models::CameraRow& r) {
    ModelEntry e = commonRow(r.row);
    // The same name index selects from either of two parallel name lists.
    e.info.name = r.usb2twin ? models::kDisplayNameUsb2[r.name] : models::kDisplayName[r.name];
    e.info.flag = r.flag;
    e.info.preview = r.preview;
    e.info.still = r.still;
    e.info.maxspeed = r.maxspeed;
    e.info.maxfanspeed = r.maxfanspeed;
    e.info.xpixsz = e.info.ypixsz = r.pixsz;
    e.restable = r.res;
    e.cls = kClassCode[r.cls];
    e.factory = cameraClassFactory(r.cls);
    // The default speed is the highest one, narrowed to 8 bits, so maxspeed must stay within 255.
    e.defspeed = uint8_t(r.maxspeed);
    e.bayer = r.bayer;
    e.defskip = r.defskip;
    e.curve = r.row == 35 ? 0 : 1;
    // The copy length comes from the destination, so each matrix must supply nine doubles.
    std::memcpy(e.colormatrix, models::kMatrix[r.matrix], sizeof e.colormatrix);
    std::memcpy(e.wbgain, r.wbgain, sizeof e.wbgain);
    e.gainmax = r.gainmax;
    e.expomin = r.expomin;
    e.expomax = r.expomax;
    e.expodef = r.expodef;
    if (r.maxfanspeed) {
        e.deffanspeed = 1;
        e.deftec = 1;
    }
    // Cooled cameras hold -10 degC by default, within -50..40 (0.1 degC units).
    if (r.flag & mflag::kTec) {
        e.deftectarget = -100;
        e.tectargetmin = -500;
        e.tectargetmax = 400;
    }
    e.deftecvoltagemax = r.deftecvoltagemax;
    e.tecvoltagerange[0] = e.tecvoltagerange[1] = r.deftecvoltagemax;
    e.heatmax = r.heatmax;
    e.defheat = r.defheat;
    registerModelRow(e);
}

// The order decides which row wins, as lookups return the first match. The numbers 1 to 4 index
// the product id list, while the table slots they land in start at 0.
void registerAll() {
    registerAccessory(1, u"LEDLightSource", mflag::kLedOrUpdater, "LEDLIGHTSOURCE", accessoryFactory(1));
    registerAccessory(2, u"FwUpdator", mflag::kLedOrUpdater, "FwUpdator", accessoryFactory(2));
    registerAccessory(3, u"LFC", mflag::kAutoFocuser, "LFCAF", accessoryFactory(3));
    registerAccessory(4, u"FILTERWHEEL", mflag::kFilterWheel, "FILTERWHEEL", accessoryFactory(4));
    for (const auto& r : models::kCameraRows) registerCamera(r);
}

// A once_flag is constant-initialised, so a static initialiser elsewhere may trigger the
// registration before g_registered does.
std::once_flag g_once;

// The library's static initialisation fills the table.
const bool g_registered = (ensureModelsRegistered(), true);

} // namespace

// registerAll must not reach a lookup that calls this function again, since re-entering call_once
// on the same flag deadlocks.
void ensureModelsRegistered() { std::call_once(g_once, registerAll); }

// A constant, not a count of the table: rows claimed at run time are left out.
uint32_t registeredModelCount() { return uint32_t(usbproto::kRegisteredRows); }

} // namespace zedra
