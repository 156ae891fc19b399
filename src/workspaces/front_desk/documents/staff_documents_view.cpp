/*
 * Turns each member's JSON into ready-made texts and colours and paints them, as cards on a narrow
 * screen or as table rows on a wide one. The screen's entries go into the model, which builds a
 * row view the first time a row is painted and keeps it; the delegate then draws that view through
 * two helpers that cache laid-out texts and finished pills. The list can also paint a frame
 * beneath its rows, so that its viewport may be opaque. The caches are plain static objects
 * without a lock, so painting belongs on the GUI thread. A counter tile and a tappable wrapper
 * complete the set.
 */
#include "workspaces/front_desk/documents/staff_documents_view.h"

#include "core/theme/certificate_palette.h"
#include "core/theme/theme.h"
#include "core/utils/date_format.h"
#include "features/payments/renewals/subscription_detail_sheet.h"
#include "features/records/records_glyphs.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStaticText>
#include <QtMath>

#include <unordered_map>

using namespace staffdocs;

namespace {

// A font of the delegate and its metrics, made once and kept at one address; its id keys the
// texts laid out in it.
struct DocsFace {
    int id = 0;
    QFont font;
    QFontMetricsF metrics;
};

// The reference stays good for the whole run: an unordered_map does not move its elements when it
// grows, and nothing is erased here.
const DocsFace& docsFace(int size, int weight = 400)
{
    static std::unordered_map<int, DocsFace> faces;
    // Size and weight packed into one number: size 13 at weight 600 gives 13600. Two faces cannot
    // collide while weights stay below 1000.
    const int id = size * 1000 + weight;
    auto it = faces.find(id);
    if (it == faces.end()) {
        const QFont font = AppTheme::font(size, weight);
        it = faces.emplace(id, DocsFace{id, font, QFontMetricsF(font)}).first;
    }
    return it->second;
}

QColor docsFaded(const QColor& c, qreal a)
{
    return AppColors::withOpacity(c, a);
}

// Cut and laid-out texts, kept across repaints: a keystroke's repaint shapes only the texts it
// has not drawn before. Keyed by face, cell width and text, so a member renamed or a column
// resized lays out anew. Dropped whole when it grows past a few screens of rows.
struct DocsTextKey {
    // The face's id stands for its size and weight, which keeps fonts themselves out of the
    // hashing and comparing.
    int face;
    int width;
    QString text;
    bool operator==(const DocsTextKey& o) const
    {
        return face == o.face && width == o.width && text == o.text;
    }
};

size_t qHash(const DocsTextKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.face, k.width, k.text);
}

struct DocsLaidText {
    QStaticText text;
    qreal width = 0;
};

// Use the returned reference before calling again: the next call may clear the cache or make it
// grow, and either can invalidate it. docsText draws from it at once.
const DocsLaidText& docsLaid(const QString& text, const DocsFace& face, qreal width)
{
    static QHash<DocsTextKey, DocsLaidText> cache;
    // The width is rounded to whole pixels, so cells of 120.2 and 120.4 share one entry, laid out
    // for whichever came first.
    const DocsTextKey key{face.id, qRound(width), text};
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    // The check runs before the insert, so the cache peaks at 4097 entries and the next new text
    // empties it. Clearing costs one fresh layout for each text still on show.
    if (cache.size() > 4096)
        cache.clear();
    const QFontMetricsF& fm = face.metrics;
    // Most cells fit: only a text wider than its cell is cut.
    const QString shown = fm.horizontalAdvance(text) <= width ? text : fm.elidedText(text, Qt::ElideRight, width);
    DocsLaidText laid;
    laid.text.setText(shown);
    // Left to itself, QStaticText guesses whether a text is rich; a name containing tags must
    // appear letter for letter.
    laid.text.setTextFormat(Qt::PlainText);
    laid.text.setPerformanceHint(QStaticText::AggressiveCaching);
    // Layout happens here, once. docsText sets this same font before drawing, since a different
    // one would make Qt lay the text out again.
    laid.text.prepare(QTransform(), face.font);
    // Measured on the text after cutting, because centring needs the width that is really drawn.
    laid.width = fm.horizontalAdvance(shown);
    return *cache.insert(key, laid);
}

