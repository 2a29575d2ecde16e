/*
 * Binds a set of sd-bus functions by name at run time, all or nothing, and remembers the outcome.
 */
#include "host/sd_bus_library.h"

namespace kestrone {

bool SdBusLibrary::Load() {
    // The first call decides: a failure is remembered too, so later calls return false without
    // another attempt.
    if (tried_) return bound_;
    tried_ = true;
    OptionalLibrary& l = library;
    // The chain stops at the first name that does not bind and leaves the later ones untried, so
    // the function pointers may be used only after Load has returned true.
    bound_ = l.Bind(open_user, "sd_bus_open_user") && l.Bind(open_system, "sd_bus_open_system") &&
             l.Bind(is_open, "sd_bus_is_open") && l.Bind(process, "sd_bus_process") &&
             l.Bind(flush, "sd_bus_flush") &&
             l.Bind(flush_close_unref, "sd_bus_flush_close_unref") &&
             l.Bind(unref, "sd_bus_unref") &&
             l.Bind(message_new_method_call, "sd_bus_message_new_method_call") &&
             l.Bind(message_set_auto_start, "sd_bus_message_set_auto_start") &&
             l.Bind(message_append, "sd_bus_message_append") &&
             l.Bind(message_open_container, "sd_bus_message_open_container") &&
             l.Bind(message_close_container, "sd_bus_message_close_container") &&
             l.Bind(message_read, "sd_bus_message_read") &&
             l.Bind(message_is_method_error, "sd_bus_message_is_method_error") &&
             l.Bind(message_unref, "sd_bus_message_unref") && l.Bind(call, "sd_bus_call") &&
             l.Bind(call_async, "sd_bus_call_async") && l.Bind(call_method, "sd_bus_call_method") &&
             l.Bind(error_free, "sd_bus_error_free");
    return bound_;
}

}  // namespace kestrone
