/*
 * Builds the head above the search field: title, subtitle, the switch between documents and
 * subscriptions, and the counters that double as filters. rebuildHead discards the previous head
 * and makes a new one from m_mode, m_wide, the current filter and the loaded data, so no widget
 * here is updated in place. A tap on a counter or banner goes to toggleDocFilter or
 * toggleSubFilter, a tap on the other segment to setMode; these change the state and refresh,
 * which builds the head again with the new highlight.
 */
#include "workspaces/front_desk/documents/staff_documents_screen.h"

#include "core/theme/certificate_palette.h"
#include "core/theme/renewal_palette.h"
#include "core/theme/theme.h"
#include "features/records/records_glyphs.h"
#include "kit/stat_card.h"
#include "kit/styled_text.h"
#include "workspaces/front_desk/documents/staff_documents_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace staffdocs;

namespace {

// The style rule is scoped by the object name, so the frame's fill and border don't reach the
// icons and the label inside. With the filter on, the fill goes from 8% to 20% opacity and the
// border from 30% to 60%. The label and the tap box derive their names from the same text, so it
// must be usable as a style sheet id.
QWidget* docsHeadBanner(const QString& name, RecordGlyph glyph, const QString& text, const QColor& colour, bool on,
                        std::function<void()> tap, QWidget* parent)
{
    auto* box = new QFrame;
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                           .arg(name, AppColors::withOpacity(colour, on ? 0.20 : 0.08).name(QColor::HexArgb),
                                AppColors::withOpacity(colour, on ? 0.60 : 0.30).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    row->addWidget(new RecordGlyphIcon(glyph, 18, colour, box));
    QLabel* l = StyledText::label(text, 13, 600, colour, box, StyledText::Option::plain);
    l->setObjectName(name + QStringLiteral("Text"));
    row->addWidget(l, 1);
    row->addWidget(new RecordGlyphIcon(RecordGlyph::chevron, 14, colour, box));
    auto* tapBox = new StaffDocsTapBox(box, std::move(tap), parent);
    tapBox->setObjectName(name + QStringLiteral("Tap"));
    return tapBox;
}

// The key is both the filter value handed to toggle and the end of the tile's object name. The
// icon is read by the StatCard branch alone and may be empty.
struct DocsCounter {
    QString key;
    QString label;
    QColor colour;
    int count;
    QString icon;
};

// The counters in one row: painted tiles on the desktop, StatCards on the narrow layout; the
// one of the filter on is highlighted, a tap toggles its key.
QHBoxLayout* docsCounterRow(const QList<DocsCounter>& counters, const QString& selected, bool wide,
                            const std::function<void(const QString&)>& toggle, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(wide ? 12 : 8);
    for (const DocsCounter& k : counters) {
        // Copied into the lambda together with toggle: the list k refers to belongs to the caller
        // and is gone by the time a tap arrives.
        const QString key = k.key;
        auto tap = [toggle, key] { toggle(key); };
        const bool on = selected == key;
        QWidget* w = nullptr;
        if (wide)
            w = new StaffDocsStatTile(k.label, k.count, k.colour, on, tap, parent);
        else
            w = new StaffDocsTapBox(new StatCard(k.label, QString::number(k.count), k.icon, k.colour, on), tap, parent);
        w->setObjectName(QStringLiteral("docsStat_") + key);
        // Equal stretch shares the width evenly between the counters.
        row->addWidget(w, 1);
    }
    return row;
}

} // namespace

// The active segment is decided from m_mode when the box is built, and its colours are written
// straight into the style sheet rather than tied to the checked state. Changing the mode rebuilds
// the head, which is how the highlight moves.
QWidget* StaffDocumentsScreen::buildModeToggle(QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("docsModeToggle"));
    box->setStyleSheet(QStringLiteral("#docsModeToggle { background: %1; border: 1px solid %2; border-radius: 12px; }")
                           .arg(AppColors::white(0.04).name(QColor::HexArgb), AppColors::white(0.08).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    const struct {
        Mode mode;
        QString text;
        RecordGlyph glyph;
    } segments[] = {{Mode::documents, QStringLiteral("Documenti"), RecordGlyph::document},
                    {Mode::subscriptions, QStringLiteral("Abbonamenti"), RecordGlyph::card}};
    for (const auto& s : segments) {
        const bool on = s.mode == m_mode;
        const QColor fg = on ? AppColors::primary : AppColors::textSecondary;
        auto* b = new QPushButton(s.text, box);
        b->setObjectName(s.mode == Mode::documents ? QStringLiteral("docsModeDocuments") : QStringLiteral("docsModeSubscriptions"));
        b->setCursor(Qt::PointingHandCursor);
        b->setCheckable(true);
        b->setChecked(on);
        // Drawn at 36 pixels and then given a ratio of 2, so it counts as 18 by 18 and stays sharp
        // on dense screens. The ratio is set after painting: with it set before, the painter would
        // work in 18-unit coordinates and the 36 rectangle would run off the pixmap.
        QPixmap icon(36, 36);
        // A new pixmap has undefined content, so it is cleared before the glyph is drawn.
        icon.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixmap is changed again and copied into
            // the icon.
            QPainter p(&icon);
            paintRecordGlyph(p, QRectF(0, 0, 36, 36), s.glyph, fg);
        }
        icon.setDevicePixelRatio(2);
        b->setIcon(QIcon(icon));
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 9px;"
                                        " padding: 8px 14px; font-weight: 600; }")
                             .arg((on ? AppColors::withOpacity(AppColors::primary, 0.18) : QColor(Qt::transparent)).name(QColor::HexArgb),
                                  fg.name(QColor::HexArgb)));
        // Taken by value: s refers to a local array that is gone when the button is clicked.
        const Mode mode = s.mode;
        connect(b, &QPushButton::clicked, this, [this, mode] { setMode(mode); });
        // On the narrow layout the two segments stretch to fill the row; on the desktop they keep
        // their own width.
        row->addWidget(b, m_wide ? 0 : 1);
    }
    return box;
}

