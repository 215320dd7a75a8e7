// A report record drawn straight onto A4 pages: the business block on the first page, the
// column headings again at the top of every page, captions kept with their first row, money
// never cut (its column is as wide as its widest figure), "Page k of N" when there is more than
// one page. Rows are laid out once to count the pages, then drawn; nothing is computed here.
#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

#include "quorvel.h"
#include "render.h"

namespace pdfs::detail {

namespace {

const QString FONT = QStringLiteral("Noto Sans");
const QColor DARK("#0e3d4d"), TEAL("#10657a"), INK("#1c2a31"), MUT("#6b7d84"), GREEN("#2e9c63"),
    RED("#c0392b"), STRIPE("#f3f6f7"), RULE("#c9d3d6");

QColor tone_colour(core::Tone t) {
    switch (t) {
        case core::Tone::muted: return MUT;
        case core::Tone::good: return GREEN;
        case core::Tone::bad: return RED;
        case core::Tone::key: return TEAL;
        case core::Tone::dark: return DARK;
        case core::Tone::plain: break;
    }
    return INK;
}

QFont font(double points, bool bold = false) {
    QFont f(FONT);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setStyleHint(QFont::SansSerif);
    f.setStyleStrategy(QFont::PreferNoShaping);  // "fi" stays two letters for searching
    return f;
}

QString text(const std::string& s) { return QString::fromStdString(without_emoji(s)); }

// One thing drawn down the page.
struct Item {
    enum Kind { Caption, Row, Image, Note };
    Kind kind = Row;
    const core::ReportRow* row = nullptr;
    QString words;  // caption or note
    int picture = -1;
    double height = 0;
    bool stripe = false;
    bool keep_with_next = false;
};

Item item(Item::Kind kind) {
    Item it;
    it.kind = kind;
    return it;
}

class Layout {
public:
    Layout(const core::Report& r, const ReportExtras& extras, QPaintDevice* device, double width)
        : r_(r), extras_(extras), width_(width),
          body_(font(9), device), bold_(font(9, true), device), big_(font(11, true), device),
          caption_(font(8.5, true), device), note_(font(8.5), device) {
        pad_ = body_.height() * 0.35;
        for (std::size_t i = 0; i < r.columns.size(); ++i)
            if (r.columns[i].shown) cols_.push_back(i);
        size_columns();
        build_items();
    }

    const core::Report& r_;
    const ReportExtras& extras_;
    double width_;
    QFontMetricsF body_, bold_, big_, caption_, note_;
    double pad_;
    std::vector<std::size_t> cols_;
    std::vector<double> x_, w_;
    std::vector<QString> cells_;  // the text of every row's shown cells, row by row
    std::vector<Item> items_;

    QString cell(const core::ReportRow& row, std::size_t c) const {
        QString t = text(core::cell_text(r_, row, c));
        if (row.large && c == label_column(row)) t = t.toUpper();
        return t;
    }
    // The row's label: its last non-empty text cell before the figures.
    std::size_t label_column(const core::ReportRow& row) const {
        std::size_t at = cols_.empty() ? 0 : cols_.front();
        for (std::size_t c : cols_) {
            if (core::right_aligned(r_.columns[c].kind)) break;
            if (c < row.cells.size() && !row.cells[c].as_text().empty()) at = c;
        }
        return at;
    }
    const QFontMetricsF& metrics_of(const core::ReportRow& row) const {
        if (row.large) return big_;
        return row.kind == core::RowKind::line ? body_ : bold_;
    }
    bool right(std::size_t c) const { return core::right_aligned(r_.columns[c].kind); }

private:
    // Figures and dates take their widest text; text columns share what is left, in
    // proportion to their widest text, and wrap within it.
    void size_columns() {
        std::vector<double> natural(cols_.size(), 0);
        for (std::size_t k = 0; k < cols_.size(); ++k)
            natural[k] = bold_.horizontalAdvance(text(r_.columns[cols_[k]].heading));
        for (const auto* row : core::all_rows(r_)) {
            const auto& fm = metrics_of(*row);
            for (std::size_t k = 0; k < cols_.size(); ++k)
                natural[k] = std::max(natural[k], fm.horizontalAdvance(cell(*row, cols_[k])));
        }
        double fixed = 0, flexible = 0;
        for (std::size_t k = 0; k < cols_.size(); ++k) {
            natural[k] += 2 * pad_ + body_.height() * 0.1;  // slack for the printer's rounding
            (is_flexible(k) ? flexible : fixed) += natural[k];
        }
        double room = std::max(0.0, width_ - fixed);
        w_.assign(cols_.size(), 0);
        for (std::size_t k = 0; k < cols_.size(); ++k)
            w_[k] = !is_flexible(k) ? natural[k]
                    : flexible <= room ? natural[k]
                                       : room * natural[k] / flexible;
        // what is left over widens the last text column, so the figures sit at the right
        double used = 0;
        for (double v : w_) used += v;
        if (used < width_) {
            std::size_t widest = 0;
            for (std::size_t k = 0; k < cols_.size(); ++k)
                if (is_flexible(k)) widest = k;
            if (!w_.empty()) w_[widest] += width_ - used;
        }
        x_.assign(cols_.size(), 0);
        for (std::size_t k = 1; k < cols_.size(); ++k) x_[k] = x_[k - 1] + w_[k - 1];
    }
    bool is_flexible(std::size_t k) const {
        auto kind = r_.columns[cols_[k]].kind;
        return kind == core::CellKind::text;
    }

