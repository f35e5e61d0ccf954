#pragma once
// The pages of the configuration dialog, created for one dialog. A new page is added here and in
// KonfigPages.cpp; the shell picks each page's tab slot from the page itself.

#include <vector>

namespace portvue {

class KonfigPage;
class TkonfigForm;

// The pages in any order; the dialog takes ownership.
std::vector<KonfigPage*> createKonfigPages(TkonfigForm& form);

}  // namespace portvue
