/* zedranam: the second camera library's flat C interface.
 *
 * Every camera entry is exported as the prefix that "DllPrefix" returns
 * ("Zedranam"), an underscore and its name; the three MJPEG decoder entries
 * have plain names. Integers are 32-bit; frames are 24-bit blue-green-red,
 * rows bottom-up, each row padded to a multiple of 4 bytes. */
#ifndef ZEDRANAM_H
#define ZEDRANAM_H

#include <stdint.h>

#ifdef __cplusplus
#define ZEDRANAM_EXTERN extern "C"
#else
#define ZEDRANAM_EXTERN extern
#endif
#define ZEDRANAM_API ZEDRANAM_EXTERN __attribute__((visibility("default")))

#define ZN_MAX_DEVICES 64
#define ZN_MAX_PARAMS 35
#define ZN_MAX_RESOLUTIONS 64
#define ZN_FOURCC_MJPG 0x47504A4Du

/* Capability word of a device record. */
#define ZN_FLAG_RGB_GAIN      0x00000040u /* red, green and blue gains */
#define ZN_FLAG_AWB_LOWLIGHT  0x00000020u /* automatic white balance with low-light exposure */
#define ZN_FLAG_WB_RECT       0x00000800u /* white-balance rectangle */
#define ZN_FLAG_HZ_AUTOEXPO   0x00004000u /* a new light frequency re-enables auto exposure */

/* Events of the callback given to _Init. */
#define ZN_EVENT_DEVICES   1u   /* device list changed */
#define ZN_EVENT_PARAMETER 3u   /* parameter `param` changed */
#define ZN_EVENT_IMAGE     4u   /* a frame is ready to pull */
#define ZN_EVENT_ERROR     128u /* the device failed */

/* Parameter numbers of _get_Para / _put_Para. */
enum {
    ZN_PARA_EXPOTIME = 1, ZN_PARA_GAIN = 2, ZN_PARA_AETARGET = 3, ZN_PARA_TEMP = 4,
    ZN_PARA_TINT = 5, ZN_PARA_CONTRAST = 6, ZN_PARA_HUE = 7, ZN_PARA_SATURATION = 8,
    ZN_PARA_BRIGHTNESS = 9, ZN_PARA_GAMMA = 10, ZN_PARA_AUTOEXPO = 11, ZN_PARA_AWB = 12,
    ZN_PARA_BINSKIP = 13, ZN_PARA_HZ = 14, ZN_PARA_LOWLIGHT = 17, ZN_PARA_SHARPNESS = 18,
    ZN_PARA_RGAIN = 19, ZN_PARA_GGAIN = 20, ZN_PARA_BGAIN = 21, ZN_PARA_DENOISE = 22,
    ZN_PARA_WBRECT_LEFT = 32, ZN_PARA_WBRECT_TOP = 33, ZN_PARA_WBRECT_WIDTH = 34,
    ZN_PARA_WBRECT_HEIGHT = 35, ZN_PARA_VFLIP = 36, ZN_PARA_HFLIP = 37,
    ZN_PARA_RESOLUTION = 39, ZN_PARA_MONO = 128, ZN_PARA_VFLIP2 = 129, ZN_PARA_HFLIP2 = 130
};

/* One parameter descriptor of a device record. */
typedef struct ZnParamDesc {
    int32_t notSupported;
    int32_t minimum;
    int32_t maximum;
    int32_t defValue;
} ZnParamDesc;

/* Device record, 1672 bytes. */
typedef struct ZnDevice {
    char id[128];                        /* 0: identity, zero-terminated */
    char name[128];                      /* 128: display name, zero-terminated */
    char reserved0[388];
    uint32_t flags;                      /* 644: capability word */
    int32_t resolutionCount;             /* 648 */
    char reserved1[12];
    ZnParamDesc desc[ZN_MAX_PARAMS];     /* 664 + 16 k */
    int32_t vflipAlt;                    /* 1224: vertical flip is parameter 129 */
    char reserved2[12];
    int32_t hflipAlt;                    /* 1240: horizontal flip is parameter 130 */
    char reserved3[428];
} ZnDevice;

typedef void (*ZnEventCallback)(uint32_t event, uint32_t param, void* ctx);

ZEDRANAM_API const char* DllPrefix(void);

ZEDRANAM_API int32_t Zedranam_Enum(ZnDevice* list, int32_t capacity);
ZEDRANAM_API void Zedranam_Init(ZnEventCallback fn, void* ctx);
ZEDRANAM_API void Zedranam_Fini(void);
ZEDRANAM_API void Zedranam_Close(void* handle);
ZEDRANAM_API void Zedranam_CloseVideo(void* video);
/* bitRate is in bits per second (0: the writer's choice); quality 1 to 100. */
ZEDRANAM_API void* Zedranam_OpenVideo(int32_t width, int32_t height, int32_t frameRate, int32_t bitRate,
                                      int32_t quality, const char* utf8Path, int32_t flags);
ZEDRANAM_API int32_t Zedranam_WriteVideo(void* video, const void* frame, uint32_t elapsedMs);
ZEDRANAM_API void* Zedranam_Open(const ZnDevice* device);
ZEDRANAM_API int32_t Zedranam_StartPullModeWithCallback(void* handle, void* ctx);
ZEDRANAM_API int32_t Zedranam_Stop(void* handle);
ZEDRANAM_API int32_t Zedranam_get_Para(void* handle, uint32_t id, int32_t* value);
ZEDRANAM_API int32_t Zedranam_put_Para(void* handle, uint32_t id, int32_t value);
ZEDRANAM_API int32_t Zedranam_get_Device(void* handle, ZnDevice* device);
ZEDRANAM_API int32_t Zedranam_get_Size(void* handle, int32_t* width, int32_t* height);
ZEDRANAM_API int32_t Zedranam_get_Resolution(const ZnDevice* device, int32_t table[128]);
ZEDRANAM_API int32_t Zedranam_PullImage(void* handle, void* buffer, int32_t bits, int32_t* width, int32_t* height);
ZEDRANAM_API uint32_t Zedranam_PriFlag(uint32_t set, uint32_t clear);
ZEDRANAM_API int32_t Zedranam_Record(void* handle, const char* utf8Path);

ZEDRANAM_API void* MJPGDecoderOpen(uint32_t fourcc, int32_t width, int32_t height);
ZEDRANAM_API int32_t MJPGDecoderDecode(void* decoder, const void* data, int32_t length, void* output);
ZEDRANAM_API void MJPGDecoderClose(void* decoder);

#ifdef __cplusplus
static_assert(sizeof(ZnDevice) == 1672, "device record size");
static_assert(__builtin_offsetof(ZnDevice, flags) == 644, "capability word");
static_assert(__builtin_offsetof(ZnDevice, desc) == 664, "descriptors");
static_assert(__builtin_offsetof(ZnDevice, vflipAlt) == 1224, "vertical flip switch");
static_assert(__builtin_offsetof(ZnDevice, hflipAlt) == 1240, "horizontal flip switch");
#endif

#endif /* ZEDRANAM_H */
