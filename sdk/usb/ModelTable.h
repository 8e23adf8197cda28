// The process-wide table of models: 2048 rows filled once while the library's
// static data is initialised, looked up by product id and class code.
#pragma once
#include "sdk/usb/ModelRecords.h"
#include <cstdint>

namespace zedra {

class ICam;
class Implcfg;

// Builds the camera object of a model class for a device id.
using ModelFactory = ICam* (*)(const char16_t* id, Implcfg* cfg, const ModelInfoV2* model);

struct ResolutionEntry {
    uint32_t width, height, fps, binNum, binDen;
};

// Capability flag bits.
namespace mflag {
inline constexpr uint64_t bit(int n) { return uint64_t(1) << n; }
inline constexpr uint64_t kMono = bit(4);
inline constexpr uint64_t kRoi = bit(3); // the camera applies a region of interest as its sensor window
inline constexpr uint64_t kBinSkip = bit(5);
inline constexpr uint64_t kUsb3 = bit(6);
inline constexpr uint64_t kUsb3OverUsb2 = bit(8);
inline constexpr uint64_t kFan = bit(16);
inline constexpr uint64_t kTec = bit(17);
inline constexpr uint64_t kHwEvent = bit(42);
inline constexpr uint64_t kFilterWheel = bit(44);
inline constexpr uint64_t kAutoFocuser = bit(49);
inline constexpr uint64_t kLedOrUpdater = bit(50);
inline constexpr uint64_t kAccessory = kFilterWheel | kAutoFocuser | kLedOrUpdater;
inline constexpr uint64_t kNetwork = bit(45) | bit(46) | bit(47) | bit(48);
inline constexpr uint64_t kGrabber = bit(51) | bit(52);
inline constexpr uint64_t kUsb32 = bit(58) | bit(59);
} // namespace mflag

struct ModelEntry {
    ModelFactory factory;
    ModelInfoV2 info;
    uint16_t pid[3];
    const char* cls;
    const ResolutionEntry* restable;
    const uint32_t* expotable;
    uint32_t defectnum;
    uint32_t maxwidth, maxheight;
    uint32_t framebytes;
    uint32_t blocksize;
    uint32_t lowpowertime;
    uint8_t defres, defpixelformat, bayer, curve;
    uint8_t deflownoise, defhighfullwell, deflowpower, deftec, defskip;
    uint8_t fanoffonclose;
    int8_t zerooffset;
    uint8_t fieldcount, maxbitdepth, defdenoise, denoisescale;
    uint8_t defcg, defspeed, defAntiShutter, defReadoutMode, deftriggercancelmode, defCDS, deflane;
    uint16_t maxroin, defusm, sharpenscale, deffanspeed, deftecvoltagemax;
    uint16_t defHdrK, defHdrB, defHdrThreshold;
    int16_t blacklevel;
    uint16_t voltagebiasmin, voltagebiasmax, voltagebiasdef;
    int32_t deftectarget, tectargetmin, tectargetmax;
    uint16_t tecvoltagerange[2];
    double colormatrix[9];
    uint32_t wbgain[3];
    uint16_t gainmin, gainmax, gaindef;
    uint16_t lightsourcemax;
    uint16_t heatmax, defheat;
    uint32_t expomin, expomax, expodef;
    uint16_t triggertimeout[3];
    ModelInfoV1 recordv1;
};

inline constexpr uint32_t kModelRows = 2048;

// Completes a row whose registered fields are set.
void finalizeModel(ModelEntry& row, bool force16);

ModelEntry* modelTable();                  // kModelRows rows
// The rows in use, counted under the table's lock: a row is never written
// again once filled, so these can be read while back ends claim further ones.
uint32_t usedModelRows();
const ModelInfoV2* const* modelList();     // public records in registration order, null-terminated
// The row holding a public record, or null.
const ModelEntry* modelEntryOf(const ModelInfoV2* info);
// First row listing the product id (vendor must be the maker's).
const ModelEntry* findModelByPid(uint16_t vendorId, uint16_t productId);
// First row, in the registered block, whose class code equals cls.
ModelEntry* findModelByClass(const char* cls);
// The row whose class code equals cls, else the first free row filled by
// fill (which must set the class code), all under the table's lock, so rows
// that back ends add at run time are claimed once per class code. Null when
// the table has no free row.
ModelEntry* claimModelRow(const char* cls, void (*fill)(ModelEntry& row, const void* ctx), const void* ctx);
// Number of rows registered at start-up.
uint32_t registeredModelCount();
// Makes sure the registrations have run (they run during static initialisation).
void ensureModelsRegistered();

// Block-size scaling by a percentage (10..1000), rounded up to 1024 for USB 3
// rows and 512 otherwise; a result below that unit keeps the block size.
uint32_t scaledBlockSize(uint32_t blocksize, uint32_t percent, bool usb3);

} // namespace zedra
