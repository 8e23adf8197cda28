// Public model records as the library header declares them.
#pragma once
#include <zedracam.h>

#ifndef ZEDRACAM_MAX_RES
// Until the full public header is in place, the same layouts.
#define ZEDRACAM_MAX_RES 16
typedef struct ResolutionSize { uint32_t width, height; } ResolutionSize;
typedef struct ModelInfoV2 {
    const zwchar* name;
    uint64_t flag;
    uint32_t maxspeed;
    uint32_t preview;
    uint32_t still;
    uint32_t maxfanspeed;
    uint32_t ioctrol;
    float xpixsz, ypixsz;
    ResolutionSize res[ZEDRACAM_MAX_RES];
} ModelInfoV2;
typedef struct ModelInfoV1 {
    const zwchar* name;
    uint32_t flag;
    uint32_t maxspeed, preview, still;
    ResolutionSize res[ZEDRACAM_MAX_RES];
} ModelInfoV1;
typedef struct DeviceRecordV2 {
    zwchar displayname[64];
    zwchar id[64];
    const ModelInfoV2* model;
} DeviceRecordV2;
typedef struct DeviceRecordV1 {
    zwchar displayname[64];
    zwchar id[64];
    const ModelInfoV1* model;
} DeviceRecordV1;
#endif
