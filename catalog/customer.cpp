/*
 * Holds the layout of a customer row and the rules for saving it, so that a new and an edited
 * customer pass the same checks. The two lookup choices are written here; the other values reach
 * the row through the edits bound to it.
 */
#include "customer.h"

#include "lookuplist.h"
#include "messagebox.h"

#include <QLineEdit>

namespace nubora {

void declareCustomerFields(data::Table& t1)
{
    using data::FieldKind;
    t1.declareField(QStringLiteral("id"), FieldKind::Integer);
    const struct {
        const char* name;
        int width;
    } texts[] = {{"cve_empresa", 10}, {"nombre", 80}, {"pais", 40},        {"direccion", 80},
                 {"cp", 10},          {"edo", 40},    {"cve_cliente", 10}, {"rfc", 40}};
    for (const auto& f : texts)
        t1.declareField(QString::fromLatin1(f.name), FieldKind::String, f.width);
}

bool saveCustomer(data::Table& t1, QLineEdit& name, widgets::LookupList& caja, widgets::LookupList& dbpais)
{
    using widgets::BoxIcon;
    // The name is checked as the edit shows it: blanks are a name.
    if (name.text().isEmpty()) {
        widgets::messageBox(QStringLiteral("Debe de Tener un Nombre este Cliente"),
                            QStringLiteral("Nombre de Cliente no Valido!"), BoxIcon::Warning);
        name.setFocus();
        return false;
    }
    // The name is tested first, so with both missing only the name's box appears and the company
    // is asked for on the next try.
    if (caja.text().isEmpty()) {
        widgets::messageBox(QStringLiteral("Los Clientes deben Pertenecer a Una Empresa, Veifique!"),
                            QStringLiteral("Empresa no Valida!"), BoxIcon::Warning);
        caja.setFocus();
        return false;
    }
    // No country chosen: keyText raises, before anything is written.
    const QString company = caja.keyText();
    const QString country = dbpais.keyText();
    // Both keys are in hand by now. On a new row edit() leaves the pending insert as it is, so the
    // same lines serve insert and update.
    t1.edit();
    t1.fieldByName(QStringLiteral("cve_empresa")).setAsString(company);
    t1.fieldByName(QStringLiteral("pais")).setAsString(country);
    t1.post();
    return true;
}

} // namespace nubora
