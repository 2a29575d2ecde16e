#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/profile_file.h"
#include "sim/sim_question.h"
#include "support_qt/window_fixture.h"

namespace kestrone::test {

// The simulated machine's countdown question on the test's clock, answering as machine.ini
// [Question] says, and keeping the titles of the questions asked.
class AskedQuestions final : public ICountdownQuestion {
public:
    AskedQuestions(IClock* clock, SimCountdownQuestion::Answer answer) : sim_(clock, answer) {}
    int Run(const CountdownRequest& request) override {
        titles.push_back(request.title);
        return sim_.Run(request);
    }
    std::vector<std::string> titles;

private:
    SimCountdownQuestion sim_;
};

// Answers every countdown question of the machine with `answer` (Yes, No, Timeout or Fail),
// written into its description. Must come before the document starts, which keeps the ports.
inline AskedQuestions* AnswerQuestions(WindowMachine& w, const std::string& answer) {
    const std::string description = w.machine.program.sim() + "/machine.ini";
    CProfileFile(description, w.machine.ports().files).WriteString("Question", "Answer", answer);
    auto asked = std::make_unique<AskedQuestions>(
        &w.machine.clock, SimCountdownQuestion::AnswerFromDescription(description));
    AskedQuestions* result = asked.get();
    w.machine.machine->question = std::move(asked);
    w.machine.Reinstall();
    return result;
}

}  // namespace kestrone::test
