/*
 * Declares the same six bank account fields on a dataset in two different orders, both fed from
 * one set of constants so names, kinds and widths stay identical.
 */
#include "bankaccount.h"

namespace nubora {

namespace {

struct BankField {
    const char* name;
    data::FieldKind kind;
    int width;
};

// Kept out of kColumns so that each function can choose its position.
constexpr BankField kId{"id", data::FieldKind::Integer, 0};
// Array order is declaration order, and a Float row added here also becomes currency through
// declare().
constexpr BankField kColumns[] = {{"nombre", data::FieldKind::String, 80},
                                  {"cuenta", data::FieldKind::String, 60},
                                  {"cve_banco", data::FieldKind::String, 10},
                                  {"saldo_inicial", data::FieldKind::Float, 0},
                                  {"saldo_final", data::FieldKind::Float, 0}};

void declare(data::Dataset& dataset, const BankField& f)
{
    data::Field& field = dataset.declareField(QString::fromLatin1(f.name), f.kind, f.width);
    // Both balances, and only they, are floats.
    field.setCurrency(f.kind == data::FieldKind::Float);
}

} // namespace

void declareBankAccountFields(data::Dataset& dataset)
{
    declare(dataset, kId);
    for (const BankField& f : kColumns)
        declare(dataset, f);
}

void declareBankListFields(data::Dataset& dataset)
{
    for (const BankField& f : kColumns)
        declare(dataset, f);
    // The id lands sixth here, after saldo_final, instead of first.
    declare(dataset, kId);
}

} // namespace nubora
