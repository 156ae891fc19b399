/*
 * Adds the shared top of an editor to the caller's column: handle, title row and divider. The
 * widgets belong to the given sheet, and the close button looks up its enclosing AppSheet when
 * clicked.
 */
#include "features/records/record_editor_parts.h"

#include "core/theme/theme.h"
#include "features/records/anagrafica_form_widgets.h"
#include "kit/app_overlay.h"
#include "kit/styled_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace clientrecord {

QToolButton* addEditorHeader(QVBoxLayout* column, QWidget* sheet, const QString& title, const char* closeName,
                             const QVariant& closeResult)
{
    auto* handle = new QFrame(sheet);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.2); border-radius: 2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    auto* heading = StyledText::label(title, 16, 700, AppColors::text, sheet);
    heading->setObjectName(QStringLiteral("editorTitle"));
    // The stretch of 1 gives the title the spare width and pushes the close button to the right
    // edge.
    row->addWidget(heading, 1);
    auto* close = new QToolButton(sheet);
    close->setObjectName(QLatin1String(closeName));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 16px; }").arg(AppColors::text.name()));
    row->addWidget(close);
    QPointer<QWidget> guard = sheet;
    // The lookup waits for the click, so the editor may be placed in its AppSheet after the header
    // is built. If none is found, the click does nothing. closeResult is captured by copy, since
    // the caller's value may be gone by then.
    QObject::connect(close, &QToolButton::clicked, sheet, [guard, closeResult] {
        if (AppSheet* s = AppSheet::of(guard))
            s->close(closeResult);
    });
    column->addLayout(row);
    auto* divider = new QFrame(sheet);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.08);"));
    column->addWidget(divider);
    return close;
}

} // namespace clientrecord
