// The SQLite store against the Store contract: how its failures are sorted, the order of its
// tables for a copy, and the open book's one Book.
#include <sqlite3.h>

#include <algorithm>

#include "book_fixture.h"
#include "store/book.h"
#include "store/store.h"
#include "store/store_sqlite.h"

using namespace core;
using testing_support::BookTest;

namespace {

class StoreContract : public BookTest {};

// The error a statement throws, or nothing when it passed.
std::optional<DbError> failure_of(const std::function<void()>& run) {
    try {
        run();
    } catch (const DbError& e) {
        return e;
    }
    return std::nullopt;
}

}  // namespace

TEST_F(StoreContract, FailuresAreSortedForTheCaller) {
    const Id cash = acc("1010");
    struct Case {
        const char* what;
        std::function<void()> run;
        Failure expected;
        bool fatal;
    };
    auto injected = [](int code) {
        return [code] {
            sql::fail_call(1, code);
            q("SELECT 1");
        };
    };
    const Case cases[] = {
        {"a code taken twice",
         [&] { ex("INSERT INTO accounts(code, name, type) VALUES ('1010', 'x', 'Asset')"); },
         Failure::constraint, false},
        {"a line of no account",
         [&] {
             ex("INSERT INTO journal_lines(journal_id, account_id) VALUES (999999, ?)", {cash});
         },
         Failure::constraint, false},
        {"an unknown column", [] { q("SELECT no_such_column FROM accounts"); }, Failure::program,
         false},
        {"a locked book", injected(SQLITE_BUSY), Failure::busy, true},
        {"a full disk", injected(SQLITE_FULL), Failure::full, true},
        {"a failed write", injected(SQLITE_IOERR), Failure::fatal, true},
        {"a damaged file", injected(SQLITE_CORRUPT), Failure::fatal, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = failure_of(c.run);
        sql::fail_call(0, 0);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(store().classify(*e), c.expected);
        EXPECT_EQ(store().fatal(*e), c.fatal);
    }
    // a constraint failure inside a scope costs that statement only: the scope goes on
    tx([&] {
        EXPECT_TRUE(failure_of(
            [] { ex("INSERT INTO accounts(code, name, type) VALUES ('1010', 'x', 'Asset')"); }));
        EXPECT_FALSE(store().write_lost());
        set_setting("after_refusal", "kept");
    });
    EXPECT_EQ(get_setting("after_refusal", ""), "kept");
}

// A copy fills the tables in this order, so every table comes after the tables it refers to.
TEST_F(StoreContract, TablesComeAfterTheTablesTheyReferTo) {
    auto tables = store().tables();
    ASSERT_TRUE(std::find(tables.begin(), tables.end(), "journal_lines") != tables.end());
    for (std::size_t i = 0; i < tables.size(); ++i) {
        for (const auto& r :
             q("SELECT \"table\" AS parent FROM pragma_foreign_key_list(?)", {tables[i]})) {
            const std::string parent = r.s("parent");
            if (parent == tables[i]) continue;
            auto at = std::find(tables.begin(), tables.end(), parent);
            ASSERT_NE(at, tables.end()) << parent;
            EXPECT_LT(at - tables.begin(), static_cast<long>(i))
                << tables[i] << " refers to " << parent;
        }
    }
}

// Closing the book lets its Book go; the next statement opens the selected book again, and a
// read scope begun on the closed one ends nothing of the new one.
TEST_F(StoreContract, TheOpenBookIsOneObjectThatClosingLetsGo) {
    set_setting("marker", "one");
    EXPECT_TRUE(book_is_open());
    EXPECT_EQ(core::book().location(), db_path());
    {
        ReadScope outer;
        close_db();
        EXPECT_FALSE(book_is_open());
        EXPECT_EQ(get_setting("marker", ""), "one");  // opens it again
        EXPECT_TRUE(book_is_open());
    }
    // the new book's own scopes still work
    tx([] { set_setting("marker", "two"); });
    EXPECT_EQ(get_setting("marker", ""), "two");
    EXPECT_EQ(sql::depth(), 0);
}
