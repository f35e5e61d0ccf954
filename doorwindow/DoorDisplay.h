#pragma once
// What the main window needs of a window that shows door video in an embedded frame (the
// surveillance window when door video goes there). The main window finds it by casting the
// surveillance window to this interface; without it, door video always uses the door window.

#include <QString>

namespace portvue {

class TSingleConfig;

class TDoorDisplay {
  public:
    virtual ~TDoorDisplay() = default;
    // Shows the station's picture in the door frame (the window is already in front).
    virtual void startDoorVideo(const TSingleConfig& cfg) = 0;
    virtual void stopDoorVideo() = 0;
    virtual bool doorFrameVisible() const = 0;
    virtual bool doorFrameVideoOnly() const = 0;
    // The door station whose picture the frame shows.
    virtual QString doorFrameTelefonIP() const = 0;
    virtual void doorFrameRefreshVideoOnly() = 0;
    virtual void doorFrameSetVideoOnly(bool flag) = 0;
};

}  // namespace portvue
