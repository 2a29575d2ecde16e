/*
 * Two side pages that differ from CSidePage only in their dialog templates, 141 and 142.
 */
#pragma once

#include "pages/side_page.h"

namespace kestrone {

class CAboutPage : public CSidePage {
    Q_OBJECT
public:
    CAboutPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent) : CSidePage(141, doc, host, parent) {}
};

class CNewsPage : public CSidePage {
    Q_OBJECT
public:
    CNewsPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent) : CSidePage(142, doc, host, parent) {}
};

}  // namespace kestrone
