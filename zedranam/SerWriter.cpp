#include "zedranam/SerWriter.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace zedra::nam {

namespace {

// Ticks between 0001-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochTicks = 621355968000000000LL;

void putLe32(uint8_t* p, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}

void putLe64(uint8_t* p, int64_t v)
{
    const auto u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(u >> (8 * i));
}

} // namespace

int64_t serNowUtcTicks()
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch()).count();
    return kUnixEpochTicks + us * 10;
}

int64_t serNowLocalTicks()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return serNowUtcTicks() + static_cast<int64_t>(local.tm_gmtoff) * 10000000LL;
}

std::unique_ptr<SerWriter> SerWriter::create(const std::string& path, int width, int height,
                                             int64_t startUtcTicks, int64_t startLocalTicks)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return nullptr;
    uint8_t h[kSerHeaderSize] = {};
    std::memcpy(h, "LUCAM-RECORDER", 14);
    putLe32(h + 14, 0);              // camera series id
    putLe32(h + 18, kSerColourBgr);  // colour layout
    putLe32(h + 22, 0);              // byte order of 16-bit samples (none here)
    putLe32(h + 26, width);
    putLe32(h + 30, height);
    putLe32(h + 34, 8);              // bits per sample
    putLe32(h + 38, 0);              // frame count, set when the file is closed
    std::memcpy(h + 82, "zedranam", 8);
    putLe64(h + 162, startLocalTicks);
    putLe64(h + 170, startUtcTicks);
    if (std::fwrite(h, 1, sizeof h, f) != sizeof h) {
        std::fclose(f);
        return nullptr;
    }
    return std::unique_ptr<SerWriter>(new SerWriter(f, width, height, startUtcTicks));
}

SerWriter::SerWriter(std::FILE* f, int width, int height, int64_t startUtc)
    : m_file(f), m_width(width), m_height(height), m_startUtc(startUtc), m_row(size_t(width) * 3)
{
}

SerWriter::~SerWriter() { close(); }

bool SerWriter::write(const uint8_t* frame, uint32_t elapsedMs)
{
    if (!m_file || m_failed || !frame)
        return false;
    const uint32_t stride = paddedRowBytes(static_cast<uint32_t>(m_width));
    // The file holds rows top-down; the frame arrives bottom-up.
    for (int y = 0; y < m_height; ++y) {
        const uint8_t* src = frame + size_t(m_height - 1 - y) * stride;
        if (std::fwrite(src, 1, m_row.size(), m_file) != m_row.size()) {
            m_failed = true;
            return false;
        }
    }
    ++m_frames;
    m_stamps.push_back(m_startUtc + int64_t(elapsedMs) * 10000);
    // The header counts every frame that reached the file, so a recording cut
    // off by a crash reads up to its last whole frame (the optional trailer of
    // time stamps comes only with close).
    if (!storeFrameCount()) {
        m_failed = true;
        return false;
    }
    return true;
}

bool SerWriter::storeFrameCount()
{
    uint8_t count[4];
    putLe32(count, m_frames);
    return std::fflush(m_file) == 0 &&
           ::pwrite(::fileno(m_file), count, sizeof count, kSerFrameCountOffset) == ssize_t(sizeof count);
}

bool SerWriter::close()
{
    if (!m_file)
        return false;
    bool ok = !m_failed;
    for (int64_t t : m_stamps) {
        uint8_t b[8];
        putLe64(b, t);
        ok = ok && std::fwrite(b, 1, 8, m_file) == 8;
    }
    ok = ok && storeFrameCount();
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    return ok;
}

} // namespace zedra::nam
