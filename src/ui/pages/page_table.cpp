/*
 * Builds the page table by expanding page_table.def, one entry per page with its own creating
 * function, and finds the entry for a command.
 */
#include "pages/page_table.h"

#include <type_traits>

#include "pages/about_page.h"
#include "pages/fan_setting_page.h"
#include "pages/monitor_setting_page.h"
#include "pages/overclock_page.h"
#include "pages/preferences_page.h"
#include "pages/smart_fan_page.h"
#include "pages/temp_warning_page.h"
#include "pages/volt_warning_page.h"

namespace kestrone {

namespace {

// Pages that serve several templates are told which one they are.
template <class Page>
CSidePage* Make(int templateId, CKestroneDoc* doc, IPageHost* host, QWidget* parent) {
    // The branch not taken is dropped at compile time, so a page needs just one of the two
    // constructors; COverclockPage, which sets its own template number, takes the second.
    if constexpr (std::is_constructible_v<Page, int, CKestroneDoc*, IPageHost*, QWidget*>)
        return new Page(templateId, doc, host, parent);
    else
        return new Page(doc, host, parent);
}

}  // namespace

const std::array<PageEntry, kPageCount> kPages = {{
#define KESTRONE_PAGE(name, id, first, last, also, help, load, cls) \
    {#name + 1,      id,   skin_cmd::first, skin_cmd::last,         \
     skin_cmd::also, help, PageLoad::load,  &Make<cls>},
#include "pages/page_table.def"
#undef KESTRONE_PAGE
}};

const PageEntry* PageForCommand(int command) {
    // The first match in table order wins; command 0 matches no entry.
    for (const PageEntry& entry : kPages)
        if (entry.OpensOn(command)) return &entry;
    return nullptr;
}

}  // namespace kestrone
