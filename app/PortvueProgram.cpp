#include "app/PortvueProgram.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QSessionManager>

#include "app/TaskbarStart.h"
#include "app/TerminationSignals.h"
#include "app/autoFrame.h"
#include "config/RebootSperre.h"
#include "config/cfgUnit.h"
#include "dialogs/spracheWaehlen.h"
#include "l10n/MessageIds.h"
#include "l10n/QtTranslations.h"
#include "l10n/sprachen.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "resources/PortvueResources.h"
#include "ui/AppTitle.h"
#include "ui/Prompts.h"

namespace portvue {

PortvueProgram::PortvueProgram(StartupOptions options, AppParts parts)
    : m_options(std::move(options)), m_parts(std::move(parts)) {}

PortvueProgram::~PortvueProgram() {
    m_signals.reset();
    if (m_main && !m_main->isDestroying) m_main->Beenden1Click();
    m_main.reset();
    setVideoConfig(nullptr);
    m_config.reset();
    setRebootSperre(nullptr);
    m_reboot.reset();
    m_lock.reset();
}

namespace {
// The language of the desktop, for a notice shown before the user has chosen one.
TSprachenTyp systemLanguage() {
    switch (QLocale::system().language()) {
        case QLocale::German:
            return lang_de;
        case QLocale::French:
            return lang_fr;
        case QLocale::Dutch:
            return lang_nl;
        default:
            return lang_en;
    }
}
}  // namespace

void PortvueProgram::tellAboutDamagedSettings() {
    const QString aside = Registry::takeBrokenFileNotice();
    if (aside.isEmpty()) return;
    // The settings were unreadable, so the language is not known: the desktop's is the best guess.
    // The language question that follows (its settings are gone too) sets the one the user wants.
    TSprachenTyp language = lang_de;
    setCurrentLanguage(m_config->liesSprache(language) ? language : systemLanguage());
    // A file that could not be renamed is reported under its own name: it stays as it is.
    const bool setAside = QFileInfo(aside) != QFileInfo(m_config->registryFile());
    prompts().warn(nullptr, applicationTitle(),
                   msg(setAside ? txt::SettingsFileSetAside : txt::SettingsFileDamagedKept).arg(aside));
}

PortvueProgram::Start PortvueProgram::start() {
    // A second start in the same session ends here without reading anything; it knocks, and the
    // running instance comes forward, so the user sees that the program runs already.
    m_lock = std::make_unique<SingleInstance>(m_options.lockPath);
    if (!m_lock->tryAcquire()) {
        m_lock->knock();
        m_lock.reset();
        return Start::AlreadyRunning;
    }

    m_reboot = std::make_unique<TRebootSperre>();
    setRebootSperre(m_reboot.get());

    try {
        m_config = std::make_unique<TVideoConfig>(m_options.registryFile);
    } catch (const EInvalidVersionException& ex) {
        // The language is not known yet; the message is the German one the configuration raised.
        prompts().critical(nullptr, applicationTitle(), BannerDialog::labelText(ex.message()));
        return Start::VersionTooNew;
    }
    setVideoConfig(m_config.get());
    tellAboutDamagedSettings();

    TSprachenTyp language = lang_de;
    if (m_config->liesSprache(language)) {
        setCurrentLanguage(languageFromInt(language));
    } else if (!sprachewaehlen([this](TSprachenTyp l) { m_config->schreibeSprache(l); })) {
        return Start::LanguageCancelled;
    }
    useQtTranslations(currentLanguage());

    // No display name: Qt would append it to every window title, and the captions are exact texts.
    QGuiApplication::setApplicationDisplayName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("portvue"));
    QGuiApplication::setWindowIcon(resourceIcon(QStringLiteral("nvarnekWeiss")));
    // The hidden main window and the dialogs come and go; only the main window's close ends the loop.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    m_main = std::make_unique<Tcopyright>(*m_config, std::move(m_parts));
    QObject::connect(m_main.get(), &Tcopyright::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // The session manager's quit request is the log-off: agree and shut down in order.
    QObject::connect(
        qApp, &QGuiApplication::commitDataRequest, m_main.get(),
        [this](QSessionManager&) { m_main->sessionQuitRequested(); }, Qt::DirectConnection);
    if (m_options.handleTerminationSignals) {
        m_signals = std::make_unique<TerminationSignals>();
        QObject::connect(m_signals.get(), &TerminationSignals::terminationRequested, m_main.get(),
                         &Tcopyright::Beenden1Click);
    }
    m_main->FormCreate();
    m_showSplash = m_config->splashScreen();
    m_lock->listenForKnocks([this] {
        if (m_main) m_main->anotherStart();
    });

    const QString exe =
        m_options.executable.isEmpty() ? QCoreApplication::applicationFilePath() : m_options.executable;
    if (!askAutostart(*m_config, m_options.autostart, exe)) {
        m_main->Beenden1Click();
        return Start::Quit;
    }
    return Start::Running;
}

int PortvueProgram::run() {
    if (!m_main || m_main->isDestroying) return 0;
    if (m_showSplash) m_main->show();
    return QCoreApplication::exec();
}

}  // namespace portvue
