/*
 * Reads and writes the call options as values under one registry key, and the per-device sounds
 * under its Sounds subkey, taking m_registry.fresh() for every access. Missing values fall back to
 * defaults in the getters: switches read as on and the volume as kDefaultVolume. DoNotDisturb
 * turns into one text value and back, so a saved mode survives a restart.
 */
#include "calls/CallSettings.h"

#include <QList>
#include <QPair>

namespace portvue {

namespace {
const QString kCallsKey = QStringLiteral("\\SOFTWARE\\Varnek\\Portvue\\Calls");
const QString kSoundsKey = kCallsKey + QStringLiteral("\\Sounds");
// Precise to the second; fromSetting parses with the same format, so the output of toSetting reads
// back.
const QString kDateFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
}  // namespace

// An Until with an invalid time is never active, and at the stored time exactly it is already
// over.
bool DoNotDisturb::activeAt(const QDateTime& now) const {
    switch (kind) {
        case Kind::Off:
            return false;
        case Kind::UntilSwitchedOff:
            return true;
        case Kind::Until:
            return until.isValid() && now < until;
    }
    return false;
}

DoNotDisturb DoNotDisturb::forOneHour(const QDateTime& now) {
    return {Kind::Until, now.addSecs(3600)};
}

// Always the next calendar day at 07:00; at 00:30 this gives 07:00 of the following day, not of
// the same morning.
DoNotDisturb DoNotDisturb::untilTomorrow(const QDateTime& now) {
    return {Kind::Until, QDateTime(now.date().addDays(1), QTime(7, 0))};
}

QString DoNotDisturb::toSetting() const {
    switch (kind) {
        case Kind::Off:
            return QString();
        case Kind::UntilSwitchedOff:
            return QStringLiteral("on");
        case Kind::Until:
            return until.toString(kDateFormat);
    }
    return QString();
}

// "on" in any letter case means until switched off, text in kDateFormat means until that time, and
// anything else, empty text included, means off.
DoNotDisturb DoNotDisturb::fromSetting(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QStringLiteral("on"), Qt::CaseInsensitive) == 0) return untilSwitchedOff();
    const QDateTime until = QDateTime::fromString(t, kDateFormat);
    if (until.isValid()) return {Kind::Until, until};
    return off();
}

CallSettings::CallSettings(const QString& registryFile) : m_registry(registryFile) {}

// Gives nullopt when the key does not exist; a missing value inside it is left to readInteger.
std::optional<qint32> CallSettings::readInt(const QString& name) const {
    Registry r = m_registry.fresh();
    if (!r.openKey(kCallsKey, false)) return std::nullopt;
    return r.readInteger(name);
}

void CallSettings::writeInt(const QString& name, qint32 value) {
    Registry r = m_registry.fresh();
    if (r.openKey(kCallsKey, true)) r.writeInteger(name, value);
}

QString CallSettings::readText(const QString& key, const QString& name) const {
    Registry r = m_registry.fresh();
    if (!r.openKey(key, false)) return QString();
    return r.readString(name).value_or(QString());
}

// In the Sounds key an empty file deletes the device's value, so stationSounds() no longer lists
// it; in the main key an empty string is stored.
void CallSettings::writeText(const QString& key, const QString& name, const QString& value) {
    Registry r = m_registry.fresh();
    if (!r.openKey(key, true)) return;
    if (value.isEmpty() && key == kSoundsKey)
        r.deleteValue(name);
    else
        r.writeString(name, value);
}

bool CallSettings::chime() const {
    return readInt(QStringLiteral("chime")).value_or(1) != 0;
}
void CallSettings::setChime(bool on) {
    writeInt(QStringLiteral("chime"), on ? 1 : 0);
}
// Clamped both ways, so a stored 150 reads as 100 and -5 reads as 0.
int CallSettings::chimeVolume() const {
    return std::clamp(readInt(QStringLiteral("chimeVolume")).value_or(kDefaultVolume), 0, 100);
}
void CallSettings::setChimeVolume(int percent) {
    writeInt(QStringLiteral("chimeVolume"), std::clamp(percent, 0, 100));
}
bool CallSettings::chimeRepeat() const {
    return readInt(QStringLiteral("chimeRepeat")).value_or(1) != 0;
}
void CallSettings::setChimeRepeat(bool on) {
    writeInt(QStringLiteral("chimeRepeat"), on ? 1 : 0);
}
QString CallSettings::chimeSound() const {
    return readText(kCallsKey, QStringLiteral("chimeSound"));
}
void CallSettings::setChimeSound(const QString& file) {
    writeText(kCallsKey, QStringLiteral("chimeSound"), file);
}
QString CallSettings::stationSound(const QString& deviceName) const {
    if (deviceName.isEmpty()) return QString();
    return readText(kSoundsKey, deviceName);
}
void CallSettings::setStationSound(const QString& deviceName, const QString& file) {
    if (deviceName.isEmpty()) return;
    writeText(kSoundsKey, deviceName, file);
}
// Lists each device that has a non-empty sound file, in the order getValueNames gives.
QList<QPair<QString, QString>> CallSettings::stationSounds() const {
    QList<QPair<QString, QString>> out;
    Registry r = m_registry.fresh();
    if (!r.openKey(kSoundsKey, false)) return out;
    for (const QString& name : r.getValueNames()) {
        const QString file = r.readString(name).value_or(QString());
        if (!file.isEmpty()) out.append({name, file});
    }
    return out;
}
bool CallSettings::notifications() const {
    return readInt(QStringLiteral("notifications")).value_or(1) != 0;
}
void CallSettings::setNotifications(bool on) {
    writeInt(QStringLiteral("notifications"), on ? 1 : 0);
}
DoNotDisturb CallSettings::doNotDisturb() const {
    return DoNotDisturb::fromSetting(readText(kCallsKey, QStringLiteral("doNotDisturb")));
}
void CallSettings::setDoNotDisturb(const DoNotDisturb& d) {
    writeText(kCallsKey, QStringLiteral("doNotDisturb"), d.toSetting());
}

}  // namespace portvue
