// The attachments of an entry or a document in its window.
#include "attachments_panel.h"

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <QListWidget>
#include <QMimeData>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <poppler-qt6.h>

#include "flat.h"
#include "flow.h"
#include "theme.h"

using theme::q;

namespace {

constexpr int THUMB = 64;

QStringList local_files(const QMimeData* mime) {
    QStringList out;
    if (!mime || !mime->hasUrls()) return out;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) out << url.toLocalFile();
    return out;
}

bool is_pdf(const core::Attachment& a) { return a.media_type == "application/pdf"; }

// The first page of a PDF drawn small: nothing for a damaged, locked or empty one.
QImage first_page(const std::string& bytes) {
    auto doc = Poppler::Document::loadFromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!doc || doc->isLocked() || doc->numPages() < 1) return {};
    doc->setRenderHint(Poppler::Document::Antialiasing);
    doc->setRenderHint(Poppler::Document::TextAntialiasing);
    std::unique_ptr<Poppler::Page> page = doc->page(0);
    if (!page) return {};
    // the page's longer side at about twice the thumbnail, then scaled down smoothly
    QSizeF points = page->pageSizeF();
    double longer = std::max(points.width(), points.height());
    if (!(longer > 0)) return {};
    double dpi = 72.0 * 2 * THUMB / longer;
    QImage image = page->renderToImage(dpi, dpi);
    return image.isNull() ? image : image.scaled(THUMB, THUMB, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// A PDF's thumbnail: the one kept from before, else drawn and kept (written whole).
QImage pdf_thumbnail(const core::Attachment& a) {
    const QString cached = q(core::attachment_preview_path(a));
    QImage image(cached);
    if (!image.isNull()) return image;
    image = first_page(core::attachment_content(a.id));
    if (image.isNull()) return image;
    QSaveFile out(cached);
    if (out.open(QIODevice::WriteOnly) && image.save(&out, "PNG")) out.commit();
    return image;
}

QIcon icon_of(const core::Attachment& a, const QWidget* w) {
    try {
        QImage image;
        if (a.is_image()) {
            std::string bytes = core::attachment_content(a.id);
            image = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
            if (!image.isNull()) image = image.scaled(THUMB, THUMB, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        } else if (is_pdf(a)) {
            image = pdf_thumbnail(a);
        }
        if (!image.isNull()) return QIcon(QPixmap::fromImage(image));
    } catch (const core::Error&) {
        // a damaged file is shown by its name; opening it says what is wrong
    }
    return w->style()->standardIcon(QStyle::SP_FileIcon);
}

}  // namespace

AttachmentsPanel::AttachmentsPanel(QWidget* window, core::AttachmentOwner owner, std::string user,
                                   bool may_change)
    : QWidget(window), owner_(owner), user_(std::move(user)), may_change_(may_change) {
    setObjectName("attachments_panel");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(4);
    auto* heading = theme::label(this,
                                 may_change_ ? "Attached files (drop files here to attach them)"
                                             : "Attached files",
                                 theme::ui(10, true), theme::MUT);
    heading->setObjectName("attachments_heading");
    v->addWidget(heading);
    list_ = new QListWidget(this);
    list_->setObjectName("attachments_list");
    list_->setViewMode(QListView::IconMode);
    list_->setIconSize({THUMB, THUMB});
    list_->setGridSize({THUMB + 56, THUMB + 34});
    list_->setResizeMode(QListView::Adjust);
    list_->setMovement(QListView::Static);
    list_->setWordWrap(true);
    list_->setFixedHeight(THUMB + 44);
    // drops go to the window, whatever part of it they land on
    list_->setDragDropMode(QAbstractItemView::NoDragDrop);
    list_->setAcceptDrops(false);
    list_->viewport()->setAcceptDrops(false);
    QObject::connect(list_, &QListWidget::itemActivated, this, [this] { open_selected(); });
    v->addWidget(list_);

    auto* bar = new QWidget(this);
    auto* h = new Flow(bar);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto button = [&](const char* name, const QString& text, std::function<void()> command) {
        auto* b = flat(bar, text, std::move(command), theme::TEAL, theme::WHITE, theme::ui(10, true),
                       10, 5);
        b->setObjectName(name);
        h->addWidget(b);
    };
    if (may_change_)
        button("btn_attach", "📎 Attach file…", [this] {
            attach_paths(QFileDialog::getOpenFileNames(this, "Attach files"));
        });
    button("btn_attachment_open", "Open", [this] { open_selected(); });
    if (may_change_) button("btn_attachment_remove", "Remove…", [this] { remove_selected(); });
    v->addWidget(bar);

    if (may_change_) {
        window->setAcceptDrops(true);
        window->installEventFilter(this);
    }
    reload();
}

void AttachmentsPanel::reload() {
    list_->clear();
    for (const auto& a : core::attachments_of(owner_)) {
        auto* item = new QListWidgetItem(icon_of(a, this), q(a.name), list_);
        item->setData(Qt::UserRole, QVariant::fromValue<qint64>(a.id));
        item->setToolTip(q(a.name + " · " + a.media_type + " · added " + a.added_at +
                           (a.added_by.empty() ? "" : " by " + a.added_by)));
    }
}

void AttachmentsPanel::attach_paths(const QStringList& paths) {
    QStringList refused;
    for (const QString& path : paths) {
        try {
            core::attach_file(owner_, theme::s(path), user_);
        } catch (const core::Error& e) {
            refused << QString::fromUtf8(e.what());
        }
    }
    reload();
    if (!refused.isEmpty()) theme::box(window(), QMessageBox::Warning, refused.join("\n"));
}

void AttachmentsPanel::open_selected() {
    auto* item = list_->currentItem();
    if (!item) return;
    try {
        std::string path = core::attachment_view_copy(item->data(Qt::UserRole).toLongLong());
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(q(path))))
            theme::box(window(), QMessageBox::Information,
                       q("No program opened the file; it was saved as " + path));
    } catch (const core::Error& e) {
        theme::box(window(), QMessageBox::Warning, QString::fromUtf8(e.what()));
    }
}

void AttachmentsPanel::remove_selected() {
    auto* item = list_->currentItem();
    if (!item || !may_change_) return;
    if (!theme::ask(window(), "Remove " + item->text() + "? The file is taken off for good."))
        return;
    try {
        core::remove_attachment(item->data(Qt::UserRole).toLongLong(), user_);
    } catch (const core::Error& e) {
        theme::box(window(), QMessageBox::Warning, QString::fromUtf8(e.what()));
    }
    reload();
}

bool AttachmentsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::DragEnter) {
        auto* e = static_cast<QDragEnterEvent*>(event);
        if (!local_files(e->mimeData()).isEmpty()) {
            e->acceptProposedAction();
            return true;
        }
    } else if (event->type() == QEvent::Drop) {
        auto* e = static_cast<QDropEvent*>(event);
        QStringList files = local_files(e->mimeData());
        if (!files.isEmpty()) {
            e->acceptProposedAction();
            attach_paths(files);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
