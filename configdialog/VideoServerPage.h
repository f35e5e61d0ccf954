#pragma once
// The "Videoserver setup" page: the maker's video servers the listener found (an icon list), the
// settings of the selected one (name, login, port, network), adopting it (checks, then writing the
// device and storing its record, VideoServerWriter.h) and deleting its record.
//
// Selecting a server takes a private copy of the listener's object; the page never keeps the
// listener's own objects, which may go at any time.

#include <memory>

#include "configdialog/KonfigPage.h"
#include "configdialog/VideoServerWriter.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace portvue {

class serverObjekt;
class TDeviceListView;

class TVideoServerPage : public KonfigPage {
    Q_OBJECT
  public:
    explicit TVideoServerPage(TkonfigForm& form);
    ~TVideoServerPage() override;

    KonfigTab tab() const override { return KonfigTab::VideoServer; }
    QString caption() const override;
    void setSprache(TSprachenTyp language) override;
    void load() override;
    void devicesChanged(const DeviceSnapshot& devices) override;
    // Adopting the selected server (reached only with a server selected).
    SaveResult save() override;
    // The settings of the selected server differ from what it was loaded with.
    bool changed() const override;
    void release() override;

    bool hasSelection() const;
    const serverObjekt* actObject() const { return m_actObject.get(); }
    QString selectedIP;
    // The gateway page's part of a write (set by that page; may stay empty).
    GatewayWriteSteps* gatewaySteps = nullptr;

    TDeviceListView* ListView1 = nullptr;
    QLineEdit* serverNameEdit = nullptr;
    QCheckBox* useUserName = nullptr;
    QLineEdit* nameEdit = nullptr;
    QLineEdit* passEdit = nullptr;
    QLineEdit* passConfirmEdit = nullptr;
    QLineEdit* serverPortEdit = nullptr;
    QCheckBox* serverIsDHCP = nullptr;
    QLineEdit* serverIPEdit = nullptr;
    QLineEdit* gatewayEdit = nullptr;
    QLineEdit* subnetEdit = nullptr;
    QPushButton* delConfigBtn = nullptr;

    ServerPageValues values() const;

    // Pairing with the gateway page: selects the listed server of that name (unless one of that name
    // is selected already), or the one under that key.
    void selectServerNamed(const QString& name);
    void selectServerKey(const QString& key);

  signals:
    // A server was selected (by the user, or again by a list rebuild); the gateway page pairs the
    // gateway of the same name.
    void videoServerSelected(const QString& name, bool byRebuild);

  public slots:
    void ListView1SelectItem(const QString& key);
    void useUserNameClick(bool checked);
    void serverIsDHCPClick(bool checked);
    void serverNameEditChange(const QString& text);
    void delConfigBtnClick();

  private:
    void fillFromDevice(const serverObjekt& o);

    std::unique_ptr<serverObjekt> m_actObject;
    ServerPageValues m_loaded;  // the page's values as loaded from the selected server
    bool m_rebuilding = false;
    QLabel* m_listLabel = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_serverNameLabel = nullptr;
    QGroupBox* m_userConfig = nullptr;
    QLabel* m_userNameLabel = nullptr;
    QLabel* m_serverPassLabel = nullptr;
    QLabel* m_serverPassConfirmLabel = nullptr;
    QGroupBox* m_netConfig = nullptr;
    QLabel* m_serverPortLabel = nullptr;
    QLabel* m_serverIPLabel = nullptr;
    QLabel* m_serverGateway = nullptr;
    QLabel* m_serverSubnet = nullptr;
};

}  // namespace portvue