void StaffDocumentsScreen::rebuildHead()
{
    if (m_head) {
        // The click that led here may come from a child of this very head, so it is deleted later
        // from the event loop; deleting it on the spot would destroy the sender during its own
        // signal. Hiding it first frees its space in the layout, so the old and new heads are not
        // seen stacked.
        m_head->hide();
        m_head->deleteLater();
    }
    // Has no parent until m_headSlot takes it in at the end, once its content is complete.
    m_head = new QWidget;
    m_head->setObjectName(QStringLiteral("docsHead"));
    auto* col = new QVBoxLayout(m_head);
    // No bottom margin: the page column's own spacing separates the head from the search box.
    col->setContentsMargins(m_wide ? 24 : 16, m_wide ? 20 : 12, m_wide ? 24 : 16, 0);
    col->setSpacing(12);
    const bool docs = m_mode == Mode::documents;
    QLabel* title = StyledText::label(
        docs ? QStringLiteral("Documenti") : QStringLiteral("Abbonamenti"), m_wide ? 26 : 24, 800,
        AppColors::text, m_head, StyledText::Option::plain);
    title->setObjectName(QStringLiteral("docsTitle"));
    QLabel* subtitle =
        StyledText::label(docs ? QStringLiteral("Certificati medici e documentazione dei clienti")
                               : QStringLiteral("Stato dei contratti e rinnovi"),
                          13, 400, AppColors::textSecondary, m_head, StyledText::Option::plain);
    if (m_wide) {
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        row->addWidget(buildModeToggle(m_head), 0, Qt::AlignVCenter);
        col->addLayout(row);
    } else {
        col->addWidget(title);
        col->addWidget(subtitle);
        col->addWidget(buildModeToggle(m_head));
    }
    if (docs)
        addDocCounters(col, m_head);
    else
        addSubCounters(col, m_head);
    m_headSlot->addWidget(m_head);
    m_head->show();
}

