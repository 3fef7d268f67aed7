// A pick-only list of the rows of a list dataset (the windows' caja, prove,
// dbpais): it shows the list field of each row and holds the key of the row
// chosen. It is bound to no field of an edited row; the window reads the
// choice (keyValue, keyText, text) and sets it (setKeyValue, clear).
//
// It starts with nothing chosen. The list refills when the list dataset's
// rows are replaced, opened or closed, keeping the key: a key no row has any
// more shows as an empty choice and stays the key. It only reads the list
// dataset's rows and never moves it.
#pragma once

#include "dataset.h"
#include "sourcesubscription.h"

#include <QComboBox>
#include <QString>
#include <QVariant>

namespace nubora::widgets {

class LookupList : public QComboBox {
    Q_OBJECT
public:
    explicit LookupList(QWidget* parent = nullptr);

    void setListSource(data::DataSource* source);
    data::DataSource* listSource() const { return subscription_.source(); }
    void setKeyField(const QString& name);
    const QString& keyField() const { return keyField_; }
    void setListField(const QString& name); // "nombre" unless set
    const QString& listField() const { return listField_; }

    // The key chosen: a number for an integer key field, else text; null
    // when nothing is chosen.
    QVariant keyValue() const { return key_; }
    // The key as text; "Invalid variant type conversion" when nothing is chosen.
    QString keyText() const;
    // The list field of the row whose key is the key chosen; empty when no
    // row has it.
    QString text() const;

    void setKeyValue(const QVariant& value);
    // Nothing chosen; the list stays. (Hides QComboBox::clear, which would
    // empty the list.)
    void clear();

signals:
    // The user chose a row of another key.
    void choiceChanged();

private:
    data::Dataset* dataset() const;
    void refill();
    void showKey();
    void chosen(int index);
    bool sameKey(const QVariant& a, const QVariant& b) const;

    SourceSubscription subscription_;
    QString keyField_;
    QString listField_ = QStringLiteral("nombre");
    bool numericKey_ = false;
    QVariant key_;
};

} // namespace nubora::widgets
