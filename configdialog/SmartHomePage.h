#pragma once
// The "Smart home" page: the MQTT broker the door events go to (address, port, client id, login,
// TLS files), the topic prefix, Home Assistant discovery, and per door whether the smart home may
// open it or switch its light (both off until switched on here, and only possible over a connection
// with a login). "Test connection" tries the settings as they are typed, off the GUI thread, and says
// what happened. The settings are stored with every "Save configuration" / OK once changed,
// whichever page is shown, and the running bridge takes them over at once.

#include <QList>

#include "configdialog/KonfigPage.h"
#include "smarthome/SmartHomeSettings.h"

class QCheckBox;
class QGroupBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace portvue {

namespace smarthome {
class TBrokerProbe;
struct TProbeResult;
}  // namespace smarthome

class TSmartHomePage : public KonfigPage {
    Q_OBJECT
  public:
    explicit TSmartHomePage(TkonfigForm& form);
    ~TSmartHomePage() override;

    KonfigTab tab() const override { return KonfigTab::SmartHome; }
    QString caption() const override;
    void setSprache(TSprachenTyp language) override;
    void load() override;
    SaveResult saveAlways() override;
    bool changed() const override;
    void release() override;

    // The settings as the controls show them now.
    smarthome::TSmartHomeSettings current() const;
    // What "Test connection" answered, in the dialog's language (empty before it answered).
    QString testResultText() const;

    // ---- controls ----
    QCheckBox* enabledBox = nullptr;
    QGroupBox* connectionGroup = nullptr;
    QLabel* hostLabel = nullptr;
    QLineEdit* hostEdit = nullptr;
    QLabel* portLabel = nullptr;
    QSpinBox* portEdit = nullptr;
    QLabel* clientIdLabel = nullptr;
    QLineEdit* clientIdEdit = nullptr;
    QLabel* userLabel = nullptr;
    QLineEdit* userEdit = nullptr;
    QLabel* passwordLabel = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QCheckBox* tlsBox = nullptr;
    QLabel* caLabel = nullptr;
    QLineEdit* caEdit = nullptr;
    QToolButton* caButton = nullptr;
    QLabel* certLabel = nullptr;
    QLineEdit* certEdit = nullptr;
    QToolButton* certButton = nullptr;
    QLabel* keyLabel = nullptr;
    QLineEdit* keyEdit = nullptr;
    QToolButton* keyButton = nullptr;
    QPushButton* testButton = nullptr;
    QLabel* testResult = nullptr;
    QLabel* prefixLabel = nullptr;
    QLineEdit* prefixEdit = nullptr;
    QCheckBox* discoveryBox = nullptr;
    QLabel* discoveryPrefixLabel = nullptr;
    QLineEdit* discoveryPrefixEdit = nullptr;
    QGroupBox* commandsGroup = nullptr;
    QLabel* commandsLabel = nullptr;
    QLabel* loginHint = nullptr;
    QLabel* codeHint = nullptr;
    QLabel* noDoorsLabel = nullptr;
    struct DoorRow {
        QString name;
        QLabel* label = nullptr;
        QCheckBox* openDoor = nullptr;
        QCheckBox* light = nullptr;
        bool hasLight = false;
    };
    QList<DoorRow> doorRows;

    void testButtonClick();

  private:
    void updateEnabled();
    void chooseFile(QLineEdit* edit, int titleId);
    void showTestResult(const smarthome::TProbeResult& r);
    void buildDoorRows();
    void retranslateDoorRows();

    smarthome::TSmartHomeSettings m_loaded;
    smarthome::TBrokerProbe* m_probe = nullptr;
    QGridLayout* m_doorGrid = nullptr;
    bool m_hasResult = false;
    int m_resultKind = 0;
    QString m_resultDetail;
};

}  // namespace portvue
