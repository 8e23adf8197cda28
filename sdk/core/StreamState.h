// What a started camera keeps for its threads: run states, the front-buffer
// pool and back-buffer queues, callbacks, the callback thread's event queue
// and the counters the stop trace reports.
#pragma once
#include "platform/sync/Event.h"
#include "sdk/core/FrameBuffers.h"
#include "sdk/core/ICam.h"
#include "sdk/core/StillResult.h"
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zedra {

enum RunState : int32_t { kRunStop = 0, kRunInterrupting = 1, kRunInterrupted = 2, kRunRun = 3 };

struct StreamState {
    StreamState() { front.bindEvents(&bufferFreed, &frameGrabbed); }
    StreamState(const StreamState&) = delete;
    StreamState& operator=(const StreamState&) = delete;

    // Threads and their run states.
    std::thread grab, pipeline, callback;
    // Each thread records its own id on entry, so a call can tell whether it
    // runs on one of them without touching the thread objects.
    std::atomic<std::thread::id> grabId{}, pipelineId{}, callbackId{};
    std::atomic<int32_t> grabState{kRunStop}, pipeState{kRunStop};
    std::atomic<int32_t> grabStatus{1};
    std::atomic<bool> running{false}, eventRunning{false}, paused{false};
    std::atomic<int32_t> pulls{0};

    // Front buffers and their events.
    FrontBufferPool front;
    plat::Event bufferFreed{false, true}, frameGrabbed{false, false};
    plat::Event stopEvent{true, false}, grabInterrupt{true, false};
    bool overflowLatch = false;
    uint32_t frontSize = 0;

    // Back buffers, ready frames and stills.
    std::mutex backM;
    std::condition_variable backCv;
    std::vector<AlignedBlock> backBlocks;
    std::vector<std::unique_ptr<BackRecord>> records;
    std::vector<BackRecord*> freeBack;
    std::deque<BackRecord*> readyBack, readyStill;
    plat::Event frameQueued{false, false}; // wakes waiting pulls
    uint32_t outW = 0, outH = 0, outMode = 0;
    size_t backBytes = 0;
    AlignedBlock pushBlock;

    // Callbacks.
    dataCallbackV1 pushV1 = nullptr;
    dataCallbackV2 pushV2 = nullptr;
    dataCallbackV4 pushV4 = nullptr;
    void* pushCtx = nullptr;
    // A network device raises events from its own threads at any time while
    // open: start writes these four under evtM and EvtCallback reads them
    // under it (never calling with it held).
    std::mutex evtM;
    eventCallback evt = nullptr;
    eventCallbackExt evtExt = nullptr;
    void* evtCtx = nullptr;
    void* window = nullptr;
    uint32_t message = 0;
    exposureCallback expoFn = nullptr;
    void* expoCtx = nullptr;
    chromeCallback chromeFn = nullptr;
    void* chromeCtx = nullptr;
    // The frame hook may be changed while frames flow: the pair moves together.
    std::mutex hookM;
    frameHookCallback hookFn = nullptr;
    void* hookCtx = nullptr;
    std::pair<frameHookCallback, void*> frameHook()
    {
        std::lock_guard lock(hookM);
        return {hookFn, hookCtx};
    }

    // Event queue of the callback thread.
    std::mutex queueM;
    std::deque<uint32_t> queue;
    plat::Event queueEvent{false, false};
    bool callbackThread = false; // guarded by evtM

    // Software trigger: frames the grab may take, and the synchronous
    // trigger's wait (the pipeline signals it instead of raising event 4).
    std::atomic<int32_t> swTrigger{0};
    plat::Event triggerEvent{false, false}, triggerSync{false, false};
    std::atomic<bool> syncWaiting{false};

    // Stills taken from the video stream.
    std::atomic<int32_t> snapsWanted{0};
    // Stills at another resolution: requests, and their own buffers (kind 'S').
    std::mutex stillM;
    std::deque<StillRequest> stillQueue;
    std::atomic<bool> stillPending{false};
    std::vector<std::unique_ptr<BackRecord>> stillRecords;
    std::vector<AlignedBlock> stillBlocks;
    std::vector<BackRecord*> stillFree; // under backM

    // Frame-rate window: counts and the limit.
    std::mutex rateM;
    uint64_t firstFrameMs = 0;
    uint32_t grabbed = 0, delivered = 0;
    struct Sample {
        uint64_t t;
        uint32_t grabbed, delivered;
    };
    std::deque<Sample> samples;
    // The newest sample at least a second old, else the oldest; under rateM,
    // with samples not empty.
    const Sample& rateReference(uint64_t now) const
    {
        for (auto it = samples.rbegin(); it != samples.rend(); ++it)
            if (now - it->t >= 1000) return *it;
        return samples.front();
    }
    uint32_t rateLimit = 0;

    // Delivery: pipeline runs and the milliseconds they took since the last
    // timing line (pipeline thread only).
    uint32_t plRuns = 0;
    uint64_t plMsSum = 0;

    // Counters.
    std::atomic<uint32_t> evtImage{0}, evtStill{0}, pullImage{0}, pullStill{0}, pipeRuns{0};
    std::atomic<uint32_t> frontOverflow{0}, backOverflow{0}, grabOk{0}, grabRetry{0}, grabErr{0};
    uint32_t lastSeq = 0xFFFFFFFFu, seqGap = 0;

    // ---- Run-state hand-over, the event thread and the no-frame timer ----
    std::thread event;
    std::atomic<std::thread::id> eventId{};
    // Kernel ids of the grab and pipeline threads, for the priority option (0 none).
    std::atomic<int32_t> grabTid{0}, pipelineTid{0};
    std::atomic<bool> pipelineLive{false}; // from its creation until it leaves
    // The grab thread acknowledged an interrupt or left (auto-reset); grabResume
    // ends an interrupt or a pause.
    plat::Event grabAck{false, false}, grabResume{false, false};
    // Ends a hold of the pipeline thread (auto-reset).
    plat::Event pipeResume{false, false};
    // Platform-clock ms of the last frame and the last grab attempt (0: none).
    std::atomic<uint64_t> lastFrameMs{0}, lastAttemptMs{0};
    // Sequence numbers the host gives frames whose device gives none.
    uint32_t hostSeq = 0;
    // One-shot results: temperature/tint, RGB white balance, black balance.
    tempTintCallback tempTintFn = nullptr;
    void* tempTintCtx = nullptr;
    whiteBalanceCallback wbFn = nullptr;
    void* wbCtx = nullptr;
    blackBalanceCallback bbFn = nullptr;
    void* bbCtx = nullptr;
    // Focus position the event thread saw last.
    int32_t lastFocus = 0;
    // Maps the pages of the first front and back buffer while the camera
    // starts (prefaultBlock); last, so it ends before the buffers go.
    std::jthread prefault;
};

} // namespace zedra
