/*
 * A side page bound to template 140, with all its behaviour inherited from CSidePage.
 */
#pragma once

#include "pages/side_page.h"

namespace kestrone {

class CSmartFanPage : public CSidePage {
    Q_OBJECT
public:
    CSmartFanPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent) : CSidePage(140, doc, host, parent) {}
};

}  // namespace kestrone
