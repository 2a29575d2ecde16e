/*
 * A side page that adds only its dialog template, 136, to CSidePage.
 */
#pragma once

#include "pages/side_page.h"

namespace kestrone {

class CFanSettingPage : public CSidePage {
    Q_OBJECT
public:
    CFanSettingPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent) : CSidePage(136, doc, host, parent) {}
};

}  // namespace kestrone
