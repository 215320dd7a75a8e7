// The page of a navigation key whose screen has not landed yet: its title on an empty page.
#include <QVBoxLayout>

#include "screen.h"

namespace {
class PlaceholderScreen : public Screen {
  public:
    PlaceholderScreen(Desk& desk, const std::string& key) : Screen(desk, key) {
        if (const NavEntry* e = nav_entry(key))
            _header(QString("%1  %2").arg(QString::fromUtf8(e->icon), QString::fromUtf8(e->label)));
        column()->addStretch(1);
    }
};
}  // namespace

Screen* make_placeholder(Desk& desk, const std::string& key) {
    return new PlaceholderScreen(desk, key);
}
