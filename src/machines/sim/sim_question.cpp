/*
 * Answers the countdown question without a window, from an answer chosen beforehand.
 */
#include "sim/sim_question.h"

#include "adapter/hardware_id.h"
#include "config/profile_file.h"
#include "common/host_files.h"

namespace kestrone {

SimCountdownQuestion::Answer SimCountdownQuestion::AnswerFromDescription(
    const std::string& descriptionFile) {
    const std::string text =
        UpperAscii(CProfileFile(descriptionFile, &PlainFiles()).ReadString("Question", "Answer"));
    if (text == "YES") return Answer::kYes;
    if (text == "NO") return Answer::kNo;
    if (text == "FAIL") return Answer::kFail;
    // A missing or unknown word also ends up here.
    return Answer::kTimeout;
}

int SimCountdownQuestion::Run(const CountdownRequest& request) {
    if (answer_ == Answer::kFail) return kCountdownFailed;
    // Yes and No count only while the buttons are active; otherwise the question runs into its
    // time-out.
    if (request.buttonsActive && answer_ == Answer::kYes) return kCountdownYes;
    if (request.buttonsActive && answer_ == Answer::kNo) return kCountdownNo;
    // A tick is 100 ms, so 50 ticks wait 5000 ms; without a clock the answer comes at once.
    if (clock_) clock_->Sleep(static_cast<uint32_t>(request.ticks) * 100);
    return request.timeoutAction == CountdownRequest::kYes ? kCountdownYes : kCountdownNo;
}

}  // namespace kestrone