// Text is centred vertically whatever the alignment says; of the flags, just the horizontal centre
// is looked at, and anything else starts at the left edge. A 10 pixel initial in a 40 pixel avatar
// starts 15 pixels in.
void docsText(QPainter* p, const QRectF& r, const QString& text, const DocsFace& face,
              const QColor& colour, Qt::Alignment align = Qt::AlignVCenter | Qt::AlignLeft)
{
    const DocsLaidText& laid = docsLaid(text, face, r.width());
    const qreal x = (align & Qt::AlignHCenter) ? r.left() + (r.width() - laid.width) / 2 : r.left();
    // drawStaticText takes the top left corner of the text, not its baseline, so no ascent is
    // added.
    const qreal y = r.top() + (r.height() - face.metrics.height()) / 2;
    p->setFont(face.font);
    p->setPen(colour);
    p->drawStaticText(QPointF(x, y), laid.text);
}

// A pill drawn once, with its width: a repaint measures no text for it.
struct DocsPillKey {
    QString text;
    QRgb colour;
    bool dot;
    // The pixel ratio is part of the key because a pixmap made for one screen scale would look
    // blurred or jagged at another.
    qreal dpr;
    bool operator==(const DocsPillKey& o) const
    {
        return colour == o.colour && dot == o.dot && dpr == o.dpr && text == o.text;
    }
};

size_t qHash(const DocsPillKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.colour, k.dot, k.dpr);
}

struct DocsPillImage {
    QPixmap pixmap;
    qreal width = 0;
};

// A small pill: text in its colour on the colour at 15 %; returns its width. With a dot, the
// desktop's pill (dot and text, colour at 14 %). Each pill is drawn once into a pixmap and
// copied from then on.
qreal docsPill(QPainter* p, const QPointF& at, const QString& text, const QColor& colour, bool dot, bool rightAligned)
{
    const qreal h = 22;
    // The ratio comes from the device being painted on, so the pixmap's pixels match those of its
    // target.
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    static QHash<DocsPillKey, DocsPillImage> pills;
    const DocsPillKey key{text, colour.rgba(), dot, dpr};
    auto it = pills.constFind(key);
    if (it == pills.constEnd()) {
        const DocsFace& face = docsFace(11, 600);
        // Eight pixels of padding on both sides, and ten more for the dot with its gap. A text 50
        // wide gives a pill of 66, or 76 with a dot.
        const qreal w = face.metrics.horizontalAdvance(text) + (dot ? 26 : 16);
        // Rounded up to whole device pixels so the right edge is not cut: 66.5 at a ratio of 1.5
        // is 99.75, which becomes 100. The logical width kept beside the pixmap stays 66.5.
        QPixmap pm(QSize(qCeil(w * dpr), qCeil(h * dpr)));
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter pp(&pm);
        pp.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 0, w, h);
        pp.setPen(Qt::NoPen);
        pp.setBrush(docsFaded(colour, dot ? 0.14 : 0.15));
        pp.drawRoundedRect(box, 11, 11);
        qreal x = 8;
        if (dot) {
            pp.setBrush(colour);
            // The dot spans 8 to 13, and the text then starts at 18, five pixels further on.
            pp.drawEllipse(QPointF(x + 2.5, box.center().y()), 2.5, 2.5);
            x += 10;
        }
        pp.setFont(face.font);
        pp.setPen(colour);
        pp.drawText(QRectF(x, 0, w, h), Qt::AlignVCenter | Qt::AlignLeft, text);
        pp.end();
        it = pills.insert(key, DocsPillImage{pm, w});
    }
    const qreal w = it->width;
    // The given point is the pill's vertical middle and its left edge, or its right edge when
    // right-aligned. The returned width lets paintTile stack pills from the right.
    p->drawPixmap(QPointF(rightAligned ? at.x() - w : at.x(), at.y() - h / 2), it->pixmap);
    return w;
}

} // namespace

