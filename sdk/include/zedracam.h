/* zedracam: the camera library's flat C interface.
 *
 * Every export that returns HRESULT reports failure as a negative value.
 * Types at this boundary are fixed-width; wide text is UTF-16 (zwchar) so
 * that records keep the sizes that hosts rely on. Usable from C and C++. */
#ifndef ZEDRACAM_H
#define ZEDRACAM_H

#include <stdint.h>
#include <stddef.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
/* C linkage keeps the exported names unmangled, which also rules out overloads; hence the separate
   V2, V3 and V4 names for changed signatures. */
#define ZEDRACAM_EXTERN extern "C"
#else
#define ZEDRACAM_EXTERN extern
#endif
/* Default visibility exports the symbol even when the library is built with hidden visibility. The
   attribute syntax is that of GCC and Clang. */
#define ZEDRACAM_API ZEDRACAM_EXTERN __attribute__((visibility("default")))

#ifndef ZEDRA_HRESULT_DEFINED
#define ZEDRA_HRESULT_DEFINED
/* Exactly 32 bits, because the sign bit marks failure: 0x80004005 becomes -2147467259. In a 64-bit
   long the same constant would be positive and a test for a negative value would miss it. */
typedef int32_t HRESULT;
#endif

/* Wide text at the boundary is UTF-16 so records keep their sizes. */
typedef char16_t zwchar;

#define ZC_S_OK             ((HRESULT)0x00000000)
/* A success code that is not zero: a test for hr >= 0 accepts it while a test for hr == 0 rejects
   it, so choose the test on purpose. */
#define ZC_S_FALSE          ((HRESULT)0x00000001)
#define ZC_E_NOTIMPL        ((HRESULT)0x80004001)
#define ZC_E_NOINTERFACE    ((HRESULT)0x80004002)
#define ZC_E_POINTER        ((HRESULT)0x80004003)
#define ZC_E_FAIL           ((HRESULT)0x80004005)
#define ZC_E_UNEXPECTED     ((HRESULT)0x8000FFFF)
#define ZC_E_PENDING        ((HRESULT)0x8000000A)
/* Codes that start with 0x8007 carry a Win32 error number in their low 16 bits, here 5;
   E_INVALIDARG below carries 0x57, which is 87. */
#define ZC_E_ACCESSDENIED   ((HRESULT)0x80070005)
#define ZC_E_OUTOFMEMORY    ((HRESULT)0x8007000E)
#define ZC_E_INVALIDARG     ((HRESULT)0x80070057)
#define ZC_E_WRONG_THREAD   ((HRESULT)0x8001010E) /* RPC_E_WRONG_THREAD */
/* This belongs to the RPC group 0x8001, so it does not equal the code made from the Win32 timeout
   error; compare against this constant. */
#define ZC_E_TIMEOUT        ((HRESULT)0x8001011F) /* a wait ran out */
#define ZC_E_BUSY           ((HRESULT)0x800700AA) /* device busy */
#define ZC_E_MOREDATA       ((HRESULT)0x800700EA)
#define ZC_E_GEN_FAILURE    ((HRESULT)0x8007001F) /* device failure */
#define ZC_E_WRITE_VERIFY   ((HRESULT)0x80070017) /* verify after write failed */
/* The low half 0x2743 is 10051, the Winsock number for an unreachable network. */
#define ZC_E_NETUNREACH     ((HRESULT)0x80072743)

/* ---- limits of caller buffers ------------------------------------------ */

#define ZEDRACAM_MAX_DEVICES      128 /* records written by every enumeration */
/* Leaves 63 bytes of text. The open code decodes stored names as UTF-8, so a name of three-byte
   characters holds at most 21 of them. */
#define ZEDRACAM_MAX_NAME          64 /* stored camera name, bytes with the terminator */
/* Leaves 31 characters. The serial number export takes no length, so the caller's buffer must have
   this size. */
#define ZEDRACAM_MAX_SERIAL        32 /* serial number, bytes with the terminator */
#define ZEDRACAM_MAX_VERSION       16 /* version and date texts, bytes with the terminator */
#define ZEDRACAM_MAX_DUMPLINES     16 /* texts DllDumpStack writes at most */
/* In bytes this is 512 per text, as a zwchar takes two; a buffer of 256 bytes is only half of what
   is needed. */
#define ZEDRACAM_MAX_DUMPLINE     256 /* wide characters per DllDumpStack text, terminator included */
/* Part of the binary interface: it sizes the res arrays, 16 entries of 8 bytes or 128 bytes in
   both model records, so changing it breaks hosts already built. */
#define ZEDRACAM_MAX_RES           16 /* resolutions in a model record */
/* One more than the highest code below, 19. Codes run from 0 without gaps, so a new format takes
   the value 20 and raises this to 21. */
#define ZEDRACAM_PIXELFORMAT_COUNT 20

/* Pixel-format codes (names from Zedracam_get_PixelFormatName). */
#define ZEDRACAM_PIXELFORMAT_RAW8       0
#define ZEDRACAM_PIXELFORMAT_RAW10      1
#define ZEDRACAM_PIXELFORMAT_RAW12      2
#define ZEDRACAM_PIXELFORMAT_RAW14      3
#define ZEDRACAM_PIXELFORMAT_RAW16      4
#define ZEDRACAM_PIXELFORMAT_YUV411     5
#define ZEDRACAM_PIXELFORMAT_VUYY       6
#define ZEDRACAM_PIXELFORMAT_YUV444     7
#define ZEDRACAM_PIXELFORMAT_RGB888     8
#define ZEDRACAM_PIXELFORMAT_GMCY8      9
#define ZEDRACAM_PIXELFORMAT_GMCY12     10
#define ZEDRACAM_PIXELFORMAT_UYVY       11
#define ZEDRACAM_PIXELFORMAT_RAW12PACK  12
/* Codes do not rise with bit depth: RAW11 is 13 while RAW12 is 2. Compare codes for equality and
   do not order them. */
#define ZEDRACAM_PIXELFORMAT_RAW11      13
#define ZEDRACAM_PIXELFORMAT_HDR8HL     14
#define ZEDRACAM_PIXELFORMAT_HDR10HL    15
#define ZEDRACAM_PIXELFORMAT_HDR11HL    16
#define ZEDRACAM_PIXELFORMAT_HDR12HL    17
#define ZEDRACAM_PIXELFORMAT_HDR14HL    18
#define ZEDRACAM_PIXELFORMAT_RAW10PACK  19

/* Process-wide options accepted with a null handle. */
#define ZEDRACAM_OPTION_GVSPLOST  0x1007 /* stream packets dropped, 1/10000 */
#define ZEDRACAM_OPTION_GVCPLOST  0x1008 /* command replies dropped, 1/10000 */

/* Special resolution indices of Zedracam_Snap. */
#define ZEDRACAM_SNAP_PREVIEW  0xFFFFFFFFu
/* Both special values lie far above the 16 entries a model record can hold, so they cannot collide
   with a real index. They are unsigned; compare them with a uint32_t. */
#define ZEDRACAM_SNAP_STILL    0xEEEEEEEEu

/* ---- records ------------------------------------------------------------ */

