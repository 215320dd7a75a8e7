// Files kept with entries and documents: stored once per content, carried by every copy of the
// book, refused above the limit, gone with an erasure, and readable in an upgraded book.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "book_fixture.h"
#include "error_text.h"
#include "store/store.h"
#include "zip_reader.h"

using namespace core;
using testing_support::BookTest;
using testing_support::error_of;
using testing_support::read_file;
namespace fs = std::filesystem;

namespace {

const std::string PDF = std::string("%PDF-1.4\n") + std::string(1, '\0') + "bill body\xff\n";
const std::string JPEG = std::string("\xff\xd8\xff\xe0") + std::string(200, 'j');

std::int64_t count(const char* table) {
    return q1(std::string("SELECT COUNT(*) AS n FROM ") + table)->i("n");
}

AttachmentOwner entry(Id id) { return {AttachmentOwner::Kind::entry, id}; }
AttachmentOwner document(Id id) { return {AttachmentOwner::Kind::document, id}; }

}  // namespace

class Attachments : public BookTest {
protected:
    Id sale() { return record_income("2026-03-05", 800, acc("4000"), acc("1000"), "Maize sale"); }
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = dir() + "/" + name;
        write_file_whole(path, bytes);
        return path;
    }
};

TEST_F(Attachments, TheSameContentIsStoredOnceAndReadBackExactly) {
    Id a = sale(), b = sale();
    Id first = attach_file(entry(a), write("bill.pdf", PDF), "admin");
    EXPECT_EQ(attach_file(entry(a), write("again.pdf", PDF), "admin"), first);  // already there
    Id other = add_attachment(entry(b), "copy of bill.pdf", PDF, "clerk");
    Id photo = add_attachment(entry(a), "till/receipt.jpg", JPEG);
    EXPECT_EQ(count("attachment_files"), 2);
    EXPECT_EQ(count("attachments"), 3);

    auto listed = attachments_of(entry(a));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "bill.pdf");
    EXPECT_EQ(listed[0].media_type, "application/pdf");
    EXPECT_EQ(listed[0].size, static_cast<std::int64_t>(PDF.size()));
    EXPECT_EQ(listed[0].added_by, "admin");
    EXPECT_EQ(listed[0].sha256.size(), 64u);
    EXPECT_FALSE(listed[0].is_image());
    EXPECT_EQ(listed[1].name, "receipt.jpg");  // the folder part is not kept
    EXPECT_TRUE(listed[1].is_image());
    EXPECT_EQ(attachment_content(other), PDF);  // embedded NUL and non-UTF-8 bytes intact
    EXPECT_EQ(attachment_content(photo), JPEG);
    save_attachment(first, dir() + "/out.pdf");
    EXPECT_EQ(read_file(dir() + "/out.pdf"), PDF);
    EXPECT_EQ(read_file(attachment_view_copy(photo)), JPEG);
    EXPECT_EQ(attachment_view_copy(photo), data_dir() + "/opened/" + std::to_string(photo) + " receipt.jpg");

    // the content stays while another attachment holds it
    remove_attachment(first, "admin");
    EXPECT_EQ(attachment_content(other), PDF);
    EXPECT_EQ(count("attachment_files"), 2);
    remove_attachment(other, "admin");
    EXPECT_EQ(count("attachment_files"), 1);
    EXPECT_EQ(audit_log(1)[0].action, "Removed an attachment");
    EXPECT_EQ(audit_log(1)[0].details, "attachment " + std::to_string(other) + " of entry " +
                                           std::to_string(b) + ": copy of bill.pdf");
}

