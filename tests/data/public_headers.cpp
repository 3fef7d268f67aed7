// What a window's source sees of the data layer: every header it may
// include. The data_public_headers test compiles this file with the data
// layer's include folder and Qt only, without the client library's: it
// builds only while no public header brings in <mysql.h>.
#include "datalayer.h"
#include "latin1.h"
#include "linkindex.h"
#include "rowstore.h"
#include "sqltext.h"

// The client library's own include guard: set if <mysql.h> came in some
// other way (its folder on the compiler's default path).
#ifdef _mysql_h
#error "a public header of the data layer includes <mysql.h>"
#endif
