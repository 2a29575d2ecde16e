#pragma once

#include <QPointer>
#include <QWidget>

#include "ports/clock.h"
#include "ports/user_messages.h"

class QLabel;
class QProgressBar;

namespace kestrone {

// Message boxes of the window program: modal, with the caption and icon asked for.
// A stop signal may come while a box waits for its answer: from then on every modal box or
// dialog is closed as if cancelled and no new one waits, so the program reaches its exit
// steps at once.
void RequestStop();

class QtMessages final : public IUserMessages {
protected:
    int Show(const std::string& caption, const std::string& text, uint32_t type) override;
};

// A small window that tells the user what start-up is doing while the card's driver
// component keeps it waiting. It appears only once a wait begins.
class StartupProgress : public QWidget {
    Q_OBJECT
public:
    StartupProgress();
    void SetStage(const QString& text);
    // Shows the window for a wait of `ms` and lets it paint; the stage text stays.
    void BeginWait(uint32_t ms);
    void EndWait();
    int Waits() const { return m_waits; }

private:
    QLabel* m_stage;
    QLabel* m_detail;
    QProgressBar* m_bar;
    int m_waits = 0;
    uint32_t m_waitedMs = 0;
};

// The machine's clock with the progress window in front of every sleep: the sleep still
// lasts as long as asked (the driver needs the time), but the window repaints meanwhile.
class ProgressClock final : public IClock {
public:
    ProgressClock(IClock* inner, StartupProgress* progress)
        : m_inner(inner), m_progress(progress) {}
    int64_t QueryPerformanceCounter() override { return m_inner->QueryPerformanceCounter(); }
    int64_t QueryPerformanceFrequency() override { return m_inner->QueryPerformanceFrequency(); }
    LocalTime GetLocalTime() override { return m_inner->GetLocalTime(); }
    int64_t SinceBootMillis() override { return m_inner->SinceBootMillis(); }
    void Sleep(uint32_t milliseconds) override;
    void Detach() { m_progress = nullptr; }

private:
    IClock* m_inner;
    QPointer<StartupProgress> m_progress;
};

}  // namespace kestrone