#ifndef ZEDRA_RECT_DEFINED
#define ZEDRA_RECT_DEFINED
/* Four signed 32-bit edges, 16 bytes in all. The third and fourth members are edges and not a
   width and height, unlike the ROI functions, which take an offset and a size. */
typedef struct RECT { int32_t left, top, right, bottom; } RECT;
#endif
#ifndef ZEDRA_HWND_DEFINED
#define ZEDRA_HWND_DEFINED
typedef void* HWND; /* target of window-message delivery */
#endif

/* Opaque camera handle returned by the open exports. */
typedef struct ZedracamCamera* HZedracam;

typedef struct ResolutionSize { uint32_t width, height; } ResolutionSize;

/* Public model record handed out by the model queries and the enumeration. */
typedef struct ModelInfoV2 {
    /* Only a pointer, so copying the record copies no text, and every copy depends on the same
       string staying alive. */
    const zwchar* name;      /* display name */
    /* Sits at offset 8 and needs all 64 bits; storing it in a 32-bit variable drops the upper
       half. */
    uint64_t flag;           /* capability flags */
    uint32_t maxspeed;       /* highest speed level, 0 = none */
    uint32_t preview;        /* preview resolutions */
    uint32_t still;          /* still resolutions, 0 = no separate stills */
    uint32_t maxfanspeed;
    uint32_t ioctrol;        /* I/O lines */
    float xpixsz, ypixsz;    /* pixel size, micrometres */
    /* The array starts at offset 44 and ends at 172; the 8-byte alignment of the record then pads
       it to 176 bytes where pointers have 8 bytes. */
    ResolutionSize res[ZEDRACAM_MAX_RES];
} ModelInfoV2;

/* The older model record behind DeviceRecordV1. */
typedef struct ModelInfoV1 {
    const zwchar* name;
    /* Flags from bit 32 up cannot be seen through this record; use the V2 queries for them. The
       narrower field also moves maxspeed from offset 16 to 12 with 8-byte pointers, so the two
       model records must not be cast into each other. */
    uint32_t flag;           /* low 32 bits of the flags */
    uint32_t maxspeed, preview, still;
    ResolutionSize res[ZEDRACAM_MAX_RES];
} ModelInfoV1;

/* One enumerated device (264 bytes). */
typedef struct DeviceRecordV2 {
    /* 64 UTF-16 units, or 128 bytes. A character outside the basic plane takes two units. */
    zwchar displayname[64];
    /* The open code measures this text up to its zero unit, so whoever fills a record must keep a
       terminator inside the field, which leaves 63 units for the id. */
    zwchar id[64];           /* what the open exports take */
    /* Starts at offset 256, after two texts of 128 bytes; the stated 264 bytes therefore assume
       8-byte pointers. */
    const ModelInfoV2* model;
} DeviceRecordV2;

/* Same size and offsets as DeviceRecordV2; only the model's type differs. A list cast to the wrong
   version still shows correct names and ids, and goes wrong only when the model is read. */
typedef struct DeviceRecordV1 {
    zwchar displayname[64];
    zwchar id[64];
    const ModelInfoV1* model;
} DeviceRecordV1;

/* These are bits to be tested with a mask: 0x00008003 is a still whose sequence number and time
   stamp are both valid. Check the bit before using the field it covers. */
#define ZEDRACAM_FRAMEINFO_SEQ      0x00000001u /* sequence number valid */
#define ZEDRACAM_FRAMEINFO_TIMESTAMP 0x00000002u /* time stamp valid */
#define ZEDRACAM_FRAMEINFO_GPS      0x00000040u /* UTC and GPS fields valid */
#define ZEDRACAM_FRAMEINFO_FOCUS    0x00000080u /* focus value and luminance valid */
#define ZEDRACAM_FRAMEINFO_STILL    0x00008000u /* the frame is a still */

/* Frame information (112 bytes); the V2, V3 and V4 records are its first
 * 24, 40 and 104 bytes. */
typedef struct FrameInfo {
    uint32_t width, height;
    uint32_t flag;
    uint32_t seq;
    /* Four 32-bit fields come before it, so it lands on offset 16 without padding. The V2 record
       ends right after it, at 24. */
    uint64_t timestamp;
    /* Fills offsets 24 to 39 and closes the part shared with the V3 record. */
    uint8_t transport[16];
    /* Holds offset 40, so that luminance stays at 44 and the 64-bit focus falls on 48, a multiple
       of 8. */
    uint32_t reserved40;
    uint32_t luminance;
    uint64_t focus;
    uint8_t reserved56[16];
    /* At offsets 72 and 80. Divide by 1000000000 for whole seconds; a double cannot keep the full
       nanosecond value of present-day times. */
    uint64_t utcStart, utcEnd;  /* ns since 1970-01-01 UTC */
    /* Longitude comes first. A value of 12345678 is 12.345678 degrees, and 180 degrees is
       180000000, well within the signed 32-bit range. */
    int32_t longitude, latitude; /* 1e-6 degree */
    int32_t altitude;            /* 1e-3 units */
    uint16_t satellites;
    /* Runs from offset 102 to 111 and brings the record to 112 bytes. A new field placed here must
       not move anything before it, because the shorter records are prefixes of this one. */
    uint8_t reserved102[10];
} FrameInfo;

/* Must stay field for field equal to the start of FrameInfo, since a copy of the first 24 bytes is
   a valid V2 record. */
typedef struct FrameInfoV2 {
    uint32_t width, height;
    uint32_t flag;
    uint32_t seq;
    uint64_t timestamp;
} FrameInfoV2;

/* The V2 fields plus the 16 transport bytes, 24 + 16 = 40. As with V2, an insertion in the middle
   would break the shared prefix. */
typedef struct FrameInfoV3 {
    uint32_t width, height;
    uint32_t flag;
    uint32_t seq;
    uint64_t timestamp;
    uint8_t transport[16];
} FrameInfoV3;

typedef struct FrameInfoV4 {
    uint32_t width, height;
    uint32_t flag;
    uint32_t seq;
    uint64_t timestamp;
    uint8_t transport[16];
    uint32_t reserved40;
    uint32_t luminance;
    uint64_t focus;
    uint8_t reserved56[16];
    uint64_t utcStart, utcEnd;
    int32_t longitude, latitude;
    int32_t altitude;
    uint16_t satellites;
    /* Only two bytes here, against ten in FrameInfo: 102 + 2 = 104, already a multiple of 8, so
       the compiler adds no tail padding. */
    uint16_t reserved102;
} FrameInfoV4;

/* 40-byte bitmap information header handed to the V1 data callback. */
typedef struct BitmapInfoHeader {
    /* The layout matches the Win32 BITMAPINFOHEADER, whose first field likewise holds the size of
       the header itself and not that of the image. */
    uint32_t size;           /* 40 */
    int32_t width, height;
    uint16_t planes;         /* 1 */
    uint16_t bitCount;
    /* Look here before reading pixels: a nonzero value means the image is raw data in that format
       and not an ordinary bitmap. */
    uint32_t compression;    /* 0, or the raw four-character code */
    uint32_t imageSize;
    int32_t xPelsPerMeter, yPelsPerMeter;
    uint32_t clrUsed, clrImportant;
} BitmapInfoHeader;

