#pragma once

#include <QJsonObject>
#include <QString>

class QColor;
class QLabel;
class QWidget;

// Small pieces the member sheet's files share.
QString memberSheetCss(const QColor& c);
// A field as text: numbers and booleans written out, anything else the fallback.
QString memberSheetText(const QJsonObject& o, const char* key, const QString& fallback = {});
