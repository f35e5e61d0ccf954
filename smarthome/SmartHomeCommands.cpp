/*
 * Implements the command gate's checks and the payload reader that feeds it. check() splits a
 * command topic into door id and command kind under the mutex, then tests the conditions in a
 * fixed order: refusals that need no code come first, and only once the payload has parsed does
 * the hold-off record the attempt and the code get compared. setRules() and check() share the
 * prefix, the rules and the hold-off map behind one mutex, while the verdict counters are atomics
 * read without it.
 */
#include "smarthome/SmartHomeCommands.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "smarthome/SmartHomeTopics.h"

namespace portvue::smarthome {

namespace {
// A code is 1 to kMaxCodeLength characters from 0-9, A-F (either case), "*" and "#": "12ab#"
// passes, while "12g" and a 17-character code do not.
bool validCode(const QString& code) {
    if (code.isEmpty() || code.size() > TCommandGate::kMaxCodeLength) return false;
    for (QChar c : code) {
        const char16_t u = c.toUpper().unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || u == '*' || u == '#')) return false;
    }
    return true;
}

// Compares without stopping at the first difference, so the time taken says nothing about the code.
bool sameCode(const QString& a, const QString& b) {
    // Upper-casing both sides makes "ab" match "AB". A size difference already sets diff, and
    // bytes missing from the shorter y are compared with 0, so "12" against "123" fails through
    // the size term.
    const QByteArray x = a.toUpper().toLatin1(), y = b.toUpper().toLatin1();
    unsigned diff = unsigned(x.size() ^ y.size());
    for (qsizetype i = 0; i < x.size(); ++i) diff |= unsigned(uchar(x[i]) ^ uchar(i < y.size() ? y[i] : 0));
    return diff == 0;
}
}  // namespace

