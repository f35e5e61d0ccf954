#include "devices/ServerUpdate.h"

#include "config/cfgUnit.h"
#include "devices/TAxisThread.h"
#include "devices/serverObjekt.h"
#include "discovery/suchThread.h"

namespace portvue {

ServerUpdateResult storeServerObject(suchThread& listener, std::unique_ptr<serverObjekt> o,
                                     const QPointer<QObject>& winHandle, TVideoConfig* config) {
    ServerUpdateResult r;
    if (!o) return r;
    if (!o->bildVerarbeitet()) o->verarbeiteBild();
    const QString address = o->FIpAdresse;
    const QString port = o->FPort;
    const QString name = o->FName;
    // The resolution the object found goes into its record here, on the GUI thread, and under the
    // configuration's lock: configure threads copy that record at the same time.
    TSingleConfig* rec = config ? config->getConfigByName(name) : nullptr;
    if (rec && o->resStringForRecord && credentialsMayGoTo(*rec, address))
        config->setResString(name, o->FresString);

    std::lock_guard lock(listener.kritischerAbschnitt);
    const QString key = o->serverKey();
    const int old = listener.servers.indexOf(key);
    if (old >= 0) {
        listener.servers.removeAt(old);
        r.replaced = true;
    }
    listener.servers.add(key, std::move(o));
    r.stored = true;
    // The monitor logs in with the record's credentials, which only go to the record's own address.
    if (rec && (rec->typ == AxisCam || rec->typ == VarnekCam1000duro) && rec->telefonIP.isEmpty() &&
        credentialsMayGoTo(*rec, address) && listener.axisThreads.indexOf(address) < 0) {
        auto monitor =
            std::make_unique<TAxisThread>(rec->typ, rec->Passwort, rec->UserName, port, address, rec->Name);
        monitor->setWinHandle(winHandle);
        TAxisThread* m = monitor.get();
        listener.axisThreads.add(address, std::move(monitor));
        m->start();
        r.monitorStarted = true;
    }
    return r;
}

}  // namespace portvue
