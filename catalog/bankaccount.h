// The fields of a bank account row, as both bank account windows declare
// them: the balances are currency, shown in the workstation's money format
// and edited as plain digits.
#pragma once

#include "datalayer.h"

namespace nubora {

// The order the new-account window and the browse window's t1 declare.
void declareBankAccountFields(data::Dataset& dataset);
// The browse window's list: the same fields, id last.
void declareBankListFields(data::Dataset& dataset);

} // namespace nubora
