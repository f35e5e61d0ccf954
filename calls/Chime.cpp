/*
 * Turns call events into sounds. onEvent() keeps m_ringing, the calls being heard, oldest first,
 * and asks the SoundPlayer to play the last one's sound. A Ring appends its call and plays it. An
 * action on the heard call drops it, and then either the previous call's sound plays or the sound
 * stops. When the player reports a sound finished, playedToEnd() drops calls that have rung longer
 * than kMaxRingMs and replays the newest if repeat is on.
 */
#include "calls/Chime.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <algorithm>

#include "calls/CallSettings.h"
#include "platform/Clock.h"

Q_LOGGING_CATEGORY(lcChime, "portvue.chime", QtWarningMsg)

namespace portvue {

TChime::TChime(CallEvents& hub, CallSettings& settings, SoundPlayer& player, QObject* parent)
    : QObject(parent), m_settings(settings), m_player(player) {
    connect(&hub, &CallEvents::event, this, &TChime::onEvent);
    connect(&m_player, &SoundPlayer::finished, this, &TChime::playedToEnd);
}

ChimeSound TChime::soundFor(const QString& record) const {
    ChimeSound s;
    s.volume = m_settings.chimeVolume();
    s.file = m_settings.stationSound(record);
    if (s.file.isEmpty()) s.file = m_settings.chimeSound();
    // An unreadable file is cleared before the check below, so the theme's sound takes its place.
    if (!s.file.isEmpty() && !QFileInfo(s.file).isReadable()) {
        qCWarning(lcChime) << "sound file" << s.file << "cannot be read; the theme's sound plays instead";
        s.file.clear();
    }
    if (s.file.isEmpty()) s.themeId = QString::fromLatin1(kIncomingCallSound);
    return s;
}

void TChime::onEvent(const CallEvent& e) {
    switch (e.kind) {
        case CallEventKind::Ring: {
            if (!m_settings.chime()) return;
            if (m_settings.doNotDisturb().activeAt(Clock::now())) {
                qCInfo(lcChime) << "do not disturb: no sound for" << e.call.record;
                return;
            }
            const ChimeSound sound = soundFor(e.call.record);
            // A volume of 0 plays nothing, and the call is not added to the list.
            if (sound.volume <= 0) return;
            // A repeated Ring of the same call moves it to the end instead of adding it twice.
            forget(e.call.id);
            m_ringing.push_back(Ringing{e.call.id, sound, Clock::ticks()});
            qCInfo(lcChime) << "ring of" << e.call.record << "plays"
                            << (sound.file.isEmpty() ? sound.themeId : sound.file);
            m_player.play(sound);
            return;
        }
        case CallEventKind::DoorOpened:
            // Only the user here opening the door answers the call; an opening from elsewhere does not.
            if (!e.by.isEmpty()) return;
            [[fallthrough]];
        case CallEventKind::Attended:
        case CallEventKind::LightSwitched:
        case CallEventKind::PictureSaved:
        case CallEventKind::AnsweredElsewhere:
        case CallEventKind::Ended: {
            // Only the last entry is heard, so ending another call just removes it without
            // touching the sound. For example, with A and B ringing, ending B plays A's sound
            // again.
            const bool wasHeard = !m_ringing.empty() && m_ringing.back().id == e.call.id;
            forget(e.call.id);
            if (!wasHeard) return;
            if (m_ringing.empty())
                m_player.stop();
            else
                m_player.play(m_ringing.back().sound);
            return;
        }
        default:
            return;
    }
}

void TChime::forget(quint64 id) {
    // An id of 0 removes nothing.
    if (id == 0) return;
    m_ringing.erase(
        std::remove_if(m_ringing.begin(), m_ringing.end(), [id](const Ringing& r) { return r.id == id; }),
        m_ringing.end());
}

void TChime::silence() {
    m_ringing.clear();
    m_player.stop();
}

void TChime::playedToEnd() {
    // Calls that rang too long are not heard any more (they stay calls: their end comes by itself).
    m_ringing.erase(std::remove_if(m_ringing.begin(), m_ringing.end(),
                                   [](const Ringing& r) { return Clock::ticksSince(r.since) >= kMaxRingMs; }),
                    m_ringing.end());
    // Nothing is replayed when the list has emptied or repeat is off, so the sound stays silent.
    if (m_ringing.empty() || !m_settings.chimeRepeat()) return;
    m_player.play(m_ringing.back().sound);
}

}  // namespace portvue
