/*
 * Builds one set of dialog pages for a form; the gateway page gets the video server page so each
 * can select the other's device by name.
 */
#include "configdialog/KonfigPages.h"

#include "configdialog/CallsPage.h"
#include "configdialog/CommonPage.h"
#include "configdialog/DoorIntercomPage.h"
#include "configdialog/GatewayPage.h"
#include "configdialog/SmartHomePage.h"
#include "configdialog/SurveillancePage.h"
#include "configdialog/VideoServerPage.h"
#include "configdialog/konfiguration.h"
#include "configdialog/telKonfig.h"

namespace portvue {

std::vector<KonfigPage*> createKonfigPages(TkonfigForm& form) {
    auto* server = new TVideoServerPage(form);
    auto* door = new TDoorIntercomPage(form);
    // The door page opens its special configuration through this callback, passing on the form,
    // the address and the code.
    door->sonderKonfig = [](TkonfigForm& f, const QString& address, const QString& code) {
        TsonderKonfig::open(&f, address, code);
    };
    // This order does not set the tab order: the shell places each page by its tab().
    return {new TCommonPage(form),          server, new TSurveillancePage(form),
            new TGatewayPage(form, server), door,   new TCallsPage(form),
            new TSmartHomePage(form)};
}

}  // namespace portvue
