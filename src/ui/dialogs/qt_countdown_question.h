#pragma once

#include <QPointer>
#include <QWidget>

#include "ports/countdown_question.h"

namespace kestrone {

// The countdown question of the window program: a CCountdownDialog over the given parent
// (or centred on the screen without one).
class QtCountdownQuestion final : public ICountdownQuestion {
public:
    explicit QtCountdownQuestion(QWidget* parent = nullptr) : m_parent(parent) {}

    void SetParent(QWidget* parent) { m_parent = parent; }
    QWidget* Parent() const { return m_parent; }

    int Run(const CountdownRequest& request) override;

private:
    QPointer<QWidget> m_parent;
};

}  // namespace kestrone
