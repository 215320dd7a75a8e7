// The PostgreSQL store: a book on a server behind the Store interface (store_api.h), over one
// connection of this workstation (store_pg.h). Private to core/store/.
#pragma once

#include <memory>
#include <string>

#include "store/book.h"
#include "store/store_api.h"
#include "store/store_pg.h"

namespace core {

class PgStore final : public Store {
public:
    explicit PgStore(const std::string& uri);

    Dialect dialect() const override { return Dialect::postgresql; }
    std::string location() const override { return c_.uri(); }
    bool is_file() const override { return false; }

    void run(const std::string& sql, const Params& params,
             const std::function<void(const Row&)>& row) override {
        c_.run(sql, params, row);
    }
    std::optional<Row> first(const std::string& sql, const Params& params) override {
        return c_.first(sql, params);
    }
    std::int64_t exec(const std::string& sql, const Params& params) override {
        refuse_in_jobs();
        return c_.exec(sql, params);
    }
    void scan(const std::string& sql, const Params& params,
              const std::function<void(const Cursor&)>& fn) override;
    void script(const std::string& sql) override { c_.script(sql); }

    void begin_write() override {
        refuse_in_jobs();
        c_.begin_write();
    }
    void end_write(bool ok) override { c_.end_write(ok); }
    int write_depth() const override { return c_.depth(); }
    bool write_lost() const override { return c_.write_lost(); }
    bool retry(const DbError& e, int attempt) override { return pg::Connection::retry(e, attempt); }
    void begin_read() override { c_.begin_read(); }
    void end_read() override { c_.end_read(); }

    Failure classify(const DbError& e) const override;
    void set_no_wait(bool on) override { c_.set_no_wait(on); }
    bool no_wait() const override { return c_.no_wait(); }

    int stored_version() override;
    void set_stored_version(int version) override;
    void upgrade_schema(int from, int to) override;
    bool has_table(const std::string& table) override;
    bool has_column(const std::string& table, const std::string& column) override;
    std::vector<std::string> tables() override;

    // The server plans its own reads: no hints; marked ids in a temporary table.
    std::string plan(PlanHint) const override { return ""; }
    std::string unindexed(const std::string& expr) const override { return expr; }
    std::string marked(const std::string& column) const override;
    void set_marks(const IdMarks* marks) override;
    bool reads_by_join() const override { return true; }

    // One connection: the jobs run one after another, in one read scope.
    void in_parallel(const std::vector<std::function<void()>>& jobs) override;

    void write_book_file(const std::string& temp, const std::string& shown) override;
    void copy_from(Store& source) override;
    std::vector<std::string> integrity_problems() override { return {}; }
    void compact() override;
    void reset_counters(const std::vector<std::string>& tables) override;
    void unchecked_write(const std::function<void()>& body) override;
    void overwrite_deleted(bool) override {}
    std::int64_t cap_page_cache(std::int64_t) override { return 0; }  // the server keeps them

    pg::Connection& connection() { return c_; }

private:
    pg::Connection c_;
    // in_parallel's jobs only read, even inside a write scope, as on a book file's connections
    bool in_jobs_ = false;
    void refuse_in_jobs() const;
    // the marks last written to the session's table, while no rollback has undone them
    bool marks_written_ = false;
    long marks_rollbacks_ = 0;
    std::int64_t marks_lo_ = 0;
    std::vector<char> marks_bytes_;
};

}  // namespace core