// Fills just the fields the given mode is painted from; the others keep their defaults. In
// documents mode both the table's cells and the card's badge and line are set, so a change of
// layout needs no new view.
StaffDocsRowView staffDocsRowView(const QJsonObject& row, Mode mode)
{
    StaffDocsRowView v;
    v.name = displayName(row);
    v.initial = initialOf(v.name);
    if (mode == Mode::subscriptions) {
        const QString bucket = row.value(QLatin1String("bucket")).toString();
        v.bucketColour = SubscriptionDetailSheet::bucketColor(bucket);
        v.bucketLabel = SubscriptionDetailSheet::bucketLabel(bucket);
        v.plan = row.value(QLatin1String("plan_name")).toString();
        // A missing, null or non-text plan name also arrives here as an empty string.
        if (v.plan.isEmpty())
            v.plan = QStringLiteral("Nessun piano");
        v.end = subEndCell(row);
        v.statusLine = SubscriptionDetailSheet::statusLine(row);
        return v;
    }
    v.file = docFileCell(row);
    v.expiry = docExpiryCell(row);
    v.statusPill = docStatusPill(docStatusKey(row));
    const QJsonValue waiver = row.value(QLatin1String("waiver"));
    // Any value other than null counts as a waiver, even an empty object; a missing key reads as
    // undefined and does not.
    v.hasWaiver = !waiver.isNull() && !waiver.isUndefined();
    const std::optional<QJsonObject> cert = certificateOf(row);
    v.hasCertificate = cert.has_value();
    if (!cert) {
        v.tileBadge = {QStringLiteral("↑ Carica"), AppColors::primary};
        v.tileLine = {QStringLiteral("Nessun certificato"), CertificatePalette::expiring};
        return v;
    }
    // Approval is tested before validity: a rejected certificate whose status is "valid" shows
    // "Rifiutato". Any other approval value, including none, falls through to the status.
    const QString approval = certText(*cert, "approval_status");
    if (approval == QLatin1String("pending"))
        v.tileBadge = {QStringLiteral("Da verificare"), CertificatePalette::pending};
    else if (approval == QLatin1String("rejected"))
        v.tileBadge = {QStringLiteral("Rifiutato"), CertificatePalette::rejected};
    else {
        const QString status = certText(*cert, "status");
        // An unrecognised status is shown as it came, in the neutral colour, so a new value still
        // appears on the card.
        v.tileBadge = status == QLatin1String("valid")
                          ? Cell{QStringLiteral("Valido"), CertificatePalette::valid}
                      : status == QLatin1String("expiring")
                          ? Cell{QStringLiteral("In scadenza"), CertificatePalette::expiring}
                      : status == QLatin1String("expired")
                          ? Cell{QStringLiteral("Scaduto"), CertificatePalette::expired}
                          : Cell{status, CertificatePalette::other};
    }
    QString line = certText(*cert, "filename");
    if (line.isEmpty())
        line = QStringLiteral("Certificato");
    const QString day = certText(*cert, "expiration_date");
    if (!day.isEmpty())
        line += QStringLiteral("  ·  Scadenza: ") + shownDate(day);
    v.tileLine = {line, AppColors::textSecondary};
    return v;
}

