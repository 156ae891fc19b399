#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;

namespace anagrafica {

// "color: #AARRGGBB" for a style sheet.
QString colourCss(const QColor& colour);
// The identity-document types: the label shown and the value stored.
struct IdentityType {
    QString label;
    QString value;
};
const QList<IdentityType>& identityTypes();
// "—" (none, faint) then every type, its value as the item's data.
void fillIdentityTypes(QComboBox* combo);
// The combo index of a stored value; 0 ("—") for none or a value not in the list.
int identityTypeIndex(const std::optional<QString>& value);

} // namespace anagrafica

// A one-line field with a leading icon, its label above and an optional caption under it.
class RegistrationTextField : public QWidget {
    Q_OBJECT
public:
    RegistrationTextField(const QString& label, const QString& icon, const QString& objectName,
                          QWidget* parent = nullptr);
    QLineEdit* edit() const { return m_edit; }
    QLabel* captionLabel() const { return m_caption; }
    void setHint(const QString& hint);
    void setCaption(const QString& caption);
    // Keeps the text when it already matches, so the cursor stays while typing.
    void syncText(const QString& text);

private:
    QLineEdit* m_edit;
    QLabel* m_caption;
};

// A text field proposing up to 8 entries of a list that contain the typed text, in list order;
// any text may be typed.
class CountryAutocompleteField : public RegistrationTextField {
    Q_OBJECT
public:
    CountryAutocompleteField(const QStringList& options, const QString& label, const QString& hint,
                             const QString& caption, const QString& objectName,
                             QWidget* parent = nullptr);
    // The options shown for text.
    static QStringList suggestionsFor(const QStringList& options, const QString& text);
    QStringList suggestions() const;
    QListWidget* popup() const { return m_popup; }
    // Writes the option into the field as a pick does.
    void choose(const QString& option);

Q_SIGNALS:
    void picked(const QString& option);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshPopup();
    QStringList m_options;
    QListWidget* m_popup;
};

// The province codes with "—" for none.
class ProvinceDropdown : public QWidget {
    Q_OBJECT
public:
    ProvinceDropdown(const QString& label, const QString& caption, const QString& objectName,
                     QWidget* parent = nullptr);
    QComboBox* combo() const { return m_combo; }
    std::optional<QString> value() const;
    void setValue(const std::optional<QString>& code);

Q_SIGNALS:
    void changed(const std::optional<QString>& code);

private:
    QComboBox* m_combo;
    bool m_syncing = false;
};

// One half of a two-way choice, tinted when selected.
class GenderSegment : public QAbstractButton {
    Q_OBJECT
public:
    GenderSegment(const QString& label, QWidget* parent = nullptr);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
};

// The identity document of a foreign member: type, number, expiry (tapped, not typed) and the
// country of residence.
class ForeignIdentityBlock : public QWidget {
    Q_OBJECT
public:
    ForeignIdentityBlock(const QStringList& countries, QWidget* parent = nullptr);
    QComboBox* typeCombo() const { return m_type; }
    RegistrationTextField* numberField() const { return m_number; }
    RegistrationTextField* expiryField() const { return m_expiry; }
    CountryAutocompleteField* countryField() const { return m_country; }
    void setType(const std::optional<QString>& key);

Q_SIGNALS:
    void typeChanged(const std::optional<QString>& key);
    void expiryTapped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* m_type;
    RegistrationTextField* m_number;
    RegistrationTextField* m_expiry;
    CountryAutocompleteField* m_country;
    bool m_syncing = false;
};