/* Lens description of an auto-focus lens (48 bytes). */
typedef struct LensInfo {
    uint16_t lensId;
    uint8_t reserved2;
    /* Test it with the mask 0x80; the other seven bits are not described here, so do not compare
       the whole byte. */
    uint8_t switchState;     /* bit 7: lens switch set, nothing moves */
    /* The order is maximum, current, minimum. Reading the three as a rising range swaps the ends. */
    uint16_t focalLengthMax, focalLengthCur, focalLengthMin; /* mm */
    uint16_t focusFar, focusCur, focusNear; /* motor steps */
    uint16_t answer3118, answer3119;
    uint8_t apertureCur, apertureWidest, apertureNarrowest, apertureIndex;
    int32_t focusTarget;
    /* The number of valid entries in apertureNames; keep an index below it, as the name array is
       not described as ending in a null. */
    uint32_t apertureCount;
    /* Eight-byte pointers put this at offset 32 and lensName at 40, which gives the 48 bytes; with
       4-byte pointers the record is 40 bytes long. */
    const char* const* apertureNames; /* f-number texts of the aperture list */
    const char* lensName;    /* null when the lens is not in the lens table */
} LensInfo;

/* Auto-focus state: mode, search result and aperture-list ready flag. */
typedef struct AFState {
    uint32_t mode;
    uint32_t result;
    uint8_t apertureReady;
    /* Spells out the padding behind the single byte, so the record is 12 bytes with every byte
       named. */
    uint8_t reserved[3];
} AFState;

/* Focus-motor description of models with a focus motor. */
typedef struct FocusMotor {
    /* The maximum comes before the minimum here and in the next line, so positional initialisers
       need care. The seven fields take 28 bytes. */
    int32_t maxPosition, minPosition, defPosition;
    int32_t maxAbsolute, minAbsolute;
    int32_t zonesH, zonesV;
} FocusMotor;

/* Self-trigger settings (36 bytes). */
typedef struct SelfTrigger {
    uint32_t x, y, width, height;     /* sensing region */
    uint32_t thresholdLow, thresholdHigh;
    /* As 32-bit microseconds this can hold about 4294 seconds, a little over 71 minutes. */
    uint32_t expoTime;                /* microseconds */
    uint16_t expoGain;
    uint16_t count1, count2;
    /* The three 16-bit counters end at offset 34; these two bytes fill the record up to 36, a
       multiple of its 4-byte alignment. */
    uint8_t reserved[2];
} SelfTrigger;

/* ---- callbacks (the caller's context comes last) -------------------------- */

typedef void (*eventCallback)(uint32_t event, void* ctx);
/* Adds a data block to the plain event. Use length to bound any read, because the pointer itself
   carries no type or size. */
typedef void (*eventCallbackExt)(uint32_t event, const void* data, uint32_t length, void* ctx);
typedef void (*dataCallbackV1)(const void* image, const BitmapInfoHeader* header, int32_t isStill, void* ctx);
/* Serves both StartPushModeV2 and StartPushModeV3; the V3 start adds an event callback but no
   larger frame record. */
typedef void (*dataCallbackV2)(const void* image, const FrameInfoV2* info, int32_t isStill, void* ctx);
/* Despite the number, the record is the full 112-byte FrameInfo and not FrameInfoV4. */
typedef void (*dataCallbackV4)(const void* image, const FrameInfo* info, int32_t isStill, void* ctx);
/* Carries nothing but the context, so a host has to enumerate again to learn which device came or
   went. */
typedef void (*hotplugCallback)(void* ctx);
typedef void (*exposureCallback)(void* ctx);
typedef void (*chromeCallback)(void* ctx);
typedef void (*tempTintCallback)(int32_t temperature, int32_t tint, void* ctx);
/* Gains are signed 32-bit while the black-balance offsets in the next type are unsigned 16-bit, so
   the two callbacks cannot share a handler. */
typedef void (*whiteBalanceCallback)(const int32_t gain[3], void* ctx);
typedef void (*blackBalanceCallback)(const uint16_t offset[3], void* ctx);
/* Four histograms of 256 bins: the three colour channels and luminance. */
typedef void (*histogramCallback)(const float* histY, const float* histR, const float* histG,
                                  const float* histB, void* ctx);
/* Input and output are separate buffers, and input is read-only. No row pitch is passed, only the
   width, the height and the bit depth. */
typedef void (*demosaicCallback)(uint32_t fourCC, int32_t width, int32_t height, const void* input,
                                 void* output, uint8_t bitDepth, void* ctx);
/* Unlike the demosaic hook it gets one writable buffer, so whatever it changes is changed in
   place. The stage argument tells one call from another when a single function serves several. */
typedef void (*processCallback)(uint32_t stage, int32_t flag, uint32_t fourCC, int32_t width,
                                int32_t height, void* data, uint8_t bitDepth, void* ctx);
typedef void (*progressCallback)(int32_t percent, void* ctx);

/* ---- library identity, version, trace control and constants ------------- */

ZEDRACAM_API const char* DllPrefix(void);
ZEDRACAM_API const zwchar* DllCompany(void);
ZEDRACAM_API const zwchar* DllCamName(void);
ZEDRACAM_API const zwchar* DllMmgrName(void);
ZEDRACAM_API const char* DllVersion(void);
/* The wide counterpart of DllVersion, which returns 8-bit text; the two pointers are not
   interchangeable in formatting calls. */
ZEDRACAM_API const zwchar* Zedracam_Version(void);
ZEDRACAM_API void DllAppName(const char* name);
ZEDRACAM_API HRESULT Zedracam_log_File(const zwchar* path);
ZEDRACAM_API HRESULT Zedracam_log_Level(int32_t level);
/* Two masks, the bits to set first and the bits to clear second. Both are plain integers, so
   swapped arguments compile without a warning. */
ZEDRACAM_API int32_t DllputPrivateFlag(int32_t set, int32_t clear);
ZEDRACAM_API uint32_t DllgetPrivateFlag(void);
ZEDRACAM_API HRESULT DllGetDefAE(int32_t* timeUs, uint16_t* gain);
ZEDRACAM_API int32_t DllAfStep(void);
ZEDRACAM_API const char* DllLensName(int32_t lensId);
ZEDRACAM_API const char* Zedracam_get_PixelFormatName(int32_t pixelFormat);
ZEDRACAM_API const ModelInfoV2* Zedracam_get_Model(uint16_t vendorId, uint16_t productId);
/* Returns a pointer to an array of record pointers; both levels are const, so a host may read the
   table but not alter it. */
ZEDRACAM_API const ModelInfoV2* const* Zedracam_all_Model(void);

/* ---- back-end enabling ---------------------------------------------------- */

ZEDRACAM_API int32_t Zedracam_GigeEnable(hotplugCallback fn, void* ctx);
ZEDRACAM_API int32_t DllGigeEnable(hotplugCallback fn, void* ctx);
ZEDRACAM_API int32_t DllInitPci(hotplugCallback fn, void* ctx);
ZEDRACAM_API int32_t Zedracam_PciEnable(hotplugCallback fn, void* ctx);
ZEDRACAM_API int32_t DllInitCti(const zwchar* const* producerPaths, hotplugCallback fn, void* ctx);
/* Takes the same three values as DllInitCti but with the producer paths last instead of first. */
ZEDRACAM_API int32_t Zedracam_CtiEnable(hotplugCallback fn, void* ctx, const zwchar* const* producerPaths);

