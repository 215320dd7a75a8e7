#include "render.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

#include "quorvel.h"

namespace pdfs::detail {

namespace {

// Besides the pictures this matches the invisible parts of emoji sequences (variation selectors,
// the zero-width joiner, the keycap mark, tag characters), so that none stay behind. Plain symbols
// in these ranges, such as a check mark, are dropped too.
bool is_emoji(char32_t c) {
    return (c >= 0x1F000 && c <= 0x1FAFF) ||  // pictographs, emoticons, flags
           (c >= 0x2600 && c <= 0x27BF) ||    // symbols and dingbats
           (c >= 0x2B00 && c <= 0x2BFF) ||    // arrows and stars used as emoji
           (c >= 0x1F1E6 && c <= 0x1F1FF) || c == 0xFE0F || c == 0xFE0E || c == 0x200D ||
           c == 0x20E3 || (c >= 0xE0020 && c <= 0xE007F);
}

const QString FONT = QStringLiteral("Noto Sans");

}  // namespace

Business business() {
    Business b;
    b.name = core::trim(core::get_setting("company_name", ""));
    if (b.name.empty()) b.name = "Your business";
    b.address = core::get_setting("address", "");
    b.phone = core::get_setting("phone", "");
    b.tin = core::get_setting("tin", "");
    b.currency = core::base_currency();
    b.bank_name = core::get_setting("bank_name", "");
    b.bank_account = core::get_setting("bank_account", "");
    b.mobile_money = core::get_setting("mobile_money", "");
    b.payment_terms = core::get_setting("payment_terms", "");
    b.footer = core::get_setting("invoice_footer", "Thank you for your business.");
    return b;
}

// Works on whole code points, because most emoji take two UTF-16 units and a loop over QChar would
// see only halves. The ends are trimmed afterwards, so an icon followed by two spaces and "Users"
// becomes "Users"; spaces inside the text stay.
std::string without_emoji(const std::string& text) {
    QString in = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QString out;
    for (char32_t c : in.toUcs4())
        if (!is_emoji(c)) out += QString::fromUcs4(&c, 1);
    return out.trimmed().toStdString();
}

// The order matters: line breaks become break tags only after escaping, which would otherwise turn
// the tags themselves into visible text.
QString esc(const std::string& text) {
    return QString::fromStdString(without_emoji(text)).toHtmlEscaped().replace("\n", "<br>");
}

QString amt(double v) { return QString::fromStdString(core::money(v, false)); }
QString amt(core::Money v) { return QString::fromStdString(core::money(v, false)); }

// Blank ends are open: only a To date gives "Up to" that date. The texts are trimmed but not
// checked as dates.
std::string period_text(const std::string& date_from, const std::string& date_to) {
    std::string f = core::trim(date_from), t = core::trim(date_to);
    if (f.empty() && t.empty()) return "All dates";
    if (f.empty()) return "Up to " + t;
    if (t.empty()) return "From " + f;
    return f + " to " + t;
}

std::string as_at_text(const std::string& as_at) {
    std::string t = core::trim(as_at);
    return "as at " + (t.empty() ? core::today() : t);
}

QString report_head(const Business& b, const std::string& title, const std::string& period) {
    QString h = "<table width='100%' cellspacing='0' cellpadding='0'><tr><td valign='top'>";
    h += "<div style='font-size:15pt; font-weight:bold; color:#0e3d4d'>" + esc(b.name) + "</div>";
    if (!b.address.empty()) h += "<div style='color:#3c4a50'>" + esc(b.address) + "</div>";
    if (!b.phone.empty()) h += "<div style='color:#3c4a50'>Tel: " + esc(b.phone) + "</div>";
    if (!b.tin.empty()) h += "<div style='color:#3c4a50'>TIN: " + esc(b.tin) + "</div>";
    h += "</td><td valign='top' align='right'>";
    h += "<div style='font-size:15pt; font-weight:bold; color:#10657a'>" + esc(title) + "</div>";
    h += "<div style='font-size:10pt'>" + esc(period) + "</div>";
    h += "<div style='color:#6b7d84'>Amounts in " + esc(b.currency) + "</div>";
    h += "<div style='color:#6b7d84'>Produced " + esc(core::today()) + "</div>";
    h += "</td></tr></table><hr>";
    return h;
}

// The text goes in as markup, so callers escape anything that comes from the book.
QString caption(const QString& text) {
    return "<tr><td colspan='2' style='padding-top:10px; color:#6b7d84; font-weight:bold; "
           "font-size:9pt'>" + text + "</td></tr>";
}

// Label and value are inserted as they are. Each indent step adds 18 px to the label cell only, so
// indent 2 gives 36 px while the amounts stay aligned; an empty colour keeps the default.
QString line_row(const QString& label, const QString& value, bool bold, int indent,
                 const QString& colour) {
    QString style = bold ? "font-weight:bold;" : "";
    if (!colour.isEmpty()) style += "color:" + colour + ";";
    QString pad = indent ? QString("padding-left:%1px;").arg(18 * indent) : QString();
    return "<tr><td style='" + style + pad + "'>" + label + "</td><td align='right' style='" +
           style + "'>" + value + "</td></tr>";
}

// Leaves the table open: the caller adds the rows and the closing tag.
QString open_table() { return "<table width='100%' cellspacing='0' cellpadding='3'>"; }

// Reduces any text to one plain file name ending in .pdf. For example "../Invoice 7/a.pdf" first
// becomes ".._Invoice_7_a.pdf", then loses its leading dots and underscore and ends as
// "Invoice_7_a.pdf". A name with nothing usable left becomes "document.pdf".
std::string clean_file_name(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        // Works byte by byte. isalnum() may accept bytes above 0x7F in some locales, so the next
        // line limits the result to ASCII; the two bytes of an accented letter become a single
        // underscore.
        bool keep = std::isalnum(c) || c == '.' || c == '-' || c == '_';
        char ch = keep && c < 0x80 ? static_cast<char>(c) : '_';
        if (ch == '_' && !out.empty() && out.back() == '_') continue;
        out += ch;
    }
    while (!out.empty() && (out.front() == '.' || out.front() == '_')) out.erase(out.begin());
    // ".." can no longer name a parent: no separators remain and leading dots are gone.
    if (out.size() > 4 && out.compare(out.size() - 4, 4, ".pdf") == 0) out.resize(out.size() - 4);
    while (!out.empty() && (out.back() == '.' || out.back() == '_')) out.pop_back();
    // Cut before the extension is added, which leaves room for it and for the number write_pdf()
    // may append.
    if (out.size() > 120) out.resize(120);
    if (out.empty()) out = "document";
    return out + ".pdf";
}