    double row_height(const core::ReportRow& row) const {
        const auto& fm = metrics_of(row);
        double h = fm.height();
        for (std::size_t k = 0; k < cols_.size(); ++k) {
            if (!is_flexible(k)) continue;
            QString t = cell(row, cols_[k]);
            if (fm.horizontalAdvance(t) <= w_[k] - 2 * pad_) continue;
            QRectF b = fm.boundingRect(QRectF(0, 0, w_[k] - 2 * pad_, 1e6), Qt::TextWordWrap, t);
            h = std::max(h, b.height());
        }
        return h + pad_;
    }

    void build_items() {
        auto images_after = [&](int section) {
            for (std::size_t i = 0; i < extras_.images.size(); ++i)
                if (extras_.images[i].after_section == section) {
                    Item it = item(Item::Image);
                    it.picture = static_cast<int>(i);
                    const QImage& im = extras_.images[i].image;
                    double h = im.isNull() ? 0 : width_ * 0.8 * im.height() / im.width();
                    it.height = h + note_.height() * 2.5;
                    items_.push_back(it);
                }
        };
        if (!extras_.intro.isEmpty()) {
            Item it = item(Item::Note);
            it.words = extras_.intro;
            QRectF b = note_.boundingRect(QRectF(0, 0, width_, 1e6), Qt::TextWordWrap, it.words);
            it.height = b.height() + note_.height() * 0.8;
            it.picture = static_cast<int>(core::Tone::plain);
            items_.push_back(it);
        }
        int section = 0;
        for (const auto& s : r_.sections) {
            if (!s.title.empty()) {
                Item it = item(Item::Caption);
                it.words = text(s.title).toUpper();
                it.height = caption_.height() * 1.9;
                it.keep_with_next = true;
                items_.push_back(it);
            }
            bool stripe = false;
            for (const auto& row : s.rows) {
                Item it = item(Item::Row);
                it.row = &row;
                it.height = row_height(row);
                it.stripe = row.kind == core::RowKind::line && (stripe = !stripe);
                items_.push_back(it);
            }
            images_after(section++);
        }
        if (!r_.totals.empty()) {
            Item gap = item(Item::Caption);
            gap.height = pad_;
            items_.push_back(gap);
        }
        for (const auto& row : r_.totals) {
            Item it = item(Item::Row);
            it.row = &row;
            it.height = row_height(row);
            items_.push_back(it);
        }
        images_after(-1);
        for (const auto& n : r_.notes) {
            Item it = item(Item::Note);
            it.words = text(n.text);
            it.row = nullptr;
            QRectF b = note_.boundingRect(QRectF(0, 0, width_, 1e6), Qt::TextWordWrap, it.words);
            it.height = b.height() + note_.height() * 0.8;
            it.picture = static_cast<int>(n.tone);
            items_.push_back(it);
        }
    }
};

class Painter {
public:
    Painter(QPdfWriter& writer, const Layout& l, const Business& b, double page_h, double footer)
        : w_(writer), l_(l), b_(b), page_h_(page_h), footer_(footer) {}