/* ---- enumeration, devices by id, firmware update --------------------------- */
/* Enumerations write at most ZEDRACAM_MAX_DEVICES records; a null list gives the count. */

ZEDRACAM_API uint32_t Zedracam_EnumV2(DeviceRecordV2* list);
ZEDRACAM_API uint32_t Zedracam_EnumWithName(DeviceRecordV2* list);
/* The only enumeration with V1 records; through it a host sees just the low 32 bits of the model
   flags. */
ZEDRACAM_API uint32_t Zedracam_Enum(DeviceRecordV1* list);
ZEDRACAM_API uint32_t DllEnumV2(DeviceRecordV2* list);
ZEDRACAM_API uint32_t DllEnumCamera(DeviceRecordV2* list);
/* This group of functions works on an id and needs no open handle. The result is a plain int32_t
   and not declared as an HRESULT. */
ZEDRACAM_API int32_t Zedracam_Replug(const zwchar* id);
ZEDRACAM_API int32_t DllReplug(const zwchar* id);
ZEDRACAM_API int32_t Zedracam_Enable(const zwchar* id, int32_t enable);
/* Names a camera by id; Zedracam_set_Name does so through a handle. The name is 8-bit text in
   both, although the id is wide. */
ZEDRACAM_API HRESULT Zedracam_put_Name(const zwchar* id, const char* name);
ZEDRACAM_API HRESULT DllputName(const zwchar* id, const char* name);
/* name: ZEDRACAM_MAX_NAME bytes */
ZEDRACAM_API HRESULT Zedracam_get_Name(const zwchar* id, char* name);
ZEDRACAM_API HRESULT DllgetName(const zwchar* id, char* name);
/* lines: a null pointer ends the array; at most ZEDRACAM_MAX_DUMPLINES texts of
 * ZEDRACAM_MAX_DUMPLINE wide characters each */
ZEDRACAM_API void DllDumpStack(const zwchar* id, zwchar** lines);
ZEDRACAM_API HRESULT DllGigeWriteId(const zwchar* id, const char* what, uint32_t length, const void* data);
/* The length comes before the buffer, and the result is an int32_t where the matching write
   returns an HRESULT. */
ZEDRACAM_API int32_t DllGigeReadId(const zwchar* id, const char* what, uint32_t length, void* out);
ZEDRACAM_API HRESULT Zedracam_Update(const zwchar* id, const zwchar* packagePath, progressCallback fn, void* ctx);

/* ---- open, start, stop and close ------------------------------------------ */

ZEDRACAM_API HZedracam Zedracam_Open(const zwchar* id);
ZEDRACAM_API HZedracam DllOpen(const zwchar* id);
/* Shares its integer argument type with no other open call; an index is a position in the device
   list and not an id. */
ZEDRACAM_API HZedracam Zedracam_OpenByIndex(uint32_t index);
ZEDRACAM_API void Zedracam_Close(HZedracam h);
ZEDRACAM_API HRESULT Zedracam_StartPullModeWithWndMsg(HZedracam h, HWND window, uint32_t message);
ZEDRACAM_API HRESULT Zedracam_StartPullModeWithCallback(HZedracam h, eventCallback fn, void* ctx);
ZEDRACAM_API HRESULT DllStartPullModeWithCallback(HZedracam h, eventCallback fn, void* ctx);
/* Needs the four-argument callback. Casting an eventCallback to it would put the data pointer
   where the function expects its context. */
ZEDRACAM_API HRESULT DllStartPullModeWithCallbackExt(HZedracam h, eventCallbackExt fn, void* ctx);
ZEDRACAM_API HRESULT Zedracam_StartPushMode(HZedracam h, dataCallbackV1 fn, void* ctx);
ZEDRACAM_API HRESULT Zedracam_StartPushModeV2(HZedracam h, dataCallbackV2 fn, void* ctx);
/* Frames and events have separate callbacks, each with a context of its own. */
ZEDRACAM_API HRESULT Zedracam_StartPushModeV3(HZedracam h, dataCallbackV2 fn, void* ctx, eventCallback evt, void* evtCtx);
ZEDRACAM_API HRESULT Zedracam_StartPushModeV4(HZedracam h, dataCallbackV4 fn, void* ctx, eventCallback evt, void* evtCtx);
ZEDRACAM_API HRESULT Zedracam_Stop(HZedracam h);
ZEDRACAM_API HRESULT Zedracam_Pause(HZedracam h, int32_t pause);

/* ---- frames: pull, wait, snap and trigger ---------------------------------- */

ZEDRACAM_API HRESULT Zedracam_PullImage(HZedracam h, void* buffer, int32_t bits, int32_t* width, int32_t* height);
ZEDRACAM_API HRESULT Zedracam_PullStillImage(HZedracam h, void* buffer, int32_t bits, int32_t* width, int32_t* height);
/* The row pitch goes between bits and the size pointers. All of these integers are int32_t, so the
   compiler cannot notice an exchange of bits and rowPitch. */
ZEDRACAM_API HRESULT Zedracam_PullImageWithRowPitch(HZedracam h, void* buffer, int32_t bits, int32_t rowPitch, int32_t* width, int32_t* height);
ZEDRACAM_API HRESULT Zedracam_PullStillImageWithRowPitch(HZedracam h, void* buffer, int32_t bits, int32_t rowPitch, int32_t* width, int32_t* height);
ZEDRACAM_API HRESULT Zedracam_PullImageV2(HZedracam h, void* buffer, int32_t bits, FrameInfoV2* info);
ZEDRACAM_API HRESULT Zedracam_PullStillImageV2(HZedracam h, void* buffer, int32_t bits, FrameInfoV2* info);
ZEDRACAM_API HRESULT Zedracam_PullImageWithRowPitchV2(HZedracam h, void* buffer, int32_t bits, int32_t rowPitch, FrameInfoV2* info);
ZEDRACAM_API HRESULT DllPullImageWithRowPitchV2(HZedracam h, void* buffer, int32_t bits, int32_t rowPitch, FrameInfoV2* info);
ZEDRACAM_API HRESULT Zedracam_PullStillImageWithRowPitchV2(HZedracam h, void* buffer, int32_t bits, int32_t rowPitch, FrameInfoV2* info);
/* From V3 on one function serves both streams: still takes the place of the separate
   PullStillImage calls and stands before bits, where the older calls have bits itself. */
ZEDRACAM_API HRESULT Zedracam_PullImageV3(HZedracam h, void* buffer, int32_t still, int32_t bits, int32_t rowPitch, FrameInfoV3* info);
ZEDRACAM_API HRESULT DllPullImageV3(HZedracam h, void* buffer, int32_t still, int32_t bits, int32_t rowPitch, FrameInfoV3* info);
ZEDRACAM_API HRESULT Zedracam_PullImageV4(HZedracam h, void* buffer, int32_t still, int32_t bits, int32_t rowPitch, FrameInfoV4* info);
ZEDRACAM_API HRESULT DllPullImageV4(HZedracam h, void* buffer, int32_t still, int32_t bits, int32_t rowPitch, FrameInfoV4* info);
/* The wait in milliseconds comes second, ahead of the buffer; the remaining arguments follow the
   order of PullImageV3. */