const char* verdictName(TCommandVerdict v) {
    switch (v) {
        case TCommandVerdict::Accepted:
            return "accepted";
        case TCommandVerdict::Oversized:
            return "oversized";
        case TCommandVerdict::Malformed:
            return "malformed";
        case TCommandVerdict::Unknown:
            return "unknown";
        case TCommandVerdict::NotAuthenticated:
            return "not_authenticated";
        case TCommandVerdict::Disabled:
            return "disabled";
        case TCommandVerdict::CodeMissing:
            return "code_missing";
        case TCommandVerdict::CodeWrong:
            return "code_wrong";
        case TCommandVerdict::TooSoon:
            return "too_soon";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}

TParsedPayload parseCommandPayload(const QByteArray& payload) {
    // Surrounding whitespace is ignored, so " press\n" counts as "PRESS". An empty payload, or any
    // of the three words, is a command without a code.
    const QByteArray p = payload.trimmed();
    if (p.isEmpty()) return {true, {}};
    for (const char* word : {"PRESS", "OPEN", "ON"})
        if (p.compare(word, Qt::CaseInsensitive) == 0) return {true, {}};
    // Anything that does not start with "{" is not in the JSON form and is malformed.
    if (!p.startsWith('{')) return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(p, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    const QJsonObject o = doc.object();
    const QJsonValue code = o.value(QStringLiteral("code"));
    // An object without "code", or with a null code, carries no code; any other keys are ignored.
    if (code.isUndefined() || code.isNull()) return {true, {}};
    QString text;
    // A number is accepted only when it is whole and not negative: 1234 becomes "1234", while 12.5
    // and -1 are malformed. Any other JSON type is malformed too.
    if (code.isString())
        text = code.toString().trimmed();
    else if (code.isDouble() && code.toDouble() >= 0 && code.toDouble() == double(qint64(code.toDouble())))
        text = QString::number(qint64(code.toDouble()));
    else
        return {};
    // An empty or whitespace-only code reads as no code, which the gate treats as CodeMissing
    // wherever one is required.
    if (text.isEmpty()) return {true, {}};
    if (!validCode(text)) return {};
    return {true, text};
}

void TCommandGate::setRules(const QString& prefix, const QList<TDoorCommandRules>& rules,
                            bool authenticated) {
    std::lock_guard l(m_mutex);
    // "/door/" is appended here so check() can match and cut it off in one step. Rules are keyed
    // by topicId() of the name, the same id doorTopic() puts in topics; two names with the same id
    // leave only the later rule. m_lastAttempt is not cleared, so hold-offs carry over a
    // reconfiguration.
    m_prefix = prefix.toUtf8() + "/door/";
    m_rules.clear();
    for (const TDoorCommandRules& r : rules) m_rules[topicId(r.name)] = r;
    m_authenticated = authenticated;
}

TCommandGate::Result TCommandGate::check(const QByteArray& topic, const QByteArray& payload, uint32_t now) {
    // The checks run in a lambda so that every return, including the oversized one taken before
    // locking, reaches the single counter increment below.
    Result r = [&]() -> Result {
        if (payload.size() > kMaxPayload) return {TCommandVerdict::Oversized, {}};
        std::lock_guard l(m_mutex);
        if (!topic.startsWith(m_prefix) || !topic.endsWith("/set")) return {TCommandVerdict::Unknown, {}};
        // With prefix "p/door/", the topic "p/door/front/open/set" leaves "front/open/set", which
        // splits into door id, kind and "set". An extra or missing level gives Unknown.
        const QList<QByteArray> parts = topic.mid(m_prefix.size()).split('/');
        if (parts.size() != 3) return {TCommandVerdict::Unknown, {}};
        TCommand command;
        if (parts[1] == "open")
            command.kind = TCommandKind::OpenDoor;
        else if (parts[1] == "light")
            command.kind = TCommandKind::Light;
        else
            return {TCommandVerdict::Unknown, {}};
        const auto door = m_rules.find(QString::fromUtf8(parts[0]));
        if (door == m_rules.end()) return {TCommandVerdict::Unknown, {}};
        const TDoorCommandRules& rules = door->second;
        command.door = rules.name;
        // From here on the door and kind are known and are returned with the refusal, so a result
        // can name them.
        if (!m_authenticated) return {TCommandVerdict::NotAuthenticated, command};
        if (command.kind == TCommandKind::OpenDoor ? !rules.openDoor : !rules.light)
            return {TCommandVerdict::Disabled, command};
        const TParsedPayload parsed = parseCommandPayload(payload);
        // A malformed payload is refused before the hold-off is touched, so it does not block the
        // next well-formed attempt.
        if (!parsed.ok) return {TCommandVerdict::Malformed, command};
        command.code = parsed.code;
        // From here on it is an attempt: the hold-off starts, whatever the code says.
        const auto key = std::make_pair(door->first, int(command.kind));
        const auto last = m_lastAttempt.find(key);
        // The unsigned subtraction keeps the interval right across a tick wraparound: last
        // 0xFFFFF000 and now 0x388 give 0x1388, 5000 ms, which is no longer too soon. A TooSoon
        // refusal does not move the stored tick.
        if (last != m_lastAttempt.end() && uint32_t(now - last->second) < kHoldOffMs)
            return {TCommandVerdict::TooSoon, command};
        m_lastAttempt[key] = now;
        if (command.kind == TCommandKind::OpenDoor) {
            // A stored code must be matched. With no stored code, codeAlways still demands that
            // some code arrives, and then any code passes. Light commands skip the code check
            // entirely.
            if (!rules.code.isEmpty()) {
                if (command.code.isEmpty()) return {TCommandVerdict::CodeMissing, command};
                if (!sameCode(command.code, rules.code)) return {TCommandVerdict::CodeWrong, command};
            } else if (rules.codeAlways && command.code.isEmpty()) {
                return {TCommandVerdict::CodeMissing, command};
            }
        }
        return {TCommandVerdict::Accepted, command};
    }();
    ++m_counts[size_t(r.verdict)];
    return r;
}

quint64 TCommandGate::dropped() const {
    quint64 n = 0;
    // The sum starts at 1 so that it covers every verdict except Accepted, which has index 0.
    for (int v = 1; v < kVerdictCount; ++v) n += m_counts[size_t(v)].load();
    return n;
}

}  // namespace portvue::smarthome
