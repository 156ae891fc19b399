#pragma once

#include <QAbstractButton>
#include <QCoroTask>
#include <QDate>

#include <optional>

// The field-like tile of the date of birth: a cake glyph and "Data di nascita" until a date
// is chosen, then the date as dd/MM/yyyy.
class DateOfBirthTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit DateOfBirthTile(QWidget* parent = nullptr);
    void setDate(const std::optional<QDate>& date);
    // What the tile shows.
    QString shownText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<QDate> m_date;
};

// The date-of-birth picker as a centred dialog ("Data di nascita", "Annulla", "OK") in the
// dark scheme: days from 1 January 100 years back to the same day 14 years back, opening on
// current or on the same day 18 years back. The date can be typed (gg/mm/aaaa) or picked on
// the calendar, whose month and year are chosen directly. Nothing when cancelled or dismissed.
QCoro::Task<std::optional<QDate>> showDateOfBirthPicker(QWidget* context, QDate today,
                                                        std::optional<QDate> current);
