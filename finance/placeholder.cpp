// The page of a navigation key whose screen has not landed yet: its title on an empty page.
#include <QVBoxLayout>

#include "screen.h"

namespace {
class PlaceholderScreen : public Screen {
  public:
    PlaceholderScreen(App& app, const std::string& key) : Screen(app, key) {
        if (const NavEntry* e = nav_entry(key))
            _header(QString("%1  %2").arg(QString::fromUtf8(e->icon), QString::fromUtf8(e->label)));
        column()->addStretch(1);
    }
};
}  // namespace

Screen* make_placeholder(App& app, const std::string& key) {
    return new PlaceholderScreen(app, key);
}