ZEDRACAM_API HRESULT Zedracam_WaitImageV3(HZedracam h, uint32_t waitMs, void* buffer, int32_t still, int32_t bits, int32_t rowPitch, FrameInfoV3* info);
ZEDRACAM_API HRESULT Zedracam_WaitImageV4(HZedracam h, uint32_t waitMs, void* buffer, int32_t still, int32_t bits, int32_t rowPitch, FrameInfoV4* info);
/* Needs the full FrameInfo. A FrameInfoV4 behind a cast pointer would be 8 bytes too small, 104
   against 112. */
ZEDRACAM_API HRESULT DllPullImageExt(HZedracam h, void* buffer, int32_t still, int32_t bits, int32_t rowPitch, FrameInfo* info);
ZEDRACAM_API HRESULT Zedracam_Snap(HZedracam h, uint32_t resolutionIndex);
/* count 1..65535 (SnapR too); any other count is E_INVALIDARG */
ZEDRACAM_API HRESULT Zedracam_SnapN(HZedracam h, uint32_t resolutionIndex, uint32_t count);
ZEDRACAM_API HRESULT Zedracam_SnapR(HZedracam h, uint32_t resolutionIndex, uint32_t count);
/* The count has 16 bits, so a larger value is cut without notice: 65537 arrives as 1. */
ZEDRACAM_API HRESULT Zedracam_Trigger(HZedracam h, uint16_t count);
/* Has no still argument, so the sixth parameter is the record and not, as in WaitImageV3, the row
   pitch. */
ZEDRACAM_API HRESULT Zedracam_TriggerSync(HZedracam h, uint32_t waitMs, void* buffer, int32_t bits, int32_t rowPitch, FrameInfoV3* info);
ZEDRACAM_API HRESULT Zedracam_TriggerSyncV4(HZedracam h, uint32_t waitMs, void* buffer, int32_t bits, int32_t rowPitch, FrameInfoV4* info);
ZEDRACAM_API HRESULT Zedracam_Flush(HZedracam h);

/* ---- size, resolution, region of interest, pixel format and binning -------- */

ZEDRACAM_API HRESULT Zedracam_put_Size(HZedracam h, int32_t width, int32_t height);
ZEDRACAM_API HRESULT Zedracam_get_Size(HZedracam h, int32_t* width, int32_t* height);
ZEDRACAM_API HRESULT Zedracam_get_FinalSize(HZedracam h, int32_t* width, int32_t* height);
ZEDRACAM_API HRESULT Zedracam_put_eSize(HZedracam h, uint32_t resolutionIndex);
ZEDRACAM_API HRESULT Zedracam_get_eSize(HZedracam h, uint32_t* resolutionIndex);
/* The number itself is the return value, here and in the still, field, bit-depth and binning
   counterparts, so there is no output pointer to check. */
ZEDRACAM_API int32_t Zedracam_get_ResolutionNumber(HZedracam h);
ZEDRACAM_API HRESULT Zedracam_get_Resolution(HZedracam h, uint32_t index, int32_t* width, int32_t* height);
ZEDRACAM_API HRESULT Zedracam_get_ResolutionRatio(HZedracam h, uint32_t index, int32_t* numerator, int32_t* denominator);
ZEDRACAM_API int32_t Zedracam_get_StillResolutionNumber(HZedracam h);
ZEDRACAM_API HRESULT Zedracam_get_StillResolution(HZedracam h, uint32_t index, int32_t* width, int32_t* height);
ZEDRACAM_API int32_t Zedracam_get_Field(HZedracam h);
ZEDRACAM_API HRESULT Zedracam_get_RawFormat(HZedracam h, uint32_t* fourCC, uint32_t* bitsPerPixel);
ZEDRACAM_API HRESULT Zedracam_get_PixelSize(HZedracam h, uint32_t resolutionIndex, float* xMicrons, float* yMicrons);
/* There is no output argument, so the answer can only come back in the HRESULT; tell S_OK from
   S_FALSE and do not test merely for success. */
ZEDRACAM_API HRESULT Zedracam_get_MonoMode(HZedracam h);
ZEDRACAM_API int32_t Zedracam_get_MaxBitDepth(HZedracam h);
/* The index is a signed 8-bit value, while the other indexed queries take uint32_t; a wider number
   is narrowed at the call. */
ZEDRACAM_API HRESULT Zedracam_get_PixelFormatSupport(HZedracam h, int8_t index, int32_t* pixelFormat);
ZEDRACAM_API HRESULT Zedracam_put_Roi(HZedracam h, uint32_t xOffset, uint32_t yOffset, uint32_t width, uint32_t height);
ZEDRACAM_API HRESULT Zedracam_get_Roi(HZedracam h, uint32_t* xOffset, uint32_t* yOffset, uint32_t* width, uint32_t* height);
/* Four parallel arrays: entry i of each one together describes region i, so each needs count
   entries. The array notation is only a pointer in C and carries no length. */
ZEDRACAM_API HRESULT Zedracam_put_RoiN(HZedracam h, uint32_t xOffset[], uint32_t yOffset[], uint32_t width[], uint32_t height[], uint32_t count);
ZEDRACAM_API HRESULT Zedracam_put_XY(HZedracam h, int32_t x, int32_t y);
ZEDRACAM_API HRESULT Zedracam_put_RoiMode(HZedracam h, int32_t mode, int32_t xOffset, int32_t yOffset);
ZEDRACAM_API HRESULT Zedracam_get_RoiMode(HZedracam h, int32_t* mode, int32_t* xOffset, int32_t* yOffset);
ZEDRACAM_API HRESULT Zedracam_put_Binning(HZedracam h, const char* value, const char* method);
/* Takes the addresses of two text pointers. The caller receives pointers to text held elsewhere
   and supplies no character buffers. */
ZEDRACAM_API HRESULT Zedracam_get_Binning(HZedracam h, const char** value, const char** method);
ZEDRACAM_API int32_t Zedracam_get_BinningNumber(HZedracam h);
ZEDRACAM_API HRESULT Zedracam_get_BinningValue(HZedracam h, uint32_t index, const char** value);
ZEDRACAM_API HRESULT Zedracam_get_BinningMethod(HZedracam h, uint32_t index, const char** method);

/* ---- exposure ------------------------------------------------------------- */

ZEDRACAM_API HRESULT Zedracam_get_AutoExpoEnable(HZedracam h, int32_t* mode);
ZEDRACAM_API HRESULT Zedracam_put_AutoExpoEnable(HZedracam h, int32_t mode);
ZEDRACAM_API HRESULT Zedracam_get_AutoExpoTarget(HZedracam h, uint16_t* target);
ZEDRACAM_API HRESULT Zedracam_put_AutoExpoTarget(HZedracam h, uint16_t target);
/* Limits are passed maximum first, times before gains. The range queries below take the minimum
   first, so values cannot be handed over by position. */
