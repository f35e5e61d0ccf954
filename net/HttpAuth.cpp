/*
 * Builds the Authorization header values sent to cameras: Basic from a user name and password, and
 * Digest from a parsed WWW-Authenticate challenge. Several header values go through
 * parseDigestChallenge() and chooseDigestChallenge(), and the chosen challenge feeds
 * digestAuthorization(). digestMemory keeps one challenge and nonce count per host and port under
 * a single mutex, in most-recently-used order. Once remember() has stored a camera,
 * authorization() answers every later request to it, raising the nonce count each time.
 */
#include "net/HttpAuth.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <list>
#include <mutex>

#include "platform/ProcessState.h"

namespace portvue::net {

// The colon is joined before UTF-8 encoding, so a colon inside the user name cannot be told apart
// from the separator.
QByteArray basicAuthorization(const QString& userName, const QString& password) {
    return "Basic " + (userName + QLatin1Char(':') + password).toUtf8().toBase64();
}

namespace {
// Splits the auth-params of a challenge into name/value pairs; quoted values may contain commas and
// backslash escapes.
QList<std::pair<QByteArray, QByteArray>> authParams(QByteArrayView s) {
    // Each name is lower-cased, and a name without "=" is kept with an empty value. Example:
    // `realm="a,b", stale` gives ("realm", "a,b") and ("stale", "").
    QList<std::pair<QByteArray, QByteArray>> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    // Commas count as blanks here, so empty list elements such as ",," are skipped.
    auto skipBlanks = [&] {
        while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == ',')) ++i;
    };
    while (i < n) {
        skipBlanks();
        const qsizetype nameStart = i;
        while (i < n && s[i] != '=' && s[i] != ',' && s[i] != ' ') ++i;
        QByteArray name = s.sliced(nameStart, i - nameStart).toByteArray().toLower();
        while (i < n && s[i] == ' ') ++i;
        if (i >= n || s[i] != '=') {
            if (!name.isEmpty()) out.append({name, {}});
            continue;
        }
        ++i;
        while (i < n && s[i] == ' ') ++i;
        QByteArray value;
        if (i < n && s[i] == '"') {
            ++i;
            while (i < n && s[i] != '"') {
                // A backslash keeps the next byte literally. A closing quote that never arrives
                // takes the value to the end of the input.
                if (s[i] == '\\' && i + 1 < n) ++i;
                value.append(s[i]);
                ++i;
            }
            if (i < n) ++i;  // closing quote
        } else {
            const qsizetype start = i;
            while (i < n && s[i] != ',') ++i;
            // An unquoted value runs to the next comma, so blanks inside it survive and only its
            // ends are trimmed.
            value = s.sliced(start, i - start).toByteArray().trimmed();
        }
        if (!name.isEmpty()) out.append({name, value});
    }
    return out;
}

QCryptographicHash::Algorithm hashOf(QByteArrayView algorithm) {
    // Any name not starting with "SHA-256" hashes with MD5. knownAlgorithm() has already limited
    // the names to the four accepted forms.
    return algorithm.startsWith("SHA-256") ? QCryptographicHash::Sha256 : QCryptographicHash::Md5;
}

bool knownAlgorithm(const QByteArray& a) {
    return a == "MD5" || a == "MD5-SESS" || a == "SHA-256" || a == "SHA-256-SESS";
}

// Escapes '"' and '\' so a realm, nonce or URI containing them cannot end the quoted string early.
QByteArray quoted(QByteArrayView v) {
    QByteArray out = "\"";
    for (char c : v) {
        if (c == '"' || c == '\\') out.append('\\');
        out.append(c);
    }
    return out.append('"');
}
}  // namespace

QByteArray digestHash(QByteArrayView algorithm, QByteArrayView data) {
    return QCryptographicHash::hash(data, hashOf(algorithm)).toHex();
}

