#pragma once
// The "Surveillance" page: switches the surveillance window on and off (at once; whether it stays on
// after the dialog is decided by "Save configuration" on this page), and sets its layout, display
// frame rate, maximum recording length, retention period and whether door video is shown in it. All
// of these but the switch are stored at once.
//
// A miniature of the layout shows one slot per tile with the camera assigned to it. A slot with a
// camera has a menu that removes the camera or sets its recording mode; the change travels to the
// surveillance window as a posted TSurvChange, and the window's answer (WMSURVEILLANCESINGLEACCEPTED)
// redraws the miniature from the stored cameras. Cameras come into the tiles by being dragged from
// the door intercom page's device list onto the window.

#include <QFrame>
#include <QList>
#include <QRect>
#include <QSize>
#include <QSlider>

#include "config/cfgTypes.h"
#include "configdialog/KonfigPage.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QRadioButton;

namespace portvue {

// Where the slots of a layout's miniature go in a panel of at most `available` pixels: one slot per
// tile, numbered as the tiles are; the big tile of a layout with one is slot 0 at the top left.
struct MiniatureGeometry {
    QSize panel;             // the panel's size: the slots plus a one-pixel border
    QList<QRect> slotRects;  // by slot number
};
MiniatureGeometry miniatureGeometry(TLayoutTyp layout, QSize available = QSize(236, 145));

// The 43 x 43 picture of a layout in the layout list, drawn from the surveillance window's geometry.
QPixmap layoutIcon(TLayoutTyp layout);

// One slot of the miniature.
class TmyPanel : public QFrame {
    Q_OBJECT
  public:
    // `target` is asked for the surveillance window when a change is sent.
    TmyPanel(int number, std::function<QObject*()> target, QWidget* owner);
    ~TmyPanel() override;

    QString getLabel() const;
    void setLabel(const QString& text);
    // With true the slot gets its menu (remove the camera, the three recording modes).
    void setConfigured(bool configured);
    // Posts one change of this slot's camera to the surveillance window.
    void sendCfgObject(bool remove, int recordingMode);

    void entfernenClick() { sendCfgObject(true, 0); }
    void aufzeichnungNo() { sendCfgObject(false, 0); }
    void aufzeichnungImmer() { sendCfgObject(false, 1); }
    void aufzeichnungUser() { sendCfgObject(false, 2); }

    QLabel* txtLabel = nullptr;
    QMenu* PanelPopupMenu = nullptr;
    int number = 0;
    bool isConfigured = false;
    int recording = 0;

  private:
    std::function<QObject*()> m_target;
};

// The record-length track bar with its ticks at the lengths people choose most.
class TTickSlider : public QSlider {
    Q_OBJECT
  public:
    explicit TTickSlider(QWidget* parent = nullptr);
    void setTicks(const QList<int>& ticks);
    const QList<int>& ticks() const { return m_ticks; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QList<int> m_ticks;
};

class TSurveillancePage : public KonfigPage {
    Q_OBJECT
  public:
    explicit TSurveillancePage(TkonfigForm& form);
    ~TSurveillancePage() override;

    KonfigTab tab() const override { return KonfigTab::Surveillance; }
    QString caption() const override;
    void setSprache(TSprachenTyp language) override;
    void load() override;
    void appMessage(AppMessage message, int param) override;
    bool savesOnItsOwn() const override { return true; }
    // "Save configuration" on this page: whether surveillance stays on.
    SaveResult save() override { return ueberwachungUebernehmen(); }
    // Surveillance was switched on or off here and not saved yet.
    bool changed() const override;
    // The cameras of the tiles as the dialog found them (or as the last save left them) are the
    // ones kept; what was stored meanwhile is taken back (a camera dropped onto an occupied tile
    // replaces it at once).
    SaveResult saveAlways() override;
    void discard() override;
    void release() override;

    SaveResult ueberwachungUebernehmen();

    // The slots of the miniature as they stand, by number.
    const QList<TmyPanel*>& panelList() const { return m_panels; }
    static const QList<int> kRecLengthTicks;

    QCheckBox* ueberwachungAktiv = nullptr;
    QLabel* layoutWahlLabel = nullptr;
    QListWidget* ListView3 = nullptr;
    QGroupBox* frameRateGroup = nullptr;
    QLabel* frameRateText = nullptr;
    QRadioButton* allFrames = nullptr;
    QRadioButton* halfFrames = nullptr;
    QRadioButton* quarterFrames = nullptr;
    QRadioButton* eighthFrames = nullptr;
    QLabel* maxRecLenLbl = nullptr;
    TTickSlider* maxRecScrollBar = nullptr;
    QLineEdit* minuteEdit = nullptr;
    QLabel* minuteLabel = nullptr;
    QLabel* retentionLabel = nullptr;
    QLineEdit* daysEdit = nullptr;
    QLabel* dayLabel = nullptr;
    QLabel* retentionExplain = nullptr;
    QCheckBox* tuerVideoInUeberwachung = nullptr;
    QFrame* LayoutPanel = nullptr;

  public slots:
    void ueberwachungAktivClick(bool checked);
    void ListView3SelectItem();
    void frameRateClick(int rate);
    void maxRecScrollBarChange(int position);
    void minuteEditChange(const QString& text);
    void daysEditChange(const QString& text);
    void tuerVideoInUeberwachungClick(bool checked);
    void WMSURVEILLANCESINGLEACCEPTED();

  private:
    void setControlsEnabled(bool on);
    void selectStoredLayout();
    void freePanels();
    void buildMiniature(TLayoutTyp layout);
    // Tells the surveillance window that the configuration changed, if it is open.
    void postConfigChange();
    QObject* surveillanceWindow() const;

    QList<TmyPanel*> m_panels;
    QList<std::pair<QString, TSurveillanceConfig>> m_keptTiles;
    QButtonGroup* m_frameButtons = nullptr;
    QGroupBox* m_recordGroup = nullptr;
    QGroupBox* m_layoutGroup = nullptr;
    QLabel* m_dragHint = nullptr;
    bool m_switching = false;
};

}  // namespace portvue
