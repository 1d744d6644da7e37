// A window folder does not see another window folder.
#include "reports/stlog.h"
