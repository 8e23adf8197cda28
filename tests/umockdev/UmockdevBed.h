// A umockdev testbed for one test: faked sysfs, udev and device nodes for
// this process. umockdev answers the nodes' requests on a thread of its own,
// where the bridges' handlers run; they and the test share the bed's lock
// (run). Needs the umockdev preload library linked in.
#pragma once
#include <functional>
#include <mutex>
#include <string>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace zedra::test {

class UmockdevBed {
public:
    UmockdevBed();
    ~UmockdevBed();
    UmockdevBed(const UmockdevBed&) = delete;
    UmockdevBed& operator=(const UmockdevBed&) = delete;

    UMockdevTestbed* testbed() { return testbed_; }
    // Runs f under the lock the bridges' handlers take.
    void run(const std::function<void()>& f);
    std::mutex& lock() { return mutex_; }
    // Adds devices in umockdev's record format; fails the test on a parse error.
    void add(const std::string& records);
    void remove(const std::string& syspath);

private:
    UMockdevTestbed* testbed_ = nullptr;
    std::mutex mutex_;
};

} // namespace zedra::test
