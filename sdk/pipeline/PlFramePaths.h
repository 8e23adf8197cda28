// The frame paths: one frame from raw samples (or camera-formed pixels) to
// the finished image, stage by stage, with the band workers sharing the
// per-pixel colour stages of Bayer frames.
#pragma once
#include "sdk/pipeline/PlEngine.h"

#include <zedracam.h>

namespace zedra {

void PL_PipeLineRawByte(PlEngine8* e, uint8_t* samples, uint8_t* dst, uint16_t* dst16,
                        const PlRect* roi, uint8_t binning, bool still, const FrameInfo* info);
void PL_PipeLineRawUshort(PlEngine16* e, uint16_t* samples, uint8_t* dst8, uint16_t* dst16,
                          const PlRect* roi, uint8_t binning, bool still, const FrameInfo* info);
void PL_PipeLineRgbByte(PlEngine8* e, uint8_t* pixels, const PlRect* roi, uint8_t binning,
                        const void* cameraFrame, const FrameInfo* info, bool still,
                        const FrameInfo* info2);
void PL_PipeLineMonoByte(PlEngine8* e, uint8_t* samples, uint8_t* dst, uint16_t* dst16,
                         const PlRect* roi, uint8_t binning, bool still, const FrameInfo* info);
void PL_PipeLineMonoUshort(PlEngine16* e, uint16_t* samples, uint8_t* dst8, uint16_t* dst16,
                           const PlRect* roi, uint8_t binning, bool still, const FrameInfo* info);

// One full frame of a triggered capture into the caller's buffer, laid out as
// bitsPerPixel asks. The 8-bit engine fills only its own layout (8 bits per
// channel); the 16-bit engine fills 16 bits per channel or converts to 8.
// Any other request is refused with E_INVALIDARG before anything is written.
HRESULT PL_PipeLineSyncByte(PlEngine8* e, uint8_t* samples, void* dst, uint8_t bitsPerPixel,
                            int width, int height);
HRESULT PL_PipeLineSyncUshort(PlEngine16* e, uint16_t* samples, void* dst, uint8_t bitsPerPixel,
                              int width, int height);

// Runs a pass of band work over the rows [0, h) of a frame w pixels wide:
// with n workers taking part, worker i takes rows i*b .. (i+1)*b - 1 with
// b = h / (n + 1), the calling thread the rest (all of them without
// workers); returns once every band is done. How many of the engine's
// workers take part depends on the frame's size (bandMinPixels, bandLimit).
template <typename T>
void PL_RunInBands(PlEngineT<T>* e, int w, int h, const BandPass& pass);

// The bands PL_RunInBands makes of a frame: how many workers take part, and
// the rows of band `band` (a worker's number, or bandWorkers for the calling
// thread), for a stage that must prepare something per band beforehand.
struct BandRows {
    int32_t first = 0, rows = 0;
};
template <typename T>
uint32_t PL_BandWorkersFor(const PlEngineT<T>* e, int w, int h);
template <typename T>
BandRows PL_BandRowsOf(const PlEngineT<T>* e, int w, int h, uint32_t band);

// Our own AHD demosaic of one frame (pattern and layout from the engine) with
// the band workers; without them the calling thread runs both passes alone, as
// the whole-frame kernel does. Same bytes either way.
template <typename T>
void PL_DemosaicAhdInBands(PlEngineT<T>* e, uint8_t pattern, const T* samples, T* image, int w, int h);

// Frame size after region of interest and binning, each side made even when binned.
void PlFrameSize(int32_t width, int32_t height, const PlRect* roi, int binning, int* w, int* h);

} // namespace zedra
