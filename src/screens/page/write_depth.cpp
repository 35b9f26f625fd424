// The page's side of the write-depth dialog: the rules are DepthInput's.
#include "screens/depth_input.h"
#include "screens/feedback.h"
#include "shell/page/home_state.h"

MyHomePageState::WriteDepthResult MyHomePageState::confirmWriteDepth(const QString& text) {
    const DepthInput::Result result = DepthInput::confirm(text);
    switch (result.outcome) {
    case DepthInput::Outcome::NotANumber:
        notify(feedback::depthNotANumber());
        return DepthNotANumber;
    case DepthInput::Outcome::NotFinite:
        return DepthNotFinite;
    case DepthInput::Outcome::Send:
        break;
    }
    // Said only of a line that went out; the instrument's reply is not read.
    if (sendMessage(result.command))
        notify(feedback::depthSent());
    return DepthSent;
}
