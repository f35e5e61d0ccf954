/*
 * Interprets the simulator's line-oriented commands and owns every device they create. run trims a
 * line, skips blanks and # comments, splits it with splitCommand and dispatches on the first word.
 * Definition commands build a device, start it and store it by name in a map of unique_ptrs; other
 * commands act on a device already stored under the second word. after and every re-enter run from
 * a QTimer, so scheduled commands go through the same dispatch later. Every failure goes through
 * fail, which logs an "error" line and returns false.
 */
#include "SimScript.h"

#include <QFile>
#include <QTimer>

namespace portvue::sim {

// Walks the line once; a double quote toggles grouping and is dropped, so `name d1 "Front door"`
// gives three words and `a"b c"d` gives the single word `ab cd`. The any flag lets a pair of
// quotes with nothing between them yield an empty word, and an unclosed quote keeps the rest of
// the line in one word.
QStringList splitCommand(const QString& line) {
    QStringList words;
    QString cur;
    bool quoted = false, any = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (c.isSpace() && !quoted) {
            // Runs of whitespace produce no empty words, because any is only set by a character or
            // a quote.
            if (any) words << cur;
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    // Flushes the last word, which has no trailing space to end it.
    if (any) words << cur;
    return words;
}

// Stores the program's addresses and ports and the log sink; no device exists until a command
// defines one.
SimScript::SimScript(SimTargets targets, std::function<void(const QString&)> log, QObject* parent)
    : QObject(parent), m_targets(std::move(targets)), m_log(std::move(log)) {}

SimScript::~SimScript() = default;

// Each lookup returns null for an unknown name, which callers report through fail.
SimDoorStation* SimScript::door(const QString& n) const {
    auto it = m_doors.find(n);
    return it == m_doors.end() ? nullptr : it->second.get();
}
SimCamera* SimScript::camera(const QString& n) const {
    auto it = m_cameras.find(n);
    return it == m_cameras.end() ? nullptr : it->second.get();
}
SimGateway* SimScript::gateway(const QString& n) const {
    auto it = m_gateways.find(n);
    return it == m_gateways.end() ? nullptr : it->second.get();
}

// Returns false so every handler can end with a single `return fail(...)`.
bool SimScript::fail(const QString& why) {
    m_log(QStringLiteral("error %1").arg(why));
    return false;
}

// Keeps going after a failing line; the result is false if the file could not be opened or any
// line failed.
bool SimScript::runFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(QStringLiteral("cannot read %1").arg(path));
    bool ok = true;
    while (!f.atEnd()) ok = run(QString::fromUtf8(f.readLine())) && ok;
    return ok;
}

// a holds NAME ADDRESS PORT at 1..3 and options from 4; an unknown option fails the whole
// definition before any camera is made.
bool SimScript::defineCamera(const QStringList& a) {
    if (a.size() < 4) return fail(QStringLiteral("camera NAME ADDRESS PORT [options]"));
    CameraBehaviour b;
    for (int i = 4; i < a.size(); ++i) {
        const QString& o = a[i];
        // next advances i past the option's value and yields an empty string at the end of the
        // line, so a trailing `fps` becomes 0 and is clamped to 1, and a trailing `size` fails the
        // WxH check.
        auto next = [&]() -> QString { return i + 1 < a.size() ? a[++i] : QString(); };
        if (o == QLatin1String("size")) {
            const QStringList wh = next().split(QLatin1Char('x'));
            if (wh.size() != 2) return fail(QStringLiteral("size WxH"));
            // Sizes are clamped rather than rejected: `size 20000x8` gives 4096x16, and a
            // non-number parses as 0 and becomes 16.
            b.width = std::clamp(wh[0].toInt(), 16, 4096);
            b.height = std::clamp(wh[1].toInt(), 16, 4096);
        } else if (o == QLatin1String("fps")) {
            b.fps = std::clamp(next().toInt(), 1, 100);
        } else if (o == QLatin1String("nolength")) {
            b.contentLength = false;
        } else if (o == QLatin1String("chunked")) {
            b.chunked = true;
        } else if (o == QLatin1String("http11")) {
            b.http10 = false;
        } else if (o == QLatin1String("boundary")) {
            const QString s = next();
            // Any word other than the three listed, including none, selects the plain boundary.
            b.boundary = s == QLatin1String("quoted")    ? BoundaryStyle::Quoted
                         : s == QLatin1String("dashed")  ? BoundaryStyle::Dashed
                         : s == QLatin1String("missing") ? BoundaryStyle::Missing
                                                         : BoundaryStyle::Plain;
        } else if (o == QLatin1String("auth")) {
            const QString mode = next();
            // digest256 is tested before digest; an unknown mode means no authentication but still
            // takes the next two words as user and password.
            b.auth = mode == QLatin1String("basic")       ? AuthMode::Basic
                     : mode == QLatin1String("digest256") ? AuthMode::DigestSha256
                     : mode == QLatin1String("digest")    ? AuthMode::Digest
                                                          : AuthMode::None;
            b.user = next();
            b.password = next();
        } else if (o == QLatin1String("path")) {
            b.streamPath = next();
        } else {
            return fail(QStringLiteral("unknown camera option %1").arg(o));
        }
    }
    // The camera is started before it is stored, so one that fails to start is destroyed here and
    // never replaces a camera of the same name.
    auto cam = std::make_unique<SimCamera>(a[1], a[2], quint16(a[3].toUInt()), b, m_log);
    if (!cam->start()) return fail(QStringLiteral("camera %1 not started").arg(a[1]));
    // An already defined name has its earlier camera replaced and destroyed by this assignment.
    m_cameras[a[1]] = std::move(cam);
    return true;
}

// a[2] names the setting and a[3] its value; only the exact word `on` counts as on, so `off`,
// `yes` or a missing value all switch a flag off.
bool SimScript::changeCamera(SimCamera* cam, const QStringList& a) {
    const QString what = a.value(2);
    const QString v = a.value(3);
    const bool on = v == QLatin1String("on");
    if (what == QLatin1String("black")) {
        cam->change([&](CameraBehaviour& b) { b.black = on; });
    } else if (what == QLatin1String("status")) {
        cam->change([&](CameraBehaviour& b) { b.status = v.toInt(); });
    } else if (what == QLatin1String("refuse")) {
        // refuse goes straight to the camera rather than through change and returns without the
        // `camera ...` log line the other settings print.
        cam->setRefusing(on);
        return true;
    } else if (what == QLatin1String("stall")) {
        cam->change([&](CameraBehaviour& b) { b.stall = on; });
    } else if (what == QLatin1String("drop")) {
        cam->change([&](CameraBehaviour& b) { b.dropAfter = v.toInt(); });
    } else if (what == QLatin1String("garbage")) {
        // garbage ignores the value and only marks the next response.
        cam->change([&](CameraBehaviour& b) { b.garbageNext = true; });
    } else if (what == QLatin1String("fps")) {
        // Same 1..100 clamp as at definition; a missing value becomes 1.
        cam->change([&](CameraBehaviour& b) { b.fps = std::clamp(v.toInt(), 1, 100); });
    } else if (what == QLatin1String("length")) {
        cam->change([&](CameraBehaviour& b) { b.contentLength = on; });
    } else {
        return fail(QStringLiteral("unknown camera command %1").arg(what));
    }
    // trimmed drops the trailing space left when no value was given, as in `camera c1 garbage`.
    m_log(QStringLiteral("camera %1 %2 %3").arg(cam->name(), what, v).trimmed());
    return true;
}

// The line is trimmed first, so indented commands and lines read with their line breaks work; a
// non-empty trimmed line always splits into at least one word, so a.first() has something to
// return.
bool SimScript::run(const QString& line) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) return true;
    const QStringList a = splitCommand(trimmed);
    const QString cmd = a.first();

    // after fires once, every repeats; the scheduled command is rebuilt by joining the remaining
    // words with single spaces and split again when the timer fires, so a quoted word that
    // contained spaces is split anew at that point.
    if (cmd == QLatin1String("after") || cmd == QLatin1String("every")) {
        bool ok = false;
        const double seconds = a.value(1).toDouble(&ok);
        // The delay must parse as a non-negative number and a command must follow it.
        if (!ok || seconds < 0 || a.size() < 3) return fail(QStringLiteral("%1 SECONDS COMMAND").arg(cmd));
        const QString rest = QStringList(a.mid(2)).join(QLatin1Char(' '));
        auto* timer = new QTimer(this);
        // Seconds become whole milliseconds: 0.25 gives 250, and 0 fires as soon as the event loop
        // runs again.
        timer->setInterval(int(seconds * 1000));
        timer->setSingleShot(cmd == QLatin1String("after"));
        // The timer is parented to this script, so a repeating timer lives until the script is
        // destroyed; a failing scheduled command is only logged through fail.
        connect(timer, &QTimer::timeout, this, [this, timer, rest] {
            run(rest);
            // deleteLater rather than delete, because the timer is still inside its own timeout
            // emission.
            if (timer->isSingleShot()) timer->deleteLater();
        });
        timer->start();
        return true;
    }
    if (cmd == QLatin1String("quit")) {
        // Only emits the signal; whoever owns the script decides how to stop.
        Q_EMIT quitRequested();
        return true;
    }
    if (cmd == QLatin1String("echo")) {
        m_log(QStringList(a.mid(1)).join(QLatin1Char(' ')));
        return true;
    }
    if (cmd == QLatin1String("door")) {
        // Door stations all send to the program's door and station-command ports from SimTargets;
        // only code and telegram length vary per door.
        if (a.size() < 3) return fail(QStringLiteral("door NAME ADDRESS"));
        SimDoorStation::Options o;
        o.targetHost = m_targets.programHost;
        o.targetPort = m_targets.doorPort;
        o.commandPort = m_targets.stationCommandPort;
        // Options are read as KEY VALUE pairs; unknown keys are ignored, and an odd last word has
        // no value and is skipped.
        for (int i = 3; i + 1 < a.size(); i += 2) {
            if (a[i] == QLatin1String("code")) o.code = a[i + 1];
            // Any length other than 36 falls back to 32.
            if (a[i] == QLatin1String("length")) o.telegramLength = a[i + 1].toInt() == 36 ? 36 : 32;
        }
        auto d = std::make_unique<SimDoorStation>(a[1], a[2], o, m_log);
        if (!d->start()) return fail(QStringLiteral("door %1 not started").arg(a[1]));
        // As with cameras, the door is stored only after it started, replacing any earlier door of
        // that name.
        m_doors[a[1]] = std::move(d);
        return true;
    }
    if (cmd == QLatin1String("camera")) {
        if (SimCamera* cam = camera(a.value(1)); cam && a.size() >= 3 && !a[2].contains(QLatin1Char('.')))
            return changeCamera(cam, a);
        return defineCamera(a);
    }
    if (cmd == QLatin1String("gateway")) {
        if (a.size() < 3) return fail(QStringLiteral("gateway NAME ADDRESS"));
        SimGateway::Options o;
        o.targetHost = m_targets.programHost;
        o.targetPort = m_targets.gatewayPort;
        o.listenPort = m_targets.gatewayListenPort;
        auto g = std::make_unique<SimGateway>(a[1], a[2], o, m_log);
        if (!g->start()) return fail(QStringLiteral("gateway %1 not started").arg(a[1]));
        // "video SERVER": the video server wired to this bus; its picture is there only while the
        // bus's video is on.
        if (a.value(3) == QLatin1String("video")) {
            // The video server must already be defined; if it is not, the gateway started above is
            // never stored and is destroyed when g goes out of scope.
            SimVideoServer* vs = videoServer(a.value(4));
            if (!vs) return fail(QStringLiteral("gateway %1: no videoserver %2").arg(a[1], a.value(4)));
            const QString gwName = a[1];
            // Bus status 2 shows the picture; every other status turns the video server's camera
            // black.
            g->setVideoSwitch([this, vs, gwName](int status) {
                const bool black = status != 2;
                vs->camera().change([black](CameraBehaviour& b) { b.black = black; });
                m_log(QStringLiteral("gateway %1 video %2").arg(gwName, black ? "off" : "on"));
            });
        }
        m_gateways[a[1]] = std::move(g);
        return true;
    }
    if (cmd == QLatin1String("pcedit") || cmd == QLatin1String("ipreply") || cmd == QLatin1String("mdns") ||
        cmd == QLatin1String("gwconfig") || cmd == QLatin1String("gwdevice") ||
        cmd == QLatin1String("axismon") || cmd == QLatin1String("axisinput"))
        return discoveryCommand(cmd, a);
    if (cmd == QLatin1String("videoserver")) return videoServerCommand(a);
    if (cmd == QLatin1String("call") || cmd == QLatin1String("end") || cmd == QLatin1String("input")) {
        // call, end and input all name a gateway second; an unknown gateway fails all three.
        SimGateway* g = gateway(a.value(1));
        if (!g) return fail(QStringLiteral("no gateway %1").arg(a.value(1)));
        if (cmd == QLatin1String("call")) g->call(a.value(2));
        if (cmd == QLatin1String("end")) g->endCall();
        if (cmd == QLatin1String("input")) g->input(a.value(2) == QLatin1String("on"));
        return true;
    }
    // Any other first word must be followed by a defined door; a valid door with an unknown
    // command reaches the final else and fails there.
    SimDoorStation* d = door(a.value(1));
    if (!d) return fail(QStringLiteral("unknown command or door: %1").arg(trimmed));
    // Door actions read their arguments from the third word on: type uses only the first character
    // and defaults to R, telegram reads CODEHEX in base 16 so a non-hex word gives 0, raw skips
    // non-hex characters in QByteArray::fromHex, and name joins all remaining words.
    if (cmd == QLatin1String("ring"))
        d->ring(a.value(2));
    else if (cmd == QLatin1String("idle"))
        d->idle();
    else if (cmd == QLatin1String("video"))
        d->videoOnly(a.value(2));
    else if (cmd == QLatin1String("name"))
        d->sendName(QStringList(a.mid(2)).join(QLatin1Char(' ')));
    else if (cmd == QLatin1String("type"))
        d->sendType(a.value(2).isEmpty() ? 'R' : a.value(2).at(0).toLatin1());
    else if (cmd == QLatin1String("telegram"))
        d->sendTelegram(a.value(2).toInt(nullptr, 16), a.value(3).toLatin1());
    else if (cmd == QLatin1String("raw"))
        d->sendRaw(QByteArray::fromHex(a.value(2).toLatin1()));
    else if (cmd == QLatin1String("register"))
        d->setRegister(a.value(2).toInt(), a.value(3));
    else
        return fail(QStringLiteral("unknown command %1").arg(cmd));
    return true;
}

