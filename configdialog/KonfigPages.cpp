#include "configdialog/KonfigPages.h"

#include "configdialog/CommonPage.h"
#include "configdialog/VideoServerPage.h"

namespace portvue {

std::vector<KonfigPage*> createKonfigPages(TkonfigForm& form) {
    return {new TCommonPage(form), new TVideoServerPage(form)};
}

}  // namespace portvue
