#pragma once

#include <QColor>
#include <QLineEdit>
#include <QPixmap>

class QAction;

// Line drawings the account forms need beyond the kit's icon set.
enum class RecoveryGlyph { eye, eyeOff, lock, lockReset, fingerprint };
// The eyes are drawn with the painter, the others from their SVG; recoveryGlyphFromSvg always
// draws the SVG.
QPixmap recoveryGlyph(RecoveryGlyph glyph, int size, const QColor& color, qreal dpr = 1.0);
QPixmap recoveryGlyphFromSvg(RecoveryGlyph glyph, int size, const QColor& color, qreal dpr = 1.0);

// A password entry: the toolkit masks the characters (so select-all, paste and input methods
// keep working on the real text) and an eye at its end shows or hides them.
class PasswordField : public QLineEdit {
    Q_OBJECT
public:
    explicit PasswordField(const QString& hint, bool withLock = false, QWidget* parent = nullptr);

    bool isObscured() const { return echoMode() == QLineEdit::Password; }
    void toggleObscure();
    // The eye button at the end of the field.
    QAction* revealAction() const { return m_reveal; }

private:
    void refreshEye();

    QAction* m_reveal;
};

// A snackbar in the overlay host of context's window, on a colour of its own.
void showTintedSnack(QWidget* context, const QString& text, const QColor& background,
                     int durationMs);