// Serves the name to views and screen readers and the whole JSON object to callers asking for
// UserRole. The delegate bypasses this and reads view() instead.
QVariant StaffDocsModel::data(const QModelIndex& index, int role) const
{
    // Rows count positions in the shown list, not entries, so the bound is the size of m_shown.
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const QJsonObject& r = row(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return displayName(r);
    if (role == Qt::UserRole)
        return r;
    return {};
}

// The numbers in shown are indexes into entries, so both must come from the same list and are
// replaced together within one reset.
void StaffDocsModel::setRows(QList<SearchEntry> entries, Mode mode, QList<int> shown)
{
    beginResetModel();
    m_entries = std::move(entries);
    m_mode = mode;
    m_shown = std::move(shown);
    // Kept views are keyed by entry index and built for one mode; left in place, they would show
    // the previous list's members or blank fields.
    m_views.clear();
    endResetModel();
}

// Changes which entries appear and in what order. The views are kept on purpose: entries and mode
// are the same, so a search keystroke rebuilds none that already exist.
void StaffDocsModel::setShown(QList<int> shown)
{
    beginResetModel();
    m_shown = std::move(shown);
    endResetModel();
}

const StaffDocsRowView& StaffDocsModel::view(int i) const
{
    // With m_shown holding 4 and 9, row 1 is entry 9. Keying the views by entry rather than by row
    // is what lets them survive setShown. The index must be in range; paint checks it first.
    const int entry = m_shown.at(i);
    auto it = m_views.constFind(entry);
    if (it == m_views.constEnd())
        it = m_views.insert(entry, staffDocsRowView(m_entries.at(entry).row, m_mode));
    return *it;
}

QSize StaffDocsDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The height depends on the layout alone, so no row is measured. The width is nominal: a
    // top-to-bottom list that does not wrap stretches its rows to the viewport. Changing wide
    // calls for a new layout of the list.
    return {1, wide ? kRowHeight : kTileHeight};
}

void StaffDocsDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const StaffDocsModel*>(index.model());
    // The model must be a StaffDocsModel itself; behind a proxy the cast fails and nothing is
    // drawn.
    if (!model || index.row() < 0 || index.row() >= model->rowCount())
        return;
    // The delegate's own mode must match the one last given to setRows, because the view holds the
    // fields of that mode and the paint methods choose by the delegate's.
    const StaffDocsRowView& row = model->view(index.row());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (wide)
        paintRow(p, option.rect, row, index.row() == hoveredRow);
    else
        paintTile(p, option.rect, row);
    p->restore();
}

void StaffDocsDelegate::paintTile(QPainter* p, const QRect& rect, const StaffDocsRowView& row) const
{
    const QRectF card = QRectF(rect).adjusted(16, 4, -16, -4);
    p->setPen(QPen(AppColors::white(0.08), 1));
    p->setBrush(AppColors::white(0.04));
    p->drawRoundedRect(card, 16, 16);
    const QRectF avatar(card.left() + 12, card.center().y() - 20, 40, 40);
    // The free right edge, moved left as each item is placed. On a card ending at 400 it starts at
    // 388; the chevron brings it to 366, a badge of 80 to 286, and a waiver pill of 90 with its
    // gap of 6 to 190.
    qreal right = card.right() - 12;
    const qreal mid = card.center().y();
    if (mode == Mode::documents) {
        QLinearGradient g(avatar.topLeft(), avatar.bottomRight());
        g.setColorAt(0, AppColors::primary);
        g.setColorAt(1, AppColors::primaryHover);
        p->setPen(Qt::NoPen);
        p->setBrush(g);
        p->drawRoundedRect(avatar, 10, 10);
        docsText(p, avatar, row.initial, docsFace(16, 700), AppColors::onPrimary, Qt::AlignCenter);
        if (row.hasCertificate) {
            paintRecordGlyph(*p, QRectF(right - 14, mid - 7, 14, 14), RecordGlyph::chevron, AppColors::textSecondary);
            right -= 22;
        }
        right -= docsPill(p, {right, mid}, row.tileBadge.text, row.tileBadge.colour, false, true);
        if (row.hasWaiver)
            right -= 6 + docsPill(p, {right - 6, mid}, QStringLiteral("✎ Liberatoria"), CertificatePalette::pending, false, true);
        // Texts start 12 after the avatar and stop 8 before the leftmost pill: the width gives up
        // 20 for both gaps. They are placed last, when right is final.
        const QRectF texts(avatar.right() + 12, card.top() + 10, right - avatar.right() - 20, card.height() - 20);
        docsText(p, QRectF(texts.left(), texts.top(), texts.width(), 22), row.name,
                 docsFace(14, 600), AppColors::text);
        docsText(p, QRectF(texts.left(), texts.top() + 24, texts.width(), 18), row.tileLine.text,
                 docsFace(12), row.tileLine.colour);
        return;
    }
    const QColor& colour = row.bucketColour;
    p->setPen(Qt::NoPen);
    p->setBrush(docsFaded(colour, 0.18));
    p->drawEllipse(avatar);
    docsText(p, avatar, row.initial, docsFace(16, 700), colour, Qt::AlignCenter);
    right -= docsPill(p, {right, mid}, QStringLiteral("↻ Rinnova"), AppColors::primary, false, true);
    const QRectF texts(avatar.right() + 12, card.top() + 6, right - avatar.right() - 20, card.height() - 12);
    docsText(p, QRectF(texts.left(), texts.top(), texts.width(), 20), row.name, docsFace(14, 600),
             AppColors::text);
    docsText(p, QRectF(texts.left(), texts.top() + 20, texts.width(), 18), row.plan, docsFace(12),
             AppColors::textSecondary);
    docsText(p, QRectF(texts.left(), texts.top() + 38, texts.width(), 18), row.statusLine,
             docsFace(12, 500), colour);
}

