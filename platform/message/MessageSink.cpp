/*
 * Keeps a process-wide list of live MessageWindow objects and queues messages into them. The
 * constructor and destructor enter and remove the object; postMessage finds the handle in that
 * list and appends to its queue, which peek empties oldest first.
 */
#include "platform/message/MessageSink.h"
#include <algorithm>
#include <vector>

namespace zedra::plat {

namespace {
std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}
std::vector<MessageWindow*>& windows()
{
    static std::vector<MessageWindow*> w;
    return w;
}
} // namespace

MessageWindow::MessageWindow()
{
    std::lock_guard lock(registryMutex());
    windows().push_back(this);
}

MessageWindow::~MessageWindow()
{
    std::lock_guard lock(registryMutex());
    auto& w = windows();
    w.erase(std::remove(w.begin(), w.end(), this), w.end());
}

bool MessageWindow::peek(WindowMessage& out)
{
    std::lock_guard lock(m_);
    if (queue_.empty()) return false;
    out = queue_.front();
    queue_.pop_front();
    return true;
}

bool postMessage(void* window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    // The registry lock keeps the window alive while the message goes in.
    std::lock_guard lock(registryMutex());
    auto& w = windows();
    // The pointer is compared with live windows before it is dereferenced, so a stale handle just
    // gives false.
    auto it = std::find(w.begin(), w.end(), static_cast<MessageWindow*>(window));
    if (it == w.end()) return false;
    // Locks nest registry first, then window; peek takes the window lock alone.
    std::lock_guard q((*it)->m_);
    (*it)->queue_.push_back({message, wParam, lParam});
    return true;
}

} // namespace zedra::plat
