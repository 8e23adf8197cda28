#pragma once
// The library's process-wide state: the simulated cameras, the open handles
// and the event thread that paces frames and calls the host's callback.

#include "zedranam/SimCamera.h"
#include "zedranam/VideoWriter.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zedra::nam {

// One open camera (the handle the host holds).
struct Session {
    SimCamera* camera = nullptr;
    int width = 0;
    int height = 0;
    bool streaming = false;
    void* ctx = nullptr;
    std::chrono::steady_clock::time_point due;
    uint32_t frameNo = 0;
    std::vector<uint8_t> frame;
    bool fresh = false;
    std::unique_ptr<VideoWriter> recorder;
    std::chrono::steady_clock::time_point recordStart;
};

class Runtime {
public:
    static Runtime& instance();

    void init(ZnEventCallback fn, void* ctx);
    void fini();

    int32_t enumerate(ZnDevice* list, int32_t capacity);
    Session* open(const ZnDevice* device);
    void close(Session* s);
    int32_t start(Session* s, void* ctx);
    int32_t stop(Session* s);
    int32_t pull(Session* s, void* buffer, int32_t bits, int32_t* width, int32_t* height);
    int32_t getPara(Session* s, uint32_t id, int32_t* value);
    int32_t putPara(Session* s, uint32_t id, int32_t value);
    int32_t getDevice(Session* s, ZnDevice* out);
    int32_t getSize(Session* s, int32_t* width, int32_t* height);
    int32_t resolutions(const ZnDevice* device, int32_t* table);
    int32_t record(Session* s, const char* path);
    uint32_t priFlag(uint32_t set, uint32_t clear);

    // Frames between two events of a streaming camera.
    static constexpr std::chrono::milliseconds kFramePeriod{40};

private:
    Runtime() = default;
    ~Runtime();
    void run();
    bool live(Session* s) const;
    SimCamera* cameraFor(const ZnDevice* device);
    void closeLocked(std::unique_lock<std::mutex>& lk, Session* s);

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::thread m_thread;
    bool m_stopping = false;
    ZnEventCallback m_callback = nullptr;
    void* m_initCtx = nullptr;
    bool m_announceDevices = false; // the device list, once after _Init

    uint32_t m_priFlags = 0;
    std::vector<std::unique_ptr<SimCamera>> m_cameras;
    std::vector<Session*> m_sessions;
    Session* m_delivering = nullptr;
};

} // namespace zedra::nam
