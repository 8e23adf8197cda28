#pragma once
// Function types of the library entries the application binds.

#include <zedracam.h>
#include "zedranam/zedranam.h"

#include <cstdint>

namespace sdkt {

// Second camera library.
using NamEnum = decltype(&Zedranam_Enum);
using NamInit = decltype(&Zedranam_Init);
using NamFini = decltype(&Zedranam_Fini);
using NamClose = decltype(&Zedranam_Close);
using NamCloseVideo = decltype(&Zedranam_CloseVideo);
using NamOpenVideo = decltype(&Zedranam_OpenVideo);
using NamWriteVideo = decltype(&Zedranam_WriteVideo);
using NamOpen = decltype(&Zedranam_Open);
using NamStartPull = decltype(&Zedranam_StartPullModeWithCallback);
using NamStop = decltype(&Zedranam_Stop);
using NamGetPara = decltype(&Zedranam_get_Para);
using NamPutPara = decltype(&Zedranam_put_Para);
using NamGetDevice = decltype(&Zedranam_get_Device);
using NamGetSize = decltype(&Zedranam_get_Size);
using NamGetResolution = decltype(&Zedranam_get_Resolution);
using NamPullImage = decltype(&Zedranam_PullImage);
using NamPriFlag = decltype(&Zedranam_PriFlag);
using NamRecord = decltype(&Zedranam_Record);
using MjpgOpen = decltype(&MJPGDecoderOpen);
using MjpgDecode = decltype(&MJPGDecoderDecode);
using MjpgClose = decltype(&MJPGDecoderClose);

// Camera library.
struct Rect { int32_t left, top, right, bottom; };
using Handle = void*;
using EventCallback = void (*)(unsigned event, void* ctx);
using HotplugCallback = void (*)(void* ctx);
using TempTintCallback = void (*)(int temperature, int tint, void* ctx);
using BlackBalanceCallback = void (*)(const unsigned short offset[3], void* ctx);
using HistogramCallback = void (*)(const float* y, const float* r, const float* g, const float* b, void* ctx);

using Open = Handle (*)(const zwchar* id);
using Close = void (*)(Handle);
using EnumCamera = unsigned (*)(void* list);
using StartPullModeWithCallback = HRESULT (*)(Handle, EventCallback, void*);
using PullImage = HRESULT (*)(Handle, void* buffer, int bits, int* width, int* height);
using PullImageV2 = HRESULT (*)(Handle, void* buffer, int bits, void* info);
using PullStillImage = PullImage;
using PullStillImageV2 = PullImageV2;
using Stop = HRESULT (*)(Handle);
using Snap = HRESULT (*)(Handle, unsigned resolutionIndex);
using put_Size = HRESULT (*)(Handle, int width, int height);
using get_Size = HRESULT (*)(Handle, int* width, int* height);
using get_FinalSize = get_Size;
using put_eSize = HRESULT (*)(Handle, unsigned index);
using get_eSize = HRESULT (*)(Handle, unsigned* index);
using get_ResolutionRatio = HRESULT (*)(Handle, unsigned index, int* num, int* den);
using get_AutoExpoEnable = HRESULT (*)(Handle, int*);
using put_AutoExpoEnable = HRESULT (*)(Handle, int);
using get_AutoExpoTarget = HRESULT (*)(Handle, unsigned short*);
using put_AutoExpoTarget = HRESULT (*)(Handle, unsigned short);
using get_ExpoTime = HRESULT (*)(Handle, unsigned*);
using put_ExpoTime = HRESULT (*)(Handle, unsigned);
using get_ExpTimeRange = HRESULT (*)(Handle, unsigned*, unsigned*, unsigned*);
using get_ExpoAGain = HRESULT (*)(Handle, unsigned short*);
using put_ExpoAGain = HRESULT (*)(Handle, unsigned short);
using get_ExpoAGainRange = HRESULT (*)(Handle, unsigned short*, unsigned short*, unsigned short*);
using AwbOnce = HRESULT (*)(Handle, TempTintCallback, void*);
using AbbOnce = HRESULT (*)(Handle, BlackBalanceCallback, void*);
using put_TempTint = HRESULT (*)(Handle, int, int);
using get_TempTint = HRESULT (*)(Handle, int*, int*);
using put_BlackBalance = HRESULT (*)(Handle, unsigned short offset[3]);
using get_BlackBalance = HRESULT (*)(Handle, unsigned short offset[3]);
using put_Int = HRESULT (*)(Handle, int);
using get_Int = HRESULT (*)(Handle, int*);
using put_Hue = put_Int;
using get_Hue = get_Int;
using put_Saturation = put_Int;
using get_Saturation = get_Int;
using put_Brightness = put_Int;
using get_Brightness = get_Int;
using put_Contrast = put_Int;
using get_Contrast = get_Int;
using put_Gamma = put_Int;
using get_Gamma = get_Int;
using put_Chrome = put_Int;
using get_Chrome = get_Int;
using put_VFlip = put_Int;
using get_VFlip = get_Int;
using put_HFlip = put_Int;
using get_HFlip = get_Int;
using put_Speed = HRESULT (*)(Handle, unsigned short);
using get_Speed = HRESULT (*)(Handle, unsigned short*);
using get_FanMaxSpeed = HRESULT (*)(Handle);
using get_MaxSpeed = HRESULT (*)(Handle);
using get_MaxBitDepth = HRESULT (*)(Handle);
using get_PixelFormatSupport = HRESULT (*)(Handle, char index, int* pixelFormat);
using get_PixelFormatName = const char* (*)(int pixelFormat);
using put_HZ = put_Int;
using get_HZ = get_Int;
using put_Mode = put_Int;
using get_Mode = get_Int;
using put_AuxRect = HRESULT (*)(Handle, const Rect*);
using get_AuxRect = HRESULT (*)(Handle, Rect*);
using put_AWBAuxRect = put_AuxRect;
using get_AWBAuxRect = get_AuxRect;
using put_ABBAuxRect = put_AuxRect;
using get_ABBAuxRect = get_AuxRect;
using put_AEAuxRect = put_AuxRect;
using get_AEAuxRect = get_AuxRect;
using put_Temperature = HRESULT (*)(Handle, short);
using get_Temperature = HRESULT (*)(Handle, short*);
using put_LevelRange = HRESULT (*)(Handle, unsigned short low[4], unsigned short high[4]);
using get_LevelRange = put_LevelRange;
using LevelRangeAuto = HRESULT (*)(Handle);
using GetHistogram = HRESULT (*)(Handle, HistogramCallback, void*);
using put_Option = HRESULT (*)(Handle, unsigned option, int value);
using get_Option = HRESULT (*)(Handle, unsigned option, int* value);
using put_Roi = HRESULT (*)(Handle, unsigned, unsigned, unsigned, unsigned);
using get_Roi = HRESULT (*)(Handle, unsigned*, unsigned*, unsigned*, unsigned*);
using Trigger = HRESULT (*)(Handle, unsigned short count);
using IoControl = HRESULT (*)(Handle, unsigned ioLine, unsigned type, int inValue, int* outValue);
using GigeEnable = HRESULT (*)(HotplugCallback, void*);
using FfcOnce = HRESULT (*)(Handle);
using FpncOnce = HRESULT (*)(Handle);
using get_FrameRate = HRESULT (*)(Handle, unsigned* frames, unsigned* timeMs, unsigned* totalFrames);
using get_FocusMotor = HRESULT (*)(Handle, void* motor);
using putPrivateFlag = void (*)(int set, int clear);

} // namespace sdkt