void StaffDocsDelegate::paintRow(QPainter* p, const QRect& rect, const StaffDocsRowView& row,
                                 bool hovered) const
{
    const QRectF r(rect);
    if (hovered)
        p->fillRect(r, AppColors::white(0.04));
    p->fillRect(QRectF(r.left(), r.bottom() - 0.5, r.width(), 1), AppColors::white(0.04));
    const qreal inner = r.width() - 32;
    qreal x = r.left() + 16;
    QRectF cells[4];
    for (int i = 0; i < 4; ++i) {
        // Each weight is a share of 15, so the columns fill the row exactly when the four weights
        // add up to 15. With 900 pixels inside, a weight of 5 takes 300, of which 292 are usable
        // and 8 separate it from the next.
        const qreal w = inner * kWeights[i] / 15.0;
        cells[i] = QRectF(x, r.top(), w - 8, r.height());
        x += w;
    }
    const bool docs = mode == Mode::documents;
    const QColor& avatarColour = docs ? AppColors::primary : row.bucketColour;
    const QRectF avatar(cells[0].left(), r.center().y() - 15, 30, 30);
    p->setPen(Qt::NoPen);
    p->setBrush(docsFaded(avatarColour, 0.18));
    p->drawRoundedRect(avatar, 8, 8);
    docsText(p, avatar, row.initial, docsFace(13, 700), avatarColour, Qt::AlignCenter);
    // Forty pixels clear the avatar's 30 and leave a gap of 10.
    docsText(p, cells[0].adjusted(40, 0, 0, 0), row.name, docsFace(13, 600), AppColors::text);
    if (docs) {
        docsText(p, cells[1], row.file.text, docsFace(13), row.file.colour);
        docsText(p, cells[2], row.expiry.text, docsFace(13), row.expiry.colour);
        docsPill(p, {cells[3].left(), r.center().y()}, row.statusPill.text, row.statusPill.colour,
                 true, false);
        return;
    }
    docsText(p, cells[1], row.plan, docsFace(13), AppColors::textSecondary);
    docsText(p, cells[2], row.end.text, docsFace(13), row.end.colour);
    docsPill(p, {cells[3].left(), r.center().y()}, row.bucketLabel, row.bucketColour, true, false);
}

// With a frame set, the viewport is declared opaque and Qt stops painting what lies behind it, so
// paintEvent must then cover every pixel itself. Call this again if the frame's look changes at
// the same size, since the kept edge images do not notice that.
void StaffDocsList::setUnderlay(QWidget* frame, const QColor& fill, const QColor& page, int border,
                                int radius)
{
    m_frame = frame;
    m_fill = fill;
    m_page = page;
    m_border = border;
    m_radius = radius;
    m_edgeImages.clear();
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, frame != nullptr);
    viewport()->update();
}

