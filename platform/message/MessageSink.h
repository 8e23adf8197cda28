// Window messages: the library posts (window, message, wParam, lParam) to a
// window handle; a MessageWindow is such a handle with a queue that its owner
// reads on its own thread. Posting to an unknown window is refused.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>

namespace zedra::plat {

struct WindowMessage {
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};

// false when the window is not (or no longer) there.
bool postMessage(void* window, uint32_t message, uint64_t wParam, int64_t lParam);

class MessageWindow {
public:
    MessageWindow();
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    void* handle() { return this; }
    // Takes the oldest message; false when there is none.
    bool peek(WindowMessage& out);

private:
    friend bool postMessage(void*, uint32_t, uint64_t, int64_t);
    std::mutex m_;
    std::deque<WindowMessage> queue_;
};

} // namespace zedra::plat
