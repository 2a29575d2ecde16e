/*
 * Turns a dialog template number into a new page object of the class that serves it, passing on
 * the document, host and parent.
 */
#include "pages/monitor_setting_page.h"
#include "pages/overclock_page.h"
#include "pages/about_page.h"
#include "pages/fan_setting_page.h"
#include "pages/preferences_page.h"
#include "pages/side_page.h"
#include "pages/smart_fan_page.h"
#include "pages/temp_warning_page.h"
#include "pages/volt_warning_page.h"

namespace kestrone {

CSidePage* CreateSidePage(int templateId, CKestroneDoc* doc, IPageHost* host, QWidget* parent) {
    switch (templateId) {
        case 131:
            return new CPreferencesPage(doc, host, parent);
        case 135:
            return new CMonitorSettingPage(doc, host, parent);
        case 136:
            return new CFanSettingPage(doc, host, parent);
        // Three templates share this class, so the number goes along to tell the page which one it
        // is.
        case 137:
        case 143:
        case 144:
            return new CVoltWarningPage(templateId, doc, host, parent);
        case 138:
            return new CTempWarningPage(doc, host, parent);
        case 139:
            return new COverclockPage(doc, host, parent);
        case 140:
            return new CSmartFanPage(doc, host, parent);
        case 141:
            return new CAboutPage(doc, host, parent);
        case 142:
            return new CNewsPage(doc, host, parent);
        // Any other number still gives a page, not null: a plain CSidePage, whose buttons 1 and 2
        // just close it.
        default:
            return new CSidePage(templateId, doc, host, parent);
    }
}

}  // namespace kestrone
