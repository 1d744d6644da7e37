// A path that climbs out of its folder would see what the folder may not.
#include "../editor/ora.h"
