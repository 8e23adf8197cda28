// Kernels and demosaic/bit-depth helpers that the frame paths call.
#pragma once
#include "sdk/kernels/ColorStage.h"
#include "sdk/kernels/PixelKernels.h"
#include "sdk/pipeline/BayerPattern.h"
#include "sdk/pipeline/DemosaicDispatch.h"
#include "sdk/pipeline/PlEngine.h"

namespace zedra {

// What the demosaic and monochrome output steps need of the engine.
template <typename T>
DemosaicSetup demosaicSetup(PlEngineT<T>* e) {
    DemosaicSetup s;
    s.rawFrameHook = e->rawFrameHook;
    s.rawFrameCtx = e->rawFrameHookCtx;
    s.demosaicCallback = e->demosaicFn;
    s.demosaicCtx = e->demosaicCtx;
    s.pixelFormat = e->pixelFormat;
    s.bitDepth = e->bitDepth;
    s.bytesPerPixel = e->bytesPerPixel;
    s.upsideDown = e->upsideDown;
    s.colorBgr = e->colorBgr;
    s.useIpp = e->useIpp;
    s.useSimd = e->useSimd;
    s.scratch = &e->demosaicScratch;
    s.ahdWork = &e->ahdWork;
    return s;
}

} // namespace zedra
