/*
 * A side page bound to template 138; everything it does comes from CSidePage.
 */
#pragma once

#include "pages/side_page.h"

namespace kestrone {

class CTempWarningPage : public CSidePage {
    Q_OBJECT
public:
    CTempWarningPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent) : CSidePage(138, doc, host, parent) {}
};

}  // namespace kestrone