SimAxisMonitor* SimScript::axisMonitor(const QString& name) const {
    auto it = m_axisMonitors.find(name);
    return it == m_axisMonitors.end() ? nullptr : it->second.get();
}

// Handles the discovery, gateway-configuration and input-monitor commands.
bool SimScript::discoveryCommand(const QString& cmd, const QStringList& a) {
    if (cmd == QLatin1String("axismon")) {
        if (a.size() < 4) return fail(QStringLiteral("axismon NAME ADDRESS PORT [door] [auth USER PASS]"));
        // `door` is looked for anywhere in the argument list, so its position among the options
        // does not matter.
        auto m = std::make_unique<SimAxisMonitor>(a[1], a[2], uint16_t(a[3].toUInt()),
                                                  a.contains(QStringLiteral("door")), m_log);
        const qsizetype auth = a.indexOf(QStringLiteral("auth"));
        // auth is used only when two words follow it; otherwise the monitor runs without
        // credentials.
        if (auth > 0 && auth + 2 < a.size()) m->setCredentials(a[auth + 1], a[auth + 2]);
        if (!m->start()) return fail(QStringLiteral("axis monitor %1 not started").arg(a[1]));
        m_axisMonitors[a[1]] = std::move(m);
        return true;
    }
    if (cmd == QLatin1String("axisinput")) {
        SimAxisMonitor* m = axisMonitor(a.value(1));
        if (!m) return fail(QStringLiteral("no axis monitor %1").arg(a.value(1)));
        m->input(a.value(2) == QLatin1String("high"));
        return true;
    }
    if (cmd == QLatin1String("gwconfig")) {
        m_gwConfig = std::make_unique<SimGatewayConfig>(a.value(1, QStringLiteral("127.0.0.1")),
                                                        uint16_t(a.value(2).toUInt()), m_log);
        if (!m_gwConfig->start()) return fail(QStringLiteral("gateway configuration not started"));
        return true;
    }
    if (cmd == QLatin1String("gwdevice")) {
        // gwdevice needs a running gwconfig plus ID NAME IP.
        if (!m_gwConfig || a.size() < 4)
            return fail(QStringLiteral("gwdevice ID NAME IP [apid N] [pass P] [readonly] after gwconfig"));
        SimGatewayConfig::Gateway g;
        g.id = a[1].toInt();
        g.name = a[2];
        g.ip = a[3];
        // readonly is a bare flag; every other word takes the next one as its value, so an unknown
        // key also skips its value, and a key with nothing after it ends the loop.
        for (int i = 4; i < a.size(); ++i) {
            if (a[i] == QLatin1String("readonly")) {
                g.readOnly = true;
                continue;
            }
            if (i + 1 >= a.size()) break;
            // Base 0 honours prefixes: `apid 0x1F` and `apid 31` give the same number, and `apid
            // 017` gives 15.
            if (a[i] == QLatin1String("apid")) g.apid = a[i + 1].toUInt(nullptr, 0);
            if (a[i] == QLatin1String("pass")) g.password = a[i + 1];
            ++i;
        }
        m_gwConfig->add(g);
        return true;
    }
    // The remaining three commands share one discovery service, created on first use.
    if (!ensureDiscovery()) return fail(QStringLiteral("discovery ports not bound"));
    bool ok = false;
    if (cmd == QLatin1String("pcedit") && a.size() >= 5)
        ok = m_discovery->addPcEdit(a[1], a[2], a[3], uint16_t(a[4].toUInt()));
    else if (cmd == QLatin1String("ipreply") && a.size() >= 4)
        ok = m_discovery->addIpReply(a[1], a[2], uint16_t(a[3].toUInt()));
    else if (cmd == QLatin1String("mdns") && a.size() >= 5)
        ok = m_discovery->addMdns(a[1], a[2], a[3], a[4], a.mid(5));
    // A wrong argument count also leaves ok false, so both cases end in the same message.
    if (!ok) return fail(QStringLiteral("%1: bad arguments or address not local").arg(cmd));
    return true;
}

}  // namespace portvue::sim