ZEDRACAM_API HRESULT Zedracam_put_AutoExpoRange(HZedracam h, uint32_t maxTime, uint32_t minTime, uint16_t maxGain, uint16_t minGain);
ZEDRACAM_API HRESULT Zedracam_get_AutoExpoRange(HZedracam h, uint32_t* maxTime, uint32_t* minTime, uint16_t* maxGain, uint16_t* minGain);
ZEDRACAM_API HRESULT Zedracam_put_MaxAutoExpoTimeAGain(HZedracam h, uint32_t maxTime, uint16_t maxGain);
ZEDRACAM_API HRESULT Zedracam_get_MaxAutoExpoTimeAGain(HZedracam h, uint32_t* maxTime, uint16_t* maxGain);
ZEDRACAM_API HRESULT Zedracam_put_MinAutoExpoTimeAGain(HZedracam h, uint32_t minTime, uint16_t minGain);
ZEDRACAM_API HRESULT Zedracam_get_MinAutoExpoTimeAGain(HZedracam h, uint32_t* minTime, uint16_t* minGain);
ZEDRACAM_API HRESULT Zedracam_get_ExpoTime(HZedracam h, uint32_t* timeUs);
ZEDRACAM_API HRESULT Zedracam_put_ExpoTime(HZedracam h, uint32_t timeUs);
ZEDRACAM_API HRESULT Zedracam_get_RealExpoTime(HZedracam h, uint32_t* timeUs);
/* Order is minimum, maximum, default, the reverse of the first two values of the auto-exposure
   range. */
ZEDRACAM_API HRESULT Zedracam_get_ExpTimeRange(HZedracam h, uint32_t* minimum, uint32_t* maximum, uint32_t* def);
ZEDRACAM_API HRESULT Zedracam_get_ExpoAGain(HZedracam h, uint16_t* gain);
ZEDRACAM_API HRESULT Zedracam_put_ExpoAGain(HZedracam h, uint16_t gain);
ZEDRACAM_API HRESULT Zedracam_get_ExpoAGainRange(HZedracam h, uint16_t* minimum, uint16_t* maximum, uint16_t* def);
ZEDRACAM_API HRESULT Zedracam_put_ExpoCallback(HZedracam h, exposureCallback fn, void* ctx);
ZEDRACAM_API HRESULT Zedracam_put_AEAuxRect(HZedracam h, const RECT* rect);
ZEDRACAM_API HRESULT Zedracam_get_AEAuxRect(HZedracam h, RECT* rect);

/* ---- colour, tone, levels and processing hooks ----------------------------- */

ZEDRACAM_API HRESULT Zedracam_AwbOnce(HZedracam h, tempTintCallback fn, void* ctx);
ZEDRACAM_API HRESULT Zedracam_AwbOnePush(HZedracam h, tempTintCallback fn, void* ctx);
ZEDRACAM_API HRESULT Zedracam_put_TempTintInit(HZedracam h, tempTintCallback fn, void* ctx);
/* Takes the three-gain callback, while AwbOnce takes the temperature and tint callback; the choice
   depends on how white balance is expressed. */
ZEDRACAM_API HRESULT Zedracam_AwbInit(HZedracam h, whiteBalanceCallback fn, void* ctx);
ZEDRACAM_API HRESULT Zedracam_put_TempTint(HZedracam h, int32_t temperature, int32_t tint);
ZEDRACAM_API HRESULT Zedracam_get_TempTint(HZedracam h, int32_t* temperature, int32_t* tint);
ZEDRACAM_API HRESULT Zedracam_put_WhiteBalanceGain(HZedracam h, int32_t gain[3]);
ZEDRACAM_API HRESULT Zedracam_get_WhiteBalanceGain(HZedracam h, int32_t gain[3]);
/* Gains are unsigned 16-bit here and signed 32-bit in put_WhiteBalanceGain, so an array made for
   one cannot be passed to the other. */
ZEDRACAM_API HRESULT Zedracam_put_InitWBGain(HZedracam h, const uint16_t gain[3]);
ZEDRACAM_API HRESULT Zedracam_AbbOnce(HZedracam h, blackBalanceCallback fn, void* ctx);
ZEDRACAM_API HRESULT Zedracam_AbbOnePush(HZedracam h, blackBalanceCallback fn, void* ctx);
ZEDRACAM_API HRESULT Zedracam_put_BlackBalance(HZedracam h, uint16_t offset[3]);
ZEDRACAM_API HRESULT Zedracam_get_BlackBalance(HZedracam h, uint16_t offset[3]);
ZEDRACAM_API HRESULT Zedracam_put_AWBAuxRect(HZedracam h, const RECT* rect);
ZEDRACAM_API HRESULT Zedracam_get_AWBAuxRect(HZedracam h, RECT* rect);
ZEDRACAM_API HRESULT Zedracam_put_ABBAuxRect(HZedracam h, const RECT* rect);
ZEDRACAM_API HRESULT Zedracam_get_ABBAuxRect(HZedracam h, RECT* rect);
ZEDRACAM_API HRESULT Zedracam_put_Hue(HZedracam h, int32_t hue);
ZEDRACAM_API HRESULT Zedracam_get_Hue(HZedracam h, int32_t* hue);
ZEDRACAM_API HRESULT Zedracam_put_Saturation(HZedracam h, int32_t saturation);
ZEDRACAM_API HRESULT Zedracam_get_Saturation(HZedracam h, int32_t* saturation);
ZEDRACAM_API HRESULT Zedracam_put_Brightness(HZedracam h, int32_t brightness);
ZEDRACAM_API HRESULT Zedracam_get_Brightness(HZedracam h, int32_t* brightness);
ZEDRACAM_API HRESULT Zedracam_put_Contrast(HZedracam h, int32_t contrast);
ZEDRACAM_API HRESULT Zedracam_get_Contrast(HZedracam h, int32_t* contrast);
ZEDRACAM_API HRESULT Zedracam_put_Gamma(HZedracam h, int32_t gamma);
ZEDRACAM_API HRESULT Zedracam_get_Gamma(HZedracam h, int32_t* gamma);
ZEDRACAM_API HRESULT Zedracam_put_Chrome(HZedracam h, int32_t monochrome);
ZEDRACAM_API HRESULT Zedracam_get_Chrome(HZedracam h, int32_t* monochrome);
ZEDRACAM_API HRESULT Zedracam_put_ChromeCallback(HZedracam h, chromeCallback fn, void* ctx);
ZEDRACAM_API HRESULT Zedracam_put_Negative(HZedracam h, int32_t negative);
ZEDRACAM_API HRESULT Zedracam_get_Negative(HZedracam h, int32_t* negative);
/* The two pointers carry a table of 8-bit and one of 16-bit values. No length is passed, so their
   sizes have to be agreed on beforehand. */
ZEDRACAM_API HRESULT Zedracam_put_Linear(HZedracam h, const uint8_t* values8, const uint16_t* values16);
ZEDRACAM_API HRESULT Zedracam_put_Curve(HZedracam h, const uint8_t* values8, const uint16_t* values16);
ZEDRACAM_API HRESULT Zedracam_put_ColorMatrix(HZedracam h, const double matrix[9]);
/* Four entries each for low and high; a three-element array of colour channels would be read past
   its end. The compiler does not enforce the 4. */
