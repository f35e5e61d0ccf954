#pragma once
// The "Gateways" page: the serial-to-Ethernet gateways the gateway search found, the selected
// gateway's network and password settings, the input/output options stored with the video server of
// the same name, the bus's video mode, and "Assign videoserver", which finds the video server wired
// to the gateway (PairingSearch.h).
//
// A gateway and a video server are paired by their name: selecting one selects the other on the
// other page. The gateway list is read under the search's lock, and while it is held the video
// server page may take the listener's lock (gateway list first, listener second; never the other
// way round).
//
// The page stores nothing itself: its settings go with the adoption of the paired video server,
// through the GatewayWriteSteps it lends the video server page.

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "configdialog/GatewayAdoption.h"
#include "configdialog/KonfigPage.h"
#include "configdialog/VideoServerWriter.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QToolButton;

namespace portvue {

class KonfigRun;
class TGatewayObject;
class TPairingSearch;
class TVideoServerPage;
class moxaThread;

// The order of gateway addresses in the grid: dotted addresses by their numbers, anything else after
// them.
std::pair<quint64, QString> addressOrder(const QString& address);

// The file chooser filter for the input state pictures: every format this program can show, the
// Windows metafile formats excluded. `allLabel` is the catalogue text "All pictures (%1)".
QString pictureFileFilter(const QList<QByteArray>& readableFormats, const QString& allLabel);

class TGatewayPage : public KonfigPage, public GatewayWriteSteps {
    Q_OBJECT
  public:
    TGatewayPage(TkonfigForm& form, TVideoServerPage* serverPage);
    ~TGatewayPage() override;

    KonfigTab tab() const override { return KonfigTab::Gateways; }
    QString caption() const override;
    void setSprache(TSprachenTyp language) override;
    void load() override;
    void appMessage(AppMessage message, int param) override;
    void release() override;
    bool changed() const override;
    bool holdsServerPageOpen() const override { return hasGateways(); }
    bool tabVisible() const override { return hasGateways(); }

    // ---- GatewayWriteSteps: the gateway's part of adopting its video server ----
    bool active() const override;
    bool write(TVideoServerWriter& writer, TSingleConfig* record) override;
    void fillRecord(TSingleConfig& record, const TSingleConfig* oldRecord,
                    const QString& newName) const override;
    void serverRenamed(const QString& oldName, const QString& newName) override;

    bool hasGateways() const;
    const TGatewayObject* actGWObject() const { return m_actGWObject.get(); }
    bool pairingRunning() const;

    QString moxaSelectIP;
    QString bildEin;
    QString bildAus;

    QTableWidget* MoxaGrid = nullptr;
    QCheckBox* moxaIsDHCP = nullptr;
    QLineEdit* moxaIPEdit = nullptr;
    QLineEdit* moxaGatewayEdit = nullptr;
    QLineEdit* moxaSubnetEdit = nullptr;
    QLineEdit* moxaName = nullptr;
    QCheckBox* moxaUsePass = nullptr;
    QLineEdit* moxaPassEdit = nullptr;
    QLineEdit* moxaPassConfirm = nullptr;
    QPushButton* testButton = nullptr;
    QProgressBar* serverBar = nullptr;
    QLabel* wartenLabel = nullptr;
    QRadioButton* videoEinRadio = nullptr;
    QRadioButton* videoAnrufRadio = nullptr;
    QCheckBox* inputCheckBox = nullptr;
    QLineEdit* einEdit = nullptr;
    QLineEdit* ausEdit = nullptr;
    QToolButton* einBtn = nullptr;
    QToolButton* ausBtn = nullptr;
    QCheckBox* tuerCheckBox = nullptr;
    QLineEdit* tuerEdit = nullptr;

  public slots:
    // Rebuilds the grid from the gateway search's list.
    void WMMOXAEVENT();
    // Loads the gateway of a grid row (0 = the first gateway).
    void MoxaGridSelectCell(int row);
    void moxaUsePassClick(bool checked);
    void moxaIsDHCPClick(bool checked);
    void testButtonClick();
    void videoEinRadioClick();
    void videoAnrufRadioClick();
    void inputCheckBoxClick(bool checked);
    void tuerCheckBoxClick(bool checked);
    void einBtnClick();
    void ausBtnClick();
    // A video server was selected on the server page: select the gateway of the same name.
    void videoServerSelected(const QString& name, bool byRebuild);

  private:
    moxaThread* search() const;
    void sendeString(const QByteArray& telegram, const QString& address);
    void setInputControlsEnabled(bool on);
    void setOutputControlsEnabled(bool on);
    void loadOptions();
    QString chooseStatePicture();
    void pairingFinished(const QString& key);
    void setGridRows(int rows);

    QPointer<TVideoServerPage> m_serverPage;  // a sibling page: the dialog may delete it first
    std::unique_ptr<TGatewayObject> m_actGWObject;
    // What the last adoption left on the gateway (for the record it stores).
    std::optional<GatewayAdoptionResult> m_adopted;
    std::unique_ptr<TPairingSearch> m_pairing;
    std::unique_ptr<KonfigRun> m_pairingRun;
    bool m_moxaAutomatically = false;
    bool m_crossSelecting = false;
    int m_rows = 0;

    QGroupBox* m_ipGroup = nullptr;
    QLabel* m_ipLabel = nullptr;
    QLabel* m_gatewayLabel = nullptr;
    QLabel* m_subnetLabel = nullptr;
    QGroupBox* m_camGroup = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_passLabel = nullptr;
    QLabel* m_passConfirmLabel = nullptr;
    QGroupBox* m_videoGroup = nullptr;
    QButtonGroup* m_videoButtons = nullptr;
    QGroupBox* m_ioGroup = nullptr;
    QLabel* m_einLabel = nullptr;
    QLabel* m_ausLabel = nullptr;
};

}  // namespace portvue
