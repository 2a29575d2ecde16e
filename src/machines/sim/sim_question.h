#pragma once

#include <string>

#include "ports/clock.h"
#include "ports/countdown_question.h"

namespace kestrone {

// The countdown question on a machine without a window: it lets the count run out on the
// machine's clock and closes with the answer the request gives for the time-out, unless
// the machine description ([Question] Answer = Yes, No, Timeout or Fail) says otherwise.
class SimCountdownQuestion final : public ICountdownQuestion {
public:
    enum class Answer { kTimeout, kYes, kNo, kFail };
    SimCountdownQuestion(IClock* clock, Answer answer) : clock_(clock), answer_(answer) {}
    static Answer AnswerFromDescription(const std::string& descriptionFile);

    int Run(const CountdownRequest& request) override;

private:
    IClock* clock_;
    Answer answer_;
};

}  // namespace kestrone