    // Page breaks, as the index of each page's first item.
    std::vector<std::size_t> paginate() const {
        std::vector<std::size_t> starts = {0};
        double y = head_height(true) + headings_height();
        const auto& items = l_.items_;
        for (std::size_t i = 0; i < items.size(); ++i) {
            double need = items[i].height;
            if (items[i].keep_with_next && i + 1 < items.size()) need += items[i + 1].height;
            if (y + need > page_h_ && y > head_height(starts.size() == 1) + headings_height() + 1) {
                starts.push_back(i);
                y = head_height(false) + headings_height();
            }
            y += items[i].height;
        }
        return starts;
    }

    bool draw(QPainter& p, const std::vector<std::size_t>& starts,
              const std::function<bool(double)>& progress) {
        const auto& items = l_.items_;
        const int pages = static_cast<int>(starts.size());
        for (int page = 0; page < pages; ++page) {
            if (page > 0) w_.newPage();
            double y = draw_head(p, page == 0);
            y = draw_headings(p, y);
            std::size_t end = page + 1 < pages ? starts[static_cast<std::size_t>(page) + 1] : items.size();
            for (std::size_t i = starts[static_cast<std::size_t>(page)]; i < end; ++i) {
                draw_item(p, items[i], y);
                y += items[i].height;
                if (progress && i % 256 == 0 && !progress(static_cast<double>(i) / std::max<std::size_t>(1, items.size())))
                    return false;
            }
            if (pages > 1) {
                p.setFont(font(8));
                p.setPen(MUT);
                p.drawText(QRectF(0, page_h_, l_.width_, footer_), Qt::AlignRight | Qt::AlignBottom,
                           QString("Page %1 of %2").arg(page + 1).arg(pages));
            }
        }
        return true;
    }

private:
    QPdfWriter& w_;
    const Layout& l_;
    const Business& b_;
    double page_h_, footer_;

    double line(double points) const { return QFontMetricsF(font(points), &w_).height(); }
    double head_height(bool first) const {
        if (!first) return line(8) * 1.8;
        int left = 1 + !b_.address.empty() + !b_.phone.empty() + !b_.tin.empty();
        double l = line(15) + (left - 1) * line(9);
        double r = line(15) + 3 * line(9);
        return std::max(l, r) + line(9) * 0.9;
    }
    double headings_height() const { return l_.bold_.height() + l_.pad_ * 1.6; }

    double draw_head(QPainter& p, bool first) {
        const double W = l_.width_;
        if (!first) {
            p.setFont(font(8));
            p.setPen(MUT);
            p.drawText(QRectF(0, 0, W, line(8)), Qt::AlignLeft,
                       text(b_.name) + "  ·  " + text(l_.r_.title) + "  ·  " + text(l_.r_.period));
            return line(8) * 1.8;
        }
        double y = 0;
        // the name and the title share the first line: both get smaller rather than overlap
        QString name = text(b_.name), title = text(l_.r_.title);
        double size = 15;
        auto fits = [&] {
            QFontMetricsF fm(font(size, true), &w_);
            return fm.horizontalAdvance(name) + fm.horizontalAdvance(title) < W * 0.95;
        };
        while (size > 9 && !fits()) size -= 0.5;
        p.setFont(font(size, true));
        p.setPen(DARK);
        p.drawText(QRectF(0, y, W, line(15)), Qt::AlignLeft | Qt::AlignBottom, name);
        p.setPen(TEAL);
        p.drawText(QRectF(0, y, W, line(15)), Qt::AlignRight | Qt::AlignBottom, title);
        double yl = y + line(15), yr = yl;
        p.setFont(font(9));
        p.setPen(QColor("#3c4a50"));
        for (const auto& s : {b_.address, b_.phone.empty() ? "" : "Tel: " + b_.phone,
                              b_.tin.empty() ? "" : "TIN: " + b_.tin}) {
            if (s.empty()) continue;
            p.drawText(QRectF(0, yl, W * 0.55, line(9)), Qt::AlignLeft, text(s));
            yl += line(9);
        }
        p.setPen(INK);
        p.drawText(QRectF(W * 0.35, yr, W * 0.65, line(9)), Qt::AlignRight, text(l_.r_.period));
        yr += line(9);
        p.setPen(MUT);
        p.drawText(QRectF(W * 0.35, yr, W * 0.65, line(9)), Qt::AlignRight,
                   "Amounts in " + text(b_.currency));
        yr += line(9);
        p.drawText(QRectF(W * 0.35, yr, W * 0.65, line(9)), Qt::AlignRight,
                   "Produced " + text(core::today()));
        double bottom = head_height(true);
        p.setPen(QPen(RULE, line(9) * 0.08));
        p.drawLine(QPointF(0, bottom - line(9) * 0.45), QPointF(W, bottom - line(9) * 0.45));
        return bottom;
    }