std::string pdf_folder() {
    std::string dir = core::data_dir() + "/pdf";
    if (!QDir().mkpath(QString::fromStdString(dir)))
        throw core::Error("The folder for PDF files cannot be created: " + dir);
    // Applied on each call, so a folder that already existed with wider permissions is narrowed as
    // well.
    core::make_private(dir);
    return dir;
}

// Returns at once in the desktop program, whose application object already serves. Without any
// application it creates one, and later calls then find it.
void ensure_gui() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    // Qt allows one application object per process, so a console-only one cannot be joined by a
    // graphical one.
    if (QCoreApplication::instance())
        throw core::Error("PDF output needs a graphical Qt application.");
    // A program without a window (the command line, tests): draw offscreen. The
    // application lives as long as the process.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own notes about the desktop session (no runtime folder and the like) mean
    // nothing to a program without a window; real failures still raise errors.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
    });
    // QGuiApplication keeps references to argc and argv for its whole life, so they must be static
    // and not locals.
    static int argc = 1;
    static char name[] = "quorvel-pdf";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

namespace {

QByteArray render(const std::string& title, const QString& html,
                  const std::vector<NamedImage>& images, bool number_every_page) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(18, 16, 18, 16), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setTitle(QString::fromStdString(without_emoji(title)));
        writer.setCreator(core::APP_NAME);

        QTextDocument doc;
        doc.documentLayout()->setPaintDevice(&writer);
        QFont font(FONT, 10);
        font.setStyleHint(QFont::SansSerif);
        // No ligatures: "fi" stays two letters, so the text reads back and searches as typed.
        font.setStyleStrategy(QFont::PreferNoShaping);
        doc.setDefaultFont(font);
        doc.setDocumentMargin(0);
        for (const auto& im : images)
            doc.addResource(QTextDocument::ImageResource, QUrl(im.name), QVariant(im.image));
        doc.setHtml(html);

        QRectF page = writer.pageLayout().paintRectPixels(writer.resolution());
        const double footer = writer.resolution() * 0.35;  // room for the page number
        QSizeF body(page.width(), page.height() - footer);
        doc.setPageSize(body);
        const int pages = std::max(1, doc.pageCount());

        QPainter painter(&writer);
        QFont small(FONT, 8);
        for (int p = 0; p < pages; ++p) {
            if (p > 0) writer.newPage();
            painter.save();
            painter.translate(0, -p * body.height());
            doc.drawContents(&painter, QRectF(0, p * body.height(), body.width(), body.height()));
            painter.restore();
            if (pages > 1 || number_every_page) {
                painter.setFont(small);
                painter.setPen(QColor("#6b7d84"));
                painter.drawText(QRectF(0, body.height(), body.width(), footer),
                                 Qt::AlignRight | Qt::AlignBottom,
                                 QString("Page %1 of %2").arg(p + 1).arg(pages));
            }
        }
    }
    return bytes;
}

}  // namespace

std::string write_pdf(const std::string& file_name, const std::string& title,
                      const QString& html, const std::vector<NamedImage>& images,
                      bool number_every_page) {
    ensure_gui();
    return save_pdf(file_name, render(title, html, images, number_every_page));
}

std::string report_file_name(const core::Report& r) {
    std::string when = r.period.substr(0, r.period.find(" · "));
    if (when.rfind("as at ", 0) == 0) when = when.substr(6);
    // the budget's year and the trends' last month are in their export names already
    if (when.rfind("year ", 0) == 0 || when.rfind("twelve months", 0) == 0) when.clear();
    return clean_file_name(r.export_name + " " + when);
}

std::string save_pdf(const std::string& file_name, const QByteArray& bytes) {
    QDir dir(QString::fromStdString(pdf_folder()));
    QString clean = QString::fromStdString(clean_file_name(file_name));
    QString stem = clean.chopped(4);
    for (int n = 1; n <= 50; ++n) {
        QString path = dir.filePath(n == 1 ? clean : QString("%1-%2.pdf").arg(stem).arg(n));
        QFileInfo info(path);
        if (info.isSymLink() || (info.exists() && !info.isFile())) continue;
        // whole or not at all: a full disk leaves no file under the name, and says so
        std::string written = path.toStdString();
        core::write_file_whole(written, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        return written;
    }
    throw core::Error("The PDF could not be written in " + dir.path().toStdString() +
                      ": every name is taken by a link or a folder.");
}

}  // namespace pdfs::detail
