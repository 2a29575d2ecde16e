#pragma once

#include <QString>

#include "pages/side_page.h"

namespace kestrone {

class CIconButton;
class CTransparentStatic;
struct VgaInfo;

// The product title and a summary of the installed card, read anew whenever the page is
// shown or hidden.
class CAboutPage : public CSidePage {
    Q_OBJECT
public:
    CAboutPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent)
        : CSidePage(141, doc, host, parent) {}

    void OnInitDialog() override;
    void setVisible(bool visible) override;
    // Cancel is hidden, so only Escape reaches it; it closes the page all the same.
    void reject() override { EndAndClose(); }

private:
    void ShowCardSummary();

    CTransparentStatic* m_stTitle = nullptr;
    CTransparentStatic* m_stBanner = nullptr;
    CTransparentStatic* m_stInfo = nullptr;
    CIconButton* m_btnOK = nullptr;
    CIconButton* m_btnCancel = nullptr;
};

// Two fixed paragraphs about the maker.
class CNewsPage : public CSidePage {
    Q_OBJECT
public:
    CNewsPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent)
        : CSidePage(142, doc, host, parent) {}

    void OnInitDialog() override;
    void reject() override { EndAndClose(); }
};

// Each known field of the card as "<label><value>" followed by an empty line; unknown
// (empty) fields are left out.
QString CardSummary(const VgaInfo& info);

}  // namespace kestrone
