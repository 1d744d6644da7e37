// The log's model stands below the windows and the message box.
#include "app/sessione.h"
