#pragma once

#include <string>

namespace kestrone {

// A desktop notification: a short notice beside whatever else the program does to tell the
// user, never instead of it.
struct Notice {
    enum class Urgency { kLow = 0, kNormal = 1, kCritical = 2 };
    std::string summary;
    std::string body;
    Urgency urgency = Urgency::kNormal;
};

class INotifier {
public:
    virtual ~INotifier() = default;
    // Hands the notice over without waiting for the desktop; nothing happens where the
    // desktop has no notification service.
    virtual void Notify(const Notice& notice) = 0;
};

}  // namespace kestrone
