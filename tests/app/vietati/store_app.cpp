// store/ is the ground: nothing above it is in sight.
#include "app/sessione.h"
