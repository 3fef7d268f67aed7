/*
 * Keeps the chosen key apart from the list. refill() rebuilds the items, each holding its row's
 * key as item data, and showKey() then selects the item that matches key_. A user's pick comes
 * through chosen(), a window's through setKeyValue(), and only the first can emit choiceChanged.
 */
#include "lookuplist.h"

#include "dataset.h"
#include "datasource.h"
#include "error.h"
#include "field.h"
#include "guard.h"

#include <QSignalBlocker>

namespace nubora::widgets {

LookupList::LookupList(QWidget* parent)
    : QComboBox(parent), subscription_(this, {.rowsReplaced = [this] { guard([this] { refill(); }); }})
{
    setEditable(false);
    setCurrentIndex(-1);
    connect(this, &QComboBox::activated, this, &LookupList::chosen);
}

data::Dataset* LookupList::dataset() const { return subscription_.openDataset(); }

void LookupList::setListSource(data::DataSource* source)
{
    if (subscription_.setSource(source))
        refill();
}

void LookupList::setKeyField(const QString& name)
{
    keyField_ = name;
    refill();
}

void LookupList::setListField(const QString& name)
{
    listField_ = name;
    refill();
}

void LookupList::refill()
{
    // Clearing, adding the first item and showKey() can all move the current index; while blocked,
    // the combo box emits no signals for a mere rebuild.
    const QSignalBlocker blocker(this);
    QComboBox::clear();
    numericKey_ = false;
    if (const data::Dataset* d = dataset()) {
        const data::Field* key = keyField_.isEmpty() ? nullptr : d->findField(keyField_);
        const data::Field* list = d->findField(listField_);
        if (key) {
            const bool integer = key->kind() == data::FieldKind::Integer || key->kind() == data::FieldKind::LargeInt;
            numericKey_ = key->isNumeric();
            const int rows = d->recordCount();
            for (int row = 0; row < rows; ++row) {
                if (!d->cellAt(row, *key))
                    continue; // a row without a key cannot be chosen
                const QString keyText = d->textAt(row, *key);
                const QVariant value = integer ? QVariant(keyText.toLongLong()) : QVariant(keyText);
                // A list field the dataset lacks leaves blank texts, but the rows keep their keys
                // and can still be chosen.
                addItem(list ? d->textAt(row, *list) : QString(), value);
            }
        }
    }
    showKey();
}

bool LookupList::sameKey(const QVariant& a, const QVariant& b) const
{
    if (!a.isValid() || !b.isValid())
        return !a.isValid() && !b.isValid();
    // Numbers match by value: "1.50" and 1.5 both convert to 1.5, though their texts differ. If
    // either side does not convert, the texts decide.
    if (numericKey_) {
        bool numberA = false, numberB = false;
        const double x = a.toDouble(&numberA), y = b.toDouble(&numberB);
        if (numberA && numberB)
            return x == y;
    }
    return a.toString() == b.toString();
}

void LookupList::showKey()
{
    int found = -1;
    // With duplicate keys the first row wins; with no match the index stays -1 and key_ is left as
    // it is.
    if (key_.isValid())
        for (int i = 0; i < count() && found < 0; ++i)
            if (sameKey(itemData(i), key_))
                found = i;
    setCurrentIndex(found);
}

void LookupList::chosen(int index)
{
    const QVariant key = index >= 0 ? itemData(index) : QVariant();
    if (sameKey(key, key_))
        return;
    key_ = key;
    emit choiceChanged();
}

QString LookupList::keyText() const
{
    if (!key_.isValid())
        throw Error(QStringLiteral("Invalid variant type conversion"));
    return key_.toString();
}

QString LookupList::text() const { return currentIndex() >= 0 ? itemText(currentIndex()) : QString(); }

void LookupList::setKeyValue(const QVariant& value)
{
    // A null value of any type becomes an invalid QVariant, the form that the isValid() tests take
    // as nothing chosen.
    key_ = value.isNull() ? QVariant() : value;
    showKey();
}

void LookupList::clear() { setKeyValue(QVariant()); }

} // namespace nubora::widgets
