#include "workspaces/front_desk/documents/staff_documents_view.h"

#include "core/theme/certificate_palette.h"
#include "core/theme/theme.h"
#include "core/utils/date_format.h"
#include "features/payments/renewals/subscription_detail_sheet.h"
#include "features/records/records_glyphs.h"

#include <QHash>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStaticText>
#include <QtMath>

using namespace staffdocs;

namespace {

// The delegate's fonts, made once: a repaint of the visible rows builds none.
const QFont& docsFont(int size, int weight = 400)
{
    static QHash<int, QFont> fonts;
    const int key = size * 1000 + weight;
    auto it = fonts.find(key);
    if (it == fonts.end())
        it = fonts.insert(key, AppTheme::font(size, weight));
    return *it;
}

const QFontMetricsF& docsMetrics(const QFont& font)
{
    static QHash<QString, QFontMetricsF> metrics;
    const QString key = font.key();
    auto it = metrics.find(key);
    if (it == metrics.end())
        it = metrics.insert(key, QFontMetricsF(font));
    return *it;
}

QColor docsFaded(const QColor& c, qreal a)
{
    return AppColors::withOpacity(c, a);
}

// Cut and laid-out texts, kept across repaints: a keystroke's repaint shapes only the texts it
// has not drawn before. Dropped whole when it grows past a few screens of rows.
struct DocsLaidText {
    QStaticText text;
    qreal width = 0;
};

const DocsLaidText& docsLaid(const QString& text, const QFont& font, qreal width)
{
    static QHash<QString, DocsLaidText> cache;
    const QString key = font.key() + QChar(0x1f) + QString::number(qRound(width)) + QChar(0x1f) + text;
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    if (cache.size() > 4096)
        cache.clear();
    const QFontMetricsF& fm = docsMetrics(font);
    // Most cells fit: only a text wider than its cell is cut.
    const QString shown = fm.horizontalAdvance(text) <= width ? text : fm.elidedText(text, Qt::ElideRight, width);
    DocsLaidText laid;
    laid.text.setText(shown);
    laid.text.setTextFormat(Qt::PlainText);
    laid.text.setPerformanceHint(QStaticText::AggressiveCaching);
    laid.text.prepare(QTransform(), font);
    laid.width = fm.horizontalAdvance(shown);
    return *cache.insert(key, laid);
}

void docsText(QPainter* p, const QRectF& r, const QString& text, const QFont& font, const QColor& colour,
              Qt::Alignment align = Qt::AlignVCenter | Qt::AlignLeft)
{
    const DocsLaidText& laid = docsLaid(text, font, r.width());
    const qreal x = (align & Qt::AlignHCenter) ? r.left() + (r.width() - laid.width) / 2 : r.left();
    const qreal y = r.top() + (r.height() - docsMetrics(font).height()) / 2;
    p->setFont(font);
    p->setPen(colour);
    p->drawStaticText(QPointF(x, y), laid.text);
}

// A small pill: text in its colour on the colour at 15 %; returns its width. With a dot, the
// desktop's pill (dot and text, colour at 14 %). Each pill is drawn once into a pixmap and
// copied from then on.
qreal docsPill(QPainter* p, const QPointF& at, const QString& text, const QColor& colour, bool dot, bool rightAligned)
{
    const QFont& font = docsFont(11, 600);
    const QFontMetricsF& fm = docsMetrics(font);
    const qreal w = fm.horizontalAdvance(text) + (dot ? 26 : 16);
    const qreal h = 22;
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    static QHash<QString, QPixmap> pills;
    const QString key = text + QChar(0x1f) + QString::number(colour.rgba(), 16) + (dot ? u'd' : u'-') + QString::number(dpr);
    auto it = pills.constFind(key);
    if (it == pills.constEnd()) {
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
            pp.drawEllipse(QPointF(x + 2.5, box.center().y()), 2.5, 2.5);
            x += 10;
        }
        pp.setFont(font);
        pp.setPen(colour);
        pp.drawText(QRectF(x, 0, w, h), Qt::AlignVCenter | Qt::AlignLeft, text);
        pp.end();
        it = pills.insert(key, pm);
    }
    p->drawPixmap(QPointF(rightAligned ? at.x() - w : at.x(), at.y() - h / 2), *it);
    return w;
}

} // namespace

QVariant StaffDocsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QJsonObject& r = m_rows.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return displayName(r);
    if (role == Qt::UserRole)
        return r;
    return {};
}

void StaffDocsModel::setRows(QList<QJsonObject> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QSize StaffDocsDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {1, wide ? kRowHeight : kTileHeight};
}

void StaffDocsDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QJsonObject row = index.data(Qt::UserRole).toJsonObject();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (wide)
        paintRow(p, option.rect, row, index.row() == hoveredRow);
    else
        paintTile(p, option.rect, row);
    p->restore();
}

void StaffDocsDelegate::paintTile(QPainter* p, const QRect& rect, const QJsonObject& row) const
{
    const QRectF card = QRectF(rect).adjusted(16, 4, -16, -4);
    p->setPen(QPen(AppColors::white(0.08), 1));
    p->setBrush(AppColors::white(0.04));
    p->drawRoundedRect(card, 16, 16);
    const QString name = displayName(row);
    const QRectF avatar(card.left() + 12, card.center().y() - 20, 40, 40);
    qreal right = card.right() - 12;
    const qreal mid = card.center().y();
    if (mode == Mode::documents) {
        QLinearGradient g(avatar.topLeft(), avatar.bottomRight());
        g.setColorAt(0, AppColors::primary);
        g.setColorAt(1, AppColors::primaryHover);
        p->setPen(Qt::NoPen);
        p->setBrush(g);
        p->drawRoundedRect(avatar, 10, 10);
        docsText(p, avatar, initialOf(name), docsFont(16, 700), AppColors::onPrimary, Qt::AlignCenter);
        const std::optional<QJsonObject> cert = certificateOf(row);
        if (cert) {
            paintRecordGlyph(*p, QRectF(right - 14, mid - 7, 14, 14), RecordGlyph::chevron, AppColors::textSecondary);
            right -= 22;
            const QString approval = certText(*cert, "approval_status");
            if (approval == QLatin1String("pending"))
                right -= docsPill(p, {right, mid}, QStringLiteral("Da verificare"), CertificatePalette::pending, false, true);
            else if (approval == QLatin1String("rejected"))
                right -= docsPill(p, {right, mid}, QStringLiteral("Rifiutato"), CertificatePalette::rejected, false, true);
            else {
                const QString status = certText(*cert, "status");
                const Cell badge = status == QLatin1String("valid")      ? Cell{QStringLiteral("Valido"), CertificatePalette::valid}
                                   : status == QLatin1String("expiring") ? Cell{QStringLiteral("In scadenza"), CertificatePalette::expiring}
                                   : status == QLatin1String("expired")  ? Cell{QStringLiteral("Scaduto"), CertificatePalette::expired}
                                                                         : Cell{status, CertificatePalette::other};
                right -= docsPill(p, {right, mid}, badge.text, badge.colour, false, true);
            }
        } else {
            right -= docsPill(p, {right, mid}, QStringLiteral("↑ Carica"), AppColors::primary, false, true);
        }
        if (!row.value(QLatin1String("waiver")).isNull() && !row.value(QLatin1String("waiver")).isUndefined())
            right -= 6 + docsPill(p, {right - 6, mid}, QStringLiteral("✎ Liberatoria"), CertificatePalette::pending, false, true);
        const QRectF texts(avatar.right() + 12, card.top() + 10, right - avatar.right() - 20, card.height() - 20);
        docsText(p, QRectF(texts.left(), texts.top(), texts.width(), 22), name, docsFont(14, 600), AppColors::text);
        if (cert) {
            QString line = certText(*cert, "filename");
            if (line.isEmpty())
                line = QStringLiteral("Certificato");
            const QString day = certText(*cert, "expiration_date");
            if (!day.isEmpty())
                line += QStringLiteral("  ·  Scadenza: ") + shownDate(day);
            docsText(p, QRectF(texts.left(), texts.top() + 24, texts.width(), 18), line, docsFont(12), AppColors::textSecondary);
        } else {
            docsText(p, QRectF(texts.left(), texts.top() + 24, texts.width(), 18), QStringLiteral("Nessun certificato"),
                     docsFont(12), CertificatePalette::expiring);
        }
        return;
    }
    const QString bucket = row.value(QLatin1String("bucket")).toString();
    const QColor colour = SubscriptionDetailSheet::bucketColor(bucket);
    p->setPen(Qt::NoPen);
    p->setBrush(docsFaded(colour, 0.18));
    p->drawEllipse(avatar);
    docsText(p, avatar, initialOf(name), docsFont(16, 700), colour, Qt::AlignCenter);
    right -= docsPill(p, {right, mid}, QStringLiteral("↻ Rinnova"), AppColors::primary, false, true);
    const QRectF texts(avatar.right() + 12, card.top() + 6, right - avatar.right() - 20, card.height() - 12);
    docsText(p, QRectF(texts.left(), texts.top(), texts.width(), 20), name, docsFont(14, 600), AppColors::text);
    const QString plan = row.value(QLatin1String("plan_name")).toString();
    docsText(p, QRectF(texts.left(), texts.top() + 20, texts.width(), 18), plan.isEmpty() ? QStringLiteral("Nessun piano") : plan,
             docsFont(12), AppColors::textSecondary);
    docsText(p, QRectF(texts.left(), texts.top() + 38, texts.width(), 18), SubscriptionDetailSheet::statusLine(row),
             docsFont(12, 500), colour);
}

