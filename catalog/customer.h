// What the new-customer and customer browse windows share: the fields of a
// customer row, and the save steps of their "Aceptar".
#pragma once

#include "datalayer.h"

class QLineEdit;

namespace nubora {

namespace widgets {
class LookupList;
} // namespace widgets

// Declares the customer row's fields on 't1' (before its first open): all
// text but id, none required.
void declareCustomerFields(data::Table& t1);

// The customer save steps, with 'name' the window's name edit. A customer
// needs a name and a company: a missing one is told in its box, the focus
// goes to its control, nothing is written and false is returned. Then the
// company chosen in 'caja' and the country chosen in 'dbpais' are written
// into the row and it is posted: the new customer is inserted, the edited
// one updated. Without a country chosen this raises "Invalid variant type
// conversion" before anything is written; a refused post raises too, and
// the row stays pending either way.
bool saveCustomer(data::Table& t1, QLineEdit& name, widgets::LookupList& caja, widgets::LookupList& dbpais);

} // namespace nubora
