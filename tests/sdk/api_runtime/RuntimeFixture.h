// Common ground for start-up tests: a fresh process configuration, an empty
// registry of our own, and the trace lines caught instead of going to stderr.
#pragma once
#include "platform/debugout/DebugOutput.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"
#include "sdk/runtime/TraceLog.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

class RuntimeFixture : public ::testing::Test {
protected:
    TempDir dir;
    std::vector<std::string> lines; // caught lines without stamp and newline
    std::mutex linesMutex;          // library threads trace too

    void SetUp() override {
        setenv("ZEDRA_REGISTRY_DIR", (dir.str() + "/registry").c_str(), 1);
        zedra::resetProcessConfig();
        zedra::traceResetForTests();
        zedra::g_traceFlags = 0;
        zedra::plat::setDebugOutputSink([this](std::string_view s) {
            std::string line(s.substr(s.find(']', s.find(']') + 1) + 1));
            if (!line.empty() && line.back() == '\n') line.pop_back();
            std::lock_guard lock(linesMutex);
            lines.push_back(line);
        });
    }
    void TearDown() override {
        zedra::plat::setDebugOutputSink({});
        zedra::traceResetForTests();
        zedra::g_traceFlags = 0;
        zedra::resetProcessConfig();
        unsetenv("ZEDRA_REGISTRY_DIR");
    }

    std::string writeFile(const std::string& name, const std::string& text) {
        const std::string path = dir.str() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    bool caught(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};
