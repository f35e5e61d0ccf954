#include "configdialog/KonfigPages.h"

#include "configdialog/CommonPage.h"
#include "configdialog/DoorIntercomPage.h"
#include "configdialog/GatewayPage.h"
#include "configdialog/SurveillancePage.h"
#include "configdialog/VideoServerPage.h"

namespace portvue {

std::vector<KonfigPage*> createKonfigPages(TkonfigForm& form) {
    auto* server = new TVideoServerPage(form);
    return {new TCommonPage(form), server, new TSurveillancePage(form), new TGatewayPage(form, server),
            new TDoorIntercomPage(form)};
}

}  // namespace portvue
