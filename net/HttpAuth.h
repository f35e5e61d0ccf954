#pragma once
// HTTP authentication for cameras: Basic, and Digest after RFC 7616 (MD5, SHA-256 and their -sess
// forms, qop=auth with a nonce count; servers that offer no qop get the old RFC 2069 answer).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

namespace portvue::net {

// "Basic " + Base64(user ":" password), both in UTF-8.
QByteArray basicAuthorization(const QString& userName, const QString& password);

struct DigestChallenge {
    QByteArray realm;
    QByteArray nonce;
    QByteArray opaque;
    QByteArray algorithm = "MD5";  // as named by the server, upper-cased
    bool qopAuth = false;          // the server offers qop=auth
    bool stale = false;
    bool userhash = false;
};

// Parses one WWW-Authenticate value ("Digest realm=..., nonce=..."). Other schemes, a missing nonce
// or an algorithm we cannot compute give nullopt.
std::optional<DigestChallenge> parseDigestChallenge(QByteArrayView value);
// The strongest usable Digest challenge among several header values (SHA-256 before MD5).
std::optional<DigestChallenge> chooseDigestChallenge(const QList<QByteArray>& values);

// The Authorization header value answering `challenge` for `method` and `uri`. `nonceCount` counts
// the requests made with this nonce, from 1. `cnonce` is the client nonce (random when empty).
QByteArray digestAuthorization(const DigestChallenge& challenge, QByteArrayView method, QByteArrayView uri,
                               const QString& userName, const QString& password, quint32 nonceCount,
                               QByteArray cnonce = {});

// Hex digest of `data` with the challenge's hash (MD5 or SHA-256), lower case.
QByteArray digestHash(QByteArrayView algorithm, QByteArrayView data);

// The cameras (address and port) that asked for Digest during this run, each with its latest
// challenge. A camera that once asked for Digest is answered with Digest at once on every later
// connection (reconnects, later calls, other requests to it) and is never sent the password in Basic
// form again, whatever a later answer offers: Basic would hand the password to anybody on the path.
// The memory lasts for the run and holds a bounded number of cameras (the least recently used go).
namespace digestMemory {
void remember(const QString& host, uint16_t port, const DigestChallenge& challenge);
bool wantsDigest(const QString& host, uint16_t port);
// The Authorization value for the next request to a remembered camera (the nonce count goes up with
// each use), or empty when the camera is not remembered.
QByteArray authorization(const QString& host, uint16_t port, QByteArrayView method, QByteArrayView uri,
                         const QString& userName, const QString& password);
// Forgets every camera (each test starts with an empty memory).
void clear();
inline constexpr int kMaxCameras = 256;
}  // namespace digestMemory

}  // namespace portvue::net
