#pragma once
// What became of a door opener or light request, and what the door window says about it. A person at
// the door window must see whether the door station, the gateway or the camera took the request: the
// intercom link repeats an unacknowledged telegram for about a second and then gives up, and a camera
// may refuse or never answer.

#include <QString>
#include <functional>

namespace portvue {

class TVideoConfig;

enum class TActionResult {
    Confirmed,  // the device acknowledged it (telegram echoed or acknowledged, HTTP 2xx)
    Sent,       // sent where no acknowledgement can come (the camera form POST)
    NoAnswer,   // no acknowledgement after every repetition, no connection, or no HTTP answer
    Refused,    // the camera answered with an HTTP failure
    NotSent,    // too many requests were waiting already
    Dropped,    // given up without an outcome: a newer send took its place, or the program ends
};

struct TActionOutcome {
    TActionResult result = TActionResult::Dropped;
    int httpStatus = 0;  // Refused: the status the camera answered with
};

// Told once, on the GUI thread, when the outcome of one send is known.
using TActionReport = std::function<void(TActionOutcome)>;

enum class TDoorAction { Opener, Light };

struct TActionFeedback {
    QString text;
    enum Kind { Pending, Done, Problem, Nothing } kind = Nothing;
};

// "Opening the door…" while the request is on its way.
TActionFeedback actionPendingFeedback(TDoorAction action);
// The line the door window shows for an outcome; Nothing for a dropped one. `device` is the address
// that should have answered.
TActionFeedback actionFeedback(TDoorAction action, TActionOutcome outcome, const QString& device);

// What a door window lacks that its user will look for, with where it is set up: no way to open the
// door (no code, none asked at each call, no output), and "Save picture" while it has never been
// switched on. Empty when nothing is missing.
QString missingControlsNotice(bool hasOpener, bool savePictureNeverChosen);

// Whether 'allow "Save picture"' was ever stored (by the configuration dialog's OK or Save): until the
// user has decided, it is off and the door window says where it is switched on.
bool savePictureChosen(const TVideoConfig& config);

}  // namespace portvue
