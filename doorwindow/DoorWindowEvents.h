#pragma once
// Payload of WMSECVIDEOCLOSE: the additional door window whose picture turned black.

#include <QPointer>

namespace portvue {

class TVideobild;

struct TVideobildRef {
    QPointer<TVideobild> window;
};

}  // namespace portvue
