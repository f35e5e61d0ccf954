#pragma once
// The payload objects of the application messages that the listener thread posts: the state of an IP
// door station (WMTELUPDATEEVENT) and an input change of a camera or video server
// (WMSTATECHANGEDEVENT). A posted payload belongs to the receiving handler.

#include <QString>
#include <cstdint>

#include "config/cfgTypes.h"

namespace portvue {

// What a door station reported.
enum TTelefonStatus : int32_t { Idle = 0, Verbindung = 1, ACK = 2, NameSt = 3, TelTyp = 4, Video = 5 };

class telefonObjekt {
  public:
    telefonObjekt();  // stamps the creation time (timing) from the program clock

    TTelefonStatus status() const { return FStatus; }
    void setStatus(TTelefonStatus s) { FStatus = s; }
    TTelefonTyp typ() const { return FTyp; }
    void setTyp(TTelefonTyp t) { FTyp = t; }
    const QString& nummer() const { return FNummer; }
    void setNummer(const QString& n) { FNummer = n; }
    const QString& adresse() const { return FIpAdresse; }
    void setAdresse(const QString& a) { FIpAdresse = a; }
    const QString& name() const { return FName; }
    void setName(const QString& n) { FName = n; }
    uint32_t timing() const { return FMilliseconds; }
    void setTiming(uint32_t t) { FMilliseconds = t; }
    const QString& packet() const { return FPacket; }
    void setPacket(const QString& p) { FPacket = p; }

    int32_t statusnummer = 0;

    // Takes over what a new telegram says about the station: status, number, address, status code and
    // raw telegram. The station's type, name and age are kept, because a telegram of one kind does not
    // repeat them.
    void Assign(const telefonObjekt& source);

  private:
    TTelefonStatus FStatus = Idle;
    TTelefonTyp FTyp = telUnknown;
    QString FNummer;
    QString FIpAdresse;
    QString FName;
    uint32_t FMilliseconds = 0;
    QString FPacket;
};

class stateChangeObjekt {
  public:
    bool status1() const { return FStatus1; }
    void setStatus1(bool on) { FStatus1 = on; }
    bool status2() const { return FStatus2; }
    void setStatus2(bool on) { FStatus2 = on; }
    const QString& adresse() const { return FIpAdresse; }
    void setAdresse(const QString& a) { FIpAdresse = a; }
    const QString& port() const { return FPort; }
    void setPort(const QString& p) { FPort = p; }
    const QString& name() const { return FName; }
    void setName(const QString& n) { FName = n; }

    // Copies the inputs, address and port; the device's name is kept.
    void Assign(const stateChangeObjekt& source);

  private:
    bool FStatus1 = false;
    bool FStatus2 = false;
    QString FIpAdresse;
    QString FPort;
    QString FName;
};

}  // namespace portvue
