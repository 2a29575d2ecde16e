#pragma once

#include <systemd/sd-bus.h>

#include <string>

#include "common/dl_library_loader.h"

namespace kestrone {

// The sd-bus calls of libsystemd that the desktop notices and the power switch make, bound at
// their first use: most runs never send a notice or power off, and the library brings its
// compression and cryptography libraries along.
struct SdBusLibrary {
    decltype(&sd_bus_open_user) open_user = nullptr;
    decltype(&sd_bus_open_system) open_system = nullptr;
    decltype(&sd_bus_is_open) is_open = nullptr;
    decltype(&sd_bus_process) process = nullptr;
    decltype(&sd_bus_flush) flush = nullptr;
    decltype(&sd_bus_flush_close_unref) flush_close_unref = nullptr;
    decltype(&sd_bus_unref) unref = nullptr;
    decltype(&sd_bus_message_new_method_call) message_new_method_call = nullptr;
    decltype(&sd_bus_message_set_auto_start) message_set_auto_start = nullptr;
    decltype(&sd_bus_message_append) message_append = nullptr;
    decltype(&sd_bus_message_open_container) message_open_container = nullptr;
    decltype(&sd_bus_message_close_container) message_close_container = nullptr;
    decltype(&sd_bus_message_read) message_read = nullptr;
    decltype(&sd_bus_message_is_method_error) message_is_method_error = nullptr;
    decltype(&sd_bus_message_unref) message_unref = nullptr;
    decltype(&sd_bus_call) call = nullptr;
    decltype(&sd_bus_call_async) call_async = nullptr;
    decltype(&sd_bus_call_method) call_method = nullptr;
    decltype(&sd_bus_error_free) error_free = nullptr;

    // `feature`: what is off without the library.
    explicit SdBusLibrary(const char* feature) : library("libsystemd.so.0", feature) {}
    // Binds every call on the first use; false afterwards when the library or a call is
    // missing (`library.Missing()` says which).
    bool Load();

    OptionalLibrary library;

private:
    bool tried_ = false, bound_ = false;
};

}  // namespace kestrone