TEST_F(Attachments, RefusalsNameWhatIsWrongAndWriteNothing) {
    Id a = sale();
    std::string big(MAX_ATTACHMENT_BYTES + 1, 'x');
    struct Case {
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {[&] { add_attachment(entry(a), "scan.tif", big); },
         "The file scan.tif is 20.0 MB; an attachment may be at most 20 MB."},
        {[&] { attach_file(entry(a), write("huge.pdf", big + std::string(3 << 20, 'y'))); },
         "The file huge.pdf is 23.0 MB; an attachment may be at most 20 MB."},
        {[&] { add_attachment(entry(a), "empty.txt", ""); }, "The file empty.txt is empty."},
        {[&] { add_attachment(entry(999), "r.pdf", PDF); }, "Entry 999 does not exist."},
        {[&] { add_attachment(document(7), "r.pdf", PDF); }, "Document 7 does not exist."},
        {[&] { attach_file(entry(a), dir() + "/absent.pdf"); }, "No such file: " + dir() + "/absent.pdf"},
        {[&] { attach_file(entry(a), dir()); }, "Not a regular file: " + dir()},
        {[&] { attachment_content(42); }, "Attachment 42 does not exist."},
        {[&] { remove_attachment(42); }, "Attachment 42 does not exist."},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.call), c.message);
    EXPECT_EQ(count("attachments"), 0);
    EXPECT_EQ(count("attachment_files"), 0);

    // exactly the limit is accepted
    big.pop_back();
    EXPECT_NO_THROW(add_attachment(entry(a), "scan.tif", big));
}

TEST_F(Attachments, DamagedContentIsToldNotHandedOut) {
    Id id = add_attachment(entry(sale()), "r.pdf", PDF);
    ex("UPDATE attachment_files SET content = ?", {core::Bytes{"other"}});
    EXPECT_EQ(error_of([&] { attachment_content(id); }),
              "Attachment " + std::to_string(id) + " is damaged in the book.");
}

// Copies opened for viewing go after a day; anything else in the folder stays. A thumbnail is
// kept by the content's digest, and a digest that is no digest names no file.
TEST_F(Attachments, OpenedCopiesGoAfterADayAndPreviewsAreKeptByDigest) {
    namespace fs = std::filesystem;
    EXPECT_EQ(clean_opened_copies(), 0);  // no folder yet
    Id a = add_attachment(entry(sale()), "old.pdf", PDF), b = add_attachment(entry(sale()), "new.jpg", JPEG);
    fs::path old_copy = attachment_view_copy(a), new_copy = attachment_view_copy(b);
    fs::path kept_folder = fs::path(data_dir()) / "opened" / "kept";
    fs::create_directories(kept_folder);
    auto two_days_ago = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(old_copy, two_days_ago);
    fs::last_write_time(kept_folder, two_days_ago);
    fs::last_write_time(new_copy, fs::file_time_type::clock::now() - std::chrono::hours(23));
    EXPECT_EQ(clean_opened_copies(), 1);
    EXPECT_FALSE(fs::exists(old_copy));
    EXPECT_TRUE(fs::exists(new_copy));
    EXPECT_TRUE(fs::exists(kept_folder));

    Attachment att = *get_attachment(a);
    EXPECT_EQ(attachment_preview_path(att), data_dir() + "/previews/" + att.sha256 + ".png");
    EXPECT_EQ(fs::status(data_dir() + "/previews").permissions() & fs::perms::all, fs::perms::owner_all);
    att.sha256 = "../../elsewhere";
    EXPECT_EQ(error_of([&] { attachment_preview_path(att); }),
              "Attachment " + std::to_string(a) + " is damaged in the book.");
}

TEST_F(Attachments, CopiesAndRestoresCarryThemAndErasureTakesThemAway) {
    Id a = sale();
    Id id = add_attachment(entry(a), "receipt.jpg", JPEG);
    std::string copy = auto_backup().path;
    remove_attachment(id, "admin");
    restore_local_backup(copy, "admin");
    ASSERT_EQ(attachments_of(entry(a)).size(), 1u);
    EXPECT_EQ(attachment_content(attachments_of(entry(a))[0].id), JPEG);

    copy_book(dir() + "/copy.db");
    close_db();
    fs::rename(dir() + "/copy.db", book());
    init_db();
    EXPECT_EQ(attachment_content(id), JPEG);

    erase_data(true, "admin");
    EXPECT_EQ(count("attachments"), 0);
    EXPECT_EQ(count("attachment_files"), 0);
}

TEST_F(Attachments, AnUpgradedBookTakesAndKeepsThem) {
    close_db();
    fs::copy_file(std::string(QUORVEL_FIXTURES) + "/book_unversioned.db", book(),
                  fs::copy_options::overwrite_existing);
    init_db();
    Id id = add_attachment(entry(2), "contract.pdf", PDF);
    close_db();
    init_db();
    EXPECT_EQ(attachment_content(id), PDF);
    EXPECT_EQ(attachments_of(entry(2))[0].name, "contract.pdf");
}

