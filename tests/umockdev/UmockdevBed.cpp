/*
 * Owns one umockdev testbed and reports setup errors as test failures. A missing preload library
 * or a rejected record marks the test failed without stopping it, so callers carry on. The mutex
 * is not recursive: a function passed to run must not call run again.
 */
#include "tests/umockdev/UmockdevBed.h"
#include <gtest/gtest.h>
#include <umockdev.h>

namespace zedra::test {

UmockdevBed::UmockdevBed()
{
    testbed_ = umockdev_testbed_new();
    if (!umockdev_in_mock_environment())
        ADD_FAILURE() << "the umockdev preload library is not loaded: the faked devices cannot be reached";
}

UmockdevBed::~UmockdevBed() { g_object_unref(testbed_); }

void UmockdevBed::run(const std::function<void()>& f)
{
    std::lock_guard lock(mutex_);
    f();
}

void UmockdevBed::add(const std::string& records)
{
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, records.c_str(), &error)) {
        ADD_FAILURE() << "umockdev cannot add the devices: " << (error ? error->message : "?");
        g_clear_error(&error);
    }
}

void UmockdevBed::remove(const std::string& syspath) { umockdev_testbed_remove_device(testbed_, syspath.c_str()); }

} // namespace zedra::test
