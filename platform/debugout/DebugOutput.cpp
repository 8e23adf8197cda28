#include "platform/debugout/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace zedra::plat {
namespace {

std::mutex g_sinkMutex;
std::shared_ptr<std::function<void(std::string_view)>> g_sink;

} // namespace

void debugOutput(std::string_view text) {
    std::shared_ptr<std::function<void(std::string_view)>> sink;
    {
        std::lock_guard lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink) {
        (*sink)(text);
        return;
    }
    // Debug output is only seen when someone listens (a debugger on the
    // original platform); here the listener is stderr, asked for by
    // ZEDRA_DEBUG_OUTPUT, so host programs are not flooded by default.
    static const bool listening = std::getenv("ZEDRA_DEBUG_OUTPUT") != nullptr;
    if (!listening) return;
    // One fwrite keeps the line whole against other threads.
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void setDebugOutputSink(std::function<void(std::string_view)> sink) {
    std::lock_guard lock(g_sinkMutex);
    g_sink = sink ? std::make_shared<std::function<void(std::string_view)>>(std::move(sink)) : nullptr;
}

} // namespace zedra::plat