    double draw_headings(QPainter& p, double y) {
        double h = headings_height() - l_.pad_ * 0.6;
        p.fillRect(QRectF(0, y, l_.width_, h), DARK);
        p.setFont(font(9, true));
        p.setPen(Qt::white);
        for (std::size_t k = 0; k < l_.cols_.size(); ++k) {
            std::size_t c = l_.cols_[k];
            p.drawText(QRectF(l_.x_[k] + l_.pad_, y, l_.w_[k] - 2 * l_.pad_, h),
                       (l_.right(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                       text(l_.r_.columns[c].heading));
        }
        return y + headings_height();
    }

    void draw_item(QPainter& p, const Item& it, double y) {
        const double W = l_.width_;
        switch (it.kind) {
            case Item::Caption:
                if (it.words.isEmpty()) return;
                p.setFont(font(8.5, true));
                p.setPen(MUT);
                p.drawText(QRectF(l_.pad_, y, W, it.height), Qt::AlignLeft | Qt::AlignBottom, it.words);
                return;
            case Item::Note:
                p.setFont(font(8.5));
                p.setPen(tone_colour(static_cast<core::Tone>(it.picture)));
                p.drawText(QRectF(0, y + l_.note_.height() * 0.4, W, it.height), Qt::TextWordWrap, it.words);
                return;
            case Item::Image: {
                const auto& im = l_.extras_.images[static_cast<std::size_t>(it.picture)];
                double iw = W * 0.8, ih = im.image.isNull() ? 0 : iw * im.image.height() / im.image.width();
                double top = y + l_.note_.height() * 0.6;
                if (!im.image.isNull()) p.drawImage(QRectF((W - iw) / 2, top, iw, ih), im.image);
                p.setFont(font(8.5, true));
                p.setPen(MUT);
                p.drawText(QRectF(0, top + ih, W, l_.note_.height() * 1.5), Qt::AlignHCenter | Qt::AlignVCenter,
                           im.caption);
                return;
            }
            case Item::Row: break;
        }
        const auto& row = *it.row;
        if (it.stripe) p.fillRect(QRectF(0, y, W, it.height), STRIPE);
        if (row.kind != core::RowKind::line) {
            double first_figure = W;
            for (std::size_t k = 0; k < l_.cols_.size(); ++k)
                if (l_.right(l_.cols_[k])) first_figure = std::min(first_figure, l_.x_[k]);
            p.setPen(QPen(row.kind == core::RowKind::total ? INK : RULE, l_.pad_ * 0.18));
            p.drawLine(QPointF(first_figure < W ? first_figure : 0, y), QPointF(W, y));
        }
        p.setFont(row.large ? font(11, true) : font(9, row.kind != core::RowKind::line));
        p.setPen(tone_colour(row.tone));
        for (std::size_t k = 0; k < l_.cols_.size(); ++k) {
            std::size_t c = l_.cols_[k];
            QRectF box(l_.x_[k] + l_.pad_, y + l_.pad_ / 2, l_.w_[k] - 2 * l_.pad_, it.height - l_.pad_ / 2);
            // figures stay on one line; text wraps within its column
            int flags = l_.right(c) ? Qt::AlignRight | Qt::TextSingleLine
                                    : Qt::AlignLeft | Qt::TextWordWrap;
            p.drawText(box, flags | Qt::AlignTop, l_.cell(row, c));
        }
    }
};

}  // namespace

std::optional<QByteArray> render_report(const core::Report& r, const ReportExtras& extras,
                                        const std::function<bool(double)>& progress) {
    ensure_gui();
    Business b = business();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(16, 14, 16, 12), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setTitle(text(r.title));
        writer.setCreator(core::APP_NAME);
        QRectF page = writer.pageLayout().paintRectPixels(writer.resolution());
        const double footer = writer.resolution() * 0.3;
        Layout layout(r, extras, &writer, page.width());
        Painter painter(writer, layout, b, page.height() - footer, footer);
        auto starts = painter.paginate();
        QPainter p(&writer);
        if (!painter.draw(p, starts, progress)) return std::nullopt;
    }
    return bytes;
}

}  // namespace pdfs::detail
