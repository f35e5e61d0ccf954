#pragma once
// The stream client's error numbers. They are shown to the user ("failure 7") and stay the numbers
// technicians know, so each keeps its value; the README's troubleshooting table lists them.

#include <QString>
#include <cstdint>

namespace portvue {

struct StreamError {
    enum : int32_t {
        HeaderLineTimeout = 1,  // a part header line did not arrive in time
        ReadFailed = 2,         // reading a header line or a frame body failed
        BodyTimeout = 3,        // reading a body up to the boundary timed out
        ClosedBeforeBody = 4,   // the connection closed when a body was about to be read
        NotConnected = 5,       // not connected at the start of a pass
        ConnectFailed = 7,      // connecting or sending the request failed
        StatusLineTimeout = 9,  // the status line did not arrive in time
        NotMultipart = 10,      // the response is not multipart/x-mixed-replace
        Unauthorized = 11,      // 401: wrong or missing login
        BadStatus = 12,         // any other status than 200
        PassFailed = 22,        // anything else inside a pass (decoding, recording, ...)
    };
};

// The failure as a window shows it: "failure" and the number, then the client's additional text
// (`addInfo`, empty for none) one line each; a raw HTTP status line is shortened to "HTTP" and its
// number.
QString streamFailureText(int32_t errorNo, const QString& addInfo);

}  // namespace portvue