// Returns to a transparent viewport: Qt again paints the widgets behind before the rows.
void StaffDocsList::clearUnderlay()
{
    m_frame = nullptr;
    m_edgeImages.clear();
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    viewport()->update();
}

// Gives, in viewport coordinates, the part of the viewport where the frame is more than flat fill.
// Needs a frame that is set and is an ancestor of the viewport, as mapTo demands.
QRegion StaffDocsList::edge() const
{
    const QPoint origin = viewport()->mapTo(m_frame, QPoint());
    // If the viewport sits at (1, 40) in the frame, the frame's rectangle starts at (-1, -40)
    // here, and the final intersection drops whatever lies outside the viewport.
    const QRect frame = m_frame->rect().translated(-origin);
    // The border and the rounded corners with their anti-aliased fringe.
    QRegion edge =
        QRegion(frame) - QRegion(frame.adjusted(m_border, m_border, -m_border, -m_border));
    if (m_radius > 0) {
        const int side = m_radius + 2;
        edge += QRect(frame.left(), frame.top(), side, side);
        // QRect::right() is the last pixel inside, hence the added 1: for a frame 100 wide and a
        // side of 14, the square covers 86 to 99.
        edge += QRect(frame.right() - side + 1, frame.top(), side, side);
        edge += QRect(frame.left(), frame.bottom() - side + 1, side, side);
        edge += QRect(frame.right() - side + 1, frame.bottom() - side + 1, side, side);
    }
    return edge & viewport()->rect();
}

void StaffDocsList::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // An opaque viewport scrolls by moving its pixels, the frame's corners with the rows, and
    // a row moved reads a gradient a shade apart from one painted there: all of it is painted
    // again, as the transparent list was.
    if (m_frame)
        viewport()->update();
}

// The result refers into the cache, so draw it before the next call, which may clear or move the
// images.
const QImage& StaffDocsList::edgeImage(const QRect& r, QImage::Format format, qreal dpr)
{
    const QPoint origin = viewport()->mapTo(m_frame, QPoint());
    const QSize frameSize = m_frame->size();
    // The origin is compared too: the same viewport rectangle shows another part of the frame once
    // the list moves inside it.
    for (const EdgeImage& k : std::as_const(m_edgeImages))
        if (k.rect == r && k.origin == origin && k.frameSize == frameSize && k.format == format &&
            k.dpr == dpr)
            return k.image;
    if (m_edgeImages.size() >= 8)
        m_edgeImages.clear();
    // A margin round the part: the image's sides are no edge the window has.
    constexpr int kUnderMargin = 2;
    const QRect around = r.adjusted(-kUnderMargin, -kUnderMargin, kUnderMargin, kUnderMargin);
    QImage under((QSizeF(around.size()) * dpr).toSize(), format);
    under.setDevicePixelRatio(dpr);
    // The page's colour goes in first because it shows outside the rounded corners and through
    // their soft fringe.
    under.fill(m_page);
    // The empty flags leave out the frame's children. The list is one of its descendants, so
    // drawing them would paint the list into its own background and re-enter this paint.
    m_frame->render(&under, r.topLeft() - around.topLeft(), QRegion(r.translated(origin)), {});
    // copy() counts device pixels: at a ratio of 2 the margin of 2 ends at pixel 4.
    QImage part = under.copy(
        QRect(QPoint(kUnderMargin, kUnderMargin) * dpr, (QSizeF(r.size()) * dpr).toSize()));
    part.setDevicePixelRatio(dpr);
    m_edgeImages.append({r, origin, frameSize, format, dpr, part});
    return m_edgeImages.last().image;
}

