/*
 * A side page whose template the caller picks, so one class can serve several templates.
 */
#pragma once

#include "pages/side_page.h"

namespace kestrone {

class CVoltWarningPage : public CSidePage {
    Q_OBJECT
public:
    CVoltWarningPage(int templateId, CKestroneDoc* doc, IPageHost* host, QWidget* parent)
        : CSidePage(templateId, doc, host, parent) {}
};

}  // namespace kestrone