namespace portvue::sim {

// Creates the discovery service on first call; if its ports cannot be bound the object is
// discarded and null returned, so a later command tries again rather than using a half-started
// service.
SimDiscovery* SimScript::ensureDiscovery() {
    if (!m_discovery) {
        m_discovery = std::make_unique<SimDiscovery>(DiscoveryPorts{}, m_log);
        if (!m_discovery->start()) m_discovery.reset();
    }
    return m_discovery.get();
}

SimVideoServer* SimScript::videoServer(const QString& name) const {
    auto it = m_videoServers.find(name);
    return it == m_videoServers.end() ? nullptr : it->second.get();
}

// Same split as for cameras: a known name with a dot-free third word is a command to that server,
// anything else a definition.
bool SimScript::videoServerCommand(const QStringList& a) {
    if (SimVideoServer* vs = videoServer(a.value(1));
        vs && a.size() >= 3 && !a[2].contains(QLatin1Char('.'))) {
        const QString what = a[2];
        if (what == QLatin1String("answer")) {
            // Maps the command word to an answer mode; an unlisted word fails.
            static const std::pair<const char*, AnswerMode> kModes[] = {
                {"normal", AnswerMode::Normal},       {"302", AnswerMode::Found302},
                {"401", AnswerMode::Unauthorized401}, {"garbage", AnswerMode::Garbage},
                {"silent", AnswerMode::Silent},       {"close", AnswerMode::Close},
                {"endless", AnswerMode::Endless}};
            for (const auto& [word, mode] : kModes)
                if (a.value(3) == QLatin1String(word)) {
                    // A missing COUNT becomes 0, which keeps the mode until it is set again.
                    vs->setAnswerMode(mode, a.value(4).toInt());
                    m_log(QStringLiteral("videoserver %1 answer %2").arg(a[1], a[3]));
                    return true;
                }
            return fail(
                QStringLiteral("videoserver NAME answer normal|302|401|garbage|silent|close|endless"));
        }
        if (what == QLatin1String("black")) {
            const bool on = a.value(3) == QLatin1String("on");
            vs->camera().change([on](CameraBehaviour& b) { b.black = on; });
            m_log(QStringLiteral("videoserver %1 black %2").arg(a[1], a.value(3)));
            return true;
        }
        if (what == QLatin1String("state")) {
            // state() returns a copy taken under the server's lock, so the logged fields belong to
            // one moment.
            const VideoServerState st = vs->state();
            m_log(QStringLiteral(
                      "videoserver %1 state name=%2 address=%3 port=%4 dhcp=%5 login=%6 user=%7 reboots=%8")
                      .arg(a[1], st.name, st.address)
                      .arg(st.port)
                      .arg(st.dhcp ? 1 : 0)
                      .arg(st.loginOn ? 1 : 0)
                      .arg(st.user)
                      .arg(st.reboots));
            return true;
        }
        return fail(QStringLiteral("unknown videoserver command %1").arg(what));
    }
    if (a.size() < 4) return fail(QStringLiteral("videoserver NAME ADDRESS PORT [options]"));
    CameraBehaviour b;
    QString user, pass, admin, subnet = QStringLiteral("255.255.255.0"), gateway = QStringLiteral("0.0.0.0");
    bool dhcp = false, announce = false;
    int announceMs = 4000;  // as often as the program asks
    double reboot = -1;
    for (int i = 4; i < a.size(); ++i) {
        const QString& o = a[i];
        auto next = [&]() -> QString { return i + 1 < a.size() ? a[++i] : QString(); };
        if (o == QLatin1String("size")) {
            const QStringList wh = next().split(QLatin1Char('x'));
            if (wh.size() != 2) return fail(QStringLiteral("size WxH"));
            b.width = std::clamp(wh[0].toInt(), 16, 4096);
            b.height = std::clamp(wh[1].toInt(), 16, 4096);
        } else if (o == QLatin1String("fps")) {
            b.fps = std::clamp(next().toInt(), 1, 100);
        } else if (o == QLatin1String("login")) {
            user = next();
            pass = next();
        } else if (o == QLatin1String("admin")) {
            admin = next();
        } else if (o == QLatin1String("dhcp")) {
            dhcp = true;
        } else if (o == QLatin1String("subnet")) {
            subnet = next();
        } else if (o == QLatin1String("gateway")) {
            gateway = next();
        } else if (o == QLatin1String("reboot")) {
            reboot = next().toDouble();
        } else if (o == QLatin1String("black")) {
            b.black = true;
        } else if (o == QLatin1String("announce")) {
            announce = true;
            bool number = false;
            // The interval is optional: the next word is consumed only if it parses as a number,
            // so `announce 0.5 black` gives 500 ms and still reads black as an option.
            const double seconds = a.value(i + 1).toDouble(&number);
            if (number) {
                announceMs = int(seconds * 1000);
                ++i;
            }
        } else {
            return fail(QStringLiteral("unknown videoserver option %1").arg(o));
        }
    }
    // An announcing server tells the program by itself; the discovery ports (which the program
    // itself uses on the same host) stay free.
    SimDiscovery* discovery = announce ? nullptr : ensureDiscovery();
    // Without announce the server needs the shared discovery service to answer queries.
    if (!announce && !discovery) return fail(QStringLiteral("discovery ports not bound"));
    auto vs = std::make_unique<SimVideoServer>(a[1], a[2], quint16(a[3].toUInt()), b, m_log, discovery);
    if (!admin.isEmpty()) vs->setAdminPassword(admin);
    if (!user.isEmpty()) vs->setLogin(user, pass);
    vs->setNetwork(subnet, gateway, dhcp);
    if (reboot >= 0) vs->setRebootSeconds(reboot);
    // All settings are applied before start, which launches the announce thread only if
    // setAnnounce has already set a port.
    if (announce) vs->setAnnounce(m_targets.programHost, m_targets.pcEditPort, announceMs);
    // As elsewhere, a server that fails to start is dropped, not stored.
    if (!vs->start()) return fail(QStringLiteral("videoserver %1 not started").arg(a[1]));
    m_videoServers[a[1]] = std::move(vs);
    return true;
}

}  // namespace portvue::sim
