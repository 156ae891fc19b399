/*
 * Puts text on the clipboard Qt gives for the application; when Qt gives none, the text is dropped
 * without a report.
 */
#include "core/platform/text_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

const Provider<TextClipboard> clipboardProvider{QStringLiteral("clipboardProvider"),
                                                [](ProviderContainer&) { return std::make_shared<TextClipboard>(); }};

void TextClipboard::setText(const QString& text)
{
    if (QClipboard* board = QGuiApplication::clipboard())
        board->setText(text);
}