void StaffDocsList::paintEvent(QPaintEvent* e)
{
    // Over an opaque viewport the view itself gets no paint event, where a reset's delayed
    // layout runs before its rows are painted: it runs here.
    executeDelayedItemsLayout();
    if (m_frame) {
        // This painter must be gone before the base class opens its own on the same viewport; the
        // block's end sees to that.
        QPainter p(viewport());
        const QRegion edge = this->edge();
        const QRegion plain = QRegion(viewport()->rect()) - edge;
        for (const QRect& r : e->region() & plain)
            p.fillRect(r, m_fill);
        // The edge: painted by the frame's own code over the page's colour, into an image of the
        // target's format, so its pixels are those the frame paints on the window; kept.
        const QRegion edgeShown = e->region() & edge;
        if (!edgeShown.isEmpty()) {
            const QPaintDevice* target = p.paintEngine()->paintDevice();
            // A target that is not an image has no format to match, so a premultiplied one is
            // used.
            const QImage::Format format = target && target->devType() == QInternal::Image
                                              ? static_cast<const QImage*>(target)->format()
                                              : QImage::Format_ARGB32_Premultiplied;
            const qreal dpr = viewport()->devicePixelRatioF();
            for (const QRect& r : edgeShown)
                p.drawImage(r.topLeft(), edgeImage(r, format, dpr));
        }
    }
    // The rows go on last, over the fill and the edge.
    QListView::paintEvent(e);
}

StaffDocsStatTile::StaffDocsStatTile(QString label, int count, QColor colour, bool selected, std::function<void()> tap,
                                     QWidget* parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_count(count)
    , m_colour(colour)
    , m_selected(selected)
    , m_tap(std::move(tap))
{
    setCursor(Qt::PointingHandCursor);
    // Count and label sit at fixed offsets that end 58 pixels below the top, so a much lower tile
    // would lose the label.
    setMinimumHeight(72);
    setAccessibleName(m_label);
}

void StaffDocsStatTile::click()
{
    if (m_tap)
        m_tap();
}

void StaffDocsStatTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward, the one pixel border covers whole pixels instead of smearing over two.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_selected ? docsFaded(m_colour, 0.55) : AppColors::white(0.06), 1));
    p.setBrush(m_selected ? docsFaded(m_colour, 0.10) : AppColors::white(0.03));
    p.drawRoundedRect(r, 12, 12);
    QPainterPath clip;
    clip.addRoundedRect(r, 12, 12);
    // Clipping makes the 3 pixel colour bar follow the rounded left corners; it is lifted again
    // before the rest is drawn.
    p.setClipPath(clip);
    p.fillRect(QRectF(r.left(), r.top(), 3, r.height()), m_colour);
    p.setClipping(false);
    const QRectF square(r.left() + 16, r.center().y() - 16, 32, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(docsFaded(m_colour, 0.14));
    p.drawRoundedRect(square, 8, 8);
    p.setBrush(m_colour);
    p.drawEllipse(square.center(), 5, 5);
    // The text starts 60 in (16, the square's 32, then 12) and 12 stay free at the right, which
    // makes the 72. A tile 200 wide has 128 for text.
    docsText(&p, QRectF(square.right() + 12, r.top() + 12, r.width() - 72, 28),
             QString::number(m_count), docsFace(22, 800), AppColors::text);
    docsText(&p, QRectF(square.right() + 12, r.top() + 40, r.width() - 72, 18), m_label,
             docsFace(12), AppColors::textSecondary);
}

void StaffDocsStatTile::mouseReleaseEvent(QMouseEvent* e)
{
    // A release outside the tile does nothing, so a press can be called off by dragging away.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        click();
}

// Makes a whole widget act as one button. The box becomes the child's parent and so deletes it
// with itself.
StaffDocsTapBox::StaffDocsTapBox(QWidget* child, std::function<void()> tap, QWidget* parent)
    : QWidget(parent)
    , m_tap(std::move(tap))
{
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    child->setParent(this);
    // Without this the child would receive the clicks instead of the box. It also means that
    // controls inside the child do not react to the mouse.
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->addWidget(child);
    setCursor(Qt::PointingHandCursor);
}

void StaffDocsTapBox::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        click();
}
