// Correction files: a 25-byte header (format GUID, width, height, bit depth;
// little-endian) followed by one plane (raw and mono data) or three planes
// red, green, blue (colour data) of width x height samples. An import is read
// whole into a staging buffer first, so a file that fails part-way leaves the
// correction in use as it was; an export replaces the old file only when whole.
#include "sdk/pipeline/PlCorrection.h"

#include "platform/file/ReplaceFile.h"
#include "platform/text/TextCodec.h"
#include "sdk/runtime/Trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zedra {

namespace {

constexpr size_t kHeaderBytes = 25;

struct FileFormat {
    const char* importName;
    uint8_t guid[16];
    const char* replacedText; // the import's line when data were replaced
};
// GUIDs in the byte layout of the Windows GUID structure.
constexpr FileFormat kDfcFile{"PL_DfcImport",
                              {0x6C, 0x6A, 0x0A, 0xF6, 0x15, 0x51, 0xA8, 0x4E, 0x9D, 0xB0, 0x30, 0x1F, 0x74, 0xBE,
                               0xBE, 0x7F},
                              "%s: sfalse"};
constexpr FileFormat kFfcFile{"PL_FfcImport",
                              {0x16, 0x97, 0x9B, 0x49, 0x41, 0xA2, 0xE8, 0x4E, 0xB1, 0x9F, 0x9F, 0xB4, 0xE9, 0x0F,
                               0xE5, 0x17},
                              "%s: false"};
constexpr FileFormat kFpncFile{"PL_FpncImport",
                               {0x70, 0x7B, 0x72, 0x2A, 0x24, 0xD2, 0x6A, 0x46, 0xA3, 0x29, 0x82, 0x1C, 0xA1, 0xF3,
                                0x1D, 0x91},
                               "%s: sfalse"};

struct FileClose {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

File openPath(const zwchar* path, const char* mode) {
    if (!path) return nullptr;
    std::u16string_view text(path);
    return File(std::fopen(plat::utf16ToUtf8(text).c_str(), mode));
}

void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t getU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Planes of the engine's pixel format: 1 (raw and mono formats), 3 (the
// camera's colour formats), 0 (no correction layout).
int planesOf(uint8_t pixelFormat) {
    switch (pixelFormat) {
    case 5: case 6: case 7: case 8: case 11:
        return 3;
    case 0: case 1: case 2: case 3: case 4: case 9: case 10:
        return 1;
    default:
        return pixelFormat >= 12 && pixelFormat <= 19 ? 1 : 0;
    }
}


template <typename T, typename D>
HRESULT exportFile(PlEngineT<T>* e, CorrectionState<D>& s, std::mutex& m, const FileFormat& format,
                   const zwchar* path, int width, int height) {
    if (!e) return ZC_E_UNEXPECTED;
    std::lock_guard lock(m);
    if (!s.present) return ZC_E_UNEXPECTED;
    const D* planes[3] = {};
    int count = 0;
    if (!s.plane.empty()) {
        planes[count++] = s.plane.data();
    } else if (!s.colour[0].empty() && !s.colour[1].empty() && !s.colour[2].empty()) {
        for (auto& p : s.colour) planes[count++] = p.data();
    } else {
        return ZC_E_UNEXPECTED;
    }
    // The planes hold frames up to the engine's size; a larger size would
    // read past them.
    if (width <= 0 || height <= 0 || size_t(width) * size_t(height) > size_t(e->width) * size_t(e->height))
        return ZC_E_INVALIDARG;
    if (!path) return ZC_E_INVALIDARG;
    // Written beside the old file and renamed over it when whole: a failed or
    // cut-off export leaves the user's previous file as it was.
    plat::FileReplacement f(plat::utf16ToUtf8(std::u16string_view(path)));
    if (f.error()) {
        ZTRACE_ERROR("%s: %s", "export", std::strerror(f.error()));
        return ZC_E_INVALIDARG;
    }
    uint8_t header[kHeaderBytes];
    std::memcpy(header, format.guid, 16);
    putU32(header + 16, uint32_t(width));
    putU32(header + 20, uint32_t(height));
    header[24] = e->bitDepth;
    const size_t n = size_t(width) * size_t(height);
    bool ok = f.write(header, kHeaderBytes);
    // Samples are written little-endian, as the processor holds them.
    for (int p = 0; p < count && ok; ++p) ok = f.write(planes[p], n * sizeof(D));
    if (ok && f.commit()) return ZC_S_OK;
    ZTRACE_ERROR("%s: %s", "export", std::strerror(f.error()));
    return ZC_E_FAIL;
}

template <typename T, typename D>
HRESULT importFile(PlEngineT<T>* e, CorrectionState<D>& s, std::mutex& m, const std::function<void()>& done,
                   const FileFormat& format, const zwchar* path, int width, int height) {
    if (!e) return ZC_E_UNEXPECTED;
    const char* fn = format.importName;
    HRESULT hr;
    {
        std::lock_guard lock(m);
        const int planes = planesOf(e->pixelFormat);
        if (!planes) return ZC_E_UNEXPECTED;
        File f = openPath(path, "rb");
        if (!f) {
            ZTRACE_ERROR("%s: failed to open file", fn);
            return ZC_E_INVALIDARG;
        }
        uint8_t header[kHeaderBytes];
        if (std::fread(header, 1, kHeaderBytes, f.get()) != kHeaderBytes) {
            ZTRACE_ERROR("%s: bad file format", fn);
            return ZC_E_INVALIDARG;
        }
        const uint32_t fileWidth = getU32(header + 16), fileHeight = getU32(header + 20);
        const uint8_t fileDepth = header[24];
        if (fileWidth != uint32_t(width) || fileHeight != uint32_t(height) || fileDepth != e->bitDepth ||
            std::memcmp(header, format.guid, 16) != 0) {
            ZTRACE_ERROR("%s: mismatch, width(%d, %d), height(%d, %d), bitdepth(%hhu, %hhu)", fn, int(fileWidth),
                         width, int(fileHeight), height, fileDepth, e->bitDepth);
            return ZC_E_INVALIDARG;
        }
        if (width <= 0 || height <= 0 || size_t(width) * size_t(height) > size_t(e->width) * size_t(e->height)) {
            ZTRACE_ERROR("%s: bad file format", fn);
            return ZC_E_INVALIDARG;
        }
        const size_t n = size_t(width) * size_t(height);
        std::vector<D> staging;
        try {
            staging.resize(planes * n);
        } catch (const std::bad_alloc&) {
            return ZC_E_OUTOFMEMORY;
        }
        if (std::fread(staging.data(), sizeof(D), staging.size(), f.get()) != staging.size()) {
            ZTRACE_ERROR("%s: read file failed", fn);
            return ZC_E_INVALIDARG;
        }
        // Nothing in the file tells one plane from three; a one-plane engine
        // refuses a file that ends exactly after three planes (colour data).
        if (planes == 1) {
            const long at = std::ftell(f.get());
            const bool sized = at >= 0 && std::fseek(f.get(), 0, SEEK_END) == 0;
            if (sized && size_t(std::ftell(f.get()) - at) == 2 * n * sizeof(D)) {
                ZTRACE_ERROR("%s: bad file format", fn);
                return ZC_E_INVALIDARG;
            }
        }
        CorrectionPlane<D>* target[3] = {&s.plane, nullptr, nullptr};
        if (planes == 3) target[0] = &s.colour[0], target[1] = &s.colour[1], target[2] = &s.colour[2];
        const size_t capacity = size_t(e->width) * size_t(e->height);
        for (int p = 0; p < planes; ++p)
            if (!target[p]->ensure(capacity)) return ZC_E_OUTOFMEMORY;
        for (int p = 0; p < planes; ++p) std::memcpy(target[p]->data(), staging.data() + p * n, n * sizeof(D));
        if (s.present) {
            ZTRACE_DEBUG(format.replacedText, fn);
            hr = ZC_S_FALSE;
        } else {
            s.present = true;
            ZTRACE_DEBUG("%s: ok", fn);
            hr = ZC_S_OK;
        }
    }
    if (hr == ZC_S_OK && done) done();
    return hr;
}

} // namespace

template <typename T>
HRESULT PL_FfcExport(PlEngineT<T>* e, const zwchar* path, int width, int height) {
    return e ? exportFile(e, e->ffc, e->ffcLock, kFfcFile, path, width, height) : ZC_E_UNEXPECTED;
}
template <typename T>
HRESULT PL_DfcExport(PlEngineT<T>* e, const zwchar* path, int width, int height) {
    return e ? exportFile(e, e->dfc, e->dfcLock, kDfcFile, path, width, height) : ZC_E_UNEXPECTED;
}
template <typename T>
HRESULT PL_FpncExport(PlEngineT<T>* e, const zwchar* path, int width, int height) {
    return e ? exportFile(e, e->fpnc, e->fpncLock, kFpncFile, path, width, height) : ZC_E_UNEXPECTED;
}
template <typename T>
HRESULT PL_FfcImport(PlEngineT<T>* e, const zwchar* path, int width, int height) {
    return e ? importFile(e, e->ffc, e->ffcLock, e->callbacks.ffcNotify, kFfcFile, path, width, height)
             : ZC_E_UNEXPECTED;
}
template <typename T>
HRESULT PL_DfcImport(PlEngineT<T>* e, const zwchar* path, int width, int height) {
    return e ? importFile(e, e->dfc, e->dfcLock, e->callbacks.dfcNotify, kDfcFile, path, width, height)
             : ZC_E_UNEXPECTED;
}
template <typename T>
HRESULT PL_FpncImport(PlEngineT<T>* e, const zwchar* path, int width, int height) {
    return e ? importFile(e, e->fpnc, e->fpncLock, e->callbacks.fpncNotify, kFpncFile, path, width, height)
             : ZC_E_UNEXPECTED;
}

#define ZEDRA_INSTANTIATE(T)                                                         \
    template HRESULT PL_FfcExport<T>(PlEngineT<T>*, const zwchar*, int, int);        \
    template HRESULT PL_DfcExport<T>(PlEngineT<T>*, const zwchar*, int, int);        \
    template HRESULT PL_FpncExport<T>(PlEngineT<T>*, const zwchar*, int, int);       \
    template HRESULT PL_FfcImport<T>(PlEngineT<T>*, const zwchar*, int, int);        \
    template HRESULT PL_DfcImport<T>(PlEngineT<T>*, const zwchar*, int, int);        \
    template HRESULT PL_FpncImport<T>(PlEngineT<T>*, const zwchar*, int, int);
ZEDRA_INSTANTIATE(uint8_t)
ZEDRA_INSTANTIATE(uint16_t)
#undef ZEDRA_INSTANTIATE

} // namespace zedra