TEST_F(Attachments, OwnersAreNamedByEntryNumberOrDocumentNumber) {
    Id a = sale();
    Id inv = create_invoice("2026-03-06", std::nullopt, 1000, acc("4000"), 0, "", "INV-0042");
    using K = AttachmentOwner::Kind;
    struct Case {
        std::string text;
        K kind;
        Id id;
    } cases[] = {{std::to_string(a), K::entry, a},
                 {"entry:" + std::to_string(a), K::entry, a},
                 {"INV-0042", K::document, inv},
                 {" doc:" + std::to_string(inv), K::document, inv}};
    for (const auto& c : cases) {
        auto o = attachment_owner(c.text);
        EXPECT_EQ(o.kind, c.kind) << c.text;
        EXPECT_EQ(o.id, c.id) << c.text;
    }
    EXPECT_EQ(error_of([] { attachment_owner("INV-9"); }), "No entry or document INV-9.");
}

// The year-end export names each file by date and entry or document, whatever the stored name.
TEST_F(Attachments, ThePeriodsExportNamesFilesByDateAndOwnerAndStaysInItsFolder) {
    Id a = sale();
    Id inv = create_invoice("2026-03-06", std::nullopt, 1000, acc("4000"), 0, "", "INV/../0042");
    Id late = record_income("2027-01-05", 5, acc("4000"), acc("1000"));
    add_attachment(entry(a), "receipt.jpg", JPEG);
    add_attachment(entry(a), "..", PDF);
    add_attachment(document(inv), "bill\n.pdf", PDF);
    add_attachment(entry(late), "next year.pdf", PDF);
    std::string out = dir() + "/year 2026";
    EXPECT_EQ(export_attachments("2026-01-01", "2026-12-31", out), 3);
    std::set<std::string> names;
    for (const auto& f : fs::directory_iterator(out)) names.insert(f.path().filename().string());
    const std::string e = "2026-03-05 entry " + std::to_string(a);
    EXPECT_EQ(names, (std::set<std::string>{e + " receipt.jpg", e + " _.", "2026-03-06 INV_.._0042 bill_.pdf"}));
    EXPECT_EQ(read_file(out + "/2026-03-06 INV_.._0042 bill_.pdf"), PDF);
    EXPECT_EQ(error_of([&] { export_attachments("2026-12-31", "2026-01-01", out); }),
              "The period ends before it starts.");
}

// The zip form holds the same names and bytes as the folder form, is the user's alone, and is
// never left half-written: a damaged member stops it with nothing at the path.
TEST_F(Attachments, ThePeriodsZipHoldsTheSameFilesAndIsWrittenWholeOrNotAtAll) {
    Id a = sale();
    Id inv = create_invoice("2026-03-06", std::nullopt, 1000, acc("4000"), 0, "", "INV-0042");
    add_attachment(entry(a), "receipt.jpg", JPEG);
    add_attachment(entry(a), "scan/receipt.jpg", PDF);  // the same name again
    add_attachment(document(inv), "bill.pdf", PDF);
    const std::string e = "2026-03-05 entry " + std::to_string(a);
    const std::map<std::string, std::string> expected = {{e + " receipt.jpg", JPEG},
                                                         {e + " receipt (2).jpg", PDF},
                                                         {"2026-03-06 INV-0042 bill.pdf", PDF}};
    const std::string zip = dir() + "/year 2026.ZIP";
    EXPECT_EQ(export_attachments("2026-01-01", "2026-12-31", zip), 3);
    EXPECT_EQ(testing_support::zip_members(zip), expected);
    struct stat st {};
    ASSERT_EQ(::stat(zip.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(export_attachments("2027-01-01", "2027-12-31", dir() + "/none.zip"), 0);
    EXPECT_TRUE(testing_support::zip_members(dir() + "/none.zip").empty());

    ex("UPDATE attachment_files SET content = ? WHERE size = ?",
       {core::Bytes{"other"}, static_cast<std::int64_t>(JPEG.size())});
    const std::string broken = dir() + "/broken.zip";
    EXPECT_EQ(error_of([&] { export_attachments("2026-01-01", "2026-12-31", broken); }),
              "Attachment 1 is damaged in the book.");
    EXPECT_FALSE(fs::exists(broken));
    EXPECT_FALSE(fs::exists(broken + ".part"));
}