ZEDRACAM_API HRESULT Zedracam_put_LevelRange(HZedracam h, uint16_t low[4], uint16_t high[4]);
ZEDRACAM_API HRESULT Zedracam_get_LevelRange(HZedracam h, uint16_t low[4], uint16_t high[4]);
ZEDRACAM_API HRESULT Zedracam_put_LevelRangeV2(HZedracam h, uint16_t mode, const RECT* roi, uint16_t low[4], uint16_t high[4]);
ZEDRACAM_API HRESULT Zedracam_get_LevelRangeV2(HZedracam h, uint16_t* mode, RECT* roi, uint16_t low[4], uint16_t high[4]);
ZEDRACAM_API HRESULT Zedracam_LevelRangeAuto(HZedracam h);
ZEDRACAM_API HRESULT Zedracam_GetHistogram(HZedracam h, histogramCallback fn, void* ctx);
/* Same signature and callback type as the first version, so one handler fits both; note that the
   callback receives luminance first. */
ZEDRACAM_API HRESULT Zedracam_GetHistogramV2(HZedracam h, histogramCallback fn, void* ctx);
ZEDRACAM_API HRESULT Zedracam_put_VignetEnable(HZedracam h, int32_t enable);
ZEDRACAM_API HRESULT Zedracam_get_VignetEnable(HZedracam h, int32_t* enable);
ZEDRACAM_API HRESULT Zedracam_put_VignetAmountInt(HZedracam h, int32_t amount);
ZEDRACAM_API HRESULT Zedracam_get_VignetAmountInt(HZedracam h, int32_t* amount);
ZEDRACAM_API HRESULT Zedracam_put_VignetMidPointInt(HZedracam h, int32_t midPoint);
ZEDRACAM_API HRESULT Zedracam_get_VignetMidPointInt(HZedracam h, int32_t* midPoint);
ZEDRACAM_API HRESULT Zedracam_put_Demosaic(HZedracam h, demosaicCallback fn, void* ctx);
ZEDRACAM_API HRESULT Zedracam_put_Process(HZedracam h, processCallback fn, void* ctx);
ZEDRACAM_API HRESULT Zedracam_put_ProcessMode(HZedracam h, int32_t mode);
ZEDRACAM_API HRESULT Zedracam_get_ProcessMode(HZedracam h, int32_t* mode);

/* ---- flat-field, dark-field and fixed-pattern corrections ------------------ */

ZEDRACAM_API HRESULT Zedracam_FfcOnce(HZedracam h);
ZEDRACAM_API HRESULT Zedracam_FfcOnePush(HZedracam h);
ZEDRACAM_API HRESULT Zedracam_DfcOnce(HZedracam h);
ZEDRACAM_API HRESULT Zedracam_DfcOnePush(HZedracam h);
ZEDRACAM_API HRESULT Zedracam_FpncOnce(HZedracam h);
/* Correction files are named by wide paths, while export_Cfg takes an 8-bit file name. */
ZEDRACAM_API HRESULT Zedracam_FfcExport(HZedracam h, const zwchar* path);
ZEDRACAM_API HRESULT Zedracam_FfcImport(HZedracam h, const zwchar* path);
ZEDRACAM_API HRESULT Zedracam_DfcExport(HZedracam h, const zwchar* path);
ZEDRACAM_API HRESULT Zedracam_DfcImport(HZedracam h, const zwchar* path);
ZEDRACAM_API HRESULT Zedracam_FpncExport(HZedracam h, const zwchar* path);
ZEDRACAM_API HRESULT Zedracam_FpncImport(HZedracam h, const zwchar* path);
ZEDRACAM_API HRESULT DllResetDefect(HZedracam h);

/* ---- sensor and device control -------------------------------------------- */

ZEDRACAM_API HRESULT Zedracam_put_Speed(HZedracam h, uint16_t speed);
ZEDRACAM_API HRESULT Zedracam_get_Speed(HZedracam h, uint16_t* speed);
ZEDRACAM_API int32_t Zedracam_get_MaxSpeed(HZedracam h);
ZEDRACAM_API int32_t Zedracam_get_FanMaxSpeed(HZedracam h);
ZEDRACAM_API HRESULT Zedracam_put_HZ(HZedracam h, int32_t lightFrequency);
ZEDRACAM_API HRESULT Zedracam_get_HZ(HZedracam h, int32_t* lightFrequency);
ZEDRACAM_API HRESULT Zedracam_put_Mode(HZedracam h, int32_t skip);
ZEDRACAM_API HRESULT Zedracam_get_Mode(HZedracam h, int32_t* skip);
ZEDRACAM_API HRESULT Zedracam_put_VFlip(HZedracam h, int32_t flip);
ZEDRACAM_API HRESULT Zedracam_get_VFlip(HZedracam h, int32_t* flip);
ZEDRACAM_API HRESULT Zedracam_put_HFlip(HZedracam h, int32_t flip);
ZEDRACAM_API HRESULT Zedracam_get_HFlip(HZedracam h, int32_t* flip);
ZEDRACAM_API HRESULT Zedracam_put_RealTime(HZedracam h, int32_t mode);
ZEDRACAM_API HRESULT Zedracam_get_RealTime(HZedracam h, int32_t* mode);
/* A signed 16-bit value, so targets below zero can be expressed. */
ZEDRACAM_API HRESULT Zedracam_put_Temperature(HZedracam h, int16_t target);
ZEDRACAM_API HRESULT Zedracam_get_Temperature(HZedracam h, int16_t* temperature);
/* The rate follows from the first two values: 30 frames in 2000 ms is 30 * 1000 / 2000 = 15 frames
   per second. Check timeMs for zero before dividing. */
ZEDRACAM_API HRESULT Zedracam_get_FrameRate(HZedracam h, uint32_t* frames, uint32_t* timeMs, uint32_t* totalFrames);
ZEDRACAM_API HRESULT Zedracam_put_Option(HZedracam h, uint32_t option, int32_t value);
ZEDRACAM_API HRESULT Zedracam_get_Option(HZedracam h, uint32_t option, int32_t* value);
ZEDRACAM_API HRESULT DllIspEnable(HZedracam h, int32_t enable);
ZEDRACAM_API HRESULT Zedracam_IoControl(HZedracam h, uint32_t ioLine, uint32_t type, int32_t inValue, int32_t* outValue);
ZEDRACAM_API HRESULT Zedracam_put_SelfTrigger(HZedracam h, const SelfTrigger* settings);
ZEDRACAM_API HRESULT Zedracam_get_SelfTrigger(HZedracam h, SelfTrigger* settings);
ZEDRACAM_API HRESULT DllSetHwEvent(HZedracam h, uint32_t event, int32_t enable);

/* ---- device memory, pipes, named properties and configuration -------------- */

ZEDRACAM_API HRESULT Zedracam_write_EEPROM(HZedracam h, uint32_t address, const uint8_t* buffer, uint32_t length);
ZEDRACAM_API HRESULT Zedracam_read_EEPROM(HZedracam h, uint32_t address, uint8_t* buffer, uint32_t length);
ZEDRACAM_API HRESULT DllWrEEPROM(HZedracam h, uint32_t address, const void* buffer, uint32_t length);
ZEDRACAM_API HRESULT DllRdEEPROM(HZedracam h, uint32_t address, void* buffer, uint32_t length);
/* A single function for several actions, so buffer is not const even where an action only reads
   from it. */
