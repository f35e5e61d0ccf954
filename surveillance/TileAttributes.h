#pragma once
// The stream description of a surveillance tile, built from what the user dropped on it: a
// configured door video source or a device the discovery found. Pure functions; asking for a login
// is left to the window.

#include <QString>
#include <cstdint>

#include "video/MJPEGDecoderThread.h"

namespace portvue {

class serverObjekt;

// A configured station: its display name, its stream path (the configured one, or the type's own
// with the resolution for Axis cameras and `unixNow` as the application id of VarnekCam1000duro),
// its address and, when it needs them, its credentials ("administrator" and the admin password
// when no user and password are set).
TServerAttributes tileAttributesFromStation(const TSingleConfig& cfg, qint64 unixNow);

// A discovered device: its common name (else its name), the type's own stream path with its
// resolution (the device's own path for type unknown), address and port. Credentials are not known
// here; a device that needs them (FAuthorization) is asked for them by the caller.
TServerAttributes tileAttributesFromDevice(const serverObjekt& device, qint64 unixNow);

// What every tile sets whatever the camera: every picture shown (no black test), no bus keep-alive,
// tile mode (letterboxed, caption in the picture) and the display rate divisor.
void applyTileSettings(TServerAttributes& a, std::shared_ptr<video::IFrameSink> picture, int32_t frameRate);

}  // namespace portvue
