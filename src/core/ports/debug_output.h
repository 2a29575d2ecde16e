#pragma once

namespace kestrone {

// Text for whoever debugs the program (OutputDebugStringA); no user ever sees it.
class IDebugOutput {
public:
    virtual ~IDebugOutput() = default;
    virtual void OutputDebugString(const char* text) = 0;
};

}  // namespace kestrone