// Needs a loaded answer and no error: m_docs may still hold an older answer while an error is set,
// and its numbers are then held back too. The desktop leaves a 72 pixel gap in place of the tiles,
// the narrow layout nothing.
void StaffDocumentsScreen::addDocCounters(QVBoxLayout* col, QWidget* parent)
{
    if (!m_docs || !m_docsError.isEmpty()) {
        if (m_wide)
            col->addSpacing(72);
        return;
    }
    // Counted over the whole list, before filter and search, so the numbers stay put while the
    // user narrows the rows. With 10 members of which 2 are pending, the four counters add up to 8
    // and the narrow banner carries the other 2.
    const DocCounts c = docCounts(*m_docs);
    if (!m_wide && c.pending > 0)
        col->addWidget(docsHeadBanner(QStringLiteral("docsPendingBanner"), RecordGlyph::hourglass, pendingBannerText(c.pending),
                                      CertificatePalette::pending, m_docFilter == QLatin1String("pending"),
                                      [this] { toggleDocFilter(QStringLiteral("pending")); }, parent));
    // The desktop counts what each filter lists, as the narrow layout does: pending ones apart.
    const QList<DocsCounter> counters{
        {QStringLiteral("valid"), QStringLiteral("Validi"), CertificatePalette::valid, c.valid, {}},
        {QStringLiteral("expiring"), QStringLiteral("In scadenza"), CertificatePalette::expiring, c.expiring, {}},
        {QStringLiteral("expired"), QStringLiteral("Scaduti"), CertificatePalette::expired, c.expired, {}},
        {QStringLiteral("missing"), QStringLiteral("Mancanti"), m_wide ? CertificatePalette::other : StatCard::defaultAccent(), c.missing,
         QStringLiteral("document")},
    };
    col->addLayout(docsCounterRow(counters, m_docFilter, m_wide, [this](const QString& key) { toggleDocFilter(key); }, parent));
}

// Same guard as addDocCounters, but the numbers come from the answer's "counts" map and are not
// counted from the rows.
void StaffDocumentsScreen::addSubCounters(QVBoxLayout* col, QWidget* parent)
{
    if (!m_buckets || !m_bucketsError.isEmpty()) {
        if (m_wide)
            col->addSpacing(72);
        return;
    }
    const QJsonObject& a = *m_buckets;
    // Read once for two places: the banner on the narrow layout, a tile on the desktop.
    const int expiring = bucketCount(a, QStringLiteral("expiring"));
    if (!m_wide && expiring > 0)
        col->addWidget(docsHeadBanner(QStringLiteral("docsExpiringBanner"), RecordGlyph::clock, expiringBannerText(expiring),
                                      RenewalPalette::expiring, m_subFilter == QLatin1String("expiring"),
                                      [this] { toggleSubFilter(QStringLiteral("expiring")); }, parent));
    QList<DocsCounter> counters{
        {QStringLiteral("annual"), QStringLiteral("Annuali"), RenewalPalette::annual, bucketCount(a, QStringLiteral("annual")),
         QStringLiteral("calendar")},
        {QStringLiteral("semester"), QStringLiteral("Semestrali"), RenewalPalette::semester, bucketCount(a, QStringLiteral("semester")), {}},
    };
    // The third place differs: the desktop has no banner, so "expiring" gets a tile there, while
    // the narrow layout, with the banner above, uses it for "trimester". Appending it here, before
    // "expired", keeps that one last in both.
    if (m_wide)
        counters.append({QStringLiteral("expiring"), QStringLiteral("In scadenza"), RenewalPalette::expiring, expiring, {}});
    else
        counters.append({QStringLiteral("trimester"), QStringLiteral("Trimestrali"), RenewalPalette::trimester,
                         bucketCount(a, QStringLiteral("trimester")), QStringLiteral("calendar")});
    counters.append({QStringLiteral("expired"), QStringLiteral("Scaduti"), RenewalPalette::expired, bucketCount(a, QStringLiteral("expired")), {}});
    col->addLayout(docsCounterRow(counters, m_subFilter, m_wide, [this](const QString& key) { toggleSubFilter(key); }, parent));
}
