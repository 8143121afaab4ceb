// Exception classes are header-only; this unit keeps one object file per header so the
// library lists every unit it has.
#include "mime/msExceptions.h"
