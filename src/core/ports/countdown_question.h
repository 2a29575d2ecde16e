#pragma once

#include <string>

namespace kestrone {

struct CountdownRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const CountdownRect&) const = default;
};

// A modal question under a countdown: a message, a progress bar that fills one step per
// 100 ms tick, and Yes and No. When the count runs out it closes by itself.
struct CountdownRequest {
    enum TimeoutAction { kYes = 0, kNo = 1, kKeepOpen = 2 };

    std::string title;
    std::string message;
    int width = 350, height = 200;
    CountdownRect messageRect{20, 20, 380, 80};
    CountdownRect progressRect{25, 90, 325, 118};
    int ticks = 150;
    int timeoutAction = kNo;
    bool buttonsActive = true;
};

inline constexpr int kCountdownYes = 1;      // IDOK
inline constexpr int kCountdownNo = 2;       // IDCANCEL
inline constexpr int kCountdownFailed = -1;  // the dialog could not be opened

class ICountdownQuestion {
public:
    virtual ~ICountdownQuestion() = default;
    // kCountdownYes, kCountdownNo, or kCountdownFailed.
    virtual int Run(const CountdownRequest& request) = 0;
};

}  // namespace kestrone