ZEDRACAM_API HRESULT Zedracam_rwc_Flash(HZedracam h, uint32_t action, uint32_t address, uint32_t length, void* buffer);
ZEDRACAM_API HRESULT DllRwcFlash(HZedracam h, uint32_t action, uint32_t address, uint32_t length, void* buffer);
ZEDRACAM_API HRESULT DllWriteFlashBlock(HZedracam h, int32_t noVerify, uint32_t area, const void* data, int32_t length, int32_t address, int32_t blockSize);
ZEDRACAM_API HRESULT Zedracam_write_Pipe(HZedracam h, uint32_t pipe, const void* buffer, uint32_t length);
ZEDRACAM_API HRESULT Zedracam_read_Pipe(HZedracam h, uint32_t pipe, void* buffer, uint32_t length);
ZEDRACAM_API HRESULT Zedracam_feed_Pipe(HZedracam h, uint32_t pipe);
ZEDRACAM_API HRESULT Zedracam_write_UART(HZedracam h, const uint8_t* buffer, uint32_t length);
ZEDRACAM_API HRESULT Zedracam_read_UART(HZedracam h, uint8_t* buffer, uint32_t length);
/* Request stands before requestType and index before value, the opposite of the usual USB setup
   order that libusb follows. Adjacent arguments have equal types, so a swap goes unnoticed. */
ZEDRACAM_API HRESULT DllVenReq(HZedracam h, int32_t scramble, uint8_t request, uint8_t requestType, uint16_t index,
                               uint16_t value, void* data, uint32_t length, uint32_t* transferred);
/* The output is typed int32_t* while length is passed separately; the caller's storage must have
   room for length as well as proper alignment. */
ZEDRACAM_API HRESULT DllReadPtr(HZedracam h, const char* name, uint32_t length, int32_t* out);
ZEDRACAM_API HRESULT DllWritePtr(HZedracam h, const char* name, uint32_t length, const void* value);
ZEDRACAM_API HRESULT Zedracam_set_Name(HZedracam h, const char* name);
/* name: ZEDRACAM_MAX_NAME bytes */
ZEDRACAM_API HRESULT Zedracam_query_Name(HZedracam h, char* name);
ZEDRACAM_API HRESULT Zedracam_export_Cfg(HZedracam h, const char* fileName);
/* Returns the record pointer directly, so a failure cannot be told by an HRESULT. */
ZEDRACAM_API const ModelInfoV2* Zedracam_query_Model(HZedracam h);

/* ---- identity (texts bounded by ZEDRACAM_MAX_SERIAL and ZEDRACAM_MAX_VERSION) */

ZEDRACAM_API HRESULT Zedracam_get_SerialNumber(HZedracam h, char* serialNumber);
/* No size is passed, here or in the next three text queries, so each buffer needs
   ZEDRACAM_MAX_VERSION bytes, 15 characters and the terminator. */
ZEDRACAM_API HRESULT Zedracam_get_FwVersion(HZedracam h, char* version);
ZEDRACAM_API HRESULT Zedracam_get_HwVersion(HZedracam h, char* version);
ZEDRACAM_API HRESULT Zedracam_get_ProductionDate(HZedracam h, char* date);
ZEDRACAM_API HRESULT Zedracam_get_FpgaVersion(HZedracam h, char* version);
ZEDRACAM_API HRESULT Zedracam_get_Revision(HZedracam h, uint16_t* revision);

/* ---- accessories, guiding and focus ---------------------------------------- */

ZEDRACAM_API HRESULT Zedracam_put_LEDState(HZedracam h, uint16_t led, uint16_t state, uint16_t period);
ZEDRACAM_API HRESULT Zedracam_ST4PlusGuide(HZedracam h, uint32_t direction, uint32_t durationMs);
ZEDRACAM_API HRESULT HandleST4PlusGuide(HZedracam h, uint32_t direction, uint32_t durationMs);
ZEDRACAM_API HRESULT Zedracam_ST4PlusGuideState(HZedracam h);
ZEDRACAM_API HRESULT HandleST4PlusGuideState(HZedracam h);
/* This and the next two functions take no camera handle, so whatever connection they use is not
   tied to one handle. */
ZEDRACAM_API int32_t DllST4Connect(int32_t connect);
ZEDRACAM_API void DllST4PlusGuide(uint32_t direction, uint32_t durationMs);
ZEDRACAM_API int32_t DllST4PlusGuideState(void);
/* The type behind out is open; the caller and the chosen action have to agree on it, as the
   compiler cannot check it. */
ZEDRACAM_API HRESULT Zedracam_LFC(HZedracam h, int32_t action, int32_t value, void* out);
ZEDRACAM_API HRESULT Zedracam_get_LensInfo(HZedracam h, LensInfo* info);
ZEDRACAM_API HRESULT Zedracam_get_AFState(HZedracam h, AFState* state);
ZEDRACAM_API HRESULT Zedracam_put_AFMode(HZedracam h, uint32_t mode, int32_t fixedDistance, uint32_t nearLimit, uint32_t farLimit);
ZEDRACAM_API HRESULT Zedracam_put_AFRoi(HZedracam h, uint32_t xOffset, uint32_t yOffset, uint32_t width, uint32_t height);
/* Offsets first, then the size, all as uint32_t; a RECT does not fit here. */
ZEDRACAM_API HRESULT Zedracam_get_AFRoi(HZedracam h, uint32_t* xOffset, uint32_t* yOffset, uint32_t* width, uint32_t* height);
ZEDRACAM_API HRESULT Zedracam_put_AFAperture(HZedracam h, int32_t aperture);
ZEDRACAM_API HRESULT Zedracam_put_AFFMPos(HZedracam h, int32_t position);
ZEDRACAM_API HRESULT Zedracam_get_FocusMotor(HZedracam h, FocusMotor* motor);

/* ---- stand-alone image functions ------------------------------------------- */

ZEDRACAM_API HRESULT Zedracam_Gain2TempTint(const int32_t gain[3], int32_t* temperature, int32_t* tint);
/* The reverse of Gain2TempTint, with inputs by value and the three gains as output. It returns an
   int32_t and not an HRESULT. */
ZEDRACAM_API int32_t Zedracam_TempTint2Gain(int32_t temperature, int32_t tint, int32_t gain[3]);
ZEDRACAM_API double Zedracam_calc_ClarityFactor(const void* image, int32_t bits, uint32_t width, uint32_t height);
/* Limits the calculation to a window given as offset and size; width and height remain those of
   the whole image. */
ZEDRACAM_API double Zedracam_calc_ClarityFactorV2(const void* image, int32_t bits, uint32_t width, uint32_t height,
                                                  uint32_t xOffset, uint32_t yOffset, uint32_t windowWidth, uint32_t windowHeight);
ZEDRACAM_API int32_t Zedracam_deBayer(uint32_t fourCC, int32_t width, int32_t height, const void* input, void* output, uint8_t bits);
/* Adds a separate output depth, so the output buffer must be sized by outputBits and not by the
   input's bits. */
ZEDRACAM_API int32_t Zedracam_deBayerV2(uint32_t fourCC, int32_t width, int32_t height, const void* input, void* output,
                                       uint8_t bits, uint8_t outputBits);
/* The image pointer is not const, unlike in the other image functions here, so pass a copy if the
   original must be kept. The region is four separate edges in the order of RECT. */
ZEDRACAM_API int32_t DllAwbOnce(uint8_t* image, int32_t width, int32_t height, int32_t left, int32_t top,
                               int32_t right, int32_t bottom, int32_t bits);

#endif /* ZEDRACAM_H */