std::optional<DigestChallenge> parseDigestChallenge(QByteArrayView value) {
    value = value.trimmed();
    // The scheme is compared case-insensitively on its first six bytes. The following byte must be
    // a blank, so "DigestX" is rejected.
    if (value.size() < 6 || QByteArrayView(value.first(6)).compare("Digest", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (value.size() > 6 && value[6] != ' ' && value[6] != '\t') return std::nullopt;
    DigestChallenge c;
    bool haveNonce = false;
    for (const auto& [name, v] : authParams(value.sliced(6))) {
        if (name == "realm")
            c.realm = v;
        else if (name == "nonce") {
            c.nonce = v;
            haveNonce = true;
        } else if (name == "opaque")
            c.opaque = v;
        else if (name == "algorithm")
            c.algorithm = v.toUpper();
        else if (name == "stale")
            c.stale = v.toLower() == "true";
        else if (name == "userhash")
            c.userhash = v.toLower() == "true";
        else if (name == "qop") {
            // qop may list several options, such as "auth,auth-int"; only "auth" is used.
            for (const QByteArray& q : v.split(','))
                if (q.trimmed().toLower() == "auth") c.qopAuth = true;
        }
    }
    if (!haveNonce || c.nonce.isEmpty() || !knownAlgorithm(c.algorithm)) return std::nullopt;
    return c;
}

std::optional<DigestChallenge> chooseDigestChallenge(const QList<QByteArray>& values) {
    std::optional<DigestChallenge> best;
    for (const QByteArray& v : values) {
        auto c = parseDigestChallenge(v);
        if (!c) continue;
        // The first usable challenge wins, unless a later one is SHA-256 and the current one is
        // not. With two MD5 challenges, the first is kept.
        if (!best || (c->algorithm.startsWith("SHA-256") && !best->algorithm.startsWith("SHA-256"))) best = c;
    }
    return best;
}

QByteArray digestAuthorization(const DigestChallenge& c, QByteArrayView method, QByteArrayView uri,
                               const QString& userName, const QString& password, quint32 nonceCount,
                               QByteArray cnonce) {
    // An empty cnonce becomes 16 random bytes, which is 32 hex characters.
    if (cnonce.isEmpty()) {
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        cnonce = QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
    }
    const QByteArray user = userName.toUtf8();
    const QByteArray alg = c.algorithm;
    // The nonce count is written as eight hex digits: 1 gives "00000001", 26 gives "0000001a".
    const QByteArray nc = QByteArray::number(nonceCount, 16).rightJustified(8, '0');
    QByteArray ha1 = digestHash(alg, user + ':' + c.realm + ':' + password.toUtf8());
    // The -sess forms hash HA1 again with the server nonce and cnonce, so a new cnonce changes
    // HA1.
    if (alg.endsWith("-SESS")) ha1 = digestHash(alg, ha1 + ':' + c.nonce + ':' + cnonce);
    const QByteArray ha2 = digestHash(alg, method.toByteArray() + ':' + uri.toByteArray());
    const QByteArray response =
        c.qopAuth ? digestHash(alg, ha1 + ':' + c.nonce + ':' + nc + ':' + cnonce + ":auth:" + ha2)
                  : digestHash(alg, ha1 + ':' + c.nonce + ':' + ha2);
    // With userhash, the username field carries hash(user:realm) instead of the plain name.
    const QByteArray userField = c.userhash ? digestHash(alg, user + ':' + c.realm) : user;
    QByteArray out = "Digest username=" + quoted(userField) + ", realm=" + quoted(c.realm) +
                     ", nonce=" + quoted(c.nonce) + ", uri=" + quoted(uri) + ", algorithm=" + alg;
    if (c.qopAuth) out += ", qop=auth, nc=" + nc + ", cnonce=" + quoted(cnonce);
    out += ", response=" + quoted(response);
    if (!c.opaque.isEmpty()) out += ", opaque=" + quoted(c.opaque);
    if (c.userhash) out += ", userhash=true";
    return out;
}

namespace digestMemory {
namespace {
struct Entry {
    QString key;
    DigestChallenge challenge;
    quint32 nonceCount = 0;
};
std::mutex gMutex;
// findLocked() moves each entry it finds to the front, so pop_back() in remember() drops the least
// recently used camera.
std::list<Entry> gEntries;  // most recently used first
// A loopback port one test's camera used may come back for another's.
[[maybe_unused]] const bool g_resetHttpAuth = (registerProcessStateReset([] {
                                                   clear();
                                                   return QString();
                                               }),
                                               true);

// Only surrounding blanks are trimmed, so " cam " and port 80 give "cam:80". Different spellings
// of the same address give separate entries.
QString keyOf(const QString& host, uint16_t port) {
    return host.trimmed() + QLatin1Char(':') + QString::number(port);
}

std::list<Entry>::iterator findLocked(const QString& key) {
    for (auto it = gEntries.begin(); it != gEntries.end(); ++it)
        if (it->key == key) {
            gEntries.splice(gEntries.begin(), gEntries, it);
            return gEntries.begin();
        }
    return gEntries.end();
}
}  // namespace

void remember(const QString& host, uint16_t port, const DigestChallenge& challenge) {
    std::lock_guard lock(gMutex);
    const QString key = keyOf(host, port);
    auto it = findLocked(key);
    if (it == gEntries.end()) {
        gEntries.push_front({key, challenge, 0});
        // The list never holds more than kMaxCameras entries after an insert.
        if (gEntries.size() > size_t(kMaxCameras)) gEntries.pop_back();
        return;
    }
    // A new nonce restarts the count at 0, and authorization() then sends 1. The same nonce keeps
    // the count running.
    if (it->challenge.nonce != challenge.nonce) it->nonceCount = 0;
    it->challenge = challenge;
}

bool wantsDigest(const QString& host, uint16_t port) {
    std::lock_guard lock(gMutex);
    return findLocked(keyOf(host, port)) != gEntries.end();
}

QByteArray authorization(const QString& host, uint16_t port, QByteArrayView method, QByteArrayView uri,
                         const QString& userName, const QString& password) {
    DigestChallenge challenge;
    quint32 nc = 0;
    {
        std::lock_guard lock(gMutex);
        auto it = findLocked(keyOf(host, port));
        if (it == gEntries.end()) return {};
        challenge = it->challenge;
        // The count goes up under the lock, so two threads never send the same nc for one nonce.
        // Hashing happens on a copy after the lock is released.
        nc = ++it->nonceCount;
    }
    return digestAuthorization(challenge, method, uri, userName, password, nc);
}

void clear() {
    std::lock_guard lock(gMutex);
    gEntries.clear();
}
}  // namespace digestMemory

}  // namespace portvue::net
