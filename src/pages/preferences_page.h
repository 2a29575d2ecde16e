/*
 * A side page that adds only its dialog template, 131, to CSidePage.
 */
#pragma once

#include "pages/side_page.h"

namespace kestrone {

class CPreferencesPage : public CSidePage {
    Q_OBJECT
public:
    CPreferencesPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent) : CSidePage(131, doc, host, parent) {}
};

}  // namespace kestrone
