/*
 * Makes one MQTT connection attempt with libmosquitto and reports the outcome as a TProbeResult.
 * probeBroker keeps its progress in a ProbeState that the callbacks reach through the user-data
 * pointer. It drives the client with mosquitto_loop until a CONNACK, an error, the deadline or
 * cancellation, and sorts failures into TLS or unreachable. TBrokerProbe runs that attempt on its
 * own std::thread and posts the answer back through the Qt event loop, with a per-attempt atomic
 * flag that lets the destructor stop it.
 */
#include "smarthome/BrokerProbe.h"

#include <mosquitto.h>

#include <QMetaObject>
#include <chrono>
#include <cstring>

namespace portvue::smarthome {

namespace {
struct ProbeState {
    bool answered = false;
    // Stays -1 until the connect callback stores the broker's CONNACK code; 0 means accepted.
    int connack = -1;
    bool tlsError = false;  // libmosquitto logged an OpenSSL error
};

void probeConnect(mosquitto*, void* obj, int rc) {
    auto* s = static_cast<ProbeState*>(obj);
    s->answered = true;
    s->connack = rc;
}
}  // namespace

TProbeResult probeBroker(const TBrokerSettings& settings, int timeoutMs, const std::atomic<bool>* cancel) {
    initMosquittoLibrary();
    if (const QString problem = checkBrokerSettings(settings); !problem.isEmpty())
        return {TProbeResult::BadSettings, problem};
    ProbeState state;
    // A configured id gets "-test" appended, so the probe never uses the id from the settings
    // itself. An empty id passes nullptr, for which libmosquitto picks its own id because clean
    // session is true.
    const QByteArray id = settings.clientId.isEmpty() ? QByteArray() : settings.clientId.toUtf8() + "-test";
    mosquitto* mosq = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), true, &state);
    if (!mosq) return {TProbeResult::BadSettings, QStringLiteral("no MQTT client could be created")};
    QString error;
    if (!configureMosquitto(mosq, settings, &error)) {
        mosquitto_destroy(mosq);
        return {TProbeResult::BadSettings, error};
    }
    mosquitto_connect_callback_set(mosq, &probeConnect);
    mosquitto_log_callback_set(mosq, [](mosquitto*, void* obj, int level, const char* m) {
        if (isTlsErrorLog(level, m)) static_cast<ProbeState*>(obj)->tlsError = true;
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const QByteArray host = settings.host.trimmed().toUtf8();
    // The result stays Timeout when neither an answer nor an error arrives, including when
    // `cancel` ends the loop.
    TProbeResult result{TProbeResult::Timeout, QString()};
    int rc = mosquitto_connect_async(mosq, host.constData(), settings.port, settings.keepAliveSeconds);
    // An immediate failure counts as TLS when the log callback saw a TLS error or tlsFailure
    // accepts the code and errno.
    if (rc != MOSQ_ERR_SUCCESS && (state.tlsError || tlsFailure(rc, errno, settings.tls))) {
        result = {TProbeResult::TlsFailed, QString::fromUtf8(mosquitto_strerror(MOSQ_ERR_TLS))};
    } else if (rc != MOSQ_ERR_SUCCESS) {
        result = {TProbeResult::Unreachable, rc == MOSQ_ERR_ERRNO
                                                 ? QString::fromLocal8Bit(strerror(errno))
                                                 : QString::fromUtf8(mosquitto_strerror(rc))};
    } else {
        while (!state.answered && std::chrono::steady_clock::now() < deadline &&
               !(cancel && cancel->load())) {
            // Each pass waits at most 100 ms, which limits how late the deadline and cancel flag
            // are noticed. errno is saved at once because later calls may change it.
            rc = mosquitto_loop(mosq, 100, 1);
            const int err = errno;
            if (state.answered) break;
            if (rc == MOSQ_ERR_SUCCESS) continue;
            if (state.tlsError || tlsFailure(rc, err, settings.tls))
                result = {TProbeResult::TlsFailed, QString::fromUtf8(mosquitto_strerror(rc))};
            else
                result = {TProbeResult::Unreachable, rc == MOSQ_ERR_ERRNO
                                                         ? QString::fromLocal8Bit(strerror(err))
                                                         : QString::fromUtf8(mosquitto_strerror(rc))};
            break;
        }
        if (state.answered) {
            if (state.connack == 0)
                result = {TProbeResult::Connected, QString()};
            else
                result = {TProbeResult::Refused, QString::fromUtf8(mosquitto_connack_string(state.connack))};
        }
    }
    // Only an accepted connection is disconnected; in every other case the client is just
    // destroyed.
    if (state.answered && state.connack == 0) {
        mosquitto_disconnect(mosq);
        // Let the DISCONNECT go out (a pass or two), so the broker does not log a lost client.
        for (int i = 0; i < 3 && mosquitto_loop(mosq, 50, 1) == MOSQ_ERR_SUCCESS; ++i) {
        }
    }
    mosquitto_destroy(mosq);
    return result;
}

TBrokerProbe::TBrokerProbe(QObject* parent) : QObject(parent) {
    qRegisterMetaType<TProbeResult>();
}

TBrokerProbe::~TBrokerProbe() {
    if (m_cancel) m_cancel->store(true);
    join();
}

void TBrokerProbe::join() {
    if (m_thread.joinable()) m_thread.join();
}

bool TBrokerProbe::start(const TBrokerSettings& settings, int timeoutMs) {
    if (m_busy) return false;
    // When m_busy is false, the previous thread has already posted its answer, so this join waits
    // at most for that thread to return.
    join();
    m_busy = true;
    // Each attempt gets a fresh flag, and the thread holds its own shared copy, so the flag stays
    // valid after the probe replaces it.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    // The destructor cancels and joins the thread, so `this` outlives it; a posted answer that finds
    // the probe gone is dropped by Qt with the probe.
    m_thread = std::thread([this, settings, timeoutMs, cancel = m_cancel] {
        const TProbeResult r = probeBroker(settings, timeoutMs, cancel.get());
        // A cancelled attempt posts nothing, so no finished signal follows the destructor's
        // cancel.
        if (cancel->load()) return;
        QMetaObject::invokeMethod(
            this,
            [this, r] {
                m_busy = false;
                emit finished(r);
            },
            Qt::QueuedConnection);
    });
    return true;
}

}  // namespace portvue::smarthome
