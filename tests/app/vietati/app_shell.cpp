// app/ stands below every window: the main window is out of its sight.
#include "shell/menu.h"
