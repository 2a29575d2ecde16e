/*
 * Hands 135 to CSidePage as its first constructor argument and adds no behaviour of its own.
 */
#pragma once

#include "pages/side_page.h"

namespace kestrone {

class CMonitorSettingPage : public CSidePage {
    Q_OBJECT
public:
    CMonitorSettingPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent) : CSidePage(135, doc, host, parent) {}
};

}  // namespace kestrone
