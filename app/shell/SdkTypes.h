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

// Camera library: the exports as the public header declares them.
using EnumCamera = decltype(&DllEnumCamera);
using putPrivateFlag = decltype(&DllputPrivateFlag);
using Open = decltype(&Zedracam_Open);
using Close = decltype(&Zedracam_Close);
using StartPullModeWithCallback = decltype(&Zedracam_StartPullModeWithCallback);
using PullImage = decltype(&Zedracam_PullImage);
using PullImageV2 = decltype(&Zedracam_PullImageV2);
using PullStillImage = decltype(&Zedracam_PullStillImage);
using PullStillImageV2 = decltype(&Zedracam_PullStillImageV2);
using Stop = decltype(&Zedracam_Stop);
using Snap = decltype(&Zedracam_Snap);
using put_Size = decltype(&Zedracam_put_Size);
using get_Size = decltype(&Zedracam_get_Size);
using get_FinalSize = decltype(&Zedracam_get_FinalSize);
using put_eSize = decltype(&Zedracam_put_eSize);
using get_eSize = decltype(&Zedracam_get_eSize);
using get_ResolutionRatio = decltype(&Zedracam_get_ResolutionRatio);
using get_AutoExpoEnable = decltype(&Zedracam_get_AutoExpoEnable);
using put_AutoExpoEnable = decltype(&Zedracam_put_AutoExpoEnable);
using get_AutoExpoTarget = decltype(&Zedracam_get_AutoExpoTarget);
using put_AutoExpoTarget = decltype(&Zedracam_put_AutoExpoTarget);
using get_ExpoTime = decltype(&Zedracam_get_ExpoTime);
using put_ExpoTime = decltype(&Zedracam_put_ExpoTime);
using get_ExpTimeRange = decltype(&Zedracam_get_ExpTimeRange);
using get_ExpoAGain = decltype(&Zedracam_get_ExpoAGain);
using put_ExpoAGain = decltype(&Zedracam_put_ExpoAGain);
using get_ExpoAGainRange = decltype(&Zedracam_get_ExpoAGainRange);
using AwbOnce = decltype(&Zedracam_AwbOnce);
using AbbOnce = decltype(&Zedracam_AbbOnce);
using put_TempTint = decltype(&Zedracam_put_TempTint);
using get_TempTint = decltype(&Zedracam_get_TempTint);
using put_BlackBalance = decltype(&Zedracam_put_BlackBalance);
using get_BlackBalance = decltype(&Zedracam_get_BlackBalance);
using put_Hue = decltype(&Zedracam_put_Hue);
using get_Hue = decltype(&Zedracam_get_Hue);
using put_Saturation = decltype(&Zedracam_put_Saturation);
using get_Saturation = decltype(&Zedracam_get_Saturation);
using put_Brightness = decltype(&Zedracam_put_Brightness);
using get_Brightness = decltype(&Zedracam_get_Brightness);
using get_Contrast = decltype(&Zedracam_get_Contrast);
using put_Contrast = decltype(&Zedracam_put_Contrast);
using get_Gamma = decltype(&Zedracam_get_Gamma);
using put_Gamma = decltype(&Zedracam_put_Gamma);
using get_Chrome = decltype(&Zedracam_get_Chrome);
using put_Chrome = decltype(&Zedracam_put_Chrome);
using get_VFlip = decltype(&Zedracam_get_VFlip);
using put_VFlip = decltype(&Zedracam_put_VFlip);
using get_HFlip = decltype(&Zedracam_get_HFlip);
using put_HFlip = decltype(&Zedracam_put_HFlip);
using put_Speed = decltype(&Zedracam_put_Speed);
using get_Speed = decltype(&Zedracam_get_Speed);
using get_FanMaxSpeed = decltype(&Zedracam_get_FanMaxSpeed);
using get_MaxSpeed = decltype(&Zedracam_get_MaxSpeed);
using get_MaxBitDepth = decltype(&Zedracam_get_MaxBitDepth);
using get_PixelFormatSupport = decltype(&Zedracam_get_PixelFormatSupport);
using get_PixelFormatName = decltype(&Zedracam_get_PixelFormatName);
using put_HZ = decltype(&Zedracam_put_HZ);
using get_HZ = decltype(&Zedracam_get_HZ);
using put_Mode = decltype(&Zedracam_put_Mode);
using get_Mode = decltype(&Zedracam_get_Mode);
using put_AWBAuxRect = decltype(&Zedracam_put_AWBAuxRect);
using get_AWBAuxRect = decltype(&Zedracam_get_AWBAuxRect);
using put_ABBAuxRect = decltype(&Zedracam_put_ABBAuxRect);
using get_ABBAuxRect = decltype(&Zedracam_get_ABBAuxRect);
using put_AEAuxRect = decltype(&Zedracam_put_AEAuxRect);
using get_AEAuxRect = decltype(&Zedracam_get_AEAuxRect);
using put_Temperature = decltype(&Zedracam_put_Temperature);
using get_Temperature = decltype(&Zedracam_get_Temperature);
using put_LevelRange = decltype(&Zedracam_put_LevelRange);
using get_LevelRange = decltype(&Zedracam_get_LevelRange);
using LevelRangeAuto = decltype(&Zedracam_LevelRangeAuto);
using GetHistogram = decltype(&Zedracam_GetHistogram);
using put_Option = decltype(&Zedracam_put_Option);
using get_Option = decltype(&Zedracam_get_Option);
using put_Roi = decltype(&Zedracam_put_Roi);
using get_Roi = decltype(&Zedracam_get_Roi);
using Trigger = decltype(&Zedracam_Trigger);
using IoControl = decltype(&Zedracam_IoControl);
using GigeEnable = decltype(&Zedracam_GigeEnable);
using FfcOnce = decltype(&Zedracam_FfcOnce);
using FpncOnce = decltype(&Zedracam_FpncOnce);
using get_FrameRate = decltype(&Zedracam_get_FrameRate);
using get_FocusMotor = decltype(&Zedracam_get_FocusMotor);

} // namespace sdkt
