// The camera interface: every camera handle is a pointer to this interface of
// a camera object. Slot order matters (the object's table follows it), so the
// slots are kept in one list; ZEDRA_ICAM_SLOTS(X) calls X(result, name, params)
// for slots 3 to 192 in order, after the IUnknown triple of slots 0 to 2.
#pragma once
#include <zedracam.h>
#include "sdk/core/IUnknownBase.h"

namespace zedra {

// Raw-frame hook: sees each raw frame on the pipeline thread before processing.
using frameHookCallback = void (*)(const void* raw, const RECT* region, uint32_t pixelFormat, void* ctx);

// Each entry names its own result type because not all are HRESULT: close is void, query_Model
// returns a pointer and get_MaxSpeed an int32_t. params includes its parentheses, so the commas
// inside do not split the macro argument. A number in a block comment is the slot of the entry
// right after it, so get_AutoExpoEnable is 10; these numbers are plain text and must be kept in
// step by hand. Comments here must stay in block form: the backslashes join the lines, so a line
// comment would swallow the rest of the list. An entry inserted in the middle moves every later
// slot.
#define ZEDRA_ICAM_SLOTS(X) \
    X(HRESULT, put_Size, (int32_t width, int32_t height)) \
    X(HRESULT, get_Size, (int32_t* width, int32_t* height)) \
    X(HRESULT, put_eSize, (uint32_t index)) \
    X(HRESULT, get_eSize, (uint32_t* index)) \
    X(HRESULT, LevelRangeAuto, ()) \
    X(HRESULT, GetHistogram, (histogramCallback fn, void* ctx)) \
    X(HRESULT, put_ExpoCallback, (exposureCallback fn, void* ctx)) \
    /* 10 */ \
    X(HRESULT, get_AutoExpoEnable, (int32_t* mode)) \
    X(HRESULT, put_AutoExpoEnable, (int32_t mode)) \
    X(HRESULT, get_AutoExpoTarget, (uint16_t* target)) \
    X(HRESULT, put_AutoExpoTarget, (uint16_t target)) \
    X(HRESULT, AwbInit, (whiteBalanceCallback fn, void* ctx)) \
    X(HRESULT, put_AuxRect, (const RECT* rect)) \
    X(HRESULT, get_AuxRect, (RECT* rect)) \
    X(HRESULT, put_AuxRectShow, (int32_t show)) \
    X(HRESULT, get_AuxRectShow, (int32_t* show)) \
    X(HRESULT, put_VignetEnable, (int32_t enable)) \
    /* 20 */ \
    X(HRESULT, get_VignetEnable, (int32_t* enable)) \
    X(HRESULT, put_VignetAmount, (double amount)) \
    X(HRESULT, get_VignetAmount, (double* amount)) \
    X(HRESULT, put_VignetMidPoint, (double midPoint)) \
    X(HRESULT, get_VignetMidPoint, (double* midPoint)) \
    X(HRESULT, put_WhiteBalanceGain, (int32_t gain[3])) \
    X(HRESULT, get_WhiteBalanceGain, (int32_t gain[3])) \
    X(HRESULT, put_Hue, (int32_t hue)) \
    X(HRESULT, get_Hue, (int32_t* hue)) \
    X(HRESULT, put_Saturation, (int32_t saturation)) \
    /* 30 */ \
    X(HRESULT, get_Saturation, (int32_t* saturation)) \
    X(HRESULT, put_Brightness, (int32_t brightness)) \
    X(HRESULT, get_Brightness, (int32_t* brightness)) \
    X(HRESULT, get_ExpoTime, (uint32_t* timeUs)) \
    X(HRESULT, put_ExpoTime, (uint32_t timeUs)) \
    X(HRESULT, get_ExpoAGain, (uint16_t* gain)) \
    X(HRESULT, put_ExpoAGain, (uint16_t gain)) \
    X(HRESULT, put_LevelRange, (uint16_t low[4], uint16_t high[4])) \
    X(HRESULT, get_LevelRange, (uint16_t low[4], uint16_t high[4])) \
    X(HRESULT, get_Contrast, (int32_t* contrast)) \
    /* 40 */ \
    X(HRESULT, put_Contrast, (int32_t contrast)) \
    X(HRESULT, get_Gamma, (int32_t* gamma)) \
    X(HRESULT, put_Gamma, (int32_t gamma)) \
    X(HRESULT, get_Chrome, (int32_t* monochrome)) \
    X(HRESULT, put_Chrome, (int32_t monochrome)) \
    X(HRESULT, get_VFlip, (int32_t* flip)) \
    X(HRESULT, put_VFlip, (int32_t flip)) \
    X(HRESULT, get_HFlip, (int32_t* flip)) \
    X(HRESULT, put_HFlip, (int32_t flip)) \
    X(HRESULT, put_Speed, (uint16_t speed)) \
    /* 50 */ \
    X(HRESULT, get_Speed, (uint16_t* speed)) \
    X(int32_t, get_MaxSpeed, ()) \
    X(HRESULT, put_HZ, (int32_t lightFrequency)) \
    X(HRESULT, get_HZ, (int32_t* lightFrequency)) \
    X(HRESULT, put_Mode, (int32_t skip)) \
    X(HRESULT, get_Mode, (int32_t* skip)) \
    X(HRESULT, put_ChromeCallback, (chromeCallback fn, void* ctx)) \
    X(HRESULT, get_ExpTimeRange, (uint32_t* minimum, uint32_t* maximum, uint32_t* def)) \
    X(HRESULT, get_ExpoAGainRange, (uint16_t* minimum, uint16_t* maximum, uint16_t* def)) \
    X(int32_t, get_ResolutionNumber, ()) \
    /* 60 */ \
    X(HRESULT, get_Resolution, (uint32_t index, int32_t* width, int32_t* height)) \
    X(HRESULT, put_TempTint, (int32_t temperature, int32_t tint)) \
    X(HRESULT, get_TempTint, (int32_t* temperature, int32_t* tint)) \
    X(HRESULT, put_VignetAmountInt, (int32_t amount)) \
    X(HRESULT, get_VignetAmountInt, (int32_t* amount)) \
    X(HRESULT, put_VignetMidPointInt, (int32_t midPoint)) \
    X(HRESULT, get_VignetMidPointInt, (int32_t* midPoint)) \
    X(HRESULT, AwbOnce, (tempTintCallback fn, void* ctx)) \
    X(HRESULT, put_AWBAuxRect, (const RECT* rect)) \
    X(HRESULT, get_AWBAuxRect, (RECT* rect)) \
    /* 70 */ \
    X(HRESULT, put_AEAuxRect, (const RECT* rect)) \
    X(HRESULT, get_AEAuxRect, (RECT* rect)) \
    X(HRESULT, get_MonoMode, ()) \
    X(HRESULT, put_MaxAutoExpoTimeAGain, (uint32_t maxTime, uint16_t maxGain)) \
    X(HRESULT, get_RealExpoTime, (uint32_t* timeUs)) \
    X(int32_t, get_MaxBitDepth, ()) \
    X(HRESULT, get_BitDepthHigh, (int32_t* high)) \
    X(HRESULT, put_BitDepthHigh, (int32_t high)) \
    X(HRESULT, get_Temperature, (int16_t* temperature)) \
    X(HRESULT, put_Temperature, (int16_t target)) \
    /* 80 */ \
    X(HRESULT, put_Roi, (uint32_t xOffset, uint32_t yOffset, uint32_t width, uint32_t height)) \
    X(HRESULT, get_Roi, (uint32_t* xOffset, uint32_t* yOffset, uint32_t* width, uint32_t* height)) \
    X(HRESULT, get_Fan, (int16_t* level)) \
    X(HRESULT, put_Fan, (int32_t level)) \
    X(HRESULT, get_Tec, (int32_t* on)) \
    X(HRESULT, put_Tec, (int32_t on)) \
    X(HRESULT, get_ResolutionRatio, (uint32_t index, int32_t* numerator, int32_t* denominator)) \
    X(HRESULT, get_TECTarget, (int32_t* target)) \
    X(HRESULT, put_TECTarget, (int32_t target)) \
    X(int32_t, get_Field, ()) \
    /* 90 */ \
    X(HRESULT, get_PixelSize, (uint32_t index, float* xMicrons, float* yMicrons)) \
    X(int32_t, get_FanMaxSpeed, ()) \
    X(HRESULT, get_FrameRate, (uint32_t* frames, uint32_t* timeMs, uint32_t* totalFrames)) \
    X(HRESULT, put_Option, (uint32_t option, int32_t value)) \
    X(HRESULT, get_Option, (uint32_t option, int32_t* value)) \
    X(HRESULT, put_Linear, (const uint8_t* values8, const uint16_t* values16)) \
    X(HRESULT, put_Curve, (const uint8_t* values8, const uint16_t* values16)) \
    X(HRESULT, put_ColorMatrix, (const double matrix[9])) \
    X(HRESULT, put_InitWBGain, (const uint16_t gain[3])) \
    X(HRESULT, put_BlackBalance, (uint16_t offset[3])) \
    /* 100 */ \
    X(HRESULT, get_BlackBalance, (uint16_t offset[3])) \
    X(HRESULT, AbbOnce, (blackBalanceCallback fn, void* ctx)) \
    X(HRESULT, put_ABBAuxRect, (const RECT* rect)) \
    X(HRESULT, get_ABBAuxRect, (RECT* rect)) \
    X(HRESULT, get_PixelFormat, (int32_t* format)) \
    X(HRESULT, put_PixelFormat, (uint32_t format)) \
    X(HRESULT, FfcOnce, ()) \
    X(HRESULT, get_FfcStatus, (int32_t* status)) \
    X(HRESULT, put_FfcStatus, (int32_t status)) \
    X(HRESULT, IoControl, (uint32_t ioLine, uint32_t type, int32_t inValue, int32_t* outValue)) \
    /* 110 */ \
    X(HRESULT, DfcOnce, ()) \
    X(HRESULT, get_DfcStatus, (int32_t* status)) \
    X(HRESULT, put_DfcStatus, (int32_t status)) \
    X(HRESULT, put_RealTime, (int32_t mode)) \
    X(HRESULT, get_RealTime, (int32_t* mode)) \
    X(HRESULT, Flush, ()) \
    X(HRESULT, put_Negative, (int32_t negative)) \
    X(HRESULT, get_Negative, (int32_t* negative)) \
    X(HRESULT, put_LEDState, (uint16_t led, uint16_t state, uint16_t period)) \
    X(HRESULT, read_EEPROM, (uint32_t address, uint8_t* buffer, uint32_t length)) \
    /* 120 */ \
    X(HRESULT, write_EEPROM, (uint32_t address, const uint8_t* buffer, uint32_t length)) \
    X(HRESULT, read_UART, (uint8_t* buffer, uint32_t length)) \
    X(HRESULT, write_UART, (const uint8_t* buffer, uint32_t length)) \
    X(HRESULT, DfcExport, (const zwchar* path)) \
    X(HRESULT, DfcImport, (const zwchar* path)) \
    X(HRESULT, FfcExport, (const zwchar* path)) \
    X(HRESULT, FfcImport, (const zwchar* path)) \
    X(HRESULT, read_Pipe, (uint32_t pipe, void* buffer, uint32_t length)) \
    X(HRESULT, write_Pipe, (uint32_t pipe, const void* buffer, uint32_t length)) \
    X(HRESULT, feed_Pipe, (uint32_t pipe)) \
    /* 130 */ \
    X(HRESULT, get_MaxAutoExpoTimeAGain, (uint32_t* maxTime, uint16_t* maxGain)) \
    X(HRESULT, put_MinAutoExpoTimeAGain, (uint32_t minTime, uint16_t minGain)) \
    X(HRESULT, get_MinAutoExpoTimeAGain, (uint32_t* minTime, uint16_t* minGain)) \
    X(HRESULT, get_FocusMotor, (FocusMotor* motor)) \
    X(HRESULT, get_FinalSize, (int32_t* width, int32_t* height)) \
    X(HRESULT, put_LevelRangeV2, (uint16_t mode, const RECT* roi, uint16_t low[4], uint16_t high[4])) \
    X(HRESULT, get_LevelRangeV2, (uint16_t* mode, RECT* roi, uint16_t low[4], uint16_t high[4])) \
    X(HRESULT, get_RawFormat, (uint32_t* fourCC, uint32_t* bitsPerPixel)) \
    X(HRESULT, trigger, (uint16_t count)) \
    X(HRESULT, get_ModelFlags, (uint64_t* flags)) \
    /* 140 */ \
    X(HRESULT, put_RoiN, (uint32_t xOffset[], uint32_t yOffset[], uint32_t width[], uint32_t height[], uint32_t count)) \
    X(HRESULT, put_AutoExpoRange, (uint32_t maxTime, uint32_t minTime, uint16_t maxGain, uint16_t minGain)) \
    X(HRESULT, get_AutoExpoRange, (uint32_t* maxTime, uint32_t* minTime, uint16_t* maxGain, uint16_t* minGain)) \
    X(int32_t, get_DeviceSize, ()) \
    X(HRESULT, put_SelfTrigger, (const SelfTrigger* settings)) \
    X(HRESULT, get_SelfTrigger, (SelfTrigger* settings)) \
    X(HRESULT, get_PixelFormatSupport, (int8_t index, int32_t* pixelFormat)) \
    X(HRESULT, put_XY, (int32_t x, int32_t y)) \
    X(HRESULT, FpncOnce, ()) \
    X(HRESULT, get_FpncStatus, (int32_t* status)) \
    /* 150 */ \
    X(HRESULT, put_FpncStatus, (int32_t status)) \
    X(HRESULT, FpncExport, (const zwchar* path)) \
    X(HRESULT, FpncImport, (const zwchar* path)) \
    X(int32_t, get_BinningNumber, ()) \
    X(HRESULT, get_BinningValue, (uint32_t index, const char** value)) \
    X(HRESULT, get_BinningMethod, (uint32_t index, const char** method)) \
    X(HRESULT, get_Binning, (const char** value, const char** method)) \
    X(HRESULT, put_Binning, (const char* value, const char* method)) \
    X(HRESULT, start, (dataCallbackV1 dataV1, dataCallbackV2 dataV2, dataCallbackV4 dataV4, void* dataCtx, \
                       eventCallback evt, eventCallbackExt evtExt, void* evtCtx, HWND window, uint32_t message)) \
    X(HRESULT, stop, ()) \
    /* 160 */ \
    X(void, close, ()) \
    X(HRESULT, snap, (uint32_t resolutionIndex, uint32_t count, int32_t raw)) \
    X(HRESULT, pause, (int32_t pause)) \
    X(HRESULT, put_RoiMode, (int32_t mode, int32_t xOffset, int32_t yOffset)) \
    X(HRESULT, get_RoiMode, (int32_t* mode, int32_t* xOffset, int32_t* yOffset)) \
    X(HRESULT, put_FrameHook, (::zedra::frameHookCallback fn, void* ctx)) \
    X(HRESULT, GetHistogramV2, (histogramCallback fn, void* ctx)) \
    X(HRESULT, put_Demosaic, (demosaicCallback fn, void* ctx)) \
    X(HRESULT, VenReq, (int32_t maskFlag, uint8_t request, uint8_t direction, uint16_t index, uint16_t value, \
                        void* data, uint32_t length, uint32_t* transferred)) \
    X(HRESULT, get_FrameRateEx, (uint32_t* frames, uint32_t* timeMs, uint32_t* totalFrames, \
                                 uint32_t* deliveredFrames, uint32_t* deliveredTotal)) \
    /* 170 */ \
    X(HRESULT, export_Cfg, (const char* name)) \
    X(const ModelInfoV2*, query_Model, ()) \
    X(HRESULT, rwc_Flash, (uint32_t action, uint32_t address, uint32_t length, void* buffer)) \
    X(HRESULT, ResetDefect, ()) \
    X(HRESULT, LFC, (int32_t action, int32_t value, void* out)) \
    X(HRESULT, get_DeviceByteList, (int8_t index, uint32_t* out)) \
    X(HRESULT, RdEEPROM, (uint32_t address, void* buffer, uint32_t length)) \
    X(HRESULT, WrEEPROM, (uint32_t address, const void* buffer, uint32_t length)) \
    X(HRESULT, get_LensInfo, (LensInfo* info)) \
    X(HRESULT, get_AFState, (AFState* state)) \
    /* 180 */ \
    X(HRESULT, put_AFMode, (uint32_t mode, int32_t fixedDistance, uint32_t nearLimit, uint32_t farLimit)) \
    X(HRESULT, put_AFRoi, (uint32_t xOffset, uint32_t yOffset, uint32_t width, uint32_t height)) \
    X(HRESULT, put_AFAperture, (int32_t aperture)) \
    X(HRESULT, put_AFFMPos, (int32_t position)) \
    X(HRESULT, WaitImage, (uint32_t waitMs, void* buffer, int32_t bits, int32_t rowPitch, FrameInfo* info)) \
    X(HRESULT, WaitStillImage, (uint32_t waitMs, void* buffer, int32_t bits, int32_t rowPitch, FrameInfo* info)) \
    X(HRESULT, triggersync, (uint32_t waitMs, void* buffer, int32_t bits, int32_t rowPitch, FrameInfo* info)) \
    X(HRESULT, SetHwEvent, (uint32_t event, int32_t enable)) \
    X(HRESULT, get_AFRoi, (uint32_t* xOffset, uint32_t* yOffset, uint32_t* width, uint32_t* height)) \
    X(int32_t, query_Feature, (const char* name)) \
    /* 190 */ \
    X(HRESULT, ReadPtr, (const char* name, void* out, uint32_t value)) \
    X(HRESULT, WritePtr, (const char* name, const void* data, uint32_t value)) \
    X(HRESULT, put_Process, (processCallback fn, void* ctx))

// Declares every slot as a pure virtual method, so a camera class can be instantiated only when it
// or its bases define all of them. The methods come from the slot list alone; a virtual method
// written here by hand would take a table place that the slot numbers below know nothing of. A
// camera object has several base classes, so its ICam part need not start at the object's own
// address. Convert with static_cast, as GenericCamera::create does, before the pointer is used as
// an ICam or turned into a handle.
class ICam : public IUnknownBase {
public:
// Turns one list entry into one pure virtual declaration; put_Size becomes virtual HRESULT
// put_Size (int32_t width, int32_t height) = 0. The parentheses come from params itself, so none
// are added here, and the semicolon sits in the macro because the list has no separators between
// its entries. The name is removed again right after use, which keeps it from leaking into files
// that include this header.
#define ZEDRA_ICAM_DECLARE(result, name, params) virtual result name params = 0;
    // Declaration order decides the table order, so the first entry lands behind the three
    // inherited methods, at slot 3. No name occurs twice in the list, so there are no overloads
    // that a compiler might group differently. Callers compiled against this table reach a method
    // by its position, which is why reordering, removing or inserting an entry means rebuilding
    // everything that calls through ICam.
    ZEDRA_ICAM_SLOTS(ZEDRA_ICAM_DECLARE)
#undef ZEDRA_ICAM_DECLARE

protected:
    // Protected, so code holding an ICam pointer cannot delete the object through it; a camera is
    // given up through the interface's own methods, as GenericCamera::create does with close when
    // the open failed. It is not declared virtual, and so adds no table entry of its own. Making
    // it public would let a delete through ICam compile, although the interface is only one part
    // of a larger object with several bases.
    ~ICam() = default;
};

// Slot numbers, for traces and checks of the table order.
enum ICamSlot : uint32_t {
    // Starts at 0 and, with the next two names, stands for the inherited methods that the slot
    // list leaves out. The three must stay first and in this order, because the list entries
    // simply count on from them: Release is 2, so put_Size becomes 3. These three names have no
    // underscore after kSlot, unlike the generated ones.
    kSlotQueryInterface,
    kSlotAddRef,
    kSlotRelease,
// Pastes the method name behind kSlot_ and ignores the result type and the parameters, so put_Size
// gives kSlot_put_Size. The trailing comma separates the enumerators, since the list itself has no
// separators. A method name used twice in the list stops the build here as a repeated enumerator,
// even where different parameters would have made it a legal overload in the class.
#define ZEDRA_ICAM_ENUM(result, name, params) kSlot_##name,
    // Expands the same list as the class does, so numbers and methods cannot drift apart: whatever
    // moves in one moves in the other. The 190 entries take the values 3 to 192, and the
    // enumerator after them, kICamSlotCount, gets 193 without being set by hand.
    ZEDRA_ICAM_SLOTS(ZEDRA_ICAM_ENUM)
#undef ZEDRA_ICAM_ENUM
    kICamSlotCount
};
// Three inherited slots plus 190 list entries. Adding or removing an entry stops the build until
// this number is changed too, which makes a change of the table's length a deliberate step. It
// checks only the length and says nothing about the order.
static_assert(kICamSlotCount == 193, "ICam has 193 slots");
// Pins three known positions, so a shift is caught even when the total still fits: moving an entry
// from before start to behind close would pull both down by one, to 157 and 159. Exchanging two
// other entries changes none of these three values and still builds, so the order of the rest
// depends on care when editing the list. put_Process is the last slot; an entry appended after it
// leaves this check intact and trips only the count above.
static_assert(kSlot_close == 160 && kSlot_start == 158 && kSlot_put_Process == 192, "ICam slot order");

// Relabels the pointer without changing its address or taking a reference, so the handle is valid
// only as long as the camera object lives. The parameter type matters: a pointer to a derived
// camera is first converted to its ICam part by the ordinary implicit conversion, whereas casting
// the derived pointer straight to a handle could yield a different address. Turning a handle back
// takes the same kind of cast to ICam, not to a concrete camera class.
inline HZedracam toHandle(ICam* cam) { return reinterpret_cast<HZedracam>(cam); }

} // namespace zedra
