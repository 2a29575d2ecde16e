#pragma once

#include "pages/side_page.h"

namespace kestrone {

// A fan's low speed limit and warning switches. Built with the other pages but bound to no fan
// and shown by no command: its OK and Cancel only close it, and "Set Default" and the slider
// change nothing but themselves.
class CFanSettingPage : public CSidePage {
    Q_OBJECT
public:
    CFanSettingPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent);

    void OnInitDialog() override;

private:
    void OnOK();
    void OnCancel();
};

}  // namespace kestrone
