#pragma once

#include <string>

namespace kestrone {

// A drop-down list of texts (a combo box): what the display-mode lists need of one.
class IChoiceList {
public:
    virtual ~IChoiceList() = default;
    virtual void Clear() = 0;
    virtual int AddString(const std::string& text) = 0;  // index of the new entry
    virtual int GetCount() const = 0;
    virtual int GetCurSel() const = 0;  // -1 for no selection
    // Selects `index`; -1 or an index past the end clears the selection.
    virtual void SetCurSel(int index) = 0;
};

}  // namespace kestrone
