#pragma once

#include <array>
#include <cstddef>

class QWidget;

namespace kestrone {

class CKestroneDoc;
class CSidePage;
class IPageHost;

// Command identifiers that the skin's controls send to the view. A readout's command is its
// group's base plus its number from 1.
namespace skin_cmd {
inline constexpr int kNone = 0;
inline constexpr int kWebLink = 5001, kExit = 5002, kMinimize = 5003, kHelp = 5004, kLogo = 5005;
inline constexpr int kNormalSetting = 5006, kMonitorSetting = 5008;
inline constexpr int kFanBase = 5099, kTempBase = 5102, kVoltBase = 5105, kOtherBase = 5114;
inline constexpr int kFanSetting = 5118, kStatus = 5119;
// The readouts that open a page: fans 1-3, temperatures 1-3, the memory voltage (volt 1),
// the core voltages (volts 2-9), the clocks (others 1-3).
inline constexpr int kFanItem = kFanBase + 1, kFanItemLast = kFanBase + 3;
inline constexpr int kTempItem = kTempBase + 1, kTempItemLast = kTempBase + 3;
inline constexpr int kVddqItem = kVoltBase + 1;
inline constexpr int kNvVddItem = kVoltBase + 2, kNvVddItemLast = kVoltBase + 9;
inline constexpr int kClockItem = kOtherBase + 1, kClockItemLast = kOtherBase + 3;
}  // namespace skin_cmd

// What opening a page loads into it before it shows.
enum class PageLoad { kNothing, kOptions, kItem, kAdapter };

struct PageEntry {
    const char* name;
    int templateId;
    int firstCommand, lastCommand;  // the commands that open it; 0 for none
    int alsoCommand;                // one more command that opens it, or 0
    const char* help;               // the help document beside it; empty for none
    PageLoad load;
    CSidePage* (*make)(int templateId, CKestroneDoc* doc, IPageHost* host, QWidget* parent);

    bool OpensOn(int command) const {
        return (firstCommand && command >= firstCommand && command <= lastCommand) ||
               (alsoCommand && command == alsoCommand);
    }
};

// The template of each page, by name.
namespace page {
#define KESTRONE_PAGE(name, id, first, last, also, help, load, cls) inline constexpr int name = id;
#include "pages/page_table.def"
#undef KESTRONE_PAGE
}  // namespace page

inline constexpr size_t kPageCount = 0
#define KESTRONE_PAGE(name, id, first, last, also, help, load, cls) +1
#include "pages/page_table.def"
#undef KESTRONE_PAGE
    ;

// Every page, in the order of page_table.def.
extern const std::array<PageEntry, kPageCount> kPages;

// The page a command opens, or nullptr.
const PageEntry* PageForCommand(int command);

}  // namespace kestrone
