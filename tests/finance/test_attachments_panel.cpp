// The files of an entry and of a document in their windows: dropped or picked, shown as
// thumbnails, refused above the limit with the engine's words, removed after a question.
#include <QBuffer>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QTableWidget>
#include <QUrl>
#include <QtTest>
#include <fstream>

#include "attachments_panel.h"
#include "gui_fixture.h"
#include "invoices.h"
#include "quorvel.h"
#include "transactions.h"

using gui::find;

namespace {

// A 2x2 PNG, written by Qt itself so that the thumbnail has something real to decode.
std::string png_bytes() {
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    image.save(&buffer, "PNG");
    return out.toStdString();
}

// A one-page PDF, blue all over, written by Qt: a first page with something to draw.
std::string pdf_bytes() {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        QPainter p(&pdf);
        p.fillRect(QRect(QPoint(0, 0), QSize(pdf.width(), pdf.height())), Qt::blue);
    }
    return out.toStdString();
}

QColor centre_of(const QIcon& icon) {
    QImage image = icon.pixmap(64, 64).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

void drop(QWidget* target, const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const auto& p : paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
}

}  // namespace

class AttachmentsWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;
    std::unique_ptr<App> app_;
    QString folder_;

    QString write(const QString& name, const std::string& bytes) {
        QString path = folder_ + "/" + name;
        std::ofstream(path.toStdString(), std::ios::binary) << bytes;
        return path;
    }

  private slots:
    void init() {
        book_ = std::make_unique<gui::Book>();
        folder_ = QString::fromStdString(core::data_dir());
    }
    void cleanup() {
        app_.reset();
        book_.reset();
    }

    void an_entry_takes_dropped_files_shows_images_small_and_removes_after_asking() {
        core::Id id = core::record_capital("2026-01-05", 5000, core::account_by_code("1000")->id);
        app_ = gui::signed_in_app();
        app_->nav().go("transactions");
        QTRY_VERIFY(find<TransactionsScreen>("screen_transactions"));
        find<TransactionsScreen>("screen_transactions")->open_entry_view(id);
        QTRY_VERIFY(find<QWidget>("journal_view"));
        auto* list = find<QListWidget>("attachments_list");
        QCOMPARE(list->count(), 0);

        // dropped onto the lines table: the whole window takes it
        drop(find<QWidget>("journal_lines"), {write("receipt.png", png_bytes()),
                                              write("bill.pdf", "%PDF-1.4 bill")});
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QString("receipt.png"));
        QVERIFY(!list->item(0)->icon().isNull());
        QCOMPARE(core::attachments_of({core::AttachmentOwner::Kind::entry, id}).size(), 2u);

        QString told;
        gui::answer_box(&told);
        find<AttachmentsPanel>("attachments_panel")
            ->attach_paths({write("scan.tif", std::string(core::MAX_ATTACHMENT_BYTES + 1, 'x'))});
        QCOMPARE(told, QString("The file scan.tif is 20.0 MB; an attachment may be at most 20 MB."));
        QCOMPARE(list->count(), 2);

        list->setCurrentRow(1);
        gui::answer_box(&told, QMessageBox::Yes);
        find<AttachmentsPanel>("attachments_panel")->remove_selected();
        QCOMPARE(told, QString("Remove bill.pdf? The file is taken off for good."));
        QCOMPARE(list->count(), 1);
        QCOMPARE(core::audit_log(1)[0].action, std::string("Removed an attachment"));
    }

    // A PDF shows its first page, drawn once and kept by its content; a damaged one its name.
    void a_pdf_shows_its_first_page_drawn_once() {
        core::Id id = core::record_capital("2026-01-05", 5000, core::account_by_code("1000")->id);
        core::AttachmentOwner owner{core::AttachmentOwner::Kind::entry, id};
        core::add_attachment(owner, "bill.pdf", pdf_bytes());
        core::add_attachment(owner, "torn.pdf", "%PDF-1.4 torn");
        auto files = core::attachments_of(owner);
        QWidget window;
        auto& panel = *new AttachmentsPanel(&window, owner, "admin", true);
        QListWidget* list = panel.list();
        QCOMPARE(list->count(), 2);
        QColor page = centre_of(list->item(0)->icon());
        QVERIFY2(page.blue() > 200 && page.red() < 60, qPrintable(page.name()));
        const QString kept = QString::fromStdString(core::attachment_preview_path(files[0]));
        QImage thumb(kept);
        QVERIFY(!thumb.isNull());
        QVERIFY(std::max(thumb.width(), thumb.height()) <= 64);
        QVERIFY(!QFile::exists(QString::fromStdString(core::attachment_preview_path(files[1]))));
        QCOMPARE(list->item(1)->icon().cacheKey() == list->item(0)->icon().cacheKey(), false);

        // drawn again from what was kept: a kept thumbnail painted green shows green
        QImage green(8, 8, QImage::Format_RGB32);
        green.fill(Qt::green);
        QVERIFY(green.save(kept, "PNG"));
        panel.reload();
        QColor again = centre_of(list->item(0)->icon());
        QVERIFY2(again.green() > 200 && again.blue() < 60, qPrintable(again.name()));
    }

    void a_document_shows_its_files_and_a_viewer_may_only_open_them() {
        core::add_user("viv", gui::USER_PASSWORD, "Viv", "Viewer");
        core::Id inv = core::create_invoice("2026-03-06", std::nullopt, 1000,
                                            core::account_by_code("4010")->id);
        core::add_attachment({core::AttachmentOwner::Kind::document, inv}, "order.pdf", "%PDF-1 o");
        app_ = gui::signed_in_app("viv", gui::USER_PASSWORD);
        app_->nav().go("invoices");
        auto* table = find<QTableWidget>("invoices_table");
        QTRY_VERIFY(table);
        table->selectRow(0);
        gui::click("invoices_files");
        QTRY_VERIFY(find<QWidget>("document_view"));
        QCOMPARE(find<QListWidget>("attachments_list")->count(), 1);
        QVERIFY(find<QWidget>("btn_attachment_open"));
        QVERIFY(!find<QWidget>("btn_attach"));
        QVERIFY(!find<QWidget>("btn_attachment_remove"));
        QVERIFY(!find<QWidget>("document_view")->acceptDrops());
    }
};

QTEST_MAIN(AttachmentsWindows)
#include "test_attachments_panel.moc"
