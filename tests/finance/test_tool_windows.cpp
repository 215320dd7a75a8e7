// The tool windows of the screens: tied to the main window, opened centred over it inside the
// screen, closed by Escape or their Close button, and reopened where their user left them;
// the main window's size and place are kept per user too.
#include <QScreen>
#include <QTableWidget>
#include <QWindow>

#include "accounts.h"
#include "assets_window.h"
#include "gui_fixture.h"
#include "payroll.h"
#include "quorvel.h"
#include "reconcile_window.h"
#include "reports.h"
#include "taxes.h"
#include "transactions.h"

using gui::find;

namespace {
struct Tool {
    const char* key;
    const char* name;
    std::function<void(Screen*)> open;
};

template <class S>
std::function<void(Screen*)> call(void (S::*open)()) {
    return [open](Screen* s) { (qobject_cast<S*>(s)->*open)(); };
}

const std::vector<Tool>& tools() {
    static const std::vector<Tool> list = {
        {"accounts", "assets_window", call(&AccountsScreen::_manage_assets)},
        {"accounts", "reconcile_window", call(&AccountsScreen::_reconcile)},
        {"payroll", "payroll_history", call(&PayrollScreen::_payroll_history)},
        {"payroll", "payslip_view",
         [](Screen* s) {
             qobject_cast<PayrollScreen*>(s)->open_payslip(core::employees()[0].id, "2026-06");
         }},
        {"reports", "gl_chooser", call(&ReportsScreen::_rep_gl)},
        {"transactions", "recurring_window", call(&TransactionsScreen::_manage_recurring)},
        {"transactions", "journal_view",
         [](Screen* s) {
             s->findChild<QTableWidget*>("history_table")->selectRow(0);
             qobject_cast<TransactionsScreen*>(s)->_view_journal();
         }},
        {"taxes", "taxes_window", call(&TaxesScreen::_manage_taxes)},
        {"taxes", "vat_return_window",
         [](Screen* s) { gui::click(s->findChild<QWidget*>("btn_vat_return")); }},
        {"payroll", "nssf_window", call(&PayrollScreen::_nssf_schedule)},
        {"payroll", "paye_amendment_window", call(&PayrollScreen::_paye_amendment)},
    };
    return list;
}
}  // namespace

class ToolWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;
    std::unique_ptr<App> app_;

    QWidget* open(const Tool& t) {
        Screen* s = gui::open_screen(*app_, t.key);
        if (!s) return nullptr;
        t.open(s);
        QWidget* w = nullptr;
        for (int i = 0; i < 50 && !(w = find<QWidget>(t.name)); ++i) QTest::qWait(10);
        return w;
    }

  private slots:
    void init() {
        book_ = std::make_unique<gui::Book>();
        core::record_capital("2026-01-05", 5000000, core::account_by_code("1010")->id);
        core::add_employee("Ruth Nakato", "Store manager", 800000, 12.5);
    }
    void cleanup() {
        app_.reset();
        book_.reset();
    }

    void each_opens_over_the_main_window_and_closes_by_keyboard_or_button() {
        app_ = gui::signed_in_app();
        app_->setGeometry(40, 30, 720, 540);
        QRect room = app_->screen()->availableGeometry();
        for (const Tool& t : tools()) {
            for (bool by_escape : {true, false}) {
                QWidget* w = open(t);
                QVERIFY2(w && w->isWindow(), t.name);
                QCOMPARE(w->windowHandle()->transientParent(), app_->windowHandle());
                QVERIFY2(room.contains(w->frameGeometry()), t.name);
                // centred over the main window, moved no more than it takes to stay on screen
                QRect want(QPoint(0, 0), w->frameGeometry().size());
                want.moveCenter(app_->frameGeometry().center());
                want.moveLeft(
                    std::clamp(want.left(), room.left(), room.right() + 1 - want.width()));
                want.moveTop(std::clamp(want.top(), room.top(), room.bottom() + 1 - want.height()));
                QPoint off = w->frameGeometry().topLeft() - want.topLeft();
                QVERIFY2(off.manhattanLength() <= 4, t.name);
                if (by_escape) {
                    gui::activate(w);
                    QTRY_COMPARE(QApplication::activeWindow(), w);
                    QStringList problems = gui::keyboard_problems(w, 40);
                    QVERIFY2(problems.isEmpty(),
                             qPrintable(t.name + QString(": ") + problems.join("; ")));
                    gui::press_key(Qt::Key_Escape);
                } else
                    gui::click(QString(t.name) + "_close");
                QTRY_VERIFY2(!find<QWidget>(t.name), t.name);
            }
        }
    }

    void sizes_and_places_are_kept_for_each_user() {
        core::add_user("amina", gui::USER_PASSWORD, "Amina", "Accountant");
        const Tool& assets = tools().front();
        app_ = gui::signed_in_app();
        app_->setGeometry(10, 20, 700, 500);
        QWidget* w = open(assets);
        QVERIFY(w);
        QSize first = w->size();
        w->setGeometry(30, 40, 520, 330);
        QRect left = w->geometry();
        w->close();
        QTRY_VERIFY(!find<QWidget>(assets.name));
        w = open(assets);
        QCOMPARE(w->geometry(), left);  // reopened where it was left
        w->close();
        app_->sign_out();

        gui::sign_in(*app_, "amina", gui::USER_PASSWORD);
        w = open(assets);
        QCOMPARE(w->size(), first);  // another user's window opens as new
        w->close();
        app_->setGeometry(50, 60, 760, 560);
        app_->sign_out();

        gui::sign_in(*app_, "admin", gui::ADMIN_PASSWORD);
        QTRY_COMPARE(app_->geometry(), QRect(10, 20, 700, 500));
        app_->sign_out();
        gui::sign_in(*app_, "amina", gui::USER_PASSWORD);
        QTRY_COMPARE(app_->geometry(), QRect(50, 60, 760, 560));
    }
};

QTEST_MAIN(ToolWindows)
#include "test_tool_windows.moc"