void StaffDocsDelegate::paintRow(QPainter* p, const QRect& rect, const QJsonObject& row, bool hovered) const
{
    const QRectF r(rect);
    if (hovered)
        p->fillRect(r, AppColors::white(0.04));
    p->fillRect(QRectF(r.left(), r.bottom() - 0.5, r.width(), 1), AppColors::white(0.04));
    const qreal inner = r.width() - 32;
    qreal x = r.left() + 16;
    QRectF cells[4];
    for (int i = 0; i < 4; ++i) {
        const qreal w = inner * kWeights[i] / 15.0;
        cells[i] = QRectF(x, r.top(), w - 8, r.height());
        x += w;
    }
    const QString name = displayName(row);
    const bool docs = mode == Mode::documents;
    const QString bucket = row.value(QLatin1String("bucket")).toString();
    const QColor avatarColour = docs ? AppColors::primary : SubscriptionDetailSheet::bucketColor(bucket);
    const QRectF avatar(cells[0].left(), r.center().y() - 15, 30, 30);
    p->setPen(Qt::NoPen);
    p->setBrush(docsFaded(avatarColour, 0.18));
    p->drawRoundedRect(avatar, 8, 8);
    docsText(p, avatar, initialOf(name), docsFont(13, 700), avatarColour, Qt::AlignCenter);
    docsText(p, cells[0].adjusted(40, 0, 0, 0), name, docsFont(13, 600), AppColors::text);
    if (docs) {
        const Cell file = docFileCell(row);
        docsText(p, cells[1], file.text, docsFont(13), file.colour);
        const Cell expiry = docExpiryCell(row);
        docsText(p, cells[2], expiry.text, docsFont(13), expiry.colour);
        const Cell pill = docStatusPill(docStatusKey(row));
        docsPill(p, {cells[3].left(), r.center().y()}, pill.text, pill.colour, true, false);
        return;
    }
    const QString plan = row.value(QLatin1String("plan_name")).toString();
    docsText(p, cells[1], plan.isEmpty() ? QStringLiteral("Nessun piano") : plan, docsFont(13), AppColors::textSecondary);
    const Cell end = subEndCell(row);
    docsText(p, cells[2], end.text, docsFont(13), end.colour);
    docsPill(p, {cells[3].left(), r.center().y()}, SubscriptionDetailSheet::bucketLabel(bucket),
             SubscriptionDetailSheet::bucketColor(bucket), true, false);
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
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_selected ? docsFaded(m_colour, 0.55) : AppColors::white(0.06), 1));
    p.setBrush(m_selected ? docsFaded(m_colour, 0.10) : AppColors::white(0.03));
    p.drawRoundedRect(r, 12, 12);
    QPainterPath clip;
    clip.addRoundedRect(r, 12, 12);
    p.setClipPath(clip);
    p.fillRect(QRectF(r.left(), r.top(), 3, r.height()), m_colour);
    p.setClipping(false);
    const QRectF square(r.left() + 16, r.center().y() - 16, 32, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(docsFaded(m_colour, 0.14));
    p.drawRoundedRect(square, 8, 8);
    p.setBrush(m_colour);
    p.drawEllipse(square.center(), 5, 5);
    docsText(&p, QRectF(square.right() + 12, r.top() + 12, r.width() - 72, 28), QString::number(m_count), docsFont(22, 800),
             AppColors::text);
    docsText(&p, QRectF(square.right() + 12, r.top() + 40, r.width() - 72, 18), m_label, docsFont(12), AppColors::textSecondary);
}

void StaffDocsStatTile::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        click();
}

StaffDocsTapBox::StaffDocsTapBox(QWidget* child, std::function<void()> tap, QWidget* parent)
    : QWidget(parent)
    , m_tap(std::move(tap))
{
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    child->setParent(this);
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->addWidget(child);
    setCursor(Qt::PointingHandCursor);
}

void StaffDocsTapBox::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        click();
}
