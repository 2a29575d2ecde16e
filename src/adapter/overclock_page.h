/*
 * Passes 139 to CSidePage and otherwise leaves the base page unchanged.
 */
#pragma once

#include "pages/side_page.h"

namespace kestrone {

class COverclockPage : public CSidePage {
    Q_OBJECT
public:
    COverclockPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent) : CSidePage(139, doc, host, parent) {}
};

}  // namespace kestrone
