#pragma once
// The rules of the "IP door intercoms" page that do not need a window: the filters of the door-opener
// code and duration edits, the door-opener duration that is stored, and storing a camera assignment
// into the configuration (which record is added or replaced, and when an assignment is refused).
//
// An assignment is one TSingleConfig record: the camera's connection data together with the door
// station it shows (or none, for a camera of an analog door station or a camera on its own), the
// door-opener code and duration, and possibly a secondary camera. A door station shows one camera;
// a camera may serve several stations, one record each.

#include <QString>
#include <array>
#include <memory>
#include <optional>

#include "config/cfgTypes.h"
#include "ui/PlainText.h"

namespace portvue {

class TVideoConfig;
class serverObjekt;
class suchThread;

// ---- edits ----------------------------------------------------------------------------------------

struct FilteredCode {
    QString text;
    int caret = 0;
};
// The door-opener code as the edit keeps it: only "0" to "9", "*" and "#"; the caret moves back by
// the number of characters removed in front of it.
FilteredCode filterDoorOpenerCode(const QString& text, int caret);

// The text the duration edit gets instead of `text`, or nothing when `text` may stay: an empty text
// stays; one that is not an integer, or an integer outside 1 to 60, becomes "5".
std::optional<QString> correctedDuration(const QString& text);

// The door-opener duration in seconds stored for the duration edit's text: 5 when it is empty or
// "1", else its integer value.
int32_t storedDuration(const QString& text);

// A copy of the listed device at `key`, taken under the listener's lock, with everything an
// assignment takes from it (serverObjekt::Copy leaves the display name and the stream path out).
std::unique_ptr<serverObjekt> copyForAssignment(suchThread* listener, const QString& key);

// ---- the grids -------------------------------------------------------------------------------------

// Whether a record is listed among the assignments: it names a camera (not a video server, not an
// unknown device) or it has a door station.
bool isListedAssignment(const TSingleConfig& r);

// The record shown in an assignment row: the one with exactly this camera key ("address:port") and
// this door station address (empty for a camera without one). Nothing when it went meanwhile.
TSingleConfig* findAssignment(const TVideoConfig& cfg, const QString& cameraKey, const QString& station);

// The secondary camera of `r` taken from another stored record.
void takeSecondaryFrom(TSingleConfig& r, const TSingleConfig& secondary);
// The secondary camera of `r` taken from a found device (the login and resolution are set apart).
void takeSecondaryFrom(TSingleConfig& r, const serverObjekt& device);
void clearSecondary(TSingleConfig& r);

// ---- storing an assignment ---------------------------------------------------------------------------

// The door station chosen for the camera.
struct StationChoice {
    QString address;
    QString name;
    TTelefonTyp typ = telUnknown;
};

// What the page holds when "Save configuration" is pressed.
struct AssignmentInput {
    QString cameraKey;                     // "address:port" of the selected device
    std::optional<StationChoice> station;  // none with "analog phone" or "without door intercom"
    bool withoutDoorIntercom = false;      // ohneBTBox
    bool analogPhone = false;              // analogBTBox
    std::array<bool, 10> analog{};         // analog_multi, analog_eins ... analog_neun
    bool useOutput = false;                // tuerBTBox
    QString outputText;                    // tuerBTEdit
    bool usePassword = false;              // usePasswordB (counts for devices of unknown type)
    QString user;
    QString password;
    QString passwordConfirm;
    QString code;      // tuerOeffnerCodeEdit
    QString duration;  // dauerEdit
};

enum class AssignOutcome {
    Added,             // a new record (a camera may have several)
    Updated,           // the camera's record for this station replaced; its secondary camera kept
    StationTaken,      // the station shows another camera already
    PasswordMismatch,  // the two password edits differ
};

// Stores the assignment of `device` (a copy of the listed device at input.cameraKey). Nothing is
// changed when it is refused.
AssignOutcome storeAssignment(TVideoConfig& cfg, const serverObjekt& device, const AssignmentInput& input);

}  // namespace portvue
