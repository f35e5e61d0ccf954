#pragma once
// The "Common setup" page: language, splash screen, workstation IDs, several door windows, the
// program's administrator password, the picture and recording options with their folder, the relay
// server row with its status lamp, the black-picture sensitivity, and the buttons that install the
// program into the session's autostart and delete the whole configuration.

#include "configdialog/KonfigPage.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

namespace portvue {

class TCommonPage : public KonfigPage {
    Q_OBJECT
  public:
    explicit TCommonPage(TkonfigForm& form);

    KonfigTab tab() const override { return KonfigTab::Common; }
    QString caption() const override;
    void setSprache(TSprachenTyp language) override;
    void load() override;
    void appMessage(AppMessage message, int param) override;
    // The relay server settings: stored on every save, whichever page is shown.
    SaveResult saveAlways() override;
    // The common settings (passwords, folder, IDs, options).
    SaveResult save() override;
    // A setting on the page differs from the stored one (the relay server row, stored on every save,
    // and the language, taken over by the dialog, aside).
    bool changed() const override;

    // The sensitivity panel shows only while a video server or a gateway is known.
    void setSensitivityVisible(bool visible);
    // Colour of the relay lamp for a WMTCPUPDATEEVENT state; nothing for unknown states.
    static std::optional<QColor> lampColour(int state, const QPalette& palette);
    // Where the folder chooser opens for the path in the field.
    static QString folderChooserStart(const QString& path);

    bool FPwdChanged = false;

    // The controls, by the names the rest of the program and the tests know them by.
    QComboBox* sprachBox = nullptr;
    QCheckBox* showSplash = nullptr;
    QLineEdit* idEdit = nullptr;
    QCheckBox* allowMultipleWindowsBox = nullptr;
    QLineEdit* AdminPassEdit = nullptr;
    QLineEdit* AdminPassConfirmEdit = nullptr;
    QCheckBox* delAdminPass = nullptr;
    QCheckBox* allowVideoView = nullptr;
    QCheckBox* allowCapture = nullptr;
    QCheckBox* captureFirst = nullptr;
    QCheckBox* storeVideo = nullptr;
    QLineEdit* storePathEdit = nullptr;
    QToolButton* selectDir = nullptr;
    QLineEdit* entServerEdit = nullptr;
    QLineEdit* entPortEdit = nullptr;
    QCheckBox* useEntServerCheck = nullptr;
    QFrame* Panel6 = nullptr;   // relay status lamp
    QWidget* Panel5 = nullptr;  // sensitivity panel
    QSlider* TrackBar1 = nullptr;
    QLabel* Panel4 = nullptr;  // grey sample square
    QPushButton* installButton = nullptr;
    QPushButton* konfigKplLoeschenBtn = nullptr;

  public slots:
    void sprachBoxSelect(int index);
    void TrackBar1Change(int position);
    void entPortEditChange(const QString& text);
    void AdminPassEditChange();
    void AdminPassConfirmEditChange();
    void delAdminPassClick(bool checked);
    void selectDirClick();
    void installButtonClick();
    void konfigKplLoeschenBtnClick();
    void WMTCPUPDATEEVENT(int state);

  private:
    QLabel* m_sprachLabel = nullptr;
    QLabel* m_idLabel = nullptr;
    QLabel* m_idHint = nullptr;
    QLabel* m_captureHint = nullptr;
    QLabel* m_adminPassLabel = nullptr;
    QLabel* m_adminPassConfirmLabel = nullptr;
    QLabel* m_pathLabel = nullptr;
    QLabel* m_entServerPortLabel = nullptr;
    QLabel* m_empfindlichLabel = nullptr;
    QGroupBox* m_passwordGroup = nullptr;
    QGroupBox* m_pictureGroup = nullptr;
    QGroupBox* m_relayGroup = nullptr;
    QGroupBox* m_generalGroup = nullptr;
    int m_lampState = 0;
};

}  // namespace portvue
